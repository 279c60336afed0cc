#!/usr/bin/env bash
# The layout's share of the conversion pass: for every corpus file, `pdfprobe drive FILE LAYOUT`'s
# wall time, and the time `pdfprobe blocks` spends laying out each of its pages (the layout
# function and the block measures, timed inside the probe). Release build. Prints both totals and
# the share, then the files where the layout took longest.
# Usage: bench/layout_share.sh [LAYOUT] [BUILD_DIR] [CORPUS_DIR]   (normal, build-release, ../shared/corpus/pdfs)
set -euo pipefail
cd "$(dirname "$0")/.."
LAYOUT="${1:-normal}"
BUILD="${2:-build-release}"
CORPUS="${3:-../shared/corpus/pdfs}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DFOLIO_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j3 --target pdfprobe >/dev/null
probe="$BUILD/bin/pdfprobe"

drive=0 layout=0 files=0 pages_run=0
per_file=$(mktemp)
trap 'rm -f "$per_file"' EXIT
for f in "$CORPUS"/*.pdf; do
  pages=$(pdfinfo "$f" 2>/dev/null | sed -n 's/^Pages: *//p' || true)
  [ -n "$pages" ] || continue
  start=${EPOCHREALTIME/./}
  timeout 120 "$probe" drive "$f" "$LAYOUT" >/dev/null 2>&1 || true
  drive=$((drive + ${EPOCHREALTIME/./} - start))
  spent=0
  for ((p = 1; p <= pages; p++)); do
    us=$(FOLIO_PROBE_TIMING=1 timeout 60 "$probe" blocks "$f" "$p" "$LAYOUT" 2>&1 >/dev/null |
         sed -n 's/^report-us //p' || true)
    spent=$((spent + ${us:-0}))
    pages_run=$((pages_run + 1))
  done
  layout=$((layout + spent))
  files=$((files + 1))
  echo "$spent $(basename "$f")" >>"$per_file"
done
echo "files $files, pages $pages_run: drive $((drive / 1000)) ms, layout $((layout / 1000)) ms," \
     "share $(awk -v a="$layout" -v b="$drive" 'BEGIN { printf "%.1f%%", b ? 100 * a / b : 0 }')"
echo "longest layouts (us, file):"
sort -rn "$per_file" | head -5
