#!/usr/bin/env bash
# The workbook file across real runs of the program, driven headless against
# a data directory of its own: a first start writes no workbook; an edited
# workbook comes back whole at the next start; a damaged file is kept aside,
# never overwritten; what is no regular file is never waited on or followed;
# a run killed while it saves leaves a whole file, and its temporary file is
# cleared at the next start; a second copy running at the same time is
# read-only, even on a fresh data directory.
# Usage: workbook_file_process_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
rm -rf "$work"
mkdir -p "$work/config"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
file="$XDG_DATA_HOME/orvo/cadrel/workbook.orcd"
sheet=22222222-3333-4444-8555-666666666666
chart=33333333-4444-4555-8666-777777777777
comment=44444444-5555-4666-8777-888888888888
reply=55555555-6666-4777-8888-999999999999

# The build's pace (kBuildSlowdown, given by ctest): every bound on a wait
# below is that many times longer on a slower build.
pace=${CADREL_BUILD_SLOWDOWN:-1}
fail() { echo "FAILED: $*" >&2; exit 1; }
run() { "$cadrel" --script "$1"; }
status_heads() { grep -o '"heads":\[[^]]*\]' <<<"$1" | tail -1; }
sheets_line() { grep '"sheets"\|"resources"' <<<"$1" | sed 's/^{"line":[0-9]*,//'; }

# --- a first start writes no workbook (only the lock beside where it will be) --------
printf '{"wait":"idle"}\n{"dump":"status"}\n' >"$work/idle.jsonl"
run "$work/idle.jsonl" >/dev/null
[ "$(ls -A "$XDG_DATA_HOME/orvo/cadrel")" = ".workbook.orcd.lock" ] ||
  fail "a first start without changes wrote $(ls -aR "$XDG_DATA_HOME")"
rm -rf "$XDG_DATA_HOME"

# --- an edited workbook comes back whole ----------------------------------------------
cat >"$work/edit.jsonl" <<SCRIPT
{"wait":"idle"}
{"action":{"AddSheet":{"name":"Kept","new_sheet_id":"$sheet"}}}
{"action":{"SetCells":[1,"$sheet",[[0,0,"007",null],[1,0,"0.123456789012345678","number"],[2,0,"=A1*2",null]]]}}
{"action":{"SetSheetColor":[1,"$sheet",3]}}
{"action":{"PutChart":[1,"$sheet","$chart","Totals","line",0,0,2,4]}}
{"action":{"PutComment":[1,"$sheet","$comment",0,0,0,0,"Ada","Check this"]}}
{"action":{"ReplyComment":[1,"$sheet","$comment","$reply","Bob","Done"]}}
{"dump":"status"}
{"dump":"sheets"}
SCRIPT
first=$(run "$work/edit.jsonl")
[ -s "$file" ] || fail "the edits were not saved"
second=$(run "$work/idle.jsonl")
[ "$(status_heads "$first")" = "$(status_heads "$second")" ] || fail "the restarted workbook has other heads"
printf '{"wait":"idle"}\n{"dump":"sheets"}\n' >"$work/sheets.jsonl"
[ "$(sheets_line "$first")" = "$(sheets_line "$(run "$work/sheets.jsonl")")" ] || fail "the restarted workbook lists other sheets"
printf '{"wait":"idle"}\n{"dump":"search:0.123456789012345678"}\n' >"$work/search.jsonl"
grep -q '"title":"Kept!B1"' <<<"$(run "$work/search.jsonl")" || fail "the stored input lost its digits"

# --- a damaged file is kept aside at once, never overwritten ------------------------------
printf 'not a workbook' >"$file"
run "$work/idle.jsonl" >/dev/null
[ ! -e "$file" ] || fail "the damaged file was left in the workbook's place"
cat >"$work/blank_edit.jsonl" <<'SCRIPT'
{"wait":"idle"}
{"action":{"AddSheet":{"name":"Fresh","new_sheet_id":"66666666-7777-4888-8999-aaaaaaaaaaaa"}}}
SCRIPT
run "$work/blank_edit.jsonl" >/dev/null
kept=$(ls "$XDG_DATA_HOME/orvo/cadrel" | grep '^workbook\.orcd\.unloaded-' || true)
[ "$(wc -l <<<"$kept")" -eq 1 ] && [ -n "$kept" ] || fail "the damaged file was not kept aside: $(ls -a "$XDG_DATA_HOME/orvo/cadrel")"
[ "$(cat "$XDG_DATA_HOME/orvo/cadrel/$kept")" = "not a workbook" ] || fail "the kept file changed"
grep -q '"label":"Fresh"' <<<"$(run "$work/sheets.jsonl")" || fail "the new workbook was not saved"
rm -f "$XDG_DATA_HOME/orvo/cadrel/$kept"

