#!/usr/bin/env bash
# The workbook lock across real runs of the program: while copy A runs, its
# lock file is removed and copy B starts, takes a lock of its own and saves
# an edit. A's next save then finds its lock lost: it writes nothing over
# the workbook, keeps its changes beside it and says where, and refuses
# edits from then on. Every acknowledged edit ends in the workbook, or in
# the kept file with a message, or was refused with one. Then the same for
# a lock path that no copy can lock at all, made free while both run, and
# for one that stays so until the copy ends.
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
  grep -q 'Another copy of Cadrel took the workbook: this window no longer saves it and refuses edits; restart Cadrel to open the workbook; its changes were kept as ' <<<"$status" ||
    fail "copy A did not say it lost the workbook ($b_runs): $status"
  kept=$(sed 's/.*its changes were kept as \([^"]*\)".*/\1/' <<<"$status")
  [ -f "$kept" ] || fail "the kept changes are not at $kept"
  # From then on A refuses edits.
  { add_sheet FromA3 11111111-2222-4333-8444-000000000004; echo '{"wait":"idle"}'; } >&3
  exec 3>&-
  wait "$a_pid" || fail "copy A did not end cleanly"
  # Its refusal says what is true whether or not B still runs: the workbook
  # was taken, and a restart opens it.
  grep -q '^{"line":7,"ok":false,"error":"this window is read-only: another copy of Cadrel took the workbook; restart Cadrel to open it"' "$work/a.out" ||
    fail "copy A took an edit after it lost the workbook, or did not say why: $(cat "$work/a.out")"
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

# The lock path made something no copy can lock (a directory, a symbolic
# link to a missing file, a FIFO, a file nobody may open). Two copies start
# on a workbook with a sheet "L" and each adds a sheet: neither can save,
# both keep their edit and say why, and a wait for idle still ends. The
# lock path is then made free; each copy adds another sheet and exits, B
# first. Every acknowledged edit ends in the workbook, or in a file set
# aside that a message names: B saves over the file both read, and A,
# finding the file changed since it read it, writes nothing over it and
# keeps its changes beside it.
# The sheet names a workbook file holds, read by a fresh copy of the program.
sheets_of() {
  rm -rf "$work/peek"
  mkdir -p "$work/peek/orvo/cadrel"
  cp "$1" "$work/peek/orvo/cadrel/workbook.orcd"
  printf '{"wait":"idle"}\n{"dump":"sheets"}\n' >"$work/sheets.jsonl"
  XDG_DATA_HOME="$work/peek" run "$work/sheets.jsonl"
}
# Root opens any file whatever its mode: there the unreadable lock file is
# locked like any other, and the copies meet as a writer and a read-only one.
unreadable_locks=no
[ "$(id -u)" = 0 ] && unreadable_locks=yes

# A fresh data folder whose workbook holds a sheet "L", with the lock path
# made KIND.
start_with_broken_lock() {
  rm -rf "$XDG_DATA_HOME"
  mkdir -p "$dir"
  { add_sheet L 11111111-2222-4333-8444-00000000000a; echo '{"wait":"idle"}'; } >"$work/first.jsonl"
  run "$work/first.jsonl" >/dev/null
  [ -s "$file" ] || fail "($1) the first run did not save"
  rm -f "$lock"
  case $1 in
    directory) mkdir "$lock" ;;
    dangling-link) ln -s "$dir/missing" "$lock" ;;
    fifo) mkfifo "$lock" ;;
    unreadable) : >"$lock"; chmod 000 "$lock" ;;
  esac
}

