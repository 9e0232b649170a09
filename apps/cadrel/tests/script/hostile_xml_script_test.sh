#!/usr/bin/env bash
# Drives the real program headless through imports of files of under a
# megabyte whose XML expands to 100 MB of spaces inside a cell's reference
# (XLSX) or nests a million levels deep (ODS): each is refused with a short
# status naming the part and where, and adds no sheet.
# Usage: hostile_xml_script_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
rm -rf "$work"
mkdir -p "$work/data" "$work/config" "$work/in"

# Written in pieces: the expansion is never held, here or in the program.
python3 - "$work/in" <<'PY'
import sys, zipfile
d = sys.argv[1]
def package(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, head, unit, repeats, tail in parts:
            with z.open(name, "w") as f:
                f.write(head.encode())
                piece = (unit * max(1, (1 << 20) // len(unit))).encode()
                left = repeats
                while left > 0:
                    n = min(left, len(piece) // len(unit))
                    f.write(piece[: n * len(unit)])
                    left -= n
                f.write(tail.encode())
main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
package(f"{d}/spaces.xlsx", [
    ("xl/workbook.xml", f'<workbook xmlns="{main}" xmlns:r="{rel}"><sheets>'
     '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>', " ", 0, ""),
    ("xl/_rels/workbook.xml.rels",
     '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
     f'<Relationship Id="rId1" Type="{rel}/worksheet" Target="sheet.xml"/></Relationships>', " ", 0, ""),
    ("xl/sheet.xml", f'<worksheet xmlns="{main}"><sheetData><row r="1"><c r="A1', " ", 100_000_000,
     '"><v>1</v></c></row></sheetData></worksheet>'),
])
ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')
package(f"{d}/deep.ods", [
    ("mimetype", "application/vnd.oasis.opendocument.spreadsheet", " ", 0, ""),
    ("content.xml", f'<office:document-content {ns}><office:body><office:spreadsheet><table:table table:name="T">'
     '<table:table-row><table:table-cell>', "<text:p>", 1_000_000, ""),
])
PY
for f in spaces.xlsx deep.ods; do
  [ "$(stat -c %s "$work/in/$f")" -lt 1048576 ] || { echo "$f is not small" >&2; exit 1; }
done

cat >"$work/script.jsonl" <<SCRIPT
{"wait": "idle"}
{"operation": {"ImportXlsx": {"path": "$work/in/spaces.xlsx"}}}
{"dump": "status"}
{"operation": {"ImportOds": {"path": "$work/in/deep.ods"}}}
{"dump": "status"}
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

spaces="xl/sheet.xml has an attribute value longer than 262144 bytes at line 1, column 105"
deep="content.xml has elements nested more than 256 levels deep at line 1, column "
expect "{\"line\":2,\"ok\":true,\"outcome\":\"failed\",\"code\":\"cadrel.io_failed\",\"message\":\"Spreadsheet .xlsx operation failed: $spaces\",\"flag\":false}"
expect "{\"line\":4,\"ok\":true,\"outcome\":\"failed\",\"code\":\"cadrel.io_failed\",\"message\":\"Spreadsheet .ods operation failed: $deep"
# Each status is the short message of its refusal.
for pair in "3:$spaces" "5:$deep"; do
  line=${pair%%:*}
  status=$(sed -n "${line}p" <<<"$out" | grep -o '"message":"[^"]*"' | sed 's/^"message":"//; s/"$//')
  [ "${#status}" -lt 200 ] || fail "the status of line $line is ${#status} characters long: $status"
  grep -qF "${pair#*:}" <<<"$status" || fail "the status of line $line is not the refusal: $status"
done
[ "$(sed -n 6p <<<"$out" | grep -o '"kind":"cadrel.sheet"' | wc -l)" -eq 1 ] || fail "a refused import added a sheet"

echo "hostile XML script test passed"
