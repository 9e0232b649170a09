#!/usr/bin/env bash
# The workbook lock across real runs of the program: while copy A runs, its
# lock file is removed and copy B starts, takes a lock of its own and saves
# an edit. A's next save then finds its lock lost: it writes nothing over
# the workbook, keeps its changes beside it and says where, and refuses
# edits from then on. Every acknowledged edit ends in the workbook, or in
# the kept file with a message, or was refused with one.
# Usage: workbook_lock_process_test.sh CADREL WORK_DIR
# ctest gives the build's pace (how many times slower this build runs than a
# release build) as CADREL_BUILD_SLOWDOWN.
set -euo pipefail
cadrel=$1
work=$2
slowdown=${CADREL_BUILD_SLOWDOWN:-1}
rm -rf "$work"
mkdir -p "$work/config"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
dir="$XDG_DATA_HOME/orvo/cadrel"
file="$dir/workbook.orcd"
lock="$dir/.workbook.orcd.lock"

fail() { echo "FAILED: $*" >&2; exit 1; }
run() { "$cadrel" --script "$1"; }
# Waits for the answer to line N of a running copy's script, bounded by the
# build's pace.
wait_line() {
  for _ in $(seq 1 $((3000 * slowdown))); do  # a minute in a release build
    grep -q "^{\"line\":$2," "$1" && return 0
    sleep 0.02
  done
  fail "no answer to line $2 in $1: $(cat "$1")"
}
add_sheet() { echo "{\"action\":{\"AddSheet\":{\"name\":\"$1\",\"new_sheet_id\":\"$2\"}}}"; }

for b_runs in after beside; do
  rm -rf "$XDG_DATA_HOME"
  rm -f "$work"/*.fifo
  mkfifo "$work/a.fifo" "$work/b.fifo"
  "$cadrel" --script "$work/a.fifo" >"$work/a.out" &
  a_pid=$!
  exec 3>"$work/a.fifo"
  { echo '{"wait":"idle"}'; add_sheet FromA1 11111111-2222-4333-8444-000000000001; echo '{"wait":"idle"}'; } >&3
  wait_line "$work/a.out" 3
  [ -s "$file" ] || fail "copy A did not save"
  [ -f "$lock" ] || fail "copy A holds no lock file"

  rm -f "$lock"
  # Copy B takes a fresh lock, adds a sheet, and has it saved: either it
  # ends before A saves again, or it still runs beside A.
  "$cadrel" --script "$work/b.fifo" >"$work/b.out" 3>&- &
  b_pid=$!
  exec 4>"$work/b.fifo"
  { echo '{"wait":"idle"}'; add_sheet FromB 11111111-2222-4333-8444-000000000002; echo '{"wait":"idle"}'; } >&4
  wait_line "$work/b.out" 3
  grep -q '^{"line":2,"ok":true' "$work/b.out" || fail "copy B refused its edit: $(cat "$work/b.out")"
  if [ "$b_runs" = after ]; then
    exec 4>&-
    wait "$b_pid" || fail "copy B did not end cleanly"
  fi

  # A edits again: the edit is taken, its save finds the lock lost.
  { add_sheet FromA2 11111111-2222-4333-8444-000000000003; echo '{"wait":"idle"}'; echo '{"dump":"status"}'; } >&3
  wait_line "$work/a.out" 6
  grep -q '^{"line":4,"ok":true' "$work/a.out" || fail "copy A refused its edit before its save: $(cat "$work/a.out")"
  status=$(grep '^{"line":6,' "$work/a.out")
  grep -q 'Another copy of Cadrel took the workbook: this window no longer saves it and refuses edits; its changes were kept as ' <<<"$status" ||
    fail "copy A did not say it lost the workbook ($b_runs): $status"
  kept=$(sed 's/.*its changes were kept as \([^"]*\)".*/\1/' <<<"$status")
  [ -f "$kept" ] || fail "the kept changes are not at $kept"
  # From then on A refuses edits.
  { add_sheet FromA3 11111111-2222-4333-8444-000000000004; echo '{"wait":"idle"}'; } >&3
  exec 3>&-
  wait "$a_pid" || fail "copy A did not end cleanly"
  grep -q '^{"line":7,"ok":false,"error":"this window is read-only' "$work/a.out" ||
    fail "copy A took an edit after it lost the workbook: $(cat "$work/a.out")"
  if [ "$b_runs" = beside ]; then
    add_sheet FromB2 11111111-2222-4333-8444-000000000005 >&4
    echo '{"wait":"idle"}' >&4
    exec 4>&-
    wait "$b_pid" || fail "copy B did not end cleanly"
    grep -q '^{"line":4,"ok":true' "$work/b.out" || fail "copy B refused its later edit: $(cat "$work/b.out")"
  fi

  # The workbook holds B's edits and A's edits from before B started; the
  # kept file holds A's later edit.
  printf '{"wait":"idle"}\n{"dump":"sheets"}\n' >"$work/sheets.jsonl"
  sheets=$(run "$work/sheets.jsonl")
  for name in FromA1 FromB; do
    grep -q "\"label\":\"$name\"" <<<"$sheets" || fail "the workbook lost $name ($b_runs): $sheets"
  done
  if [ "$b_runs" = beside ]; then grep -q '"label":"FromB2"' <<<"$sheets" || fail "the workbook lost FromB2"; fi
  if grep -q '"label":"FromA[23]"' <<<"$sheets"; then fail "copy A wrote over the workbook ($b_runs)"; fi
  mv "$kept" "$file"
  sheets=$(run "$work/sheets.jsonl")
  grep -q '"label":"FromA2"' <<<"$sheets" || fail "the kept file lacks FromA2 ($b_runs): $sheets"
done

echo "workbook lock process test passed"
