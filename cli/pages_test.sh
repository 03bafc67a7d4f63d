#!/usr/bin/env bash
# `pendra info` page figures and `pendra dump --pages/--lines` on corpus
# documents, and their failures.
#   pages_test.sh PENDRA CORPUS_DIR
source "$(dirname "$0")/test_harness.sh"
doc=$corpus/docx/pydocx-sct-section-props.docx
notes=$corpus/docx/pandoc-notes.docx

check "info of a document" 0 "$pendra" info "$doc"
expect "info reports pages and one size per page" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["pages"] >= 1 and len(d["page_sizes"]) == d["pages"], d.get("pages")
for w, h, top, bottom in d["page_sizes"]: assert w > 0 and h > 0 and 0 <= top < bottom <= h
assert "parts" in d and "format" in d   # the keys from before stay
' "$work/out"

check "dump --pages" 0 "$pendra" dump --pages "$notes"
expect "every page lists w, h and items in that order" python3 -c '
import json, sys
from collections import OrderedDict
pages = json.load(open(sys.argv[1]), object_pairs_hook=OrderedDict)
assert len(pages) >= 1
for p in pages:
    assert list(p.keys()) == ["w", "h", "items"], list(p.keys())
    kinds = {i["t"] for i in p["items"]}
    assert kinds <= set("grlifp"), kinds
    for i in p["items"]:
        if i["t"] == "g":
            assert list(i.keys())[:7] == ["t", "f", "s", "c", "y", "g", "x"] and len(i["g"]) == len(i["x"])
assert any(i["t"] == "g" for i in pages[0]["items"])
' "$work/out"

check "dump --lines" 0 "$pendra" dump --lines "$notes"
expect "the first page starts with the document's first line" python3 -c '
import json, sys
pages = json.load(open(sys.argv[1]))
assert pages[0][0] == ["", pages[0][0][1]] and pages[0][0][1].startswith("A footnote"), pages[0][:2]
assert any(story.startswith("fn:") for story, text in pages[0]), "the footnote is on page 1"
' "$work/out"

printf 'not a package' >"$work/bad.docx"
check "dump --pages of a broken file fails" 1 "$pendra" dump --pages "$work/bad.docx"
check "dump --pages of a missing file fails" 1 "$pendra" dump --pages "$work/missing.docx"
check "dump --pages without a file is a usage error" 2 "$pendra" dump --pages
finish "pages"
