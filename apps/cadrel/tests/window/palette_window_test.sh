#!/usr/bin/env bash
# The command palette in the real window under a private Xvfb, with xdotool:
# Ctrl+K and Enter open "Go to cell…" pre-filled with the cursor's address,
# "c30" typed over it and Enter goes there, where "here" is typed; Ctrl+F
# "paris" Enter finds the cell on the sheet Data and goes there, where
# "found" is typed. After SIGTERM a headless search finds both edits in the
# cells the palette went to. Usage: palette_window_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
test_name="palette window test"
source "$(dirname "$0")/window_test_lib.sh"

# The cell to find, on a second sheet, written headless so the window opens it.
sheet=0e5a4c1e-7a51-4c0b-9a3e-5d1f2b3c4d5e
seed=$(printf '%s\n' \
  "{\"action\": {\"AddSheet\": {\"name\": \"Data\", \"new_sheet_id\": \"$sheet\"}}}" \
  "{\"action\": {\"SetCells\": {\"sheet\": 1, \"sheet_id\": \"$sheet\", \"cells\": [{\"col\": 1, \"row\": 2, \"raw\": \"Paris\", \"fmt\": null}]}}}" \
  '{"wait": "idle"}' | "$cadrel" --script -)
grep -q '"ok":false' <<<"$seed" && fail "seeding failed: $seed"

start_window
xdotool windowfocus --sync "$window" 2>/dev/null || true
pause 1.5  # the workbook loads behind its veil
keys() { xdotool key --window "$window" --delay 60 "$@"; pause 0.3; }
typed() { xdotool type --window "$window" --delay 40 "$1"; pause 0.3; }

keys ctrl+k
keys Return           # "Go to cell…", its field holding "A1" all selected
typed c30
keys Return
pause 0.3
typed here
keys Return
keys ctrl+f
typed paris
keys Return
pause 0.5             # the reveal is performed by the next poll
typed found
keys Return
pause 0.5
stop_window

after=$(printf '%s\n' '{"wait": "idle"}' '{"dump": "search:here"}' '{"dump": "search:found"}' | "$cadrel" --script -)
grep -qF '"title":"Sheet1!C30","subtitle":"here"' <<<"$after" || fail "\"Go to cell…\" did not reach C30: $after"
grep -qF '"title":"Data!B3","subtitle":"found"' <<<"$after" || fail "the search did not reach Data!B3: $after"
echo "palette window test passed"
