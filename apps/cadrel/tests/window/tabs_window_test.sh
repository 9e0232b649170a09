#!/usr/bin/env bash
# Many sheet tabs in the real window: under a private session bus, its
# accessibility bus and Xvfb, a workbook of 39 sheets is opened and
# tabs_atspi_client.py presses the add button twice with the pointer, where
# the accessibility tree says it is, then checks that the last sheet's tab
# (the active one) and the add button are both still inside the window.
# After SIGTERM a headless run finds the 41 sheets in the workbook.
# Usage: tabs_window_test.sh CADREL WORK_DIR
# Runs wherever dbus-run-session, xvfb-run, xdotool, at-spi2-core and
# python3-pyatspi are installed.
set -euo pipefail
cadrel=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
unset NO_AT_BRIDGE
test_name="tabs window test"
window_test_wrap=(timeout $((600 * ${CADREL_BUILD_SLOWDOWN:-1})) dbus-run-session --)
source "$here/window_test_lib.sh"

# The accessibility bus, ready before the program looks for it.
for _ in $(seq 1 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  pause 0.05
done

# The workbook opens with 39 sheets (made headless, as fast as a script
# makes them); the window then adds the last two with the pointer, past the
# point where the tabs no longer all fit.
for n in $(seq 2 39); do
  printf '{"action":{"AddSheet":{"name":"Sheet%d","new_sheet_id":"%s"}}}\n' "$n" "$(cat /proc/sys/kernel/random/uuid)"
done | "$cadrel" --script - >/dev/null || fail "the 39 sheets could not be made"

pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done' EXIT
start_atspi_client_first "$here/tabs_atspi_client.py" 2

# SDL loads and unloads the system's D-Bus library, whose allocations
# LeakSanitizer then reports without names.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$cadrel" 2>"$work/window.err" &
pid=$!
pids+=("$pid")
wait "$client" || { cat "$work/window.err" >&2; fail "the AT-SPI client failed"; }
stop_window

sheets=$(printf '%s\n' '{"wait": "idle"}' '{"dump": "sheets"}' | "$cadrel" --script -)
[ "$(grep -o '"cadrel\.sheet:[^"]*"' <<<"$sheets" | sort -u | wc -l)" -eq 41 ] || fail "the workbook does not hold 41 sheets: $sheets"
echo "tabs window test passed"
