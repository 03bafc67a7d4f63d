#!/bin/sh
# End-to-end check of the desktop host under Xvfb: two runs of the window
# with the packaged interface, driven by desktop_e2e.js; the second run
# checks that the web view's storage was kept. Exit 77 means skipped.
#   run-e2e.sh PENDRA_DESKTOP UI_DIST OUTPUT_FOLDER
set -u
exe=$1 dist=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v xvfb-run >/dev/null 2>&1; then echo "SKIP: xvfb-run is not installed"; exit 77; fi
if [ ! -f "$dist/index.html" ]; then echo "SKIP: the interface is not built ($dist/index.html is missing)"; exit 77; fi

rm -rf "$out"
mkdir -p "$out/data" "$out/cache" "$out/docs"
doc="$out/docs/e2e doc.docx"

for run in first second; do
  printf 'original %s' "$run" > "$doc"
  sed -e "s|__RUN__|$run|" -e "s|__DOC__|$doc|" "$here/desktop_e2e.js" > "$out/$run.js"
  XDG_DATA_HOME="$out/data" XDG_CACHE_HOME="$out/cache" PENDRA_UI_DIR="$dist" \
  PENDRA_TEST_SCRIPT="$out/$run.js" PENDRA_TEST_SCREENSHOT="$out/$run.png" \
    timeout 150 xvfb-run -a -s "-screen 0 1400x1000x24" "$exe" "$doc"
  status=$?
  if [ $status -ne 0 ]; then echo "FAIL: run $run ended with status $status"; exit 1; fi
  for picture in "$out/$run.png" "$out/$run-screen.png"; do
    if [ ! -s "$picture" ]; then echo "FAIL: no screenshot $picture"; exit 1; fi
  done
done

mode=$(stat -c %a "$out/data/org.pendra.Office")
if [ "$mode" != 700 ]; then echo "FAIL: the data folder has mode $mode"; exit 1; fi
echo "PASS: screenshots in $out"
