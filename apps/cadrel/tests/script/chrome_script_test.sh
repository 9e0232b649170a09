#!/usr/bin/env bash
# Drives the window's chrome through the headless script's input lines in a
# 1280 x 800 frame: the Format menu's Currency, the Σ Sum button under a
# numeric run, the add-sheet button, a rename through the tab menu, Ctrl+G
# to a range, and Ctrl+K with "insert row"; then checks the history labels
# and the exported CSV; command lines perform a palette entry directly.
# Usage: chrome_script_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
rm -rf "$work"
mkdir -p "$work/data" "$work/config/orvo" "$work/out"
fail() { echo "chrome script test: $*" >&2; exit 1; }
click() { printf '{"pointer": "click", "x": %s, "y": %s%s}\n' "$1" "$2" "${3:+, \"button\": $3}"; }

# Positions in the default frame: the toolbar's "Format ▾" and "Σ Sum", the
# Format menu's "Currency", the first tab, the add button (after one tab)
# and the tab menu's "Rename"; cell B2 at (218, 151).
{
  click 218 151                               # B2
  echo '{"text": "1"}'
  echo '{"key": "Enter"}'
  echo '{"text": "2"}'
  echo '{"key": "Enter"}'                     # B4 is active
  click 198 22                                # Σ Sum: B4 = SUM(B2:B3)
  click 115 22                                # Format ▾
  click 154 125                               # Currency
  click 92 782                                # + adds Sheet2
  click 40 782 3                              # the first tab's menu
  click 102 544                               # Rename
  echo '{"text": "Costs"}'
  echo '{"key": "Enter"}'
  click 40 782                                # back to the renamed sheet
  echo '{"key": "Ctrl+g"}'
  echo '{"text": "b2:d4"}'
  echo '{"key": "Enter"}'
  echo '{"key": "Ctrl+k"}'
  echo '{"text": "insert row"}'
  echo '{"key": "Enter"}'                     # a row above the cursor's row 4
  # The same performer from a script line: a document action and a view operation.
  echo '{"command": ["cadrel.workbook", "new-sheet", "Extra"]}'
  echo '{"command": ["cadrel.workbook", "go-to-cell", "C3"]}'
  echo '{"dump": "history"}'
  echo "{\"operation\": {\"ExportCsv\": {\"path\": \"$work/out/book.csv\"}}}"
} >"$work/script.jsonl"

out=$(XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script "$work/script.jsonl")
echo "$out"
if grep -q '"ok":false' <<<"$out"; then fail "every line is accepted"; fi
grep -qF '"line":21,"ok":true,"label":"Add sheet"' <<<"$out" || fail "a command line dispatches a document action"
grep -qF '"line":22,"ok":true,"outcome":' <<<"$out" || fail "a command line follows a view operation"
refused=$(printf '%s\n' '{"command": ["cadrel.workbook", "no-such-action"]}' '{"command": ["cadrel.workbook"]}' |
  XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script - || true)
grep -qF '"line":1,"ok":false,"error":"no action \"no-such-action\" on \"cadrel.workbook\""' <<<"$refused" ||
  fail "an unknown command is refused: $refused"
grep -qF '"line":2,"ok":false' <<<"$refused" || fail "a command line needs a resource and an action: $refused"
grep -qF '"command":"performed"' <<<"$out" || fail "the palette's command is performed"
history=$(grep -F '"history":' <<<"$out")
for label in "Edit range" "Edit cell" "Format range" "Add sheet" "Rename sheet" "Insert row"; do
  grep -qF "\"label\":\"$label\"" <<<"$history" || fail "no history entry \"$label\""
done
grep -qF '"outcome":"succeeded"' <<<"$out" || fail "the export succeeds"
# B2 = 1, B3 = 2, the inserted row 4, and the sum in B5 (CSV holds the values).
expected=$',\n,1\n,2\n,\n,3'
actual=$(cat "$work/out/book.csv")
[ "$actual" = "$expected" ] || { diff <(echo "$expected") <(echo "$actual") >&2 || true; fail "exported CSV differs"; }

# A comment's and a chart's "open" commands select their anchors, empty cells
# as anchors of new notes usually are.
notes=5a1e5a1e-0000-4000-8000-0000000000a1
thread=c0c0c0c0-0000-4000-8000-0000000000a2
chart=c4a7c4a7-0000-4000-8000-0000000000a3
opened=$(printf '%s\n' '{"wait": "idle"}' \
  "{\"action\": {\"AddSheet\": {\"name\": \"Notes\", \"new_sheet_id\": \"$notes\"}}}" \
  "{\"action\": {\"PutComment\": {\"sheet\": 1, \"sheet_id\": \"$notes\", \"comment_id\": \"$thread\", \"author\": \"Maya\", \"body\": \"Check\", \"c0\": 2, \"r0\": 9, \"c1\": 2, \"r1\": 9}}}" \
  "{\"action\": {\"PutChart\": {\"sheet\": 1, \"sheet_id\": \"$notes\", \"chart_id\": \"$chart\", \"title\": \"Spend\", \"kind\": \"line\", \"c0\": 3, \"r0\": 4, \"c1\": 3, \"r1\": 8}}}" \
  "{\"command\": [\"cadrel.comment:$notes:$thread\", \"open\"]}" '{"wait": "idle"}' '{"dump": "access"}' \
  "{\"command\": [\"cadrel.chart:$notes:$chart\", \"open\"]}" '{"wait": "idle"}' '{"dump": "access"}' |
  XDG_DATA_HOME="$work/notes" XDG_CONFIG_HOME="$work/config" "$cadrel" --script -)
grep -q '"ok":false' <<<"$opened" && fail "opening an anchor was refused: $opened"
grep -qF '"line":5,"ok":true,"outcome":"completed"' <<<"$opened" || fail "the comment's open did not complete: $opened"
grep -F '"line":7,' <<<"$opened" | grep -qF '"value":"Active cell C10"' || fail "the comment's anchor C10 is not active"
grep -qF '"line":8,"ok":true,"outcome":"completed"' <<<"$opened" || fail "the chart's open did not complete: $opened"
grep -F '"line":10,' <<<"$opened" | grep -qF '"value":"Active cell D5"' || fail "the chart's first cell D5 is not active"
echo "chrome script test passed"
