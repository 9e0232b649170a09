#!/usr/bin/env bash
# The command palette and what the user is told, through headless input
# lines: the status dump carries the message the window shows; a palette
# command that is refused says so; an argument field pre-filled with the
# cursor's address is replaced by what is typed; "+5" as a row number; and
# a cell text found through the palette (Ctrl+F) is revealed on its sheet;
# a palette command says what it did.
# Usage: palette_script_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
rm -rf "$work"
mkdir -p "$work/data" "$work/config/orvo"

run() { XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script -; }
fail() { echo "palette script test: $*" >&2; exit 1; }
# expect LINE TEXT: output line LINE holds TEXT.
expect() {
  local got
  got=$(grep -F "{\"line\":$1," <<<"$out") || fail "no answer to line $1"
  grep -qF -- "$2" <<<"$got" || fail "line $1 lacks $2: $got"
}

# The status dump tells what the window shows: nothing at first, then the
# name box's report.
out=$(printf '%s\n' '{"dump": "status"}' '{"key": "Ctrl+g"}' '{"text": "b2:d4"}' '{"key": "Enter"}' \
  '{"dump": "status"}' | run)
echo "$out"
expect 1 '"message":null}'
expect 5 '"message":"Went to B2:D4"}'

# A refused palette command says why, as menus and cards do; "+5" is row 5;
# the pre-filled "Go to cell…" field is replaced by what is typed; Ctrl+F
# finds a cell's text on another sheet and goes there.
sheet=0e5a4c1e-7a51-4c0b-9a3e-5d1f2b3c4d5e
out=$(printf '%s\n' \
  "{\"action\": {\"AddSheet\": {\"name\": \"Data\", \"new_sheet_id\": \"$sheet\"}}}" \
  "{\"action\": {\"SetCells\": {\"sheet\": 1, \"sheet_id\": \"$sheet\", \"cells\": [{\"col\": 1, \"row\": 2, \"raw\": \"Paris\", \"fmt\": null}, {\"col\": 0, \"row\": 4, \"raw\": \"mark\", \"fmt\": null}]}}}" \
  '{"wait": "idle"}' \
  '{"key": "Ctrl+k"}' '{"text": "rename sheet data"}' '{"key": "Enter"}' '{"key": "Enter"}' '{"dump": "status"}' \
  "{\"command\": [\"cadrel.sheet:$sheet\", \"insert-row\", \"+5\"]}" '{"wait": "idle"}' '{"dump": "search:mark"}' \
  '{"key": "Ctrl+g"}' '{"text": "b2"}' '{"key": "Enter"}' \
  '{"key": "Ctrl+k"}' '{"key": "Enter"}' '{"text": "c300"}' '{"key": "Enter"}' '{"dump": "status"}' \
  '{"key": "Ctrl+f"}' '{"text": "paris"}' '{"key": "Enter"}' '{"wait": "idle"}' '{"dump": "status"}' | run)
echo "$out"
expect 7 '"command":"refused: sheet name is empty, too long, or contains control characters"'
expect 8 '"message":"Rename sheet failed: sheet name is empty, too long, or contains control characters"}'
expect 9 '"label":"Insert row"'
expect 11 '"title":"Data!A6"'
expect 19 '"message":"Jumped to C300"}'
expect 22 '"command":"performed"'
expect 24 '"active_sheet":"Data"'
expect 24 '"message":"Went to Data!B3"}'

# A match whose cell has been emptied since it was listed still lands on the
# cell, its sheet being there; one whose sheet is gone is refused, and said so.
out=$(printf '%s\n' "{\"command\": [\"cadrel.cell:$sheet:5:5\", \"open\"]}" '{"dump": "status"}' \
  '{"command": ["cadrel.cell:00000000-0000-4000-8000-000000000000:5:5", "open"]}' '{"dump": "status"}' | run)
echo "$out"
expect 1 '"outcome":"completed"'
expect 2 '"message":"Went to Data!F6"}'
expect 3 '"ok":false,"error":"no action'
expect 4 '"message":"open failed: no action'

# A command chosen in the palette says what it did, in the words the menus
# use, in place of the message before it ("Jumped to A2" from the name box).
out=$(printf '%s\n' '{"key": "Ctrl+g"}' '{"text": "a2"}' '{"key": "Enter"}' '{"dump": "status"}' \
  '{"key": "Ctrl+k"}' '{"text": "format as currency"}' '{"key": "Enter"}' '{"dump": "status"}' \
  '{"key": "Ctrl+k"}' '{"text": "insert row above"}' '{"key": "Enter"}' '{"dump": "status"}' \
  '{"key": "Ctrl+k"}' '{"text": "format as currency"}' '{"key": "Enter"}' '{"dump": "status"}' | run)
echo "$out"
expect 4 '"message":"Went to A2"}'
expect 7 '"command":"performed"'
expect 8 '"message":"Applied Currency'
expect 8 ' to A2"}'
expect 12 '"message":"Inserted row 2"}'
expect 16 '"message":"Applied Currency'

echo "palette script test passed"
