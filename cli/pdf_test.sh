#!/usr/bin/env bash
# Runs `pendra pdf` as a user would, with qpdf and poppler-utils as judges.
source "$(dirname "$0")/test_harness.sh" "$@"
unset PENDRA_PASSWORD PENDRA_NEW_PASSWORD

clean() { qpdf --check "$@" >/dev/null 2>&1; }
squeezed_text() { pdftotext -q "$1" - | tr -d ' \n\f'; }

# A two-page PDF written by hand; qpdf makes its table right.
cat >"$work/raw.pdf" <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /Contents 6 0 R >> endobj
4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /Contents 7 0 R >> endobj
6 0 obj << /Length 44 >> stream
BT /F1 24 Tf 72 700 Td (Hello from page one) Tj ET
endstream endobj
7 0 obj << /Length 44 >> stream
BT /F1 24 Tf 72 700 Td (Hello from page two) Tj ET
endstream endobj
trailer << /Size 8 /Root 1 0 R >>
%%EOF
PDF
qpdf --object-streams=disable "$work/raw.pdf" "$work/plain.pdf" 2>/dev/null
qpdf --object-streams=generate "$work/raw.pdf" "$work/packed.pdf" 2>/dev/null
in=$work/plain.pdf

# Wrong usage exits 2; passwords are never taken from arguments.
check "no sub-verb" 2 "$pendra" pdf
check "unknown sub-verb" 2 "$pendra" pdf frobnicate "$in"
check "unlock with one file" 2 "$pendra" pdf unlock "$in"
check "password as an argument" 2 "$pendra" pdf unlock "$in" "$work/x.pdf" --password secret
check "rotate without angle" 2 "$pendra" pdf rotate "$in" "$work/x.pdf" --pages 1
check "rotate with a word for angle" 2 "$pendra" pdf rotate "$in" "$work/x.pdf" --pages 1 --angle ninety
check "note add without place" 2 "$pendra" pdf note add "$in" "$work/x.pdf" --page 1 --text hi
check "note with unknown action" 2 "$pendra" pdf note paint "$in" "$work/x.pdf"

# Failures exit 1 with one sentence.
check "missing input" 1 "$pendra" pdf info "$work/missing.pdf"
printf 'not a pdf' >"$work/junk.pdf"
check "not a PDF" 1 "$pendra" pdf info "$work/junk.pdf"
expect "not a PDF says so" grep -qx 'pendra: This is not a PDF file.' "$work/err"
check "protect without a password" 1 "$pendra" pdf protect "$in" "$work/x.pdf"
check "rotate a page that is not there" 1 "$pendra" pdf rotate "$in" "$work/x.pdf" --pages 9 --angle 90
check "rotate by 45" 1 "$pendra" pdf rotate "$in" "$work/x.pdf" --pages 1 --angle 45
expect "quarter turns" grep -q 'quarter turns' "$work/err"
expect "nothing written on failure" test ! -e "$work/x.pdf"

# info
check "info" 0 "$pendra" pdf info "$in"
expect "info pages" grep -q '"pages":\[{' "$work/out"
expect "info not encrypted" grep -q '"encrypted":false' "$work/out"

# protect, then unlock, judged by qpdf and pdftotext.
check "protect from environment" 0 env PENDRA_NEW_PASSWORD='Ünïcode pw' "$pendra" pdf protect "$in" "$work/locked.pdf"
expect "protected is AES-256" grep -q 'AESv3' <(qpdf --show-encryption --password='Ünïcode pw' "$work/locked.pdf" 2>&1)
expect "protected checks clean" clean --password='Ünïcode pw' "$work/locked.pdf"
expect "wrong password fails" bash -c "! qpdf --check --password=wrong '$work/locked.pdf' >/dev/null 2>&1"
check_stdin "protect from stdin" 0 'Ünïcode pw' "$pendra" pdf protect "$in" "$work/locked2.pdf" --password-stdin
expect "two runs differ" bash -c "! cmp -s '$work/locked.pdf' '$work/locked2.pdf'"
check "info locked" 0 env PENDRA_PASSWORD='Ünïcode pw' "$pendra" pdf info "$work/locked.pdf"
expect "info locked says so" grep -q '"encrypted":true' "$work/out"
check "unlock wrong password" 1 env PENDRA_PASSWORD=nope "$pendra" pdf unlock "$work/locked.pdf" "$work/open.pdf"
expect "wrong password sentence" grep -qx "pendra: That password is not right." "$work/err"
check "unlock without password" 1 "$pendra" pdf unlock "$work/locked.pdf" "$work/open.pdf"
check_stdin "unlock from stdin" 0 'Ünïcode pw' "$pendra" pdf unlock "$work/locked.pdf" "$work/open.pdf" --password-stdin
expect "unlocked is not encrypted" bash -c "qpdf --is-encrypted '$work/open.pdf'; test \$? -eq 2"
expect "unlocked checks clean" clean "$work/open.pdf"
expect "unlocked text" test "$(pdftotext -q "$work/open.pdf" -)" = "$(pdftotext -q "$in" -)"
check "edit refused while locked" 1 "$pendra" pdf rotate "$work/locked.pdf" "$work/x.pdf" --pages 1 --angle 90
expect "locked pages sentence" grep -q "its pages can't be turned yet" "$work/err"

