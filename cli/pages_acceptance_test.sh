#!/usr/bin/env bash
# Pagination judged by LibreOffice: for every corpus document, and for a few
# documents LibreOffice writes itself from text set in fonts both sides have
# (Liberation, Carlito, Caladea, DejaVu), the page count of `pendra` equals
# LibreOffice's, and the first line of every page is the same. The figures
# and the files that differ are printed; the test fails only below 90% of
# files with equal page counts or 80% of pages with equal first lines.
#   pages_acceptance_test.sh PENDRA CORPUS_DIR
set -uo pipefail
pendra=$1
corpus=$2
# PAGES_WORK=DIR keeps the work folder and reuses LibreOffice's PDFs from an
# earlier run there, so only our side is laid out again.
if [[ -n "${PAGES_WORK:-}" ]]; then
  work=$PAGES_WORK; mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
if ! command -v soffice >/dev/null || ! command -v pdfinfo >/dev/null; then
  echo "SKIP: soffice or pdfinfo missing"; exit 0
fi
soffice_to() {  # soffice_to FILTER OUTDIR FILES...
  local filter=$1 out=$2; shift 2
  soffice -env:UserInstallation=file://$work/lo --headless --convert-to "$filter" --outdir "$out" "$@" >/dev/null 2>&1
}
mkdir -p "$work/docx" "$work/html" "$work/pdf" "$work/ours"

# ----- fixtures: text in shared fonts, written as DOCX by LibreOffice -------
python3 - "$work/html" <<'PY'
import random, sys, os
out = sys.argv[1]
words = ("layout page line column table paragraph section header footer note width height margin "
         "space text font glyph break widow orphan keep next row cell border shade picture anchor "
         "float number label list style document engine office writer reader print measure point").split()
def sentence(rng):
    n = rng.randint(6, 16)
    s = " ".join(rng.choice(words) for _ in range(n))
    return s[0].upper() + s[1:] + "."
def paragraph(rng, k=None):
    return " ".join(sentence(rng) for _ in range(k or rng.randint(2, 7)))
fixtures = [
    ("serif", "Liberation Serif", "12pt", 60, False),
    ("carlito", "Carlito", "11pt", 50, True),
    ("caladea", "Caladea", "12pt", 40, False),
    ("dejavu", "DejaVu Sans", "10pt", 45, True),
    ("sans", "Liberation Sans", "11pt", 70, False),
]
for i, (name, font, size, count, table) in enumerate(fixtures):
    rng = random.Random(i + 7)
    body = []
    for k in range(count):
        if k % 12 == 0:
            body.append("<h2>%s</h2>" % sentence(rng)[:-1])
        if table and k == count // 2:
            rows = "".join("<tr>%s</tr>" % "".join("<td>%s</td>" % sentence(rng) for _ in range(3)) for _ in range(8))
            body.append("<table border=\"1\" cellpadding=\"4\" width=\"100%%\">%s</table>" % rows)
        if k == count * 3 // 4:
            body.append('<p style="page-break-before: always">%s</p>' % paragraph(rng))
        else:
            body.append("<p>%s</p>" % paragraph(rng))
    html = ('<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
            'body, p, h2, td { font-family: "%s"; } p, td { font-size: %s; }</style></head><body>%s</body></html>'
            % (font, size, "\n".join(body)))
    with open(os.path.join(out, "fixture-%s.html" % name), "w") as f:
        f.write(html)
