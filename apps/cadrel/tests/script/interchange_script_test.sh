#!/usr/bin/env bash
# Drives the real program headless through imports and exports that name a
# path: a CSV comes in as a new sheet, the workbook goes out as CSV, XLSX and
# ODS into a directory that did not exist, and failures come back as
# outcomes; a line without "kind" takes the operation's own, a line naming
# the wrong kind is refused; files whose cells would hold gigabytes of text
# are refused for it, and so are files of thousands of empty sheets; dates,
# times and every digit of a number cross a CSV both ways. When ssconvert is
# installed it must read the exported files.
# Usage: interchange_script_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
rm -rf "$work"
mkdir -p "$work/data" "$work/config" "$work/in"
printf 'item,amount\nrent,1200\ngas,=B2/10\n"a, b",50%%\n' >"$work/in/costs.csv"
out_dir="$work/out/new"

# Files of half a kilobyte whose cells would hold gigabytes of text: one
# string of "x", 30,000 spaces and "y" repeated over 65,536 cells of an ODS
# table (one of a million spaces, in the second), and one shared string of
# 30,000 letters in 65,536 cells of an XLSX sheet.
python3 - "$work/in" <<'PY'
import sys, zipfile
d = sys.argv[1]
ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')
for name, spaces in (("spaces.ods", 30000), ("million.ods", 1000000)):
    with zipfile.ZipFile(f"{d}/{name}", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", f'<office:document-content {ns}><office:body><office:spreadsheet>'
                   '<table:table table:name="T"><table:table-row table:number-rows-repeated="4">'
                   '<table:table-cell table:number-columns-repeated="16384" office:value-type="string">'
                   f'<text:p>x<text:s text:c="{spaces}"/>y</text:p></table:table-cell></table:table-row>'
                   '</table:table></office:spreadsheet></office:body></office:document-content>')
main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
with zipfile.ZipFile(f"{d}/shared.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.xml", f'<workbook xmlns="{main}" xmlns:r="{rel}"><sheets>'
               '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               f'<Relationship Id="rId1" Type="{rel}/worksheet" Target="sheet.xml"/>'
               f'<Relationship Id="rId2" Type="{rel}/sharedStrings" Target="strings.xml"/></Relationships>')
    z.writestr("xl/strings.xml", f'<sst xmlns="{main}"><si><t>{"w" * 30000}</t></si></sst>')
    z.writestr("xl/sheet.xml", f'<worksheet xmlns="{main}"><sheetData>' +
               ('<row>' + '<c t="s"><v>0</v></c>' * 16384 + '</row>') * 4 + '</sheetData></worksheet>')
