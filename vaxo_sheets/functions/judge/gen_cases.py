#!/usr/bin/env python3
"""Writes the judge's workbooks of function cases (no cached values).

    gen_cases.py OUT_DIR

writes OUT_DIR/cases.xlsx (1900 date system), OUT_DIR/cases-1904.xlsx and
OUT_DIR/cases.json, which lists every formula cell with its formula and,
for functions the reference program lacks, the expected value.
Standard library only.
"""

import json
import os
import re
import sys
import zipfile
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402

# Cases live in column A of sheet "Cases"; column B repeats the formula as
# text so that a person opening the file sees what each row computes.
CASES_SHEET = "Cases"


def col_letters(n):
    s = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def split_ref(ref):
    m = re.match(r"([A-Z]+)(\d+)$", ref)
    return m.group(1), int(m.group(2))


def file_form(formula):
    """The formula as stored in a file: newer functions carry a prefix."""
    def prefix(m):
        name = m.group(1)
        up = name.upper()
        if up in cases.XLWS:
            return "_xlfn._xlws." + name + "("
        if up in cases.XLFN:
            return "_xlfn." + name + "("
        return m.group(0)
    # Names before "(" outside string literals.
    parts = re.split(r'("(?:[^"]|"")*")', formula)
    out = []
    for i, part in enumerate(parts):
        if i % 2 == 1:
            out.append(part)
        else:
            out.append(re.sub(r"(?<![A-Za-z0-9_.])([A-Za-z][A-Za-z0-9.]*)\(", prefix, part))
    return "".join(out)


def cell_xml(ref, value):
    if isinstance(value, bool):
        return '<c r="%s" t="b"><v>%d</v></c>' % (ref, 1 if value else 0)
    if isinstance(value, (int, float)):
        return '<c r="%s"><v>%r</v></c>' % (ref, value)
    if isinstance(value, str) and value.startswith("="):
        return '<c r="%s"><f>%s</f></c>' % (ref, escape(file_form(value[1:])))
    return '<c r="%s" t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>' % (ref, escape(value))


def sheet_xml(cells, hidden_rows=()):
    rows = {}
    for ref, value in cells:
        col, row = split_ref(ref)
        rows.setdefault(row, []).append((len(col), col, ref, value))
    body = []
    for row in sorted(set(rows) | set(hidden_rows)):
        attrs = ' hidden="1"' if row in hidden_rows else ""
        items = sorted(rows.get(row, []))
        body.append('<row r="%d"%s>%s</row>' % (row, attrs, "".join(cell_xml(ref, v) for _, _, ref, v in items)))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<sheetData>%s</sheetData></worksheet>' % "".join(body))


def write_xlsx(path, sheets, date1904=False):
    """sheets: list of (name, cells, hidden_rows)."""
    ct = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
          '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>']
    rels = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">']
    wb_sheets = []
    for i, (name, _, _) in enumerate(sheets, 1):
        ct.append('<Override PartName="/xl/worksheets/sheet%d.xml" '
                  'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % i)
        rels.append('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
                    'Target="worksheets/sheet%d.xml"/>' % (i, i))
        wb_sheets.append('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (escape(name), i, i))
    n = len(sheets)
    rels.append('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
                'Target="styles.xml"/>' % (n + 1))
    ct.append("</Types>")
    rels.append("</Relationships>")
    workbook = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                '%s<sheets>%s</sheets><calcPr calcId="191029" fullCalcOnLoad="1"/></workbook>'
                % ('<workbookPr date1904="1"/>' if date1904 else "<workbookPr/>", "".join(wb_sheets)))
    styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
              '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
              '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
              '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
              '</styleSheet>')
    root_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                 '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                 '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
                 'Target="xl/workbook.xml"/></Relationships>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "".join(ct))
        z.writestr("_rels/.rels", root_rels)
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", "".join(rels))
        z.writestr("xl/styles.xml", styles)
        for i, (_, cells, hidden) in enumerate(sheets, 1):
            z.writestr("xl/worksheets/sheet%d.xml" % i, sheet_xml(cells, hidden))


def case_cells(case_list, book):
    cells, listing = [], {}
    for i, case in enumerate(case_list, 1):
        formula, expected = (case, None) if isinstance(case, str) else case
        cells.append(("A%d" % i, "=" + formula))
        cells.append(("B%d" % i, formula))
        entry = {"book": book, "formula": formula}
        if expected is not None:
            entry["expected"] = expected
        listing["%s!A%d" % (CASES_SHEET, i)] = entry
    return cells, listing


def uncovered(case_list):
    text = " ".join(c if isinstance(c, str) else c[0] for c in case_list).upper()
    return [f for f in cases.FUNCTIONS if not re.search(r"(?<![A-Z0-9_.])" + re.escape(f) + r"\(", text)]


def main():
    if len(sys.argv) != 2:
        print("usage: gen_cases.py OUT_DIR", file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    missing = uncovered(cases.CASES)
    if missing:
        print("functions without a case: " + ", ".join(missing), file=sys.stderr)
        return 1
    main_cells, listing = case_cells(cases.CASES, "cases.xlsx")
    write_xlsx(os.path.join(out, "cases.xlsx"), [
        (CASES_SHEET, main_cells, ()),
        ("Data", cases.DATA, ()),
        ("Sub", cases.SUB, cases.SUB_HIDDEN_ROWS),
    ])
    cells_1904, listing_1904 = case_cells(cases.CASES_1904, "cases-1904.xlsx")
    write_xlsx(os.path.join(out, "cases-1904.xlsx"), [(CASES_SHEET, cells_1904, ())], date1904=True)
    with open(os.path.join(out, "cases.json"), "w", encoding="utf-8") as f:
        json.dump({"cases.xlsx": listing, "cases-1904.xlsx": listing_1904}, f, indent=1, ensure_ascii=False)
    print("%d cases in cases.xlsx, %d in cases-1904.xlsx" % (len(listing), len(listing_1904)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
