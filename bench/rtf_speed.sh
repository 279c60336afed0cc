#!/usr/bin/env bash
# Speed of the Normal layout's conversion (default switches, one run per file) against what the
# same pages cost with poppler's tools (pdftotext -layout plus pdftoppm -jpeg at quality 100 scaled
# to 1,000 pixels) and with LibreOffice's PDF import; peak memory and RTF bytes per page.
#   bench/rtf_speed.sh [CALLEXPORT] [PDF...]   (from the project root; a release build)
# Without files: the 12 corpus files of most pages (at most 60 each).
set -euo pipefail
callexport=$(realpath "${1:-build-release/bin/callexport}")
shift || true
corpus=../shared/corpus/pdfs
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(for f in "$corpus"/*.pdf; do
    n=$(pdfinfo "$f" 2>/dev/null | awk '/^Pages:/ {print $2}')
    [ -n "$n" ] && [ "$n" -le 60 ] && pdftotext -l 1 "$f" - >/dev/null 2>&1 && echo "$n $f"
  done | sort -k1,1nr -k2 | head -12 | cut -d' ' -f2-)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true; cat "$work/time" | tail -1; }
printf "%-40s %5s %8s %8s %8s %8s %10s\n" file pages ours poppler office peakMiB rtfB/page
totalOurs=0 totalPoppler=0 totalOffice=0 totalPages=0 totalBytes=0 peak=0
for f in "${files[@]}"; do
  name=$(basename "$f")
  pages=$(pdfinfo "$f" 2>/dev/null | awk '/^Pages:/ {print $2}')
  read -r ours rss < <(seconds "$callexport" PDF_to_RTFNormal_CLR "$f" "$work/out.rtf")
  bytes=$(stat -c %s "$work/out.rtf" 2>/dev/null || echo 0)
  rm -f "$work/out.rtf"
  read -r text _ < <(seconds pdftotext -layout "$f" "$work/out.txt")
  read -r pictures _ < <(seconds pdftoppm -jpeg -jpegopt quality=100 -scale-to 1000 "$f" "$work/page")
  rm -f "$work"/page*
  read -r office _ < <(seconds timeout 600 soffice -env:UserInstallation="file://$work/profile" --headless \
    --infilter=writer_pdf_import --convert-to odt --outdir "$work" "$f")
  rm -f "$work"/*.odt
  poppler=$(echo "$text + $pictures" | bc)
  printf "%-40s %5d %8.2f %8.2f %8.2f %8.1f %10d\n" "${name:0:40}" "$pages" "$ours" "$poppler" "$office" \
    "$(echo "$rss / 1024" | bc -l)" "$((bytes / (pages > 0 ? pages : 1)))"
  totalOurs=$(echo "$totalOurs + $ours" | bc); totalPoppler=$(echo "$totalPoppler + $poppler" | bc)
  totalOffice=$(echo "$totalOffice + $office" | bc); totalPages=$((totalPages + pages)); totalBytes=$((totalBytes + bytes))
  [ "$rss" -gt "$peak" ] && peak=$rss
done
printf "all: %d pages; per page ours %.3f s, poppler %.3f s (ratio %.2f), office %.3f s (%.1f times ours); peak %.1f MiB; %d RTF bytes a page\n" \
  "$totalPages" "$(echo "$totalOurs / $totalPages" | bc -l)" "$(echo "$totalPoppler / $totalPages" | bc -l)" \
  "$(echo "$totalOurs / $totalPoppler" | bc -l)" "$(echo "$totalOffice / $totalPages" | bc -l)" \
  "$(echo "$totalOffice / $totalOurs" | bc -l)" "$(echo "$peak / 1024" | bc -l)" "$((totalBytes / totalPages))"
