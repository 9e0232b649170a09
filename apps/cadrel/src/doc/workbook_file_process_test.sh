#!/usr/bin/env bash
# The workbook file across real runs of the program, driven headless against
# a data directory of its own: a first start writes nothing; an edited
# workbook comes back whole at the next start; a damaged file is kept aside,
# never overwritten; a run killed while it saves leaves a whole file; a
# second copy running at the same time never saves.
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

fail() { echo "FAILED: $*" >&2; exit 1; }
run() { "$cadrel" --script "$1"; }
status_heads() { grep -o '"heads":\[[^]]*\]' <<<"$1" | tail -1; }
sheets_line() { grep '"sheets"\|"resources"' <<<"$1" | sed 's/^{"line":[0-9]*,//'; }

# --- a first start writes nothing ------------------------------------------------
printf '{"wait":"idle"}\n{"dump":"status"}\n' >"$work/idle.jsonl"
run "$work/idle.jsonl" >/dev/null
[ -z "$(ls -A "$XDG_DATA_HOME" 2>/dev/null)" ] || fail "a first start without changes wrote $(ls -R "$XDG_DATA_HOME")"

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

# --- a damaged file is kept aside, never overwritten ------------------------------------
printf 'not a workbook' >"$file"
run "$work/idle.jsonl" >/dev/null
[ "$(cat "$file")" = "not a workbook" ] || fail "a run without changes touched the damaged file"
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
  for _ in $(seq 1 1000); do grep -q '"line":4' "$work/edits.out" && break; sleep 0.01; done
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  out=$(run "$work/sheets.jsonl") || fail "the run after a kill at ${delay}s failed"
  grep -q '"label":"Big"' <<<"$out" || fail "the workbook did not load whole after a kill at ${delay}s"
  if ls "$XDG_DATA_HOME/orvo/cadrel" | grep -q 'unloaded'; then fail "a file was kept aside after a kill"; fi
done
echo "kills cut off $(ls -a "$XDG_DATA_HOME/orvo/cadrel" | grep -c '\.tmp$' || true) save(s) part way"

# --- a second copy never saves ---------------------------------------------------------------
rm -rf "$XDG_DATA_HOME"
mkfifo "$work/first.fifo"
"$cadrel" --script "$work/first.fifo" >"$work/first.out" &
first_pid=$!
exec 3>"$work/first.fifo"
echo '{"wait":"idle"}' >&3
echo "{\"action\":{\"AddSheet\":{\"name\":\"Shared\",\"new_sheet_id\":\"$sheet\"}}}" >&3
echo '{"wait":"idle"}' >&3
for _ in $(seq 1 500); do grep -q '"line":3' "$work/first.out" && break; sleep 0.02; done
[ -s "$file" ] || fail "the first copy did not save"
cat >"$work/second.jsonl" <<SCRIPT
{"wait":"idle"}
{"action":{"SetCells":[0,"$sheet",[[0,0,"from the second copy",null]]]}}
{"wait":"idle"}
SCRIPT
run "$work/second.jsonl" >/dev/null || fail "the second copy did not end cleanly"
echo "{\"action\":{\"SetCells\":[0,\"$sheet\",[[1,0,\"from the first copy\",null]]]}}" >&3
exec 3>&-
wait "$first_pid" || fail "the first copy did not end cleanly"
printf '{"wait":"idle"}\n{"dump":"search:from the"}\n' >"$work/copies.jsonl"
copies=$(run "$work/copies.jsonl")
grep -q 'from the first copy' <<<"$copies" || fail "the first copy's last edit is missing"
if grep -q 'from the second copy' <<<"$copies"; then fail "the second copy saved over the first"; fi

echo "persistence process test passed"
