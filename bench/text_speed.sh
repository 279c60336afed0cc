#!/usr/bin/env bash
# Times `pdfprobe text` against `pdftotext -bbox` over the first ten pages of every corpus file, in
# one paired run (each page: ours, then poppler's), in a release build. Prints both totals, their
# ratio, and the largest peak memory of any one `pdfprobe text` call.
# Usage: bench/text_speed.sh [BUILD_DIR] [CORPUS_DIR]   (defaults build-release, ../shared/corpus/pdfs)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-release}"
CORPUS="${2:-../shared/corpus/pdfs}"

[ -x /usr/bin/time ] || scripts/deps
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DFOLIO_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j4 --target pdfprobe >/dev/null
probe="$BUILD/bin/pdfprobe"

stat="$(mktemp)" log="$(mktemp)"
trap 'rm -f "$stat" "$log"' EXIT
for f in "$CORPUS"/*.pdf; do
  pages=$(pdfinfo "$f" 2>/dev/null | sed -n 's/^Pages: *//p' || true)
  [ -n "$pages" ] || continue
  [ "$pages" -gt 10 ] && pages=10
  for ((p = 1; p <= pages; p++)); do
    /usr/bin/time -f "%e %M" -o "$stat" timeout 60 "$probe" text "$f" "$p" >/dev/null 2>&1 || true
    echo "ours $(tail -1 "$stat") $f page $p" >>"$log"
    /usr/bin/time -f "%e %M" -o "$stat" timeout 60 pdftotext -f "$p" -l "$p" -bbox "$f" - >/dev/null 2>&1 || true
    echo "theirs $(tail -1 "$stat")" >>"$log"
  done
done
awk '$1 == "ours" { o += $2; if ($3 > peak) { peak = $3; where = $4 " " $5 " " $6 } }
     $1 == "theirs" { t += $2 }
     END { printf "pdfprobe text: %.2f s   pdftotext -bbox: %.2f s   ratio %.2f\n", o, t, (t > 0 ? o / t : 0)
           printf "largest peak memory of one call: %d MiB (%s)\n", peak / 1024, where }' "$log"
