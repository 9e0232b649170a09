# The set-up shared by the window tests (and their cells' centres, clicks and
# keys, which a test may define again), sourced by each after it sets
# `cadrel`, `work` and `test_name`: the first pass empties the work directory
# and runs the script again under a private Xvfb (behind the command in
# `window_test_wrap`, if set); the second gives the program per-user
# directories of its own and goes on.
if [ -z "${WINDOW_TEST_INNER:-}" ]; then
  rm -rf "$work"
  mkdir -p "$work/data" "$work/config"
  export WINDOW_TEST_INNER=1
  exec ${window_test_wrap[@]+"${window_test_wrap[@]}"} \
    xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$0" "$@"
fi
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
fail() { echo "$test_name: $*" >&2; exit 1; }

# The build's pace (kBuildSlowdown, given by ctest): every pause and every
# bound on a wait is that many times longer on a slower build.
pace=${CADREL_BUILD_SLOWDOWN:-1}
# Sleeps $1 seconds times the build's pace: the time the program is given to
# take in what was just done.
pause() { sleep "$(awk -v s="$1" -v p="$pace" 'BEGIN { print s * p }')"; }

# Starts the program's window and sets `pid` and `window`. SDL loads and
# unloads the system's D-Bus library, whose allocations LeakSanitizer then
# reports without names; the program's own leaks are checked by every other
# test.
start_window() {
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$cadrel" 2>"$work/window.err" &
  pid=$!
  trap 'kill -KILL $pid 2>/dev/null || true' EXIT
  # SDL may replace its first window at start, and a search that meets a
  # window closing under it fails with the X server's BadWindow: the search
  # is made again until the window it found still answers a moment later.
  window=""
  for _ in 1 2 3 4; do
    window=$(timeout $((15 * pace)) xdotool search --sync --name '^Cadrel$' 2>/dev/null | tail -1 || true)
    if [ -n "$window" ]; then
      pause 0.5
      xdotool getwindowname "$window" >/dev/null 2>&1 && return 0
    fi
    kill -0 "$pid" 2>/dev/null || { cat "$work/window.err" >&2; fail "the program ended before its window opened"; }
  done
  # What the program was doing: each thread's name, state and kernel wait.
  for task in /proc/"$pid"/task/*; do
    echo "  thread $(cat "$task/comm" 2>/dev/null) $(cut -d' ' -f3 "$task/stat" 2>/dev/null) $(cat "$task/wchan" 2>/dev/null)" >&2
  done
  pgrep -a -P "$pid" >&2 || true
  cat "$work/window.err" >&2
  fail "no window named Cadrel"
}

# Sets X, Y, WIDTH and HEIGHT from the window and fails unless it is 1280 x 800.
check_window_size() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 800 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 1280x800"
}

# Whether a grab holds more than one colour: the window has drawn a frame
# (before its first frame it is one colour, and two such grabs agree too).
painted() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
pixels = data[header[0] + header[19] * 12:]
sys.exit(0 if len({pixels[i:i + 4] for i in range(0, len(pixels) - 3, 4096)}) > 1 else 1)
PY
}

# Waits until two grabs of the painted window agree: what was last done has
# been painted. The last grab stays in $work/grab.xwd.
settle() {
  local previous="" sum
  for _ in $(seq 1 120); do
    pause 0.25
    xwd -silent -id "$window" >"$work/grab.xwd"
    painted "$work/grab.xwd" || { previous=""; continue; }
    sum=$(md5sum <"$work/grab.xwd")
    [ "$sum" = "$previous" ] && return 0
    previous=$sum
  done
}

# Cell (c, r) has its centre at (110 + 108 c, 125 + 26 r) in the 1280 x 800 window.
at() { echo "$((110 + 108 * $1)) $((125 + 26 * $2))"; }
# Presses on one cell less than 350 ms apart are a double click: pause between steps.
click() { xdotool mousemove --window "$window" $(at "$1" "$2") click 1; pause 0.4; }
shift_click() { xdotool keydown shift; xdotool mousemove --window "$window" $(at "$1" "$2") click 1; xdotool keyup shift; pause 0.4; }
key() { xdotool key --delay 60 "$@"; pause 0.2; }

# The active sheet's values as CSV, exported by a headless run of the
# program once the window has ended.
exported_csv() {
  local out
  out=$(printf '%s\n' "{\"operation\": {\"ExportCsv\": {\"path\": \"$work/book.csv\"}}}" | "$cadrel" --script -)
  grep -qF '"outcome":"succeeded"' <<<"$out" || fail "the export failed: $out"
  cat "$work/book.csv"
}
# Fails unless the exported values are $1, showing how they differ.
expect_exported() {
  local actual
  actual=$(exported_csv)
  [ "$actual" = "$1" ] || { diff <(echo "$1") <(echo "$actual") >&2 || true; fail "the exported values differ"; }
}

# SIGTERM must end the program with status 0.
stop_window() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  trap - EXIT
  [ "$status" -eq 0 ] || { cat "$work/window.err" >&2; fail "SIGTERM ended the window with status $status"; }
}

# Starts an AT-SPI client (the system's python3, which has pyatspi, not an
# interpreter earlier on PATH) and waits until it is on the accessibility
# bus, as a screen reader that runs before the program starts: a client
# without caching that comes to a running program hangs in the client
# library (see atspi_client.py). Sets `client` and adds it to `pids`.
start_atspi_client_first() {
  rm -f "$work/client.ready"
  ATSPI_CLIENT_READY="$work/client.ready" PYTHONUNBUFFERED=1 PYTHONPATH="$here" /usr/bin/python3 "$@" &
  client=$!
  pids+=("$client")
  for _ in $(seq 1 600); do
    [ -e "$work/client.ready" ] && break
    kill -0 "$client" 2>/dev/null || break
    pause 0.05
  done
  [ -e "$work/client.ready" ] || fail "the AT-SPI client did not reach the bus"
}
