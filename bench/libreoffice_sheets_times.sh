#!/bin/sh
# Times LibreOffice headless on the workbooks the Sheets benchmarks use, and
# prints them beside our own figures.
#
#   bench/libreoffice_sheets_times.sh [BUILD_DIR]
#
# The workbooks come from sheets_bench_workbooks.py (the same shapes as
# sheets_bench.cpp and sheets_calc_bench.cpp). A Basic macro in a throw-away
# profile opens each file hidden and times, in one process: the load, a full
# recalculation (calculateAll), on the chain an edit of A1 followed by
# calculate() and a read of the chain's end, and a save as XLSX. Recalculation
# on load is switched off in that profile so that "open" is loading alone.
# A plain `soffice --convert-to xlsx` is timed too: that is the whole
# program's open+save from the shell, start-up included (start-up alone is
# timed on a one-cell file and shown separately).
#
# With BUILD_DIR (a Release build holding bin/pendra_bench), our benchmarks
# run as well and the table puts both side by side. Each figure is the
# median of RUNS runs (default 3). WORK (default a fresh folder under
# /tmp) keeps the files. Not part of the test suite: it takes minutes.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-}
runs=${RUNS:-3}
work=${WORK:-$(mktemp -d /tmp/lo-sheets-times.XXXXXX)}
mkdir -p "$work"
profile="$work/profile"
books="$work/books"

command -v soffice >/dev/null || { echo "soffice is not installed" >&2; exit 1; }

echo "workbooks in $books" >&2
python3 "$here/sheets_bench_workbooks.py" "$books"

# ---- The throw-away profile with the timing macro ----
soffice -env:UserInstallation="file://$profile" --headless --terminate_after_init >/dev/null 2>&1 || true
mkdir -p "$profile/user/basic/Standard"

# No recalculation on load, added to the profile's own settings (replacing
# them would look like a first start, which resets the macro library).
xcu="$profile/user/registrymodifications.xcu"
[ -s "$xcu" ] || { echo "LibreOffice did not set up its profile in $profile" >&2; exit 1; }
sed -i 's#</oor:items>#<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>1</value></prop></item>\n</oor:items>#' "$xcu"

cat >"$profile/user/basic/Standard/script.xlb" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE library:library PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "library.dtd">
<library:library xmlns:library="http://openoffice.org/2000/library" library:name="Standard" library:readonly="false" library:passwordprotected="false">
 <library:element library:name="Module1"/>
</library:library>
EOF

cat >"$profile/user/basic/Standard/dialog.xlb" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE library:library PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "library.dtd">
<library:library xmlns:library="http://openoffice.org/2000/library" library:name="Standard" library:readonly="false" library:passwordprotected="false"/>
EOF

