#!/usr/bin/env bash
# Times whole conversions through the exported entry points (callexport, in a release build) on
# generated files whose cost must grow with their size and no faster:
#   - documents of 1,000 / 8,000 / 16,000 / 32,000 pages of one word each, in the three layouts,
#     printed as CPU milliseconds per page (flat: the writers' per-page work is per page);
#   - one page whose line holds 15,000 and 60,000 one-glyph items, in Normal and Frame (the
#     larger costs about 4 times the smaller when the layout is linear).
# Prints CPU seconds (user + system) with the machine's load average beside each run. A benchmark,
# not a test: it fails nothing, and a run that passes TIMEOUT_S is stopped and shown as such.
# Usage: bench/layout_cost.sh [BUILD_DIR [PAGES... ]]   (default build-rel; 1000 8000 16000 32000).
# LAYOUT_COST_CALLEXPORT names another callexport (an older build's, for a before-and-after run).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-rel}"
shift || true
PAGES=("$@")
[ ${#PAGES[@]} -gt 0 ] || PAGES=(1000 8000 16000 32000)
ITEMS=(15000 60000)
TIMEOUT_S="${LAYOUT_COST_TIMEOUT:-900}"
CALL="${LAYOUT_COST_CALLEXPORT:-$BUILD/bin/callexport}"

. bench/conversion_timing.sh
prepare_run "${LAYOUT_COST_CALLEXPORT:-}"

# pages-N: N pages of one word each, every page with its own content stream.
# items-N: one page with N letters two points high, eight points apart on one baseline: too far
# apart to join, so every glyph is an item of its own.
python3 - "$out" "${PAGES[*]}" "${ITEMS[*]}" <<'EOF'
import sys

sys.path.insert(0, "bench")
from pdf_file import stream, write_pdf

catalog = b"<< /Type /Catalog /Pages 2 0 R >>"
font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
folder, pages, items = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
for n in map(int, pages):
    objects = [catalog, None, font]
    kids = []
    for p in range(n):
        number = len(objects) + 1
        kids.append(b"%d 0 R" % number)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (number + 1))
        objects.append(stream(b"BT /F1 12 Tf 72 720 Td (word%d) Tj ET" % (p + 1)))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), n)
    write_pdf("%s/pages-%d.pdf" % (folder, n), objects)
for n in map(int, items):
    content = b"BT /F1 2 Tf 10 400 Td " + b"(a) Tj 8 0 Td " * n + b"ET"
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d 792] /Resources << /Font << /F1 5 0 R >> >> " \
           b"/Contents 4 0 R >>" % (8 * n + 20)
    write_pdf("%s/items-%d.pdf" % (folder, n),
              [catalog, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page, stream(content), font])
EOF


printf '%-8s %-8s %8s %10s %8s  %s\n' LAYOUT PAGES CPU_S MS/PAGE LOAD RESULT
for layout in Normal Frame Simple; do
  for n in "${PAGES[@]}"; do
    read -r secs result < <(run "$layout" "$out/pages-$n.pdf")
    printf '%-8s %-8s %8s %10.3f %8s  %s\n' "$layout" "$n" "$secs" "$(awk -v s="$secs" -v n="$n" 'BEGIN { print 1000 * s / n }')" \
      "$(load)" "$result"
  done
done

printf '\n%-8s %-8s %8s %8s  %s\n' LAYOUT ITEMS CPU_S LOAD RESULT
for layout in Normal Frame; do
  for n in "${ITEMS[@]}"; do
    read -r secs result < <(run "$layout" "$out/items-$n.pdf")
    printf '%-8s %-8s %8s %8s  %s\n' "$layout" "$n" "$secs" "$(load)" "$result"
  done
done
