#!/usr/bin/env bash
# The chrome in the real window under a private Xvfb: with xdotool, Σ Sum
# under a numeric run, "Format ▾" then "Currency", "+" adds a sheet, a
# right-click on a tab then Rename, typing and Enter, Ctrl+G "b2:d4" Enter,
# and Ctrl+K "insert row" Enter. After SIGTERM a headless run finds the
# renamed and added sheets, and the exported CSV shows the sum below the
# inserted row. Usage: chrome_window_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
test_name="chrome window test"
source "$(dirname "$0")/window_test_lib.sh"
mkdir -p "$work/config/orvo" "$work/out"

# The numbers to sum, typed headless so the window opens a saved workbook.
seed=$(printf '%s\n' '{"pointer": "click", "x": 218, "y": 151}' '{"text": "1"}' '{"key": "Enter"}' \
  '{"text": "2"}' '{"key": "Enter"}' '{"wait": "idle"}' | "$cadrel" --script -)
grep -q '"ok":false' <<<"$seed" && fail "seeding failed: $seed"

start_window
pause 1.5  # the workbook loads behind its veil
at() { xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"; pause 0.4; }
keys() { xdotool key --window "$window" "$@"; pause 0.3; }
typed() { xdotool type --window "$window" --delay 30 "$1"; pause 0.3; }

at 218 203            # B4
at 198 22             # Σ Sum
at 115 22             # Format ▾
at 154 125            # Currency
at 92 782             # + adds Sheet2
at 40 782 3           # the first tab's menu
at 102 544            # Rename
keys ctrl+a
typed Costs
keys Return
at 40 782             # back to the renamed sheet
keys ctrl+g
typed b2:d4
keys Return
keys ctrl+k
typed "insert row"
keys Return
pause 0.5

stop_window

after=$(printf '%s\n' '{"wait": "idle"}' '{"dump": "sheets"}' \
  "{\"operation\": {\"ExportCsv\": {\"path\": \"$work/out/book.csv\"}}}" | "$cadrel" --script -)
grep -qF '"label":"Costs"' <<<"$after" || fail "the rename did not reach the workbook: $after"
grep -qF '"label":"Sheet2"' <<<"$after" || fail "the added sheet is missing: $after"
expected=$',\n,1\n,2\n,\n,3'
actual=$(cat "$work/out/book.csv")
[ "$actual" = "$expected" ] || { diff <(echo "$expected") <(echo "$actual") >&2 || true; fail "exported CSV differs"; }
echo "chrome window test passed"
