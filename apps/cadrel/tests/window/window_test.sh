#!/usr/bin/env bash
# The real window under a private Xvfb: a workbook seeded by a headless script
# (the sample workbook's sheets and cells) opens in a 1280 x 800 window titled
# "Cadrel" with SDL's software renderer (OpenGL would be software there);
# a grab of the window matches a --shot of the plain view; SIGTERM
# ends the program with status 0 and the workbook file still loads whole.
# Usage: window_test.sh CADREL GRAB_COMPARE WORK_DIR
# Starts its own display: runs wherever xvfb-run and xdotool are installed.
set -euo pipefail
cadrel=$1
compare=$2
work=$3
test_name="window test"
source "$(dirname "$0")/window_test_lib.sh"

# --- seed the workbook headless ---
# A new workbook's first sheet is saved with the first change: add "Sales",
# then read the first sheet's identity.
sales=5a1e5a1e-0000-4000-8000-000000000002
first=$(printf '%s\n' '{"wait": "idle"}' "{\"action\": {\"AddSheet\": {\"name\": \"Sales\", \"new_sheet_id\": \"$sales\"}}}" \
  '{"wait": "idle"}' '{"dump": "sheets"}' | "$cadrel" --script -)
sheet=$(grep -o 'cadrel\.sheet:[^"]*' <<<"$first" | head -1 | cut -d: -f2)
[ -n "$sheet" ] && [ "$sheet" != "$sales" ] || fail "no first sheet in a new workbook: $first"
python3 - "$sheet" "$sales" >"$work/seed.jsonl" <<'PY'
import json, sys
budget, sales = sys.argv[1], sys.argv[2]
def cells(rows):
    out = []
    for ref, raw, fmt in rows:
        col = ord(ref[0]) - ord('A')
        out.append({"col": col, "row": int(ref[1:]) - 1, "raw": raw, "fmt": fmt})
    return out
usd, eur = "currency:USD", "currency:EUR"
b = [("A1","Category",None),("B1","Jan",None),("C1","Feb",None),("D1","Mar",None),("E1","Q1 Total",None),
     ("F1","Average",None),("G1","Updated",None)]
for r, (name, j, f, m) in enumerate([("Rent","1200","1200","1200"),("Groceries","420","460","510"),
        ("Utilities","180","165","200"),("Transport","90","110","95"),("Entertainment","150","200","175")], start=2):
    b += [(f"A{r}",name,None),(f"B{r}",j,usd),(f"C{r}",f,usd),(f"D{r}",m,usd),
          (f"E{r}",f"=SUM(B{r}:D{r})",usd),(f"F{r}",f"=AVERAGE(B{r}:D{r})","number")]
b += [("G2","2024-01-15","date:ISO"),("A7","Total",None),("B7","=SUM(B2:B6)",usd),("C7","=SUM(C2:C6)",usd),
      ("D7","=SUM(D2:D6)",usd),("E7","=SUM(E2:E6)",usd),("F7","=AVERAGE(B7:D7)","number"),
      ("A9","Monthly budget",None),("B9","2600",usd),("A10","Over budget?",None),
      ("B10",'=IF(B7>B9,"OVER","OK")',None),("A11","Headroom",None),("B11","=B9-B7",usd),
      ("A12","Tax set-aside",None),("B12","0.18","percent")]
s = [("A1","Region",None),("B1","Q1",None),("C1","Q2",None),("D1","Q3",None),("E1","Q4",None),("F1","Year",None),
     ("G1","Growth",None)]
for r, row in enumerate([("North","12000","13500","14200","15800"),("South","9800","10200","9900","11500"),
        ("East","15200","16100","17400","18900"),("West","8400","9100","9700","10800")], start=2):
    s += [(f"A{r}",row[0],None)] + [(f"{c}{r}",v,eur) for c, v in zip("BCDE", row[1:])]
    s += [(f"F{r}",f"=SUM(B{r}:E{r})",eur),(f"G{r}",f"=(E{r}-B{r})/B{r}","percent")]
s += [("A6","Total",None)] + [(f"{c}6",f"=SUM({c}2:{c}5)",eur) for c in "BCDEF"]
lines = [
    {"wait": "idle"},
    {"action": {"RenameSheet": {"idx": 0, "sheet_id": budget, "name": "Budget"}}},
    {"action": {"SetCells": {"sheet": 0, "sheet_id": budget, "cells": cells(b)}}},
    {"action": {"SetCells": {"sheet": 1, "sheet_id": sales, "cells": cells(s)}}},
    {"wait": "idle"},
]
for line in lines: print(json.dumps(line))
PY
seeded=$("$cadrel" --script "$work/seed.jsonl")
[ "$(grep -c '"ok":true' <<<"$seeded")" -eq 5 ] || fail "seeding failed: $seeded"
workbook="$work/data/orvo/cadrel/workbook.orcd"
[ -s "$workbook" ] || fail "the seeded workbook was not saved"

