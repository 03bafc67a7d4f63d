#!/usr/bin/env python3
"""Writes the workbooks the Sheets benchmarks build in memory as XLSX files,
so that other programs can be timed on the same data.

    sheets_bench_workbooks.py OUTDIR

    million.xlsx  100,000 rows of ten numbers (sheets_bench.cpp): column c of
                  row r (both from 0) holds r*0.25+c for odd c, else r*10+c.
    chain.xlsx    A1 = 1, then A2 = A1+1 ... A100000 = A99999+1
                  (sheets_calc_bench.cpp).
    sums.xlsx     A1..A100010 hold 0..100009; B1..B100000 hold
                  SUM(A1:A10), SUM(A2:A11) ... (sheets_calc_bench.cpp).
    tiny.xlsx     one number, to time a program's start-up alone.

Formula cells carry their computed values, as a saved file would, so a
program that does not recalculate on opening still shows the right numbers.
"""

import os
import sys
import zipfile

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>
</workbook>"""

WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>"""

STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>
<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>
</styleSheet>"""


def column_name(c):
    name = ""
    c += 1
    while c:
        c, rest = divmod(c - 1, 26)
        name = chr(65 + rest) + name
    return name


def number(x):
    """Shortest text of a number, whole numbers without a point."""
    return str(int(x)) if float(x).is_integer() else repr(float(x))


def sheet_xml(rows):
    """rows: iterable of (row number from 1, [(column from 0, formula or None, value)])."""
    yield ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
    for r, cells in rows:
        parts = ['<row r="%d">' % r]
        for c, formula, value in cells:
            ref = "%s%d" % (column_name(c), r)
            if formula:
                parts.append('<c r="%s"><f>%s</f><v>%s</v></c>' % (ref, formula, number(value)))
            else:
                parts.append('<c r="%s"><v>%s</v></c>' % (ref, number(value)))
        parts.append("</row>")
        yield "".join(parts)
    yield "</sheetData></worksheet>"


def million_rows():
    for r in range(100_000):
        yield r + 1, [(c, None, r * 0.25 + c if c % 2 else r * 10 + c) for c in range(10)]


def chain_rows():
    yield 1, [(0, None, 1)]
    for r in range(1, 100_000):
        yield r + 1, [(0, "A%d+1" % r, r + 1)]


def sums_rows():
    for r in range(100_010):
        cells = [(0, None, r)]
        if r < 100_000:
            cells.append((1, "SUM(A%d:A%d)" % (r + 1, r + 10), sum(range(r, r + 10))))
        yield r + 1, cells


def write_book(path, rows):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        z.writestr("xl/styles.xml", STYLES)
        z.writestr("xl/worksheets/sheet1.xml", "".join(sheet_xml(rows)))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: sheets_bench_workbooks.py OUTDIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_book(os.path.join(out, "million.xlsx"), million_rows())
    write_book(os.path.join(out, "chain.xlsx"), chain_rows())
    write_book(os.path.join(out, "sums.xlsx"), sums_rows())
    write_book(os.path.join(out, "tiny.xlsx"), [(1, [(0, None, 1)])])


if __name__ == "__main__":
    main()
