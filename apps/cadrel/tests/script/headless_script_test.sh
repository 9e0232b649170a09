#!/usr/bin/env bash
# Drives the real program headless: adds a sheet, edits cells (one edit is
# refused), renames the sheet, checks the history (labelled as the
# application labels its own edits) and search dumps, and opens the command
# palette; then runs again, and its first line sees the saved workbook.
# Last, an edit straight after loading a large workbook, and a search after.
# Usage: headless_script_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
rm -rf "$work"
mkdir -p "$work/data" "$work/config/orvo"
printf '{"locale":{"currency":"EUR","date_format":"EU","time_format":"H24","measurement":"Metric"}}' \
  >"$work/config/orvo/settings.json"

sheet=0e5a4c1e-7a51-4c0b-9a3e-5d1f2b3c4d5e
cat >"$work/script.jsonl" <<SCRIPT
{"wait": "idle"}
{"action": {"AddSheet": {"name": "Budget", "new_sheet_id": "$sheet"}}}
{"action": {"SetCells": {"sheet": 1, "sheet_id": "$sheet", "cells": [{"col": 0, "row": 0, "raw": "rent", "fmt": null}, {"col": 1, "row": 0, "raw": "1200", "fmt": "currency:EUR"}, {"col": 1, "row": 1, "raw": "=B1*12", "fmt": null}]}}}
{"action": {"SetCell": {"sheet": 1, "sheet_id": "no-such-sheet", "col": 0, "row": 0, "raw": "x", "fmt": null}}}
{"action": {"RenameSheet": {"idx": 1, "sheet_id": "$sheet", "name": "Plan"}}}
{"wait": "idle"}
{"dump": "history"}
{"dump": "sheets"}
{"dump": "search:rent"}
{"dump": "search:budget"}
{"dump": "search:plan!b2"}
{"dump": "status"}
{"operation": "OpenCommandPalette"}
SCRIPT

out=$(XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script "$work/script.jsonl")
echo "$out"

expect() {
  if ! grep -qF -- "$1" <<<"$out"; then
    echo "missing in the output: $1" >&2
    exit 1
  fi
}
line() { sed -n "$1p" <<<"$out"; }

[ "$(wc -l <<<"$out")" -eq 13 ] || { echo "expected one output line per script line" >&2; exit 1; }
expect '{"line":2,"ok":true,"label":"Add sheet"'
expect '{"line":3,"ok":true,"label":"Edit range"'
expect '{"line":4,"ok":false,"error":"sheet target no longer matches its identity"}'
line 7 | grep -qF "\"history\":[{\"label\":\"Add sheet\",\"resource\":{\"id\":\"cadrel.sheet:$sheet\",\"label\":\"Budget\",\"kind\":\"cadrel.sheet\"}" \
  || { echo "history starts with the new sheet" >&2; exit 1; }
expect "{\"label\":\"Edit range\",\"resource\":{\"id\":\"cadrel.range:$sheet\",\"label\":\"3 cells\",\"kind\":\"cadrel.range\"}"
[ "$(line 7 | grep -o '"heads_after"' | wc -l)" -eq 3 ] || { echo "three actions in the history" >&2; exit 1; }
expect "{\"id\":\"cadrel.sheet:$sheet\",\"label\":\"Plan\",\"kind\":\"cadrel.sheet\"}"
expect "\"id\":\"cadrel.cell:$sheet:0:0\",\"category\":\"Sheet cells\",\"title\":\"Plan!A1\",\"subtitle\":\"rent\""
# The renamed sheet no longer answers to its old name.
expect '{"line":10,"ok":true,"search":[]}'
# The formula's shown text carries the currency it infers from B1.
expect "\"title\":\"Plan!B2\",\"subtitle\":\"14.400,00 € · =B1*12\""
expect '"active_sheet":"Sheet1"'
expect '{"line":13,"ok":true,"outcome":"completed"}'
[ -s "$work/data/orvo/cadrel/workbook.orcd" ] || { echo "the edits are saved to the workbook file" >&2; exit 1; }

# A second run: its first line runs once the saved workbook has loaded.
again=$(printf '{"dump": "sheets"}\n' | XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script -)
echo "$again"
grep -qF "{\"id\":\"cadrel.sheet:$sheet\",\"label\":\"Plan\",\"kind\":\"cadrel.sheet\"}" <<<"$again" \
  || { echo "the first line of a second run sees the saved sheets" >&2; exit 1; }
# A large workbook: an edit as the first line after loading lands at once
# (the search entries are still being indexed then), and once the work in
# flight ends the search finds the new value beside the loaded ones.
large="$work/large"
mkdir -p "$large/data" "$large/config"
big=5b1c2d3e-4f50-4a61-8b72-93a4b5c6d7e8
{
  echo '{"wait": "idle"}'
  awk -v sid=$big 'BEGIN { printf "{\"action\":{\"ImportSheets\":[[[\"Big\",\"%s\",[", sid;
    for (i = 0; i < 40000; i++) printf "%s[%d,%d,\"cell%d\",null]", (i ? "," : ""), i % 20, int(i / 20), i
    print "]]]]}}" }'
  echo '{"wait": "idle"}'
} >"$large/make.jsonl"
XDG_DATA_HOME="$large/data" XDG_CONFIG_HOME="$large/config" "$cadrel" --script "$large/make.jsonl" >/dev/null
edited=$(printf '%s\n' \
  "{\"action\": {\"SetCell\": {\"sheet\": 1, \"sheet_id\": \"$big\", \"col\": 3, \"row\": 1999, \"raw\": \"kestrel\", \"fmt\": null}}}" \
  '{"wait": "idle"}' '{"dump": "search:kestrel"}' '{"dump": "search:cell39999"}' |
  XDG_DATA_HOME="$large/data" XDG_CONFIG_HOME="$large/config" "$cadrel" --script -)
echo "$edited"
grep -qF '{"line":1,"ok":true,"label":"Edit cell"' <<<"$edited" || { echo "the first edit after loading lands" >&2; exit 1; }
grep -qF "{\"line\":3,\"ok\":true,\"search\":[{\"provider\":\"Cadrel\",\"id\":\"cadrel.cell:$big:3:1999\"" <<<"$edited" \
  || { echo "the search finds the value edited while indexing ran" >&2; exit 1; }
grep -qF "\"id\":\"cadrel.cell:$big:19:1999\"" <<<"$edited" || { echo "the search finds the loaded values" >&2; exit 1; }

echo "headless script test passed"