# --- what is no regular file is refused at once ---------------------------------------------
# A FIFO or a link to /dev/zero as the settings or as the workbook: the run
# ends as any other (no hang, no crash), and nothing is followed.
saved_workbook="$work/saved.orcd"
cp "$file" "$saved_workbook"
settings="$XDG_CONFIG_HOME/orvo/settings.json"
mkdir -p "$(dirname "$settings")"
for what in settings workbook; do
  for kind in fifo zero; do
    target=$settings
    [ "$what" = workbook ] && target=$file
    rm -f "$target"
    if [ "$kind" = fifo ]; then mkfifo "$target"; else ln -s /dev/zero "$target"; fi
    timeout $((30 * pace)) "$cadrel" --script "$work/idle.jsonl" >/dev/null 2>"$work/special.err" ||
      fail "a $kind as the $what: exit $? ($(head -c 300 "$work/special.err"))"
    rm -f "$target"
    if [ "$what" = workbook ]; then
      kept=$(ls "$XDG_DATA_HOME/orvo/cadrel" | grep '^workbook\.orcd\.unloaded-' || true)
      [ -n "$kept" ] || fail "the $kind in the workbook's place was not kept aside"
      rm -f "$XDG_DATA_HOME/orvo/cadrel/$kept"
    fi
  done
done
cp "$saved_workbook" "$file"

# --- no link is followed where our own files live ----------------------------------------------
outside="$work/outside"
mkdir -p "$outside"
lock="$XDG_DATA_HOME/orvo/cadrel/.workbook.orcd.lock"
rm -f "$lock"
ln -s "$outside/lock-target" "$lock"
run "$work/blank_edit.jsonl" >/dev/null || true
[ ! -e "$outside/lock-target" ] || fail "a linked lock file made a file outside the data directory"
rm -f "$lock"
mv "$file" "$outside/linked.orcd"
ln -s "$outside/linked.orcd" "$file"
run "$work/blank_edit.jsonl" >/dev/null
cmp -s "$outside/linked.orcd" "$saved_workbook" || fail "the target of a linked workbook was written"
[ -f "$file" ] && [ ! -L "$file" ] || fail "the new workbook is not a file of its own"
kept=$(ls "$XDG_DATA_HOME/orvo/cadrel" | grep '^workbook\.orcd\.unloaded-' || true)
[ -n "$kept" ] && [ -L "$XDG_DATA_HOME/orvo/cadrel/$kept" ] || fail "the link was not kept aside"
rm -f "$XDG_DATA_HOME/orvo/cadrel/$kept"

# --- a run killed while it saves leaves a whole file ------------------------------------------
# A large sheet makes every save long; the edits go to a small sheet so that
# they follow each other quickly and a save is nearly always running.
small=77777777-8888-4999-8aaa-bbbbbbbbbbbb
{
  echo '{"wait":"idle"}'
  awk -v sid=$sheet 'BEGIN { printf "{\"action\":{\"ImportSheets\":[[[\"Big\",\"%s\",[", sid;
    srand(7); for (i = 0; i < 65536; i++) { t = ""; for (k = 0; k < 5; k++) t = t sprintf("%08x", int(rand() * 4294967296));
      printf "%s[%d,%d,\"%s\",null]", (i ? "," : ""), i % 16, int(i / 16), t }
    print "]]]]}}" }'
  echo "{\"action\":{\"AddSheet\":{\"name\":\"Small\",\"new_sheet_id\":\"$small\"}}}"
} >"$work/big.jsonl"
rm -rf "$XDG_DATA_HOME"
run "$work/big.jsonl" >/dev/null
{
  echo '{"wait":"idle"}'
  for i in $(seq 1 400); do echo "{\"action\":{\"SetCells\":[2,\"$small\",[[0,$i,\"edit $i\",null]]]}}"; done
} >"$work/edits.jsonl"
for delay in 0.05 0.15 0.25 0.35 0.5; do
  "$cadrel" --script "$work/edits.jsonl" >"$work/edits.out" &
  pid=$!
  # Killed once the edits (and with them the saves) are under way.
  for _ in $(seq 1 $((1000 * pace))); do grep -q '"line":4' "$work/edits.out" && break; sleep 0.01; done
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The load of the large sheet may outlast the script's wait on a busy
  # sanitizer build: a second run must then load it.
  out=$(run "$work/sheets.jsonl") || out=$(run "$work/sheets.jsonl") || fail "the run after a kill at ${delay}s failed"
  grep -q '"label":"Big"' <<<"$out" || fail "the workbook did not load whole after a kill at ${delay}s"
  if ls "$XDG_DATA_HOME/orvo/cadrel" | grep -q 'unloaded'; then fail "a file was kept aside after a kill"; fi