# The macro reads its job from the environment: the file, where to save it,
# where to write the times, whether to edit, and which cell to read back
# (column,row from 0) to prove the recalculation happened.
macro=$(cat <<'EOF'
Option Explicit

Sub Main
    Dim inPath As String, savePath As String, timesPath As String
    inPath = Environ("PENDRA_LO_IN")
    savePath = Environ("PENDRA_LO_SAVE")
    timesPath = Environ("PENDRA_LO_TIMES")
    Dim checkCol As Long, checkRow As Long
    checkCol = CLng(Environ("PENDRA_LO_CHECK_COL"))
    checkRow = CLng(Environ("PENDRA_LO_CHECK_ROW"))

    Dim hidden(0) As New com.sun.star.beans.PropertyValue
    hidden(0).Name = "Hidden"
    hidden(0).Value = True
    Dim t0 As Long, t1 As Long, doc As Object, sheet As Object, result As String

    ' Calc's own start-up (libraries, filters) is paid on a one-cell file first.
    doc = StarDesktop.loadComponentFromURL(ConvertToURL(Environ("PENDRA_LO_WARM")), "_blank", 0, hidden())
    doc.close(True)

    t0 = GetSystemTicks()
    doc = StarDesktop.loadComponentFromURL(ConvertToURL(inPath), "_blank", 0, hidden())
    t1 = GetSystemTicks()
    result = "open " + CStr(t1 - t0) + Chr(10)
    sheet = doc.Sheets.getByIndex(0)

    t0 = GetSystemTicks()
    doc.calculateAll()
    t1 = GetSystemTicks()
    result = result + "recalc " + CStr(t1 - t0) + Chr(10)
    result = result + "recalc_check " + CStr(sheet.getCellByPosition(checkCol, checkRow).getValue()) + Chr(10)

    If Environ("PENDRA_LO_EDIT") = "1" Then
        t0 = GetSystemTicks()
        sheet.getCellByPosition(0, 0).setValue(2)
        doc.calculate()
        Dim last As Double
        last = sheet.getCellByPosition(checkCol, checkRow).getValue()
        t1 = GetSystemTicks()
        result = result + "edit " + CStr(t1 - t0) + Chr(10) + "edit_check " + CStr(last) + Chr(10)
    End If

    Dim filter(0) As New com.sun.star.beans.PropertyValue
    filter(0).Name = "FilterName"
    filter(0).Value = "Calc MS Excel 2007 XML"
    t0 = GetSystemTicks()
    doc.storeToURL(ConvertToURL(savePath), filter())
    t1 = GetSystemTicks()
    result = result + "save " + CStr(t1 - t0) + Chr(10)
    doc.close(True)

    Dim f As Integer
    f = FreeFile()
    Open timesPath For Output As #f
    Print #f, result
    Close #f
    StarDesktop.terminate()
End Sub
EOF
)
{
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>'
    printf '%s\n' '<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">'
    printf '%s' '<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">'
    printf '%s\n' "$macro" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'
    printf '%s\n' '</script:module>'
} >"$profile/user/basic/Standard/Module1.xba"
grep -q PENDRA_LO_IN "$profile/user/basic/Standard/Module1.xba" || { echo "the timing macro was not written" >&2; exit 1; }

# ---- Runs ----
now_ms() { date +%s%3N; }

# macro_run NAME EDIT CHECK_COL CHECK_ROW RUN: one macro run, times in $work/NAME.RUN.times
macro_run() {
    times="$work/$1.$5.times"
    rm -f "$times"
    PENDRA_LO_IN="$books/$1.xlsx" PENDRA_LO_WARM="$books/tiny.xlsx" PENDRA_LO_SAVE="$work/$1.saved.xlsx" PENDRA_LO_TIMES="$times" \
        PENDRA_LO_EDIT="$2" PENDRA_LO_CHECK_COL="$3" PENDRA_LO_CHECK_ROW="$4" \
        timeout 1800 soffice -env:UserInstallation="file://$profile" --headless --norestore \
        "macro:///Standard.Module1.Main" >/dev/null 2>&1 || true
    [ -s "$times" ] || { echo "the LibreOffice macro did not run on $1.xlsx" >&2; exit 1; }
}

# convert_run FILE: wall time of one --convert-to xlsx in milliseconds
convert_run() {
    out="$work/convert"
    rm -rf "$out"
    t0=$(now_ms)
    timeout 1800 soffice -env:UserInstallation="file://$profile" --headless --norestore \
        --convert-to xlsx --outdir "$out" "$1" >/dev/null 2>&1
    t1=$(now_ms)
    [ -s "$out/$(basename "$1")" ] || { echo "LibreOffice did not convert $1" >&2; exit 1; }
    echo $((t1 - t0))
}

: >"$work/convert.times"
i=1
while [ "$i" -le "$runs" ]; do
    echo "run $i of $runs" >&2
    macro_run million 0 0 99999 "$i"
    macro_run chain 1 0 99999 "$i"
    macro_run sums 0 1 99999 "$i"
    echo "convert_million $(convert_run "$books/million.xlsx")" >>"$work/convert.times"
    echo "convert_tiny $(convert_run "$books/tiny.xlsx")" >>"$work/convert.times"
    i=$((i + 1))
