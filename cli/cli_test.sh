#!/usr/bin/env bash
# Runs the pendra command line as a user would and checks exit codes,
# messages and the files it writes, with independent tools as judges.
source "$(dirname "$0")/test_harness.sh" "$@"

# Usage errors exit 2; failures exit 1 with one sentence on stderr.
check "version" 0 "$pendra" --version
expect "version text" grep -q '^pendra [0-9]' "$work/out"
check "no verb" 2 "$pendra"
check "unknown verb" 2 "$pendra" frobnicate
check "new without file" 2 "$pendra" new
check "info with two files" 2 "$pendra" info a b
check "convert with one file" 2 "$pendra" convert a
check "missing input" 1 "$pendra" info "$work/missing.docx"
expect "missing input says so" grep -q '^pendra: Could not read .*\.$' "$work/err"
printf 'not a zip' >"$work/garbage.docx"
check "garbage" 1 "$pendra" info "$work/garbage.docx"
expect "garbage is one sentence" test "$(wc -l <"$work/err")" -eq 1

# A blank document: a valid package whose every XML part is well formed.
check "new" 0 "$pendra" new "$work/blank.docx"
expect "blank unzips" unzip -tq "$work/blank.docx"
mkdir -p "$work/blank"
(cd "$work/blank" && unzip -q "$work/blank.docx")
for part in $(cd "$work/blank" && find . -type f | sort); do
  expect "xmllint $part" xmllint --noout "$work/blank/$part"
done
check "info blank" 0 "$pendra" info "$work/blank.docx"
expect "info blank format" grep -q '"format":"docx"' "$work/out"
expect "info blank main part" grep -q '"main_part":"word/document.xml"' "$work/out"
check "new xlsx" 0 "$pendra" new "$work/blank.xlsx"
expect "new xlsx unzips" unzip -tq "$work/blank.xlsx"

# A new presentation is a valid package that describes one slide.
check "new pptx" 0 "$pendra" new "$work/blank.pptx"
expect "new pptx unzips" unzip -tq "$work/blank.pptx"
check "info pptx" 0 "$pendra" info "$work/blank.pptx"
expect "info pptx format" grep -q '"format":"pptx"' "$work/out"
check "dump pptx" 0 "$pendra" dump "$work/blank.pptx"
expect "dump pptx is one slide" test "$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$work/out")" = 1

# The paragraph dump: one entry per paragraph with a stable set of keys.
check "dump without file" 2 "$pendra" dump
check "dump blank" 0 "$pendra" dump "$work/blank.docx"
expect "dump blank shape" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert len(d) == 1, d
p = d[0]
assert sorted(p) == ["label", "para", "path", "runs", "story", "style", "text"], sorted(p)
assert p["story"] == "" and p["path"] == [0] and p["text"] == "" and p["label"] is None
assert p["style"] == "Normal" and p["para"]["after"] == 8 and p["para"]["align"] == "left"
' "$work/out"
check "dump garbage" 1 "$pendra" dump "$work/garbage.docx"
expect "dump garbage is one sentence" grep -q '^pendra: .*\.$' "$work/err"

# LibreOffice renders the blank document as one Letter page.
if command -v soffice >/dev/null; then
  soffice -env:UserInstallation=file://$work/lo --headless --convert-to pdf --outdir "$work" "$work/blank.docx" >/dev/null 2>&1
  expect "blank converts to PDF" test -s "$work/blank.pdf"
  expect "blank is one page" grep -q '^Pages: *1$' <(pdfinfo "$work/blank.pdf")
  expect "blank is Letter" grep -q '^Page size: *612 x 792 pts' <(pdfinfo "$work/blank.pdf")
fi

# Every office package of the corpus survives a round trip.
if [[ -d "$corpus" ]]; then
  for f in "$corpus"/docx/* "$corpus"/xlsx/* "$corpus"/pptx/*; do
    [[ -f "$f" ]] || continue
    ext=${f##*.}
    check "convert $(basename "$f")" 0 "$pendra" convert "$f" "$work/rt.$ext"
    expect "unzip $(basename "$f")" unzip -tq "$work/rt.$ext"
    check "info $(basename "$f")" 0 "$pendra" info "$f"
  done
  first=$(ls "$corpus"/docx/*.docx | head -n 1)
  check "convert across families" 1 "$pendra" convert "$first" "$work/x.xlsx"
fi

finish "cli"
