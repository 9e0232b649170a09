#!/usr/bin/env bash
# Two copies of the program on one data directory, each driven headless
# through a script fed line by line: the first holds the workbook and saves
# its edits; the second, read-only, follows the file and shows each edit the
# first saved within a few of its once-a-second looks, while it still
# refuses edits of its own and says it is read-only; once the first closes,
# the second says so, and that a restart opens the workbook for editing.
# Usage: follow_process_test.sh CADREL WORK_DIR
# ctest gives the build's pace as CADREL_BUILD_SLOWDOWN; every bound is scaled by it.
set -euo pipefail
cadrel=$1
work=$2
pace=${CADREL_BUILD_SLOWDOWN:-1}
rm -rf "$work"
mkdir -p "$work/data" "$work/config"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
sheet=66666666-7777-4888-8999-aaaaaaaaaaaa

fail() { echo "follow process test: $*" >&2; exit 1; }

# One copy: lines go in through a FIFO, answers are read from a file.
start() {  # name
  mkfifo "$work/$1.in"
  # Neither copy holds the other's input open, so that each ends at its own EOF.
  "$cadrel" --script - <"$work/$1.in" >"$work/$1.out" 2>"$work/$1.err" 3>&- 4>&- &
  eval "${1}_pid=$!"
}
# send NAME LINE: one line, then waits (bounded) for its answer, which it prints.
send() {
  local fd=$1 name=$2 line=$3 want
  want=$(($(wc -l <"$work/$name.out") + 1))
  printf '%s\n' "$line" >&"$fd"
  for _ in $(seq 1 $((600 * pace))); do  # a minute in a release build
    if [ "$(wc -l <"$work/$name.out")" -ge "$want" ]; then
      sed -n "${want}p" "$work/$name.out"
      return 0
    fi
    sleep 0.1
  done
  cat "$work/$name.err" >&2
  fail "$name gave no answer to $line"
}
cleanup() { kill -KILL ${first_pid:-} ${second_pid:-} 2>/dev/null || true; }
trap cleanup EXIT

set_b4() {  # the first copy writes B4 and waits until it is saved
  send 3 first "{\"action\": {\"SetCells\": {\"sheet\": 1, \"sheet_id\": \"$sheet\", \"cells\": [{\"col\": 1, \"row\": 3, \"raw\": \"$1\", \"fmt\": null}]}}}" >/dev/null
  send 3 first '{"wait": "idle"}' >/dev/null
}
# Waits until the second copy's search finds TEXT, a few seconds at most.
second_finds() {
  local answer
  for _ in $(seq 1 $((30 * pace))); do  # one look a second: a few of them in a release build
    send 4 second '{"wait": "idle"}' >/dev/null
    answer=$(send 4 second "{\"dump\": \"search:$1\"}")
    if grep -qF '"title":"Budget!B4"' <<<"$answer"; then return 0; fi
    sleep 0.2
  done
  fail "the read-only copy never showed $1 in B4: $answer"
}

start first
exec 3>"$work/first.in"
send 3 first "{\"action\": {\"AddSheet\": {\"name\": \"Budget\", \"new_sheet_id\": \"$sheet\"}}}" >/dev/null
set_b4 80

start second
exec 4>"$work/second.in"
status=$(send 4 second '{"dump": "status"}')
grep -qF 'this window is read-only' <<<"$status" || fail "the second copy is not read-only: $status"
second_finds 80

# The first copy saves an edit: the second shows it, and the sheet it shows
# stays in front.
answer=$(send 4 second "{\"command\": [\"cadrel.sheet:$sheet\", \"open\"]}")
grep -qF '"outcome":"completed"' <<<"$answer" || fail "the read-only copy did not open Budget: $answer"
set_b4 888
second_finds 888
status=$(send 4 second '{"dump": "status"}')
grep -qF '"active_sheet":"Budget"' <<<"$status" || fail "the second copy left the sheet it showed: $status"
grep -qF 'this window is read-only' <<<"$status" || fail "the second copy no longer says it is read-only: $status"

# Still read-only: its own edit is refused.
answer=$(send 4 second "{\"action\": {\"SetCells\": {\"sheet\": 1, \"sheet_id\": \"$sheet\", \"cells\": [{\"col\": 1, \"row\": 3, \"raw\": \"7\", \"fmt\": null}]}}}")
grep -qF '"ok":false' <<<"$answer" || fail "the read-only copy took an edit: $answer"

# A second saved edit is followed too (a look does not stop after one).
set_b4 999
second_finds 999

# The first copy closes: within a few looks the second says so plainly,
# and its refusals say that a restart opens the workbook for editing.
exec 3>&-
wait "$first_pid" || fail "the first copy ended with status $?"
closed=no
for _ in $(seq 1 $((30 * pace))); do
  send 4 second '{"wait": "idle"}' >/dev/null
  status=$(send 4 second '{"dump": "status"}')
  if grep -qF 'The other Cadrel window closed: restart Cadrel to edit the workbook' <<<"$status"; then
    closed=yes
    break
  fi
  sleep 0.2
done
[ "$closed" = yes ] || fail "the second copy never said the first closed: $status"
answer=$(send 4 second "{\"action\": {\"SetCells\": {\"sheet\": 1, \"sheet_id\": \"$sheet\", \"cells\": [{\"col\": 1, \"row\": 3, \"raw\": \"8\", \"fmt\": null}]}}}")
grep -qF 'this window is read-only: the other Cadrel window closed; restart Cadrel to edit the workbook' <<<"$answer" ||
  fail "the refusal does not say the first copy closed: $answer"

exec 4>&-
wait "$second_pid" || fail "the second copy ended with status $?"
trap - EXIT
echo "follow process test passed"
