#!/usr/bin/env bash
# Edits a workbook the way a user does, through the headless script's input
# lines (keys, typed text, pointer presses and drags in a 1280 x 800 frame):
# typing with Enter and Tab, a double-click edit, point mode, copy and
# paste, a fill-handle drag; then exports CSV and checks every value.
# Usage: input_script_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
rm -rf "$work"
mkdir -p "$work/data" "$work/config/orvo" "$work/out"

# Cell (c, r) has its centre at (110 + 108 c, 125 + 26 r) in the default frame.
x() { echo $((110 + 108 * $1)); }
y() { echo $((125 + 26 * $1)); }
click() { printf '{"pointer": "click", "x": %s, "y": %s%s}\n' "$(x "$1")" "$(y "$2")" "${3:+, \"modifiers\": \"$3\"}"; }

{
  click 1 1                                  # B2
  echo '{"text": "=1+2"}'
  echo '{"key": "Enter"}'                    # B3
  echo '{"text": "4"}'
  echo '{"key": "Tab"}'                      # C3
  echo '{"key": "Shift+Tab"}'                # B3
  click 0 0                                  # A1, then a double click on B2 edits it
  click 1 1                                  # (presses within 349 ms: lines run 16 ms apart)
  click 1 1
  echo '{"key": "End"}'
  echo '{"text": "*2"}'
  echo '{"key": "Enter"}'
  click 3 0                                  # D1: =SUM( then point at B2:B3
  echo '{"text": "=SUM("}'
  printf '{"pointer": "press", "x": %s, "y": %s}\n' "$(x 1)" "$(y 1)"
  printf '{"pointer": "move", "x": %s, "y": %s}\n' "$(x 1)" "$(y 2)"
  printf '{"pointer": "release", "x": %s, "y": %s}\n' "$(x 1)" "$(y 2)"
  echo '{"text": ")"}'
  echo '{"key": "Enter"}'
  click 0 0
  click 1 1                                  # B2:B3, copied to E2
  click 1 2 Shift
  echo '{"key": "Ctrl+c"}'
  click 4 1
  echo '{"key": "Ctrl+v"}'
  click 1 1                                  # the fill handle of B2:B3 dragged to B6
  click 1 2 Shift
  printf '{"pointer": "press", "x": %s, "y": %s}\n' $((164 + 108)) $((112 + 26 * 3))
  printf '{"pointer": "move", "x": %s, "y": %s}\n' "$(x 1)" "$(y 5)"
  printf '{"pointer": "release", "x": %s, "y": %s}\n' "$(x 1)" "$(y 5)"
  echo "{\"operation\": {\"ExportCsv\": {\"path\": \"$work/out/book.csv\"}}}"
} >"$work/script.jsonl"

out=$(XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script "$work/script.jsonl")
echo "$out"
if grep -q '"ok":false' <<<"$out"; then echo "every line is accepted" >&2; exit 1; fi
grep -qF '"outcome":"succeeded"' <<<"$out" || { echo "the export succeeds" >&2; exit 1; }

# B2 = 1+2*2 = 5, B3 = 4, D1 = SUM(B2:B3) = 9, E2:E3 a copy, and B4:B6
# repeat the formula and the number (a mixed series repeats).
expected=$',,,9,\n,5,,,5\n,4,,,4\n,5,,,\n,4,,,\n,5,,,'
actual=$(cat "$work/out/book.csv")
if [ "$actual" != "$expected" ]; then
  echo "exported CSV differs:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "input script test passed"
