#!/usr/bin/env bash
# The Write engine's DOCX reading and writing judged from outside: every
# corpus document goes through `pendra convert` with its untouched parts
# byte for byte and the same text in LibreOffice; list labels of
# `pendra dump` match LibreOffice's rendering; macro documents and templates
# change family members cleanly.
#   docx_acceptance_test.sh PENDRA CORPUS_DIR
set -uo pipefail
pendra=$1
corpus=$2
work=$(mktemp -d)
trap '[[ -n "${KEEP:-}" ]] || rm -rf "$work"' EXIT
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL $*"; }
have_soffice=0
command -v soffice >/dev/null && have_soffice=1
soffice_to() {  # soffice_to FILTER OUTDIR FILES...
  local filter=$1 out=$2; shift 2
  soffice -env:UserInstallation=file://$work/lo --headless --convert-to "$filter" --outdir "$out" "$@" >/dev/null 2>&1
}

# Builds a package in folder DIR as FILE (the content types part first).
zip_dir() {  # zip_dir DIR FILE
  (cd "$1" && rm -f "$2" && zip -X -q "$2" '[Content_Types].xml' && zip -X -q -r "$2" . -x '[Content_Types].xml')
}

# ----- 1. Every corpus document converts; untouched parts keep their bytes ----
mkdir -p "$work/in" "$work/out"
if [[ -d "$corpus/docx" ]]; then
  for f in "$corpus"/docx/*.docx; do
    name=$(basename "$f")
    cp "$f" "$work/in/$name"
    if ! "$pendra" convert "$f" "$work/out/$name" 2>"$work/err"; then
      fail "convert $name: $(cat "$work/err")"; continue
    fi
    # The main part is always written; the content types too when the
    # file's real kind (a template named .docx) differs from the target's.
    read -r main format < <("$pendra" info "$f" | python3 -c 'import json,sys; d=json.load(sys.stdin); print(d["main_part"], d["format"])')
    python3 - "$f" "$work/out/$name" "$main" "$format" <<'PY' || fail "parts of $name"
import sys, zipfile
a, b, main, fmt = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2]), sys.argv[3], sys.argv[4]
rewritten = {main} | ({"[Content_Types].xml"} if fmt != "docx" else set())
# Folder entries of the ZIP are no parts.
names_a = [n for n in a.namelist() if not n.endswith("/")]
names_b = [n for n in b.namelist() if not n.endswith("/")]
bad = []
if sorted(names_a) != sorted(names_b):
    bad.append("part lists differ: %s" % sorted(set(names_a) ^ set(names_b)))
for n in names_a:
    if n not in rewritten and n in names_b and a.read(n) != b.read(n):
        bad.append(n + " changed")
for line in bad: print("  " + line)
sys.exit(1 if bad else 0)
PY
    [[ $? -eq 0 ]] && pass
  done

  # LibreOffice reads the same text from the original and the result: one
  # soffice run per side.
  if [[ $have_soffice -eq 1 ]]; then
    mkdir -p "$work/txt-in" "$work/txt-out"
    soffice_to txt:Text "$work/txt-in" "$work"/in/*.docx
    soffice_to txt:Text "$work/txt-out" "$work"/out/*.docx
    for f in "$work"/in/*.docx; do
      base=$(basename "$f" .docx)
      if [[ ! -s "$work/txt-in/$base.txt" && ! -e "$work/txt-in/$base.txt" ]]; then
        fail "LibreOffice could not read the original $base"; continue
      fi
      if cmp -s "$work/txt-in/$base.txt" "$work/txt-out/$base.txt"; then pass; else
        fail "text of $base differs in LibreOffice"
        diff "$work/txt-in/$base.txt" "$work/txt-out/$base.txt" | head -5
      fi
    done
  fi
fi

# ----- 2. List labels match LibreOffice's rendering -----------------------------
W='xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
make_docx() {  # make_docx FILE BODY NUMBERING
  local dir=$work/pkg.$$
  rm -rf "$dir" && mkdir -p "$dir/_rels" "$dir/word/_rels"
  cat >"$dir/[Content_Types].xml" <<XML
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/></Types>
XML
  cat >"$dir/_rels/.rels" <<XML
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>
XML
  cat >"$dir/word/_rels/document.xml.rels" <<XML
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/></Relationships>
XML
  printf '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document %s><w:body>%s<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr></w:body></w:document>' "$W" "$2" >"$dir/word/document.xml"
  printf '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:numbering %s>%s</w:numbering>' "$W" "$3" >"$dir/word/numbering.xml"
  zip_dir "$dir" "$1"
}
lvl() {  # lvl ILVL FORMAT TEXT [START] [RESTART]
  local start=${4:-1} restart=""
  [[ -n "${5:-}" ]] && restart="<w:lvlRestart w:val=\"$5\"/>"
  printf '<w:lvl w:ilvl="%s"><w:start w:val="%s"/><w:numFmt w:val="%s"/>%s<w:lvlText w:val="%s"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="%s" w:hanging="360"/></w:pPr></w:lvl>' \
    "$1" "$start" "$2" "$restart" "$3" $((720 * ($1 + 1)))
}
para() {  # para NUMID ILVL TEXT
  printf '<w:p><w:pPr><w:numPr><w:ilvl w:val="%s"/><w:numId w:val="%s"/></w:numPr></w:pPr><w:r><w:t>%s</w:t></w:r></w:p>' "$1" "$2" "$3"
}
plain() { printf '<w:p><w:r><w:t>%s</w:t></w:r></w:p>' "$1"; }

numbering=""
# Abstract 1: a three-level outline with "%1.%2." templates; level 2 restarts after level 1 only.
numbering+="<w:abstractNum w:abstractNumId=\"1\">$(lvl 0 decimal '%1.')$(lvl 1 decimal '%1.%2.')$(lvl 2 lowerRoman '%1.%2.%3)' 1 1)</w:abstractNum>"
# Abstract 2: letters, roman, ordinal and zero-padded forms with odd starts.
numbering+="<w:abstractNum w:abstractNumId=\"2\">$(lvl 0 upperLetter '%1)' 25)$(lvl 1 upperRoman '%2.' 3999)$(lvl 2 ordinal '%3' 11)$(lvl 3 decimalZero '(%4)' 7)$(lvl 4 lowerLetter '%5.' 52)</w:abstractNum>"
# Abstract 3: plain decimal, used by two instances (one count) and by one with a start override.
numbering+="<w:abstractNum w:abstractNumId=\"3\">$(lvl 0 decimal '%1.' 1)$(lvl 1 lowerLetter '%2)' 1)</w:abstractNum>"
numbering+='<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>'
numbering+='<w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num>'
numbering+='<w:num w:numId="3"><w:abstractNumId w:val="3"/></w:num>'
numbering+='<w:num w:numId="4"><w:abstractNumId w:val="3"/></w:num>'
numbering+='<w:num w:numId="5"><w:abstractNumId w:val="3"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="40"/></w:lvlOverride></w:num>'
body=""
body+="$(para 0 1 Alpha)$(para 1 1 Beta)$(para 1 1 Gamma)$(para 2 1 Delta)$(para 2 1 Epsilon)$(para 0 1 Zeta)$(para 1 1 Eta)$(para 2 1 Theta)"
body+="$(plain Break1)"
body+="$(para 0 2 Iota)$(para 1 2 Kappa)$(para 2 2 Lambda)$(para 3 2 Mu)$(para 4 2 Nu)$(para 0 2 Xi)$(para 2 2 Omicron)$(para 2 2 Pi)$(para 3 2 Rho)$(para 3 2 Sigma)$(para 4 2 Tau)"
body+="$(plain Break2)"
body+="$(para 0 3 Upsilon)$(para 0 3 Phi)$(para 1 3 Chi)$(para 0 4 Psi)$(para 1 4 Omega)$(para 0 4 Aleph)$(para 0 5 Beth)$(para 0 5 Gimel)$(para 1 5 Daleth)"
make_docx "$work/lists.docx" "$body" "$numbering"

if "$pendra" dump "$work/lists.docx" >"$work/lists.json" 2>"$work/err"; then pass; else fail "dump lists: $(cat "$work/err")"; fi
# Label and text of every numbered paragraph as pendra reads them, without
# spaces (the PDF's text places the label apart from its text, or not).
python3 - "$work/lists.json" >"$work/ours.txt" <<'PY'
import json, sys
for p in json.load(open(sys.argv[1])):
    if p["story"] == "" and p["label"] is not None:
        print((p["label"] + p["text"]).replace(" ", ""))
PY
if [[ $have_soffice -eq 1 ]]; then
  soffice_to pdf "$work" "$work/lists.docx"
  # The same lines from LibreOffice's rendering.
  pdftotext -layout "$work/lists.pdf" - | awk 'NF >= 1 && $1 !~ /^Break/ {gsub(/[ \t\f]/, ""); if ($0 != "") print}' >"$work/theirs.txt"
  if cmp -s "$work/ours.txt" "$work/theirs.txt"; then pass; else
    fail "list labels differ from LibreOffice's (ours, theirs):"
    diff "$work/ours.txt" "$work/theirs.txt"
  fi
fi

# ----- 3. Macro documents and templates -----------------------------------------
first=$corpus/docx/pandoc-notes.docx
[[ -f "$first" ]] || first=$(ls "$corpus"/docx/*.docx | head -n 1)
make_family_member() {  # make_family_member SOURCE OUT CONTENT_TYPE [MACROS]
  local dir=$work/fam.$$
  rm -rf "$dir" && mkdir -p "$dir" && (cd "$dir" && unzip -q "$1")
  python3 - "$dir" "$3" "${4:-}" <<'PY'
import re, sys, os
d, ctype, macros = sys.argv[1], sys.argv[2], sys.argv[3]
ct = open(os.path.join(d, "[Content_Types].xml"), encoding="utf-8").read()
ct = re.sub(r'(PartName="/word/document.xml" ContentType=")[^"]*', lambda m: m.group(1) + ctype, ct)
if macros:
    ct = ct.replace("</Types>", '<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/></Types>')
    with open(os.path.join(d, "word", "vbaProject.bin"), "wb") as f:
        f.write(bytes(range(256)) * 8)
    rels = os.path.join(d, "word", "_rels", "document.xml.rels")
    r = open(rels, encoding="utf-8").read()
    r = r.replace("</Relationships>", '<Relationship Id="rIdVba" Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" Target="vbaProject.bin"/></Relationships>')
    open(rels, "w", encoding="utf-8").write(r)
open(os.path.join(d, "[Content_Types].xml"), "w", encoding="utf-8").write(ct)
PY
  zip_dir "$dir" "$2"
}
main_type() {  # main_type FILE
  unzip -p "$1" '\[Content_Types\].xml' | grep -o 'PartName="/word/document.xml" ContentType="[^"]*"' | sed 's/.*ContentType="//; s/"$//'
}
DOCM=application/vnd.ms-word.document.macroEnabled.main+xml
DOCX=application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml
DOTX=application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml
make_family_member "$first" "$work/macro.docm" "$DOCM" macros
make_family_member "$first" "$work/template.dotx" "$DOTX"

if "$pendra" convert "$work/macro.docm" "$work/macro-again.docm" 2>"$work/err"; then pass; else fail "docm: $(cat "$work/err")"; fi
if cmp -s <(unzip -p "$work/macro.docm" word/vbaProject.bin) <(unzip -p "$work/macro-again.docm" word/vbaProject.bin); then
  pass; else fail "vbaProject.bin changed"; fi
[[ $(main_type "$work/macro-again.docm") == "$DOCM" ]] && pass || fail "docm lost its macro content type"

"$pendra" convert "$work/macro.docm" "$work/macro-dropped.docx" && pass || fail "docm to docx"
[[ $(main_type "$work/macro-dropped.docx") == "$DOCX" ]] && pass || fail "docm saved as docx keeps the macro type"
if unzip -l "$work/macro-dropped.docx" | grep -q vbaProject; then fail "docx keeps the macro project"; else pass; fi
if unzip -p "$work/macro-dropped.docx" word/_rels/document.xml.rels | grep -q vbaProject; then
  fail "docx keeps the macro relationship"; else pass; fi

"$pendra" convert "$work/template.dotx" "$work/from-template.docx" && pass || fail "dotx to docx"
[[ $(main_type "$work/from-template.docx") == "$DOCX" ]] && pass || fail "dotx saved as docx keeps the template type"
"$pendra" convert "$work/from-template.docx" "$work/template-again.dotx" && pass || fail "docx to dotx"
[[ $(main_type "$work/template-again.dotx") == "$DOTX" ]] && pass || fail "docx saved as dotx lacks the template type"
if [[ $have_soffice -eq 1 ]]; then
  mkdir -p "$work/fam-txt"
  cp "$first" "$work/fam-original.docx"
  soffice_to txt:Text "$work/fam-txt" "$work/from-template.docx" "$work/fam-original.docx"
  if [[ -s "$work/fam-txt/from-template.txt" ]] && cmp -s "$work/fam-txt/from-template.txt" "$work/fam-txt/fam-original.txt"; then
    pass; else fail "LibreOffice does not read the template saved as docx"; fi
fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
