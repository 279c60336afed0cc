#!/usr/bin/env bash
# Times the Normal conversion (callexport, release build) of one many-page document whose objects
# stand in three orders: by number (each page beside its contents, the pages in order), scattered
# (page dictionaries alternately in the first and the last third of the file, every content stream
# between them in reverse order), and as qpdf rewrites the first (without object streams). The same
# objects are read in each; only the distance between them changes, which must not change the cost.
# Prints CPU seconds (user + system) with the machine's load average. A benchmark, not a test: it
# fails nothing, and a run that passes TIMEOUT_S is stopped and shown as such.
# Usage: bench/object_order.sh [BUILD_DIR [PAGES]]   (default build-rel; 50000 pages).
# OBJECT_ORDER_CALLEXPORT names another callexport (an older build's, for a before-and-after run).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-rel}"
PAGES="${2:-50000}"
TIMEOUT_S="${OBJECT_ORDER_TIMEOUT:-600}"
CALL="${OBJECT_ORDER_CALLEXPORT:-$BUILD/bin/callexport}"

. bench/conversion_timing.sh
prepare_run "${OBJECT_ORDER_CALLEXPORT:-}"

python3 - "$out" "$PAGES" <<'PY'
import sys

sys.path.insert(0, "bench")
from pdf_file import stream, write_pdf

folder, n = sys.argv[1], int(sys.argv[2])
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
           b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
kids = []
for p in range(n):
    number = len(objects) + 1
    kids.append(b"%d 0 R" % number)
    objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                   b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (number + 1))
    objects.append(stream(b"BT /F1 12 Tf 72 720 Td (Page %d of the document, one line of text.) Tj "
                          b"0 -14 Td (A second line, so that each page holds a little more.) Tj ET" % (p + 1)))
objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), n)
write_pdf("%s/in-order.pdf" % folder, objects)

pages = [4 + 2 * p for p in range(n)]
order = [1, 2, 3] + pages[0::2] + [page + 1 for page in reversed(pages)] + pages[1::2]
write_pdf("%s/scattered.pdf" % folder, objects, order)
PY
qpdf --object-streams=disable "$out/in-order.pdf" "$out/qpdf.pdf"

printf '%-12s %12s %8s %8s  %s\n' ORDER BYTES CPU_S LOAD RESULT
for name in in-order scattered qpdf; do
  read -r secs result < <(run Normal "$out/$name.pdf")
  printf '%-12s %12s %8s %8s  %s\n' "$name" "$(stat -c %s "$out/$name.pdf")" "$secs" "$(load)" "$result"
done