PY
if ! ls "$work"/pdf/*.pdf >/dev/null 2>&1; then
  soffice -env:UserInstallation=file://$work/lo --headless --infilter="HTML (StarWriter)" \
    --convert-to 'docx:MS Word 2007 XML' --outdir "$work/docx" "$work"/html/*.html >/dev/null 2>&1
  for f in "$corpus"/docx/*.docx; do cp "$f" "$work/docx/"; done

  # ----- LibreOffice's pages, all in one run ---------------------------------
  soffice_to pdf "$work/pdf" "$work"/docx/*.docx
fi

# ----- ours ---------------------------------------------------------------------
ls "$work"/docx/*.docx | xargs -P 3 -I{} sh -c \
  'n=$(basename "{}" .docx); "$0" dump --lines "{}" >"$1/$n.json" 2>"$1/$n.err" || true' "$pendra" "$work/ours"

python3 - "$work" <<'PY'
import html, json, os, re, subprocess, sys, unicodedata
work = sys.argv[1]
ALEFS = set("\u0627\u0623\u0625\u0622\u0671")
def norm(s):
    # Letters and digits only: tab leaders, bidi marks and spacing differ
    # between the two texts without changing what the line says.
    # Case too: small capitals and all-caps formatting change it on paper.
    # Arabic: pdftotext writes a lam-alef ligature back as alef-lam, so
    # alefs are left out on both sides; tatweels are justification, not
    # text; Arabic-Indic digits count as the digits they are.
    out = []
    for c in s:
        if c in ALEFS or c == "\u0640" or not c.isalnum(): continue
        d = unicodedata.digit(c, None)
        out.append(str(d) if d is not None else c)
    return "".join(out).lower()
def first_lines(lines, k):
    out = []
    for l in lines:
        l = norm(l)
        if l: out.append(l)
        if len(out) == k: break
    return out
def same(a, b):
    # The line's start decides where the page begins; its end may differ by
    # a word when a face's metrics differ slightly.
    n = min(len(a), len(b), 20)
    return a == b or (n >= 3 and a[:n] == b[:n])
files = sorted(f[:-5] for f in os.listdir(os.path.join(work, "docx")) if f.endswith(".docx"))
equal_files = 0; counted_files = 0; pages_total = 0; pages_equal = 0
differs = []
for name in files:
    pdf = os.path.join(work, "pdf", name + ".pdf")
    ours_path = os.path.join(work, "ours", name + ".json")
    if not os.path.exists(pdf):
        differs.append("%s: LibreOffice wrote no PDF" % name); continue
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    lo_pages = int(m.group(1)) if m else 0
    counted_files += 1
    try:
        ours = json.load(open(ours_path))
    except Exception:
        err = open(os.path.join(work, "ours", name + ".err")).read().strip()
        differs.append("%s: pendra failed: %s" % (name, err)); pages_total += lo_pages; continue
    if len(ours) == lo_pages: equal_files += 1
    else: differs.append("%s: pages %d, LibreOffice %d" % (name, len(ours), lo_pages))
    # Lines by position as well: pdftotext's reading order may put a lower
    # table cell before the page's topmost line.
    bbox = subprocess.run(["pdftotext", "-bbox-layout", "-enc", "UTF-8", pdf, "-"],
                          capture_output=True, text=True).stdout
    topmost = []
    for page_xml in bbox.split("<page ")[1:]:
        found = []
        for m in re.finditer(r'<line xMin="([-\d.]+)" yMin="([-\d.]+)"[^>]*>(.*?)</line>', page_xml, re.S):
            words = re.findall(r"<word[^>]*>(.*?)</word>", m.group(3), re.S)
            found.append((float(m.group(2)), float(m.group(1)), html.unescape(" ".join(words))))
        found.sort(key=lambda t: (round(t[0], 1), t[1]))
        # The top two bands of lines (a header's, then the body's first
        # line with the cells beside it), no further down.
        bands, band_y = [], None
        for y, _, t in found:
            if not norm(t): continue
            if band_y is None or y > band_y + 2:
                if len(bands) == 2: break
                bands.append([]); band_y = y
            bands[-1].append(norm(t))
        topmost.append([t for band in bands for t in band])
    bad_lines = []
    for p in range(lo_pages):
        text = subprocess.run(["pdftotext", "-f", str(p + 1), "-l", str(p + 1), "-enc", "UTF-8", pdf, "-"],
                              capture_output=True, text=True).stdout
        # The page's first body line against LibreOffice's first lines (a
        # header or a page number may come before it in its text).
        theirs = first_lines(text.splitlines(), 5)
        # pdftotext puts a numbered heading's label ("B-7." before a tab) on
        # a line of its own: the label and the line after it are one line.
        theirs += [a + b for a, b in zip(theirs, theirs[1:])]
        if p < len(topmost): theirs += topmost[p]
        page = ours[p] if p < len(ours) else []
        mine = first_lines([t for story, t in page if story == ""], 1) or first_lines([t for _, t in page], 1)
        mine = mine[0] if mine else ""
        pages_total += 1
        if any(same(mine, t) for t in theirs) or (not mine and not theirs): pages_equal += 1
        else: bad_lines.append("    page %d: ours %r, LibreOffice %r" % (p + 1, mine[:40], theirs[0][:40] if theirs else ""))
    if bad_lines:
        differs.append("%s: first lines differ on %d of %d pages" % (name, len(bad_lines), lo_pages))
        differs.extend(bad_lines[:3])
file_share = equal_files / counted_files if counted_files else 1
page_share = pages_equal / pages_total if pages_total else 1
print("\n".join(differs))
print("page counts equal: %d of %d files (%.1f%%)" % (equal_files, counted_files, 100 * file_share))
print("first lines equal: %d of %d pages (%.1f%%)" % (pages_equal, pages_total, 100 * page_share))
ok = file_share >= 0.9 and page_share >= 0.8
print("pages acceptance:", "passed" if ok else "below target (90% files, 80% pages)")
sys.exit(0 if ok else 1)
PY