# --- SIGTERM while the window opens ends the program all the same ---
# The signal comes as soon as the program has taken SIGTERM over (its start
# log, read through a pipe, says so), while it creates the application,
# before the window's event queue exists.
mkfifo "$work/early.fifo"
for _ in 1 2 3; do
  ORVO_FRAME_LOG=1 ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$cadrel" 2>"$work/early.fifo" &
  early=$!
  exec {log}<"$work/early.fifo"
  while IFS= read -r -u "$log" line; do [[ $line == "signals taken"* ]] && break; done
  kill -TERM "$early"
  cat <&"$log" >"$work/early.err" &
  exec {log}<&-
  timeout $((60 * pace)) tail --pid="$early" -f /dev/null || { kill -KILL "$early"; fail "SIGTERM while the window opened was lost"; }
  status=0
  wait "$early" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/early.err" >&2; fail "SIGTERM while the window opened ended it with status $status"; }
done

# --- the renderer ---
# Xvfb offers no direct rendering, so OpenGL there would be Mesa's software
# rasteriser: the window takes SDL's software renderer, unless the
# environment names a renderer. The start log names the renderer on the line
# after "window created".
renderer_of() {
  env "$@" ORVO_FRAME_LOG=1 ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$cadrel" 2>"$work/renderer.err" &
  local started=$! status=0
  for _ in $(seq 1 600); do
    grep -q "^values presented at" "$work/renderer.err" && break
    kill -0 "$started" 2>/dev/null || break
    pause 0.1
  done
  kill -TERM "$started" 2>/dev/null || true
  wait "$started" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/renderer.err" >&2; fail "the window ended with status $status"; }
  grep -A1 "^window created at" "$work/renderer.err" | tail -1 | cut -d' ' -f1
}
renderer=$(renderer_of)
[ "$renderer" = software ] || fail "the window under Xvfb took the renderer \"$renderer\", not \"software\""
# The frame log marks the first picture with the workbook's values, which
# start-up is timed to: once, after the first presented frame.
[ "$(grep -c "^values presented at" "$work/renderer.err")" -eq 1 ] ||
  fail "the frame log does not mark the picture with the values once: $(cat "$work/renderer.err")"
[ "$(grep -m1 -n "presented at" "$work/renderer.err" | cut -d: -f1)" -lt \
  "$(grep -n "^values presented at" "$work/renderer.err" | cut -d: -f1)" ] ||
  fail "the values were marked before any frame was presented"
renderer=$(renderer_of SDL_RENDER_DRIVER=opengl)
[ "$renderer" = opengl ] || fail "SDL_RENDER_DRIVER=opengl gave the renderer \"$renderer\""

# --- the window ---
start_window
check_window_size
# The workbook loads and the first frames paint.
settle

if "$cadrel" --shot "$work/shot.png" >"$work/shot.out" 2>"$work/shot.err"; then
  # The plain view of the same sheets; the screenshot selects E2 where the
  # window starts on A1, which shows in the headers, the name box and the
  # formula bar: a few percent of the pixels at most.
  # A slow build may still show the loading veil: the grab is taken again
  # until it matches, within a bound.
  for attempt in 1 2 3 4 5 6; do
    "$compare" "$work/grab.xwd" "$work/shot.png" 0.03 >"$work/compare.out" 2>&1 && break
    [ "$attempt" -lt 6 ] || { cat "$work/compare.out" >&2; fail "the window does not show what --shot renders"; }
    pause 1
    settle
  done
  cat "$work/compare.out"
elif grep -q "no screenshot mode" "$work/shot.err"; then
  echo "window test: the program has no screenshot mode yet; the grab was not compared"
else
  cat "$work/shot.err" >&2
  fail "--shot failed"
fi

stop_window

# The workbook file is whole: a fresh run loads both sheets and the values.
after=$(printf '%s\n' '{"wait": "idle"}' '{"dump": "sheets"}' '{"dump": "search:Groceries"}' | "$cadrel" --script -)
grep -qF '"label":"Budget"' <<<"$after" && grep -qF '"label":"Sales"' <<<"$after" || fail "sheets lost: $after"
grep -qF '"title":"Budget!A3"' <<<"$after" || fail "cells lost: $after"
echo "window test passed"