# A few kilobytes each: 5,000 empty ODS tables, and 100,000 XLSX sheets of one part.
with zipfile.ZipFile(f"{d}/tables.ods", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr("content.xml", f'<office:document-content {ns}><office:body><office:spreadsheet>' +
               '<table:table/>' * 5000 + '</office:spreadsheet></office:body></office:document-content>')
with zipfile.ZipFile(f"{d}/sheets.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.xml", f'<workbook xmlns="{main}" xmlns:r="{rel}"><sheets>' +
               ''.join(f'<sheet name="S" sheetId="{i}" r:id="rId{i}"/>' for i in range(1, 100001)) + '</sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
               ''.join(f'<Relationship Id="rId{i}" Type="{rel}/worksheet" Target="sheet.xml"/>' for i in range(1, 100001)) +
               '</Relationships>')
    z.writestr("xl/sheet.xml", f'<worksheet xmlns="{main}"><sheetData/></worksheet>')
PY

cat >"$work/script.jsonl" <<SCRIPT
{"wait": "idle"}
{"operation": {"ImportCsv": {"path": "$work/in/costs.csv"}}}
{"dump": "status"}
{"dump": "sheets"}
{"operation": {"ExportCsv": {"path": "$out_dir/costs.csv"}}, "kind": "Effect"}
{"dump": "status"}
{"operation": {"ExportXlsx": {"path": "$out_dir/book.xlsx"}}}
{"operation": {"ExportOds": {"path": "$out_dir/book.ods"}}, "kind": "Effect"}
{"dump": "status"}
{"operation": {"ImportCsv": {"path": "$work/in/missing.csv"}}, "kind": "Effect"}
{"operation": {"ExportCsv": {"path": "$out_dir/view.csv"}}, "kind": "View"}
{"operation": {"ImportOds": {"path": "$out_dir/book.ods"}}, "kind": "Effect"}
{"dump": "sheets"}
{"wait": "idle"}
{"operation": {"ImportOds": {"path": "$work/in/spaces.ods"}}}
{"operation": {"ImportOds": {"path": "$work/in/million.ods"}}}
{"operation": {"ImportXlsx": {"path": "$work/in/shared.xlsx"}}}
{"operation": {"ExportCsv": {"path": "$out_dir/trailing.csv/"}}}
{"dump": "sheets"}
{"operation": {"ImportOds": {"path": "$work/in/tables.ods"}}}
{"operation": {"ImportXlsx": {"path": "$work/in/sheets.xlsx"}}}
{"dump": "sheets"}
SCRIPT

out=$(XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script "$work/script.jsonl")
echo "$out"

expect() {
  if ! grep -qF -- "$1" <<<"$out"; then
    echo "missing in the output: $1" >&2
    exit 1
  fi
}
fail() { echo "$1" >&2; exit 1; }

expect '{"line":2,"ok":true,"outcome":"succeeded"}'
expect '"active_sheet":"costs"'
expect '"label":"costs","kind":"cadrel.sheet"}]}'
expect '{"line":5,"ok":true,"outcome":"succeeded"}'
expect '{"line":7,"ok":true,"outcome":"succeeded"}'
expect '{"line":8,"ok":true,"outcome":"succeeded"}'
expect '"line":10,"ok":true,"outcome":"failed","code":"cadrel.io_failed"'
expect 'Spreadsheet .csv operation failed: cannot inspect missing.csv: '
expect '{"line":11,"ok":false,"error":"operation kind View does not match cadrel operation kind Effect"}'
expect '{"line":12,"ok":true,"outcome":"succeeded"}'
# The workbook's two sheets came back as two more tabs.
[ "$(sed -n 13p <<<"$out" | grep -o '"kind":"cadrel.sheet"' | wc -l)" -eq 4 ] || fail "the ODS import adds two sheets"
# The amplifiers are refused for what their cells would hold, and add nothing.
expect '"line":15,"ok":true,"outcome":"failed","code":"cadrel.io_failed","message":"Spreadsheet .ods operation failed: the imported cells hold more than 8388608 bytes of cell text"'
expect '"line":16,"ok":true,"outcome":"failed","code":"cadrel.io_failed","message":"Spreadsheet .ods operation failed: cell A1 holds more than 32768 bytes of text"'
expect '"line":17,"ok":true,"outcome":"failed","code":"cadrel.io_failed","message":"Spreadsheet .xlsx operation failed: the imported cells hold more than 8388608 bytes of cell text"'
expect '"line":18,"ok":true,"outcome":"failed","code":"cadrel.io_failed"'
expect 'trailing.csv/ ends in \"/\", so it names a directory, not a file'
[ "$(sed -n 19p <<<"$out" | grep -o '"kind":"cadrel.sheet"' | wc -l)" -eq 4 ] || fail "a refused import added a sheet"
# Thousands of empty sheets are refused at the 65th, and add nothing.
expect '"line":20,"ok":true,"outcome":"failed","code":"cadrel.io_failed","message":"Spreadsheet .ods operation failed: an import must contain between one and 64 sheets"'
expect '"line":21,"ok":true,"outcome":"failed","code":"cadrel.io_failed","message":"Spreadsheet .xlsx operation failed: an import must contain between one and 64 sheets"'
[ "$(sed -n 22p <<<"$out" | grep -o '"kind":"cadrel.sheet"' | wc -l)" -eq 4 ] || fail "a refused import of many sheets added a sheet"

# The formula was recalculated for the export; the text with a comma is quoted.
expected_csv=$'item,amount\nrent,1200\ngas,120\n"a, b",0.5'
[ "$(cat "$out_dir/costs.csv")" = "$expected_csv" ] || fail "unexpected CSV export: $(cat "$out_dir/costs.csv")"
for f in book.xlsx book.ods; do [ -s "$out_dir/$f" ] || fail "$f was not written"; done
[ -z "$(find "$work/out" -name '.*orvo-export*')" ] || fail "an export left its temporary file"
[ ! -e "$out_dir/view.csv" ] || fail "a refused operation wrote a file"

if command -v ssconvert >/dev/null; then
  for f in book.xlsx book.ods; do
    ssconvert --recalc -S -T Gnumeric_stf:stf_csv "$out_dir/$f" "$work/$f.%s.csv" >/dev/null 2>&1 \
      || fail "ssconvert could not read $f"
    # One file per sheet, named after it: the imported sheet reads as exported.
    [ "$(cat "$work/$f.costs.csv")" = "$expected_csv" ] || fail "ssconvert read $f as: $(cat "$work/$f.costs.csv")"
  done
else
  echo "ssconvert not installed: the exported files were not read by another program"
fi
# What other spreadsheets write keeps its meaning: a CSV that starts with a
# byte-order mark and holds grouped amounts, and a book LibreOffice wrote with
# a time of day and formulas that name sheets.
testdata="$(cd "$(dirname "$0")/../../src/interchange/testdata" && pwd)"
printf '\xEF\xBB\xBFName,Amount,Check\nrent,"1,234.50","=A1=""Name"""\nfee,"$1,000",=SUM(B2:B3)\n' >"$work/in/bom.csv"
cat >"$work/meanings.jsonl" <<SCRIPT
{"operation": {"ImportCsv": {"path": "$work/in/bom.csv"}}}
{"operation": {"ExportCsv": {"path": "$work/out/bom.csv"}}}
{"operation": {"ImportOds": {"path": "$testdata/libreoffice_book.ods"}}}
{"operation": {"ExportCsv": {"path": "$work/out/second.csv"}}}
{"operation": {"ExportOds": {"path": "$work/out/book.ods"}}}
{"operation": {"ExportXlsx": {"path": "$work/out/book.xlsx"}}}
SCRIPT
rm -rf "$work/data"
out=$(XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script "$work/meanings.jsonl")
echo "$out"
for line in 1 2 3 4 5 6; do expect "{\"line\":$line,\"ok\":true,\"outcome\":\"succeeded\"}"; done
expected_csv=$'Name,Amount,Check\nrent,1234.5,TRUE\nfee,1000,2234.5'
[ "$(cat "$work/out/bom.csv")" = "$expected_csv" ] || fail "unexpected CSV export: $(cat "$work/out/bom.csv")"
# Data.B4 is on another sheet than the formula in Second.A2.
[ "$(cat "$work/out/second.csv")" = $'21\n#ERROR!' ] || fail "unexpected export of Second: $(cat "$work/out/second.csv")"
if command -v ssconvert >/dev/null; then
  for f in book.xlsx book.ods; do
    ssconvert -S -T Gnumeric_stf:stf_assistant -O 'format=raw' "$work/out/$f" "$work/$f.%s.csv" >/dev/null 2>&1 \
      || fail "ssconvert could not read $f"
    [ "$(cat "$work/$f.bom.csv")" = "$expected_csv" ] || fail "ssconvert read $f as: $(cat "$work/$f.bom.csv")"
    # The amount, the time of day 13:45 and the formula on its own sheet.
    data=$(cat "$work/$f.Data.csv")
    for row in 'rent,1234.5' 'start,0.5729166666666666' 'own,351.5'; do
      grep -qxF "$row" <<<"$data" || fail "ssconvert read the Data sheet of $f without $row: $data"
    done
  done
fi
# Dates and times cross a CSV file both ways, and numbers keep every digit:
# the date and time a CSV holds compute as typed ones, the export writes them
# as ISO text and each number as the double it is, and a fresh process
# importing that export writes the same file again.
printf '2024-03-05,12:30,=A1+1,=B1*24,12345678.9,0.00000000001,=0.1+0.2\n' >"$work/in/times.csv"
for pass in first second; do
  from="$work/in/times.csv"
  [ "$pass" = second ] && from="$work/out/times-first.csv"
  rm -rf "$work/data"
  out=$(printf '%s\n' "{\"operation\": {\"ImportCsv\": {\"path\": \"$from\"}}}" \
    "{\"operation\": {\"ExportCsv\": {\"path\": \"$work/out/times-$pass.csv\"}}}" '{"dump": "search:2024-03-06"}' \
    | XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script -)
  echo "$out"
  for line in 1 2; do expect "{\"line\":$line,\"ok\":true,\"outcome\":\"succeeded\"}"; done
  expect '"subtitle":"2024-03-06'
done
IFS=, read -r day time next_day hours number tiny sum <"$work/out/times-first.csv"
[ "$day,$time,$next_day" = "2024-03-05,12:30:00,2024-03-06" ] || fail "dates and times exported as: $day,$time,$next_day"
# 12.5 hours, to the digits a typed time keeps.
awk -v h="$hours" 'BEGIN { exit !(h > 12.4999999 && h < 12.5000001) }' || fail "B1*24 exported as $hours"
[ "$number,$tiny,$sum" = "12345678.9,1e-11,0.30000000000000004" ] || fail "numbers exported as: $number,$tiny,$sum"
cmp "$work/out/times-first.csv" "$work/out/times-second.csv" || fail "a re-imported export wrote: $(cat "$work/out/times-second.csv")"

# Every sheet name the program accepts exports; the message names each sheet
# the file holds under another name.
long_name="Quarterly results for the northern sales region"
cat >"$work/names.jsonl" <<SCRIPT
{"action": {"AddSheet": {"name": "Q4 \\"Sales\\" 'North'", "new_sheet_id": "00000000-0000-4000-8000-000000000001"}}}
{"action": {"AddSheet": {"name": "$long_name", "new_sheet_id": "00000000-0000-4000-8000-000000000002"}}}
{"action": {"AddSheet": {"name": "Dup", "new_sheet_id": "00000000-0000-4000-8000-000000000003"}}}
{"action": {"AddSheet": {"name": "dup", "new_sheet_id": "00000000-0000-4000-8000-000000000004"}}}
{"operation": {"ExportXlsx": {"path": "$work/out/names.xlsx"}}}
{"dump": "status"}
{"operation": {"ExportOds": {"path": "$work/out/names.ods"}}}
{"dump": "status"}
SCRIPT
rm -rf "$work/data"
out=$(XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script "$work/names.jsonl")
echo "$out"
for line in 1 2 3 4; do expect "{\"line\":$line,\"ok\":true"; done
expect '{"line":5,"ok":true,"outcome":"succeeded"}'
expect '{"line":7,"ok":true,"outcome":"succeeded"}'
expect "Exported .xlsx to names.xlsx; renamed 3 sheets: \\\"Q4 \\\"Sales\\\" 'North'\\\" as \\\"Q4 \\\"Sales\\\" 'North_\\\", \\\"$long_name\\\" as \\\"${long_name:0:31}\\\", \\\"dup\\\" as \\\"dup (2)\\\""
expect "Exported .ods to names.ods; renamed 2 sheets: \\\"Q4 \\\"Sales\\\" 'North'\\\" as \\\"Q4 \\\"Sales\\\" 'North_\\\", \\\"dup\\\" as \\\"dup (2)\\\""
if command -v ssconvert >/dev/null; then
  for f in names.xlsx names.ods; do
    ssconvert -S -T Gnumeric_stf:stf_csv "$work/out/$f" "$work/$f.%n.csv" >/dev/null 2>&1 || fail "ssconvert could not read $f"
    [ "$(ls "$work/$f".*.csv | wc -l)" -eq 5 ] || fail "ssconvert did not read the five sheets of $f"
  done
fi

# Without a path the file chooser is asked; with no portal on the bus, zenity
# is. A stand-in zenity that cannot open its display (exit 1 with its
# complaint) is a failure the user is told of in one short line; one that
# exits 1 with only a warning (dconf's, common on a dialog that worked) is
# the user's Cancel; a missing zenity is a failure too.
mkdir -p "$work/bin"
chooser() {  # the stand-in's shell body (none: no zenity), then script lines
  rm -f "$work/bin/zenity"
  if [ -n "$1" ]; then
    printf '#!/bin/sh\n%s\n' "$1" >"$work/bin/zenity"
    chmod +x "$work/bin/zenity"
  fi
  shift
  printf '%s\n' "$@" | DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" PATH="$work/bin" \
    XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$cadrel" --script -
}
out=$(chooser "echo '(zenity:7): Gtk-WARNING **: 10:00:00.000: cannot open display: :99' >&2; exit 1" \
  '{"operation": {"ImportCsv": {"path": null}}}' '{"dump": "status"}')
echo "$out"
expect '{"line":1,"ok":true,"outcome":"failed","code":"cadrel.portal_failed","message":"zenity failed: cannot open display: :99 (exit status 1)"'
expect '"message":"File chooser unavailable: zenity failed: cannot open display: :99 (exit status 1)"}'
out=$(chooser "echo '(zenity:7): dconf-WARNING **: 10:00:00.000: failed to commit changes to dconf: Could not connect' >&2; exit 1" \
  '{"operation": {"ExportXlsx": {"path": null}}}' '{"dump": "status"}')
echo "$out"
expect '{"line":1,"ok":true,"outcome":"cancelled"'
expect '"message":"Choose where to save…"}'
out=$(chooser "" '{"operation": {"ImportCsv": {"path": null}}}')
echo "$out"
expect '{"line":1,"ok":true,"outcome":"failed","code":"cadrel.portal_failed","message":"no file chooser is available'

echo "interchange script test passed"
