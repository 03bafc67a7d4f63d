#!/usr/bin/env python3
"""The independent judge of the function library.

    run_judge.py [--pendra PATH] [--work DIR] [--keep]

Generates the case workbooks (gen_cases.py), recalculates them with
LibreOffice headless (recalculation forced on load through a throw-away
profile) and with `pendra recalc`, and compares every case cell: numbers
to a relative 1e-12, texts, logicals and errors exactly. Cases of
functions LibreOffice lacks are compared with the expectation written
beside them. Prints the agreement and every disagreement (with the known
reason where there is one); exits 0 when the agreement reaches 98%.
Without a pendra binary it checks the LibreOffice half only.
"""

import argparse
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_cases  # noqa: E402
from known_differences import KNOWN  # noqa: E402

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "p": "http://schemas.openxmlformats.org/package/2006/relationships"}
ERRORS = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#SPILL!", "#CALC!"}
TARGET = 98.0

RECALC_ALWAYS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
"""


# ---- Values ----
# Every value is normalised to a tuple: ("n", float), ("s", text),
# ("b", bool), ("e", error text) or ("empty", "").

def from_json(v):
    if isinstance(v, bool):
        return ("b", v)
    if isinstance(v, (int, float)):
        return ("n", float(v))
    if isinstance(v, dict) and "error" in v:
        return ("e", v["error"])
    if v is None or v == "":
        return ("empty", "")
    return ("s", str(v))


def from_expectation(v):
    if isinstance(v, str) and v in ERRORS:
        return ("e", v)
    return from_json(v)


def same(a, b):
    if a[0] == "n" and b[0] == "n":
        x, y = a[1], b[1]
        if x == y:
            return True
        return math.isfinite(x) and math.isfinite(y) and abs(x - y) <= 1e-12 * max(abs(x), abs(y))
    if {a[0], b[0]} <= {"empty", "s"} and a[1] == "" and b[1] == "":
        return True
    return a == b


def show(v):
    kind, x = v
    if kind == "n":
        return repr(x)
    if kind == "s":
        return json.dumps(x, ensure_ascii=False)
    if kind == "b":
        return "TRUE" if x else "FALSE"
    if kind == "e":
        return x
    return "(empty)"


# ---- Reading an XLSX's cell values ----

def read_values(path):
    """{"Sheet!A1": value} for every cell holding a value."""
    out = {}
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        shared = []
        if "xl/sharedStrings.xml" in names:
            root = ET.fromstring(z.read("xl/sharedStrings.xml"))
            for si in root.findall("m:si", NS):
                shared.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
        wb = ET.fromstring(z.read("xl/workbook.xml"))
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels.findall("p:Relationship", NS)}
        for sheet in wb.find("m:sheets", NS).findall("m:sheet", NS):
            target = targets[sheet.get("{%s}id" % NS["r"])]
            part = target.lstrip("/") if target.startswith("/") else "xl/" + target
            root = ET.fromstring(z.read(part))
            for c in root.iter("{%s}c" % NS["m"]):
                t = c.get("t", "n")
                v = c.find("m:v", NS)
                text = v.text if v is not None and v.text is not None else None
                if t == "inlineStr":
                    val = ("s", "".join(x.text or "" for x in c.iter("{%s}t" % NS["m"])))
                elif text is None:
                    val = ("empty", "")
                elif t == "s":
                    val = ("s", shared[int(text)])
                elif t == "str":
                    val = ("s", text)
                elif t == "b":
                    val = ("b", text.strip() in ("1", "true"))
                elif t == "e":
                    val = ("e", text)
                else:
                    val = ("n", float(text))
                out["%s!%s" % (sheet.get("name"), c.get("r"))] = val
    return out


# ---- The two programs ----

def libreoffice(book, out_dir):
    profile = tempfile.mkdtemp(prefix="lo-judge-")
    try:
        os.makedirs(os.path.join(profile, "user"))
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
            f.write(RECALC_ALWAYS)
        lo_out = os.path.join(out_dir, "lo")
        os.makedirs(lo_out, exist_ok=True)
        cmd = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
               "--convert-to", "xlsx", "--outdir", lo_out, book]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        return read_values(os.path.join(lo_out, os.path.basename(book)))
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def pendra(binary, book):
    run = subprocess.run([binary, "recalc", book], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        raise RuntimeError("pendra recalc failed: " + run.stderr.strip())
    data = json.loads(run.stdout)
    return {k: from_json(v.get("value")) for k, v in data.items()}


def find_pendra(given):
    if given:
        return given
    if os.environ.get("PENDRA"):
        return os.environ["PENDRA"]
    root = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
    for candidate in (os.path.join(root, "build", "bin", "pendra"),):
        if os.access(candidate, os.X_OK):
            return candidate
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pendra", help="the pendra binary (else $PENDRA or build/bin/pendra)")
    ap.add_argument("--work", help="where the workbooks and results go (default: a temporary folder)")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = ap.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="pendra-judge-")
    os.makedirs(work, exist_ok=True)
    try:
        sys.argv = ["gen_cases.py", work]
        if gen_cases.main() != 0:
            return 1
        with open(os.path.join(work, "cases.json"), encoding="utf-8") as f:
            listing = json.load(f)
        binary = find_pendra(args.pendra)
        if binary is None:
            print("pendra recalc is not available: checking the LibreOffice half only")

        total = agree = agree_lo = 0
        lines, departures = [], []
        ours = None
        lo_errors = []
        for book, cells in listing.items():
            path = os.path.join(work, book)
            lo = libreoffice(path, work)
            ours = pendra(binary, path) if binary else None
            for cell, case in cells.items():
                formula = case["formula"]
                lo_value = lo.get(cell, ("empty", ""))
                if cell not in lo:
                    lo_errors.append("%s =%s: no value from LibreOffice" % (book, formula))
                known = KNOWN.get(formula) if book == "cases.xlsx" else None
                if "expected" in case:
                    ref, ref_name = from_expectation(case["expected"]), "definition"
                elif known:
                    ref, ref_name = from_expectation(known[0]), "definition"
                else:
                    ref, ref_name = lo_value, "LibreOffice"
                if ours is None:
                    continue
                got = ours.get(cell, ("empty", ""))
                total += 1
                where = book.replace(".xlsx", "") + ":" + cell
                if same(got, lo_value):
                    agree_lo += 1
                if known and not same(lo_value, ref):
                    departures.append("%-16s =%s\n    LibreOffice %s, definition %s, pendra %s\n    why: %s"
                                      % (where, formula, show(lo_value), show(ref), show(got), known[1]))
                if same(got, ref):
                    agree += 1
                    continue
                lines.append("%-16s =%s\n    pendra %s, %s %s"
                             % (where, formula, show(got), ref_name, show(ref)))
        for e in lo_errors:
            print("warning: " + e)
        if ours is None and binary is None:
            print("LibreOffice computed %d case workbooks" % len(listing))
            return 0
        pct = 100.0 * agree / total if total else 0.0
        pct_lo = 100.0 * agree_lo / total if total else 0.0
        print("agreement: %d of %d cells, %.2f%% (target %.0f%%), against LibreOffice where it follows the "
              "definitions and against the definitions where it is known not to" % (agree, total, pct, TARGET))
        print("plain agreement with LibreOffice on every cell: %d of %d, %.2f%%" % (agree_lo, total, pct_lo))
        print("\ndisagreements (%d):" % len(lines))
        for line in lines:
            print(line)
        print("\nwhere LibreOffice departs from the definitions (%d):" % len(departures))
        for line in departures:
            print(line)
        return 0 if pct >= TARGET else 1
    finally:
        if not args.work and not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        elif args.keep:
            print("work folder: " + work)


if __name__ == "__main__":
    sys.exit(main())
