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
if [ -z "${WINDOW_TEST_INNER:-}" ]; then
  rm -rf "$work"
  mkdir -p "$work/data" "$work/config/orvo" "$work/out"
  export WINDOW_TEST_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$0" "$@"
fi
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
fail() { echo "chrome window test: $*" >&2; exit 1; }

# The numbers to sum, typed headless so the window opens a saved workbook.
seed=$(printf '%s\n' '{"pointer": "click", "x": 218, "y": 151}' '{"text": "1"}' '{"key": "Enter"}' \
  '{"text": "2"}' '{"key": "Enter"}' '{"wait": "idle"}' | "$cadrel" --script -)
grep -q '"ok":false' <<<"$seed" && fail "seeding failed: $seed"

# See window_test.sh for why leaks are not checked in the window.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$cadrel" 2>"$work/window.err" &
pid=$!
trap 'kill -KILL $pid 2>/dev/null || true' EXIT
window=$(timeout 15 xdotool search --sync --name '^Cadrel$' | head -1) || fail "no window named Cadrel"
sleep 1.5  # the workbook loads behind its veil
at() { xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"; sleep 0.4; }
keys() { xdotool key --window "$window" "$@"; sleep 0.3; }
typed() { xdotool type --window "$window" --delay 30 "$1"; sleep 0.3; }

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
sleep 0.5

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || { cat "$work/window.err" >&2; fail "SIGTERM ended the window with status $status"; }

after=$(printf '%s\n' '{"wait": "idle"}' '{"dump": "sheets"}' \
  "{\"operation\": {\"ExportCsv\": {\"path\": \"$work/out/book.csv\"}}}" | "$cadrel" --script -)
grep -qF '"label":"Costs"' <<<"$after" || fail "the rename did not reach the workbook: $after"
grep -qF '"label":"Sheet2"' <<<"$after" || fail "the added sheet is missing: $after"
expected=$',\n,1\n,2\n,\n,3'
actual=$(cat "$work/out/book.csv")
[ "$actual" = "$expected" ] || { diff <(echo "$expected") <(echo "$actual") >&2 || true; fail "exported CSV differs"; }
echo "chrome window test passed"
