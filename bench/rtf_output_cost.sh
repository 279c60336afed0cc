#!/usr/bin/env bash
# Times whole Normal conversions (callexport, in a release build) whose RTF is large beside their
# PDF, so that the cost of building and saving the RTF shows: "noise" documents of 50, 100, 200 and
# 400 pages, each page covered by one shared picture of random pixels under a line of text. The
# page's picture codes poorly, so a page of about 300 bytes of PDF writes about 1.5 MB of RTF
# (400 pages: about 230 KB of PDF, about 600 MB of RTF).
# Prints, per document, the wall seconds, the CPU seconds (user + system), the peak resident memory
# and the RTF's size, with the machine's load average: doubling the pages should about double the
# seconds and leave the peak memory near the size of the RTF. A benchmark, not a test: it fails
# nothing, and a run that passes TIMEOUT_S is stopped and shown as such. The RTF is written to a
# scratch folder and removed after each run.
# Usage: bench/rtf_output_cost.sh [BUILD_DIR [PAGES...]]   (default build-rel; 50 100 200 400).
# RTF_OUTPUT_COST_CALLEXPORT names another callexport (an older build's, for a before-and-after run).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-rel}"
shift || true
PAGES=("$@")
[ ${#PAGES[@]} -gt 0 ] || PAGES=(50 100 200 400)
TIMEOUT_S="${RTF_OUTPUT_COST_TIMEOUT:-900}"
CALL="${RTF_OUTPUT_COST_CALLEXPORT:-$BUILD/bin/callexport}"

. bench/conversion_timing.sh
prepare_run "${RTF_OUTPUT_COST_CALLEXPORT:-}"

python3 - "$out" "${PAGES[*]}" <<'EOF'
import random, sys, zlib

sys.path.insert(0, "bench")
from pdf_file import write_pdf

SIDE = 180
folder, counts = sys.argv[1], [int(n) for n in sys.argv[2].split()]
rng = random.Random(2)
noise = zlib.compress(bytes(rng.randrange(256) for _ in range(SIDE * SIDE * 3)), 9)
head = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        b"/Filter /FlateDecode /Length %d >>\nstream\n" % (SIDE, SIDE, len(noise)) + noise + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
for n in counts:
    objects = list(head)
    kids = []
    for p in range(n):
        content = b"q 612 0 0 792 0 0 cm /Im0 Do Q BT /F1 12 Tf 72 720 Td (Page %d of noise) Tj ET" % (p + 1)
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        kids.append(b"%d 0 R" % (len(objects) + 1))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 3 0 R >> "
                       b"/Font << /F1 4 0 R >> >> /Contents %d 0 R >>" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), n)
    write_pdf("%s/noise-%d.pdf" % (folder, n), objects)
EOF

printf '%-10s %9s %8s %8s %10s %10s %5s %s\n' file pdf_KB wall_s cpu_s peak_MiB rtf_MB load result
for n in "${PAGES[@]}"; do
  pdf="$out/noise-$n.pdf" rtf="$out/noise-$n.rtf" stats="$out/.time"
  result=$( { /usr/bin/time -v -o "$stats" timeout -k 5 "$TIMEOUT_S" "$CALL" PDF_to_RTFNormal_CLR "$pdf" "$rtf" 2>&1 ||
              true; } | tail -n 1 | tr -d '\n')
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$stats" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; printf "%.2f", s }')
  cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$stats")
  peak=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$stats")
  size=$( [ -f "$rtf" ] && stat -c %s "$rtf" || echo 0)
  printf '%-10s %9d %8s %8s %10s %10.1f %5s %s\n' "noise-$n" $(($(stat -c %s "$pdf") / 1024)) "$wall" "$cpu" "$peak" \
    "$(awk -v b="$size" 'BEGIN { print b / 1e6 }')" "$(load)" "${result:-stopped}"
  rm -f "$rtf"
done
