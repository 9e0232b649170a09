#!/usr/bin/env bash
# A real AT-SPI client drives the window: under a private session bus, its
# accessibility bus and Xvfb, atspi_client.py (pyatspi) finds the application
# "Cadrel", its toolbar and File menu button, clicks the button, adds a sheet
# with a click and goes back to the first through its tab, reads the name box,
# sets the formula bar's text and commits it, and goes to a cell through the
# name box; SIGTERM then ends the program with status 0, and the saved
# workbook has the new sheet and, in a headless export, the value that was set.
# First, without any bus, the window runs and prints nothing.
# Usage: atspi_test.sh CADREL WORK_DIR
# Starts its own buses and display: runs wherever dbus-run-session, xvfb-run,
# at-spi2-core and python3-pyatspi are installed.
set -euo pipefail
cadrel=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
unset NO_AT_BRIDGE
test_name="atspi test"
window_test_wrap=(timeout $((300 * ${CADREL_BUILD_SLOWDOWN:-1})) dbus-run-session --)  # a bound for a hung bus; ctest bounds the rest
source "$here/window_test_lib.sh"

# SDL loads and unloads the system's D-Bus library, whose allocations
# LeakSanitizer then reports without names; the program's own leaks are
# checked by every other test.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# No accessibility bus yet (and a session bus that is not there): the window
# runs as before and says nothing.
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$cadrel" 2>"$work/no-bus.err" &
pid=$!
# Once its window is there (a slow build takes a while to get so far).
timeout $((60 * pace)) xdotool search --sync --name '^Cadrel$' >/dev/null 2>&1 || true
pause 0.5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/no-bus.err" >&2; fail "without a bus the window ended with status $status"; }
[ ! -s "$work/no-bus.err" ] || { cat "$work/no-bus.err" >&2; fail "without a bus the window printed the above"; }

# The accessibility bus, ready before the program looks for it: asking the
# session bus for its address starts its launcher (at-spi2-core's service).
pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done' EXIT
for _ in $(seq 1 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  pause 0.05
done

start_atspi_client_first "$here/atspi_client.py"

"$cadrel" 2>"$work/window.err" &
pid=$!
pids+=("$pid")

wait "$client" || { cat "$work/window.err" >&2; fail "the AT-SPI client failed"; }

stop_window

# The sheet added by the click reached the workbook file.
sheets=$(printf '%s\n' '{"wait": "idle"}' '{"dump": "sheets"}' | "$cadrel" --script -)
[ "$(grep -o '"cadrel\.sheet:[^"]*"' <<<"$sheets" | sort -u | wc -l)" -eq 2 ] || fail "the added sheet was not saved: $sheets"

# The value the client set reached the workbook file.
out=$(printf '%s\n' '{"wait": "idle"}' "{\"operation\": {\"ExportCsv\": {\"path\": \"$work/after.csv\"}}}" \
  | "$cadrel" --script -)
[ -s "$work/after.csv" ] || fail "no export: $out"
grep -q "4242" "$work/after.csv" || fail "the value set through the formula bar is not in the workbook: $(head -3 "$work/after.csv")"
echo "atspi test passed"
