#!/usr/bin/env bash
# Times `pdfprobe lines FILE PAGE normal` (the page rendered as the conversion renders it, then its
# line grouping) against `pdftotext -layout` over pages 1-3 of every corpus file, in one paired
# run (each page: ours, then poppler's), in a release build. Prints both totals and their ratio.
# Usage: bench/lines_speed.sh [BUILD_DIR] [CORPUS_DIR]   (defaults build-release, ../shared/corpus/pdfs)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-release}"
CORPUS="${2:-../shared/corpus/pdfs}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DFOLIO_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j4 --target pdfprobe >/dev/null
probe="$BUILD/bin/pdfprobe"

# Wall time of one command in microseconds (EPOCHREALTIME: the shell's own clock, no process).
elapsed() {
  local start=${EPOCHREALTIME/./}
  timeout 60 "$@" >/dev/null 2>&1 || true
  echo $((${EPOCHREALTIME/./} - start))
}

ours=0 theirs=0 pages_run=0
for f in "$CORPUS"/*.pdf; do
  pages=$(pdfinfo "$f" 2>/dev/null | sed -n 's/^Pages: *//p' || true)
  [ -n "$pages" ] || continue
  [ "$pages" -gt 3 ] && pages=3
  for ((p = 1; p <= pages; p++)); do
    ours=$((ours + $(elapsed "$probe" lines "$f" "$p" normal)))
    theirs=$((theirs + $(elapsed pdftotext -layout -f "$p" -l "$p" "$f" -)))
    pages_run=$((pages_run + 1))
  done
done
awk -v o="$ours" -v t="$theirs" -v n="$pages_run" 'BEGIN {
  printf "%d pages: pdfprobe lines %.2f s   pdftotext -layout %.2f s   ratio %.2f\n", n, o / 1e6, t / 1e6, (t > 0 ? o / t : 0) }'
