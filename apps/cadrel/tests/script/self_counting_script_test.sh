#!/usr/bin/env bash
# A sheet of 16,384 formulas that each count a range over their own cell
# (=COUNTBLANK(A1:XFD1048576), and one =COUNTA of it), driven through the
# real program: imported, edited elsewhere, and reopened by a second run,
# which recalculates it from its text. Every script wait ends a hang within
# the runtime's bound (10 s, scaled by the build's pace): the sheet must
# apply, recalculate and load well inside it, and its counts must be right.
# Usage: self_counting_script_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
rm -rf "$work"
mkdir -p "$work/data" "$work/config"
run() { XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script -; }
expect() {
  if ! grep -qF -- "$2" <<<"$1"; then
    echo "missing in the output: $2" >&2
    exit 1
  fi
}

sheet=7c0a11d3-2b4e-4f60-9a71-b8c9d0e1f203
# The last cell of the square, DX128, counts what is not blank: every formula
# (final or in progress) and whatever else the sheet holds.
last="\"id\":\"cadrel.cell:$sheet:127:127\""
made=$({
  echo '{"wait": "idle"}'
  awk -v sid=$sheet 'BEGIN { printf "{\"action\":{\"ImportSheets\":[[[\"Counts\",\"%s\",[", sid;
    for (i = 0; i < 16384; i++)
      printf "%s[%d,%d,\"=%s(A1:XFD1048576)\",null]", (i ? "," : ""), i % 128, int(i / 128), (i == 16383 ? "COUNTA" : "COUNTBLANK")
    print "]]]]}}" }'
  echo '{"wait": "idle"}'
  echo "{\"action\": {\"SetCell\": {\"sheet\": 1, \"sheet_id\": \"$sheet\", \"col\": 300, \"row\": 5000, \"raw\": \"5\", \"fmt\": null}}}"
  echo '{"wait": "idle"}'
  echo '{"dump": "search:16385"}'
  echo '{"dump": "search:4294967295"}'
} | run)
echo "$made" | cut -c1-300
expect "$made" '{"line":2,"ok":true,"label":"Import'
expect "$made" '{"line":4,"ok":true,"label":"Edit cell"'
# The edit is inside every range: the count of the cells not blank grows by one.
expect "$made" "{\"line\":6,\"ok\":true,\"search\":[{\"provider\":\"Cadrel\",$last"
expect "$made" '"subtitle":"4294967295 · =COUNTBLANK(A1:XFD1048576)"'
[ -s "$work/data/orvo/cadrel/workbook.orcd" ] || { echo "the sheet is saved to the workbook file" >&2; exit 1; }

# Reopened: the first line runs once the workbook has loaded and recalculated.
again=$(printf '%s\n' \
  '{"wait": "idle"}' '{"dump": "search:16385"}' \
  "{\"action\": {\"SetCell\": {\"sheet\": 1, \"sheet_id\": \"$sheet\", \"col\": 300, \"row\": 5000, \"raw\": \"\", \"fmt\": null}}}" \
  '{"wait": "idle"}' '{"dump": "search:16384"}' | run)
echo "$again" | cut -c1-300
expect "$again" "{\"line\":2,\"ok\":true,\"search\":[{\"provider\":\"Cadrel\",$last"
expect "$again" '{"line":3,"ok":true,"label":"Edit cell"'
expect "$again" "{\"line\":5,\"ok\":true,\"search\":[{\"provider\":\"Cadrel\",$last"

echo "self-counting script test passed"