done
# What a kill left behind is cleared at the next start, and nothing else.
touch "$XDG_DATA_HOME/orvo/cadrel/.workbook.orcd-999999-7.tmp" "$XDG_DATA_HOME/orvo/cadrel/.workbook.orcd-x.tmp" \
  "$XDG_DATA_HOME/orvo/cadrel/notes.tmp"
run "$work/idle.jsonl" >/dev/null
left=$(ls -a "$XDG_DATA_HOME/orvo/cadrel" | grep '\.tmp$' | tr '\n' ' ')
[ "$left" = ".workbook.orcd-x.tmp notes.tmp " ] || fail "temporary files after a restart: $left"

# --- a second copy is read-only, and says so ------------------------------------------------
# On a fresh data directory: the first copy takes the lock before anything
# exists there.
rm -rf "$XDG_DATA_HOME"
mkfifo "$work/first.fifo"
"$cadrel" --script "$work/first.fifo" >"$work/first.out" &
first_pid=$!
exec 3>"$work/first.fifo"
echo '{"wait":"idle"}' >&3
for _ in $(seq 1 $((500 * pace))); do grep -q '"line":1' "$work/first.out" && break; sleep 0.02; done
cat >"$work/early.jsonl" <<'SCRIPT'
{"wait":"idle"}
{"action":{"AddSheet":{"name":"Early","new_sheet_id":"88888888-9999-4aaa-8bbb-cccccccccccc"}}}
SCRIPT
early_out=$(run "$work/early.jsonl") || fail "the early second copy did not end cleanly"
grep -q '"line":2,"ok":false,"error":"this window is read-only' <<<"$early_out" ||
  fail "a second copy on a fresh data directory took an edit it would lose: $early_out"
echo "{\"action\":{\"AddSheet\":{\"name\":\"Shared\",\"new_sheet_id\":\"$sheet\"}}}" >&3
echo '{"wait":"idle"}' >&3
for _ in $(seq 1 $((500 * pace))); do grep -q '"line":3' "$work/first.out" && break; sleep 0.02; done
[ -s "$file" ] || fail "the first copy did not save"
cat >"$work/second.jsonl" <<SCRIPT
{"wait":"idle"}
{"action":{"SetCells":[0,"$sheet",[[0,0,"from the second copy",null]]]}}
{"wait":"idle"}
SCRIPT
second_out=$(run "$work/second.jsonl") || fail "the second copy did not end cleanly"
grep -q '"line":2,"ok":false,"error":"this window is read-only' <<<"$second_out" ||
  fail "the second copy took an edit it would lose: $second_out"
echo "{\"action\":{\"SetCells\":[0,\"$sheet\",[[1,0,\"from the first copy\",null]]]}}" >&3
exec 3>&-
wait "$first_pid" || fail "the first copy did not end cleanly"
printf '{"wait":"idle"}\n{"dump":"search:from the"}\n' >"$work/copies.jsonl"
copies=$(run "$work/copies.jsonl")
grep -q 'from the first copy' <<<"$copies" || fail "the first copy's last edit is missing"
if grep -q 'from the second copy' <<<"$copies"; then fail "the second copy saved over the first"; fi

echo "persistence process test passed"
