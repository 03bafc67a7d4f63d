#!/usr/bin/env bash
# The workbook verbs judged from outside: usage and failures, a new workbook,
# and every corpus workbook through `pendra recalc` and `pendra convert` with
# its untouched parts byte for byte; LibreOffice (recalculating on load)
# reads the same cells from every original and its converted copy.
#   sheets_test.sh PENDRA CORPUS_DIR
set -uo pipefail
source "$(dirname "$0")/test_harness.sh" "$1" "$2"
trap '[[ -n "${KEEP:-}" ]] || rm -rf "$work"' EXIT

# ----- 1. Usage and failures -------------------------------------------------
check "recalc without a file" 2 "$pendra" recalc
check "recalc of a missing file" 1 "$pendra" recalc "$work/none.xlsx"
printf 'not a zip' >"$work/bad.xlsx"
check "recalc of a file that is no package" 1 "$pendra" recalc "$work/bad.xlsx"
expect "a sentence for a file that is no package" grep -q '^pendra: .*\.$' "$work/err"
check "dump of a file that is no package" 1 "$pendra" dump "$work/bad.xlsx"

# ----- 2. A new workbook -----------------------------------------------------
check "new workbook" 0 "$pendra" new "$work/new.xlsx"
check "info of the new workbook" 0 "$pendra" info "$work/new.xlsx"
expect "new workbook has Sheet1" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
w = d["workbook"]
sys.exit(0 if d["format"] == "xlsx" and [s["name"] for s in w["sheets"]] == ["Sheet1"] and not w["macros"] else 1)' "$work/out"
check "recalc of the new workbook" 0 "$pendra" recalc "$work/new.xlsx"
expect "no formulas in a new workbook" grep -qx '{}' "$work/out"
check "workbooks do not become documents" 1 "$pendra" convert "$work/new.xlsx" "$work/new.docx"

