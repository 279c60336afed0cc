#!/usr/bin/env bash
# Paired timing of page pictures: `pdfprobe render FILE PAGE 50` against `pdftoppm -cropbox -r 50`
# on pages 1-3 of every PDF in a folder, one page at a time, the two programs one after the other
# on the same page (so machine load falls on both alike). Prints the total seconds of each, their
# ratio, the largest peak memory of pdfprobe and the page it came from, and the slowest pages.
# Usage: bench/render_speed.sh [BUILD_DIR] [CORPUS_DIR]   (defaults build-release, ../shared/corpus/pdfs)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-release}"
CORPUS="${2:-../shared/corpus/pdfs}"
DPI=50
PAGE_TIMEOUT=60

[ -x /usr/bin/time ] || scripts/deps
command -v pdftoppm >/dev/null || scripts/deps
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DFOLIO_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j4 --target pdfprobe >/dev/null

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
rows="$out/rows"
: >"$rows"
for f in "$CORPUS"/*.pdf; do
  pages=$( { pdfinfo "$f" 2>/dev/null || true; } | sed -n 's/^Pages: *//p')
  [ -n "$pages" ] || continue
  for p in 1 2 3; do
    [ "$p" -le "$pages" ] || break
    /usr/bin/time -f '%e %M' -o "$out/a" timeout "$PAGE_TIMEOUT" "$BUILD/bin/pdfprobe" render "$f" "$p" "$DPI" "$out/a.ppm" \
      >/dev/null 2>&1 || true
    /usr/bin/time -f '%e %M' -o "$out/b" timeout "$PAGE_TIMEOUT" pdftoppm -cropbox -r "$DPI" -f "$p" -l "$p" "$f" "$out/b" \
      >/dev/null 2>&1 || true
    read -r ours ourKb < <(tail -n 1 "$out/a")
    read -r theirs _ < <(tail -n 1 "$out/b")
    printf '%s %s %s %s %s\n' "$ours" "$theirs" "$ourKb" "$p" "$(basename "$f")" >>"$rows"
  done
done

awk '{ a += $1; b += $2; if ($3 > peak) { peak = $3; where = $5 " page " $4 } n++ }
     END { printf "pages %d  pdfprobe %.1f s  pdftoppm %.1f s  ratio %.2f  peak %.0f MiB (%s)\n",
                  n, a, b, (b > 0 ? a / b : 0), peak / 1024, where }' "$rows"
echo "slowest pages (pdfprobe s, pdftoppm s, peak KiB, page, file):"
sort -rn "$rows" | head -n 8