# Corpus files: an owner password lifts restrictions, a user password does not.
enc=$corpus/pdf-encrypted/qpdf-c-r2.pdf
if [[ -f $enc ]]; then
  check "restricted with user password" 1 env PENDRA_PASSWORD=user1 "$pendra" pdf unlock "$enc" "$work/r2.pdf"
  expect "restricted sentence" grep -q 'owner password' "$work/err"
  check "restricted with owner password" 0 env PENDRA_PASSWORD=owner1 "$pendra" pdf unlock "$enc" "$work/r2.pdf"
  expect "r2 unlocked clean" clean "$work/r2.pdf"
  qpdf --decrypt --password=owner1 "$enc" "$work/r2-qpdf.pdf" 2>/dev/null
  expect "r2 text like qpdf" test "$(pdftotext -q "$work/r2.pdf" -)" = "$(pdftotext -q "$work/r2-qpdf.pdf" -)"
fi

# Editing, on a classic table and on a cross-reference stream.
for kind in plain packed; do
  src=$work/$kind.pdf
  check "$kind rotate" 0 "$pendra" pdf rotate "$src" "$work/$kind-r.pdf" --pages 1,2 --angle -90
  expect "$kind rotate is an update" cmp -s -n "$(stat -c %s "$src")" "$src" "$work/$kind-r.pdf"
  expect "$kind rotate clean" clean "$work/$kind-r.pdf"
  expect "$kind page 1 turned" grep -Eq 'Page +1 rot: +270' <(pdfinfo -f 1 -l 2 "$work/$kind-r.pdf")
  expect "$kind page 2 turned" grep -Eq 'Page +2 rot: +270' <(pdfinfo -f 1 -l 2 "$work/$kind-r.pdf")

  check "$kind note add" 0 "$pendra" pdf note add "$work/$kind-r.pdf" "$work/$kind-n.pdf" --page 1 --at 100,600 --text 'Look here' --author Ana
  expect "$kind note is an update" cmp -s -n "$(stat -c %s "$work/$kind-r.pdf")" "$work/$kind-r.pdf" "$work/$kind-n.pdf"
  expect "$kind note clean" clean "$work/$kind-n.pdf"
  "$pendra" pdf info "$work/$kind-n.pdf" >"$work/info.json"
  expect "$kind note listed" grep -q '"text":"Look here"' "$work/info.json"
  note=$(grep -o '"notes":\[{"author":"Ana","generation":0,"object":[0-9]*' "$work/info.json" | grep -o '[0-9]*$')
  check "$kind note edit" 0 "$pendra" pdf note edit "$work/$kind-n.pdf" "$work/$kind-e.pdf" --note "$note" --text 'Changed'
  expect "$kind edit clean" clean "$work/$kind-e.pdf"
  check "$kind info after edit" 0 "$pendra" pdf info "$work/$kind-e.pdf"
  expect "$kind note changed" grep -q '"text":"Changed"' "$work/out"
  check "$kind note remove" 0 "$pendra" pdf note remove "$work/$kind-e.pdf" "$work/$kind-d.pdf" --page 1 --note "$note"
  expect "$kind remove clean" clean "$work/$kind-d.pdf"
  expect "$kind removed text gone" bash -c "! grep -aq 'Look here' '$work/$kind-d.pdf'"
  check "$kind remove twice" 1 "$pendra" pdf note remove "$work/$kind-d.pdf" "$work/x.pdf" --page 1 --note "$note"

  check "$kind replace-text" 0 "$pendra" pdf replace-text "$src" "$work/$kind-t.pdf" --page 2 --rect 70,690,400,40 --at 72,700 --size 24 --text 'Grüße' --font Times-Bold
  expect "$kind replace warns" grep -q 'only covered' "$work/err"
  expect "$kind replace clean" clean "$work/$kind-t.pdf"
  expect "$kind new words" grep -q 'Grüße' <(pdftotext -q "$work/$kind-t.pdf" -)
  check "$kind replace with unknown font" 1 "$pendra" pdf replace-text "$src" "$work/x.pdf" --page 1 --rect 0,0,1,1 --at 0,0 --text x --font Arial
done

finish "pdf cli"