for kind in directory dangling-link fifo unreadable; do
  rm -rf "$work"/*.fifo "$work"/*.out
  start_with_broken_lock "$kind"
  blocked=yes
  [ "$kind" = unreadable ] && [ "$unreadable_locks" = yes ] && blocked=no

  mkfifo "$work/a.fifo" "$work/b.fifo"
  "$cadrel" --script "$work/a.fifo" >"$work/a.out" &
  a_pid=$!
  exec 3>"$work/a.fifo"
  { echo '{"wait":"idle"}'; add_sheet A1 11111111-2222-4333-8444-000000000001; echo '{"wait":"idle"}';
    echo '{"dump":"status"}'; } >&3
  wait_line "$work/a.out" 4
  grep -q '^{"line":2,"ok":true' "$work/a.out" || fail "($kind) copy A refused its edit: $(cat "$work/a.out")"
  if [ "$blocked" = yes ]; then
    # The wait for idle ended although no save can happen, and the status says why.
    grep '^{"line":4,' "$work/a.out" | grep -q 'Could not save workbook: could not lock the workbook file: ' ||
      fail "($kind) copy A did not say why it cannot save: $(cat "$work/a.out")"
  fi

  "$cadrel" --script "$work/b.fifo" >"$work/b.out" 3>&- &
  b_pid=$!
  exec 4>"$work/b.fifo"
  { echo '{"wait":"idle"}'; add_sheet B1 11111111-2222-4333-8444-000000000002; echo '{"wait":"idle"}';
    echo '{"dump":"status"}'; } >&4
  wait_line "$work/b.out" 4

  # The lock path is free again: B edits, has its edits saved, and exits.
  rm -rf "$lock"
  { add_sheet B2 11111111-2222-4333-8444-000000000003; echo '{"wait":"idle"}'; echo '{"dump":"status"}'; } >&4
  exec 4>&-
  wait "$b_pid" || fail "($kind) copy B did not end cleanly: $(cat "$work/b.out")"
  # Then A edits and exits.
  { add_sheet A2 11111111-2222-4333-8444-000000000004; echo '{"wait":"idle"}'; echo '{"dump":"status"}'; } >&3
  exec 3>&-
  wait "$a_pid" || fail "($kind) copy A did not end cleanly: $(cat "$work/a.out")"

  # Every acknowledged edit is in the workbook or in a kept file that a
  # message named; none is lost silently.
  in_workbook=$(sheets_of "$file")
  grep -q '"label":"L"' <<<"$in_workbook" || fail "($kind) the workbook lost L: $in_workbook"
  kept_sheets=""
  for kept in $(cat "$work/a.out" "$work/b.out" | grep -o 'were kept as [^";]*' | sed 's/^were kept as //' | sort -u); do
    [ -f "$kept" ] || fail "($kind) a message names $kept, which is not there"
    kept_sheets+=$(sheets_of "$kept")
  done
  for copy in a b; do
    name=$(tr a-z A-Z <<<"$copy")
    for n in 1 2; do
      line=$((n == 1 ? 2 : 5))
      grep -q "^{\"line\":$line,\"ok\":true" "$work/$copy.out" || continue
      grep -q "\"label\":\"$name$n\"" <<<"$in_workbook$kept_sheets" ||
        fail "($kind) copy ${name}'s acknowledged edit $name$n is in neither the workbook nor a named kept file:" \
          "$in_workbook $kept_sheets; $(cat "$work/$copy.out")"
    done
  done
  if [ "$blocked" = yes ]; then
    # B saved over the file both copies read; A found it changed and kept
    # its own changes beside it, saying where.
    for name in B1 B2; do grep -q "\"label\":\"$name\"" <<<"$in_workbook" || fail "($kind) the workbook lacks $name"; done
    if grep -q '"label":"A[12]"' <<<"$in_workbook"; then fail "($kind) copy A wrote over the file B saved"; fi
    grep -q 'Another copy of Cadrel took the workbook: .*its changes were kept as ' "$work/a.out" ||
      fail "($kind) copy A did not say where its changes went: $(cat "$work/a.out")"
  fi
done

# The lock path stays something no copy can lock until the copy ends: its
# edits, one waited for and one made just before the end of its script, go
# to a file beside the workbook, and standard error names that file. The
# workbook keeps what it held.
for kind in directory dangling-link fifo unreadable; do
  [ "$kind" = unreadable ] && [ "$unreadable_locks" = yes ] && continue
  start_with_broken_lock "$kind"
  { echo '{"wait":"idle"}'; add_sheet X1 11111111-2222-4333-8444-000000000001; echo '{"wait":"idle"}';
    add_sheet X2 11111111-2222-4333-8444-000000000002; } >"$work/exit.jsonl"
  run "$work/exit.jsonl" >"$work/exit.out" 2>"$work/exit.err" ||
    fail "($kind) the copy did not end cleanly: $(cat "$work/exit.out" "$work/exit.err")"
  for line in 2 4; do
    grep -q "^{\"line\":$line,\"ok\":true" "$work/exit.out" || fail "($kind) an edit was refused: $(cat "$work/exit.out")"
  done
  grep -q '^Could not save workbook: could not lock the workbook file: .*; its changes were kept as ' "$work/exit.err" ||
    fail "($kind) standard error does not name where the changes went: $(cat "$work/exit.err")"
  kept=$(grep -o 'its changes were kept as .*' "$work/exit.err" | sed 's/^its changes were kept as //')
  [ "$(dirname "$kept")" = "$dir" ] || fail "($kind) the changes were kept outside the workbook's directory: $kept"
  [ -f "$kept" ] || fail "($kind) standard error names $kept, which is not there"
  kept_sheets=$(sheets_of "$kept")
  for name in L X1 X2; do
    grep -q "\"label\":\"$name\"" <<<"$kept_sheets" || fail "($kind) the kept file lacks $name: $kept_sheets"
  done
  in_workbook=$(sheets_of "$file")
  grep -q '"label":"L"' <<<"$in_workbook" || fail "($kind) the workbook lost L: $in_workbook"
  if grep -q '"label":"X[12]"' <<<"$in_workbook"; then fail "($kind) the workbook was written without the lock"; fi
  rm -rf "$lock"
done

echo "workbook lock process test passed"
