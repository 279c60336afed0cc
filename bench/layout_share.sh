#!/usr/bin/env bash
# The Normal layout's share of a conversion: `pdfprobe drive FILE normal` timed over the corpus
# (every page of every file), beside the layout time that bench_column_groups measures on the same
# files (its CorpusPages run: up to 60 pages a file), both in a release build.
# Usage: bench/layout_share.sh [BUILD_DIR] [CORPUS_DIR]   (defaults build-release, ../shared/corpus/pdfs)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-release}"
CORPUS="${2:-../shared/corpus/pdfs}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DFOLIO_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j3 --target pdfprobe bench_column_groups >/dev/null

drive=0
for f in "$CORPUS"/*.pdf; do
  start=${EPOCHREALTIME/./}
  timeout 60 "$BUILD/bin/pdfprobe" drive "$f" normal >/dev/null 2>&1 || true
  drive=$((drive + ${EPOCHREALTIME/./} - start))
done
json=$(FOLIO_CORPUS_DIR="$CORPUS" "$BUILD/bin/bench_column_groups" --benchmark_filter=CorpusPages --benchmark_format=json)
layout=$(sed -n 's/.*"layout_s": *\([0-9.e+-]*\).*/\1/p' <<<"$json" | head -1)
render=$(sed -n 's/.*"render_s": *\([0-9.e+-]*\).*/\1/p' <<<"$json" | head -1)
# drive converts every page, the bench at most 60 a file: the second share compares like with like.
awk -v d="$drive" -v l="$layout" -v r="$render" 'BEGIN {
  printf "pdfprobe drive %.2f s   Normal layout %.3f s (%.1f%% of drive)   analysis rendering %.3f s: layout %.1f%% of rendering and layout\n",
    d / 1e6, l, (d > 0 ? 100 * l * 1e6 / d : 0), r, (l + r > 0 ? 100 * l / (l + r) : 0) }'
