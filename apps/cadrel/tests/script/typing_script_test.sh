#!/usr/bin/env bash
# Types a long column and a long row the way a user does, through the
# headless script's input lines: 300 values down column A with Enter and 60
# along row 1 with Tab, far past the area a new sheet lays out (200 rows, 48
# columns), then exports CSV and checks that every value is where it was
# typed. Then sheets whose names collide (a user's own names, and the names
# the program derives for new sheets) are exported as XLSX and ODS, which
# ssconvert, when installed, must open whole.
# Usage: typing_script_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
rm -rf "$work"
mkdir -p "$work/data" "$work/config" "$work/out"
fail() { echo "$1" >&2; exit 1; }

{
  for c in $(seq 1 60); do
    printf '{"text": "r%s"}\n{"key": "Tab"}\n' "$c"
  done
  echo '{"key": "Home"}'
  echo '{"key": "ArrowDown"}'
  for r in $(seq 2 301); do
    printf '{"text": "c%s"}\n{"key": "Enter"}\n' "$r"
  done
  echo "{\"operation\": {\"ExportCsv\": {\"path\": \"$work/out/typed.csv\"}}}"
  # A user's own name takes the name the next new sheet would get by count.
  echo '{"action": {"AddSheet": {"name": "Sheet3", "new_sheet_id": "0e5a4c1e-7a51-4c0b-9a3e-5d1f2b3c4d01"}}}'
  echo '{"command": ["cadrel.workbook", "new-sheet", ""]}'
  echo '{"action": {"AddSheet": {"name": "Data", "new_sheet_id": "0e5a4c1e-7a51-4c0b-9a3e-5d1f2b3c4d02"}}}'
  echo '{"action": {"AddSheet": {"name": "Data", "new_sheet_id": "0e5a4c1e-7a51-4c0b-9a3e-5d1f2b3c4d03"}}}'
  echo '{"dump": "sheets"}'
  echo "{\"operation\": {\"ExportXlsx\": {\"path\": \"$work/out/names.xlsx\"}}}"
  echo "{\"operation\": {\"ExportOds\": {\"path\": \"$work/out/names.ods\"}}}"
} >"$work/script.jsonl"

out=$(XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script "$work/script.jsonl")
if grep -q '"ok":false' <<<"$out"; then grep '"ok":false' <<<"$out" >&2; fail "every line is accepted"; fi
[ "$(grep -cF '"outcome":"succeeded"' <<<"$out")" -eq 3 ] || fail "the three exports succeed"

# Row 1 holds r1..r60 in A1:BH1; column A holds c2..c301 below it.
csv="$work/out/typed.csv"
[ "$(wc -l <"$csv")" -ge 300 ] || fail "the export holds $(wc -l <"$csv") lines, not 301"
awk -F, '
  NR == 1 { for (c = 1; c <= 60; c++) if ($c != "r" c) { print "row 1 column " c ": \"" $c "\"" > "/dev/stderr"; bad = 1 }
            if (NF != 60) { print "row 1 has " NF " fields" > "/dev/stderr"; bad = 1 } }
  NR > 1 { if ($1 != "c" NR) { print "row " NR " column A: \"" $1 "\"" > "/dev/stderr"; bad = 1 }
           for (c = 2; c <= NF; c++) if ($c != "") { print "row " NR " column " c ": \"" $c "\"" > "/dev/stderr"; bad = 1 } }
  END { if (NR != 301) { print NR " rows" > "/dev/stderr"; bad = 1 } exit bad }
' "$csv" || fail "the typed values are not all where they were typed"

# The new sheet skipped the name the user had taken.
sheets=$(grep -F '"sheets"' <<<"$out")
for name in Sheet1 Sheet3 Sheet4 Data; do
  grep -qF "\"label\":\"$name\"" <<<"$sheets" || fail "no sheet $name in $sheets"
done
grep -qF '"label":"Sheet3","kind":"cadrel.sheet"},{"label":"Sheet3"' <<<"$sheets" && fail "two sheets named Sheet3"

if command -v ssconvert >/dev/null; then
  for f in names.xlsx names.ods; do
    mkdir -p "$work/$f.sheets"
    ssconvert -S -T Gnumeric_stf:stf_csv "$work/out/$f" "$work/$f.sheets/%n.%s.csv" >"$work/$f.log" 2>&1 \
      || fail "ssconvert could not read $f: $(cat "$work/$f.log")"
    grep -qi 'corrupt' "$work/$f.log" && fail "ssconvert calls $f corrupt: $(cat "$work/$f.log")"
    # Gnumeric renames a repeated table "Data_IN_CORRUPTED_FILE".
    ls "$work/$f.sheets" | grep -qi 'corrupt' && fail "ssconvert calls a table of $f corrupt: $(ls "$work/$f.sheets" | tr '\n' ' ')"
    [ "$(ls "$work/$f.sheets" | wc -l)" -eq 5 ] || fail "ssconvert read $(ls "$work/$f.sheets" | tr '\n' ' ') from $f"
    names=$(ls "$work/$f.sheets" | sed 's/^[0-9]*\.//; s/\.csv$//' | tr 'A-Z' 'a-z' | sort -u | wc -l)
    [ "$names" -eq 5 ] || fail "$f holds sheets of one name: $(ls "$work/$f.sheets" | tr '\n' ' ')"
  done
else
  echo "ssconvert not installed: the exported files were not read by another program"
fi
echo "typing script test passed"