done

# ---- Our side ----
ours="$work/ours.json"
if [ -n "$build" ]; then
    echo "running $build/bin/pendra_bench" >&2
    "$build/bin/pendra_bench" --benchmark_filter='Sheet|Xlsx' --benchmark_repetitions="$runs" \
        --benchmark_report_aggregates_only=true --benchmark_format=json >"$ours"
else
    echo '{"benchmarks": []}' >"$ours"
fi

# ---- The table ----
WORK="$work" python3 - "$ours" <<'EOF'
import glob, json, os, statistics, sys

work = os.environ["WORK"]

def lo_times(name):
    """key -> list of values over the runs of one workbook's macro."""
    out = {}
    for path in sorted(glob.glob(os.path.join(work, name + ".*.times"))):
        for line in open(path):
            parts = line.split()
            if len(parts) == 2:
                out.setdefault(parts[0], []).append(float(parts[1]))
    return out

def median(values):
    return statistics.median(values) if values else None

million, chain, sums = lo_times("million"), lo_times("chain"), lo_times("sums")
converts = {}
for line in open(os.path.join(work, "convert.times")):
    parts = line.split()  # a failed conversion left its key without a time
    if len(parts) == 2:
        converts.setdefault(parts[0], []).append(float(parts[1]))

ours = {}
for b in json.load(open(sys.argv[1])).get("benchmarks", []):
    if b.get("aggregate_name", "median") != "median":
        continue
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    ours[b.get("run_name", b["name"])] = b["real_time"] * scale

def fmt(v):
    return "-" if v is None else ("%.1f" % v if v < 100 else "%.0f" % v)

rows = [
    ("open, 1,000,000 numbers", ours.get("BM_XlsxOpenMillionCells"), median(million.get("open"))),
    ("save, 1,000,000 numbers", ours.get("BM_XlsxSaveMillionCells"), median(million.get("save"))),
    ("open+save, 1,000,000 numbers", ours.get("BM_SheetBookOpenSaveMillionCells"),
     median([a + b for a, b in zip(million.get("open", []), million.get("save", []))])),
    ("full recalc, chain of 100,000", ours.get("BM_SheetsRecalcChain"), median(chain.get("recalc"))),
    ("full recalc, 100,000 SUMs", ours.get("BM_SheetsRecalcIndependentSums"), median(sums.get("recalc"))),
    ("edit A1 + recalc, chain of 100,000", ours.get("BM_SheetsEditThenRecalc"), median(chain.get("edit"))),
]
print("| measure (ms) | Pendra | LibreOffice 7.4 headless |")
print("|---|---:|---:|")
for name, a, b in rows:
    print("| %s | %s | %s |" % (name, fmt(a), fmt(b)))
tiny, whole = median(converts.get("convert_tiny")), median(converts.get("convert_million"))
print()
if tiny is not None and whole is not None:
    print("LibreOffice --convert-to xlsx of the 1,000,000-number file: %s ms wall, %s ms of it start-up "
          "(a one-cell file), so about %s ms of work." % (fmt(whole), fmt(tiny), fmt(whole - tiny)))
checks = {"chain recalc": (chain.get("recalc_check"), 100000), "chain edit": (chain.get("edit_check"), 100001),
          "SUMs recalc": (sums.get("recalc_check"), sum(range(99999, 100009)))}
for name, (got, want) in checks.items():
    state = "ok" if got and all(v == want for v in got) else "WRONG: %s, expected %s" % (got, want)
    print("LibreOffice %s result: %s" % (name, state))
print("Pendra's open+save is SheetBook's: the sheet was not edited, so its part is copied as read; "
      "its save row is a full rewrite of the sheet. LibreOffice rewrites everything in both.")
print("(medians of %d runs on each side; files in %s)" % (len(million.get("open", [])), work))
EOF
