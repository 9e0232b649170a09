#!/usr/bin/env bash
# Two windows on one fresh data directory under a private Xvfb, typed into
# with xdotool: the first window holds the workbook; the second, started
# while the first runs, refuses what is typed into it (its editor stays open
# with the text), so nothing is taken that would be lost. The first window's
# edit is saved, and a headless export afterwards shows exactly it. Then a
# window whose lock path cannot be locked is ended with an edit unsaved.
# Usage: two_windows_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
test_name="two windows test"
source "$(dirname "$0")/window_test_lib.sh"

open_window() {  # sets `pid` and `window` for a new window other than those given
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$cadrel" 2>"$work/$1.err" &
  pid=$!
  window=""
  local seen=""
  for _ in $(seq 1 150); do  # the same window found twice, as start_window does
    window=""
    for id in $(xdotool search --onlyvisible --name '^Cadrel$' 2>/dev/null || true); do
      [ "$id" = "${first_window:-}" ] || window=$id
    done
    if [ -n "$window" ] && [ "$window" = "$seen" ] && xdotool getwindowname "$window" >/dev/null 2>&1; then
      return 0
    fi
    seen=$window
    pause 0.2
  done
  fail "no window named Cadrel for $1"
}
type_into() {  # window, column, row, text
  xdotool windowraise "$1"; xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool mousemove --window "$1" $(at "$2" "$3") click 1; pause 0.4
  xdotool type --delay 40 "$4"; pause 0.2
  xdotool key --delay 60 Return; pause 0.5
}
stop() {  # pid, name: SIGTERM must end it with status 0
  kill -TERM "$1"
  local status=0
  wait "$1" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/$2.err" >&2; fail "SIGTERM ended the $2 window with status $status"; }
}

open_window first
first_pid=$pid first_window=$window
trap 'kill -KILL $first_pid ${second_pid:-} 2>/dev/null || true' EXIT
pause 1  # the new workbook loads and takes the lock
open_window second
second_pid=$pid second_window=$window
pause 1

type_into "$second_window" 0 0 'from the second'
# What the second window now shows in A1 (its editor, left open by the
# refusal, is closed first): a text it took must reach the file.
xdotool key --delay 60 Escape; pause 0.3
printf 'none' | xclip -i -selection clipboard
xdotool mousemove --window "$second_window" $(at 0 0) click 1; pause 0.4
xdotool key --delay 60 ctrl+c; pause 0.3
shown=$(xclip -o -selection clipboard)
stop "$second_pid" second
type_into "$first_window" 1 0 'from the first'
stop "$first_pid" first
trap - EXIT

actual=$(exported_csv)
if [ "$shown" = "from the second" ]; then
  grep -q 'from the second' <<<"$actual" || fail "the second window took 'from the second' and lost it"
fi
[ "$actual" = ",from the first" ] || fail "the saved workbook holds '$actual'"

# A window whose lock path no copy can lock (a directory) takes an edit and
# is ended while it still cannot save: the whole workbook goes to a file
# beside it, standard error names that file, and the workbook is untouched.
lock="$XDG_DATA_HOME/orvo/cadrel/.workbook.orcd.lock"
rm -f "$lock"
mkdir "$lock"
first_window=""
open_window blocked
blocked_pid=$pid
trap 'kill -KILL $blocked_pid 2>/dev/null || true' EXIT
pause 1
type_into "$window" 2 0 'kept at exit'
stop "$blocked_pid" blocked
trap - EXIT
kept=$(grep -o 'its changes were kept as .*' "$work/blocked.err" | sed 's/^its changes were kept as //' || true)
[ -n "$kept" ] && [ -f "$kept" ] || fail "standard error names no kept file: $(cat "$work/blocked.err")"
mkdir -p "$work/peek/orvo/cadrel"
cp "$kept" "$work/peek/orvo/cadrel/workbook.orcd"
out=$(printf '%s\n' "{\"operation\": {\"ExportCsv\": {\"path\": \"$work/kept.csv\"}}}" |
  XDG_DATA_HOME="$work/peek" "$cadrel" --script -)
grep -qF '"outcome":"succeeded"' <<<"$out" || fail "the export of the kept file failed: $out"
[ "$(cat "$work/kept.csv")" = ",from the first,kept at exit" ] || fail "the kept file holds '$(cat "$work/kept.csv")'"
rm -rf "$lock"
out=$(printf '%s\n' "{\"operation\": {\"ExportCsv\": {\"path\": \"$work/book.csv\"}}}" | "$cadrel" --script -)
[ "$(cat "$work/book.csv")" = ",from the first" ] || fail "the blocked window wrote the workbook: '$(cat "$work/book.csv")'"
echo "two windows test passed"