# ----- 3. A workbook with known formulas, values and formats ------------------
mkdir -p "$work/known"
python3 - "$work/known.xlsx" <<'PY'
import sys, zipfile
M = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
z = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>')
z.writestr("_rels/.rels", f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="{R}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
z.writestr("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="{R}/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="{R}/styles" Target="styles.xml"/><Relationship Id="rId3" Type="{R}/externalLink" Target="externalLinks/externalLink1.xml"/></Relationships>')
z.writestr("xl/workbook.xml", f'<workbook xmlns="{M}" xmlns:r="{R}"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets><externalReferences><externalReference r:id="rId3"/></externalReferences></workbook>')
# Another workbook's cached values, read through [1]Ext!A1.
z.writestr("xl/externalLinks/externalLink1.xml", f'<externalLink xmlns="{M}"><externalBook xmlns:r="{R}" r:id="rId1"><sheetNames><sheetName val="Ext"/></sheetNames><sheetDataSet><sheetData sheetId="0"><row r="1"><cell r="A1"><v>5</v></cell></row></sheetData></sheetDataSet></externalBook></externalLink>')
z.writestr("xl/styles.xml", f'<styleSheet xmlns="{M}"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="10" applyNumberFormat="1"/></cellXfs></styleSheet>')
# Column E is formatted as a percentage: the spill of E1 lands in E2, which
# has no cell of its own in the file, and shows that format.
z.writestr("xl/worksheets/sheet1.xml", f'<worksheet xmlns="{M}"><cols><col min="5" max="5" width="9" style="1"/></cols><sheetData>'
  '<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f t="shared" ref="B1:B3" si="0">A1*2</f><v>0</v></c><c r="C1"><f>1/0</f></c><c r="D1"><f>[1]Ext!A1*2</f><v>0</v></c>'
  '<c r="E1" s="1" cm="1"><f t="array" ref="E1">SEQUENCE(2,1,0.5)</f><v>0</v></c></row>'
  '<row r="2"><c r="A2"><v>2</v></c><c r="B2"><f t="shared" si="0"/><v>0</v></c><c r="C2" t="str"><f>"a"&amp;"b"</f><v>x</v></c></row>'
  '<row r="3"><c r="A3" s="1"><v>0.125</v></c><c r="B3"><f t="shared" si="0"/><v>0</v></c><c r="C3"><f>A1&gt;A2</f></c></row>'
  '</sheetData></worksheet>')
z.close()
PY
check "recalc of a known workbook" 0 "$pendra" recalc "$work/known.xlsx"
expect "recalculated values and texts" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
want = {"Data!B1": {"value": 2, "text": "2"}, "Data!B2": {"value": 4, "text": "4"},
        "Data!B3": {"value": 0.25, "text": "0.25"}, "Data!C1": {"value": {"error": "#DIV/0!"}, "text": "#DIV/0!"},
        "Data!C2": {"value": "ab", "text": "ab"}, "Data!C3": {"value": False, "text": "FALSE"}, "Data!D1": {"value": 10, "text": "10"},
        "Data!E1": {"value": 0.5, "text": "50.00%"}}
bad = {k: (d.get(k), v) for k, v in want.items() if d.get(k) != v}
print(bad) if bad else None
sys.exit(1 if bad or len(d) != len(want) else 0)' "$work/out"
check "dump of a known workbook" 0 "$pendra" dump "$work/known.xlsx"
expect "dump shows input, format and text" python3 -c '
import json, sys
d = {c["cell"]: c for c in json.load(open(sys.argv[1]))}
ok = d["Data!A3"]["format"] == "0.00%" and d["Data!A3"]["text"] == "12.50%" and d["Data!B2"]["input"] == "=A2*2"
spill = d["Data!E2"]["format"] == "0.00%" and d["Data!E2"]["text"] == "150.00%" and d["Data!E2"]["value"] == 1.5
sys.exit(0 if ok and spill and len(d) == 12 else 1)' "$work/out"
check "info of a workbook with an external link" 0 "$pendra" info "$work/known.xlsx"
expect "external sheets are no tabs" python3 -c '
import json, sys
sys.exit(0 if [s["name"] for s in json.load(open(sys.argv[1]))["workbook"]["sheets"]] == ["Data"] else 1)' "$work/out"
check "known workbook converted" 0 "$pendra" convert "$work/known.xlsx" "$work/known-out.xlsx"
expect "external link part kept" python3 -c '
import sys, zipfile
n = "xl/externalLinks/externalLink1.xml"
sys.exit(0 if zipfile.ZipFile(sys.argv[1]).read(n) == zipfile.ZipFile(sys.argv[2]).read(n) else 1)' "$work/known.xlsx" "$work/known-out.xlsx"
check "known workbook to CSV" 0 "$pendra" convert "$work/known.xlsx" "$work/known.csv"
expect "CSV holds the displayed texts" python3 -c '
import sys
want = b"1,2,#DIV/0!,10,50.00%\r\n2,4,ab,,150.00%\r\n12.50%,0.25,FALSE,,\r\n"
sys.exit(0 if open(sys.argv[1], "rb").read() == want else 1)' "$work/known.csv"

# ----- 4. Every corpus workbook: recalc, convert, untouched parts kept ----------
mkdir -p "$work/originals" "$work/results"
converted=()
results=()
if [[ -d "$corpus/xlsx" ]]; then
  for f in "$corpus"/xlsx/*.xls[xm]; do
    name=$(basename "$f")
    if ! "$pendra" recalc "$f" >"$work/recalc.json" 2>"$work/err"; then
      failed=$((failed + 1)); echo "FAIL recalc $name: $(cat "$work/err")"; continue
    fi
    expect "recalc JSON of $name" python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/recalc.json"
    # A workbook holding a macro project is kept macro-enabled, whatever its name.
    target=$name
    if unzip -l "$f" 2>/dev/null | grep -q 'vbaProject\.bin$'; then target=${name%.*}.xlsm; fi
    if ! "$pendra" convert "$f" "$work/results/$target" 2>"$work/err"; then
      failed=$((failed + 1)); echo "FAIL convert $name: $(cat "$work/err")"; continue
    fi
    cp "$f" "$work/originals/$name"
    converted+=("$name")
    results+=("$target")
    # Saving may rewrite sheets whose values changed, the shared strings, the
    # content types and the workbook's relationships (the calculation chain
    # goes); every other part keeps its bytes, the macro project included.
    expect "untouched parts of $name" python3 - "$f" "$work/results/$target" <<'PY'
import re, sys, zipfile
a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
may_change = re.compile(r"(worksheets/[^/]*\.xml$|sharedStrings[^/]*\.xml$|^\[Content_Types\]\.xml$|_rels/workbook\.xml\.rels$)")
names_b = set(b.namelist())
bad = []
for n in a.namelist():
    if n.endswith("/"): continue
    if "calcChain" in n:
        if n in names_b: bad.append(n + " kept")
        continue
    # Only a macro-enabled target keeps the macro project.
    if n.endswith("vbaProject.bin") and not sys.argv[2].endswith(".xlsm"):
        if n in names_b: bad.append(n + " kept in a workbook without macros")
        continue
    if n not in names_b: bad.append(n + " missing"); continue
    if not may_change.search(n) and a.read(n) != b.read(n): bad.append(n + " changed")
for line in bad: print("  " + line)
sys.exit(1 if bad else 0)
PY
  done
fi

# ----- 5. LibreOffice reads the same cells from originals and results ---------
if command -v soffice >/dev/null && [[ ${#converted[@]} -gt 0 ]]; then
  mkdir -p "$work/lo/user" "$work/csv_in" "$work/csv_out"
  # Recalculating on load: both sides show what their formulas compute.
  cat >"$work/lo/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
XCU
  filter='csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,true,false,true,false,false,-1'
  (cd "$work/originals" && soffice -env:UserInstallation=file://$work/lo --headless --convert-to "$filter" --outdir "$work/csv_in" "${converted[@]}" >/dev/null 2>&1)
  (cd "$work/results" && soffice -env:UserInstallation=file://$work/lo --headless --convert-to "$filter" --outdir "$work/csv_out" "${results[@]}" >/dev/null 2>&1)
  for name in "${converted[@]}"; do
    stem=${name%.*}
    expect "LibreOffice reads the same cells from $name" python3 - "$work/csv_in" "$work/csv_out" "$stem" "$work/originals/$name" <<'PY'
import csv, glob, os, re, sys, zipfile
src, dst, stem, original = sys.argv[1:]
ins = sorted(glob.glob(os.path.join(src, glob.escape(stem) + "-*.csv")))
if not ins:
    print("  LibreOffice wrote nothing for the original"); sys.exit(1)

# Cells whose formulas give a new value on every load (NOW, RAND...) by
# sheet name; any two loads of the same file differ there.
volatile = {}
z = zipfile.ZipFile(original)
wb = z.read("xl/workbook.xml").decode("utf-8", "replace")
rels = z.read("xl/_rels/workbook.xml.rels").decode("utf-8", "replace")
targets = dict(re.findall(r'<Relationship[^>]*Id="([^"]+)"[^>]*Target="([^"]+)"', rels))
targets.update({i: t for t, i in re.findall(r'<Relationship[^>]*Target="([^"]+)"[^>]*Id="([^"]+)"', rels)})
for name, rid in re.findall(r'<sheet [^>]*name="([^"]+)"[^>]*r:id="([^"]+)"', wb):
    part = "xl/" + targets.get(rid, "").lstrip("/").replace("xl/", "", 1)
    if part not in z.namelist(): continue
    cells = set()
    for col, row, f in re.findall(r'<c r="([A-Z]+)([0-9]+)"[^>]*>\s*<f[^>]*>([^<]*)</f>', z.read(part).decode("utf-8", "replace")):
        if re.search(r"\b(NOW|TODAY|RAND|RANDBETWEEN|RANDARRAY)\(", f.upper()):
            c = 0
            for ch in col: c = c * 26 + ord(ch) - 64
            cells.add((int(row) - 1, c - 1))
    volatile[name.replace("&amp;", "&")] = cells

ERRORS = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "Err:502", "Err:504", "Err:508"}

def rows(path):
    return list(csv.reader(open(path, encoding="utf-8", errors="replace", newline="")))

bad = []
for a in ins:
    b = os.path.join(dst, os.path.basename(a))
    if not os.path.exists(b): bad.append(os.path.basename(a) + " missing"); continue
    if open(a, "rb").read() == open(b, "rb").read(): continue
    sheet = os.path.basename(a)[len(stem) + 1:-4]
    skip = volatile.get(sheet, set())
    ra, rb = rows(a), rows(b)
    diff = []
    for r in range(max(len(ra), len(rb))):
        xa = ra[r] if r < len(ra) else []
        xb = rb[r] if r < len(rb) else []
        for c in range(max(len(xa), len(xb))):
            va = xa[c] if c < len(xa) else ""
            vb = xb[c] if c < len(xb) else ""
            # A function neither program knows (a macro function of the
            # original, such as SROUND in poi-stress002) is an error on both
            # sides; LibreOffice's kind then depends on the cached value.
            both_errors = va in ERRORS and vb in ERRORS
            if va != vb and (r, c) not in skip and not both_errors: diff.append((r + 1, c + 1, va, vb))
    if diff: bad.append("%s: %d cells differ, first %s" % (os.path.basename(a), len(diff), diff[:2]))
for line in bad: print("  " + line)
sys.exit(1 if bad else 0)
PY
  done
fi

finish "sheets"
