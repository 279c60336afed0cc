#!/usr/bin/env bash
# Times whole conversions through the exported entry points (callexport, in a release build) on
# generated pages whose cost must grow with their size and no faster, each at two sizes four times
# apart (the larger costs about 4 times the smaller when the work is linear, 16 when quadratic):
#   - digits-N: one text item of N digits (the text builder asks at every glyph whether the item
#     so far reads as a number), Frame;
#   - columns-N: a spread-text block of 2N columns, N of them holding two words and N one (half
#     run heads, half columns that look for the head they overlap most), Frame;
#   - indents-N: N lines of running text, every other one indented (a tab stop per line at the
#     paragraph's head), Normal.
# Prints CPU seconds (user + system) with the machine's load average beside each run. A benchmark,
# not a test: it fails nothing, and a run that passes TIMEOUT_S is stopped and shown as such.
# Usage: bench/text_cost.sh [BUILD_DIR]   (default build-rel). TEXT_COST_CALLEXPORT names another
# callexport (an older build's, for a before-and-after run).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-rel}"
TIMEOUT_S="${TEXT_COST_TIMEOUT:-300}"
CALL="${TEXT_COST_CALLEXPORT:-$BUILD/bin/callexport}"

. bench/conversion_timing.sh
prepare_run "${TEXT_COST_CALLEXPORT:-}"

python3 - "$out" <<'PY'
import sys

sys.path.insert(0, "bench")
from pdf_file import write_pdf

def write(path, width, height, content):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 5 0 R >> >> "
               b"/Contents 4 0 R >>" % (width, height),
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    write_pdf(path, objects)

folder = sys.argv[1]
for n in (15000, 60000):
    write("%s/digits-%d.pdf" % (folder, n), int(n * 1.2) + 40, 792, b"BT /F1 2 Tf 10 400 Td (%s) Tj ET" % (b"1" * n))
for n in (8000, 32000):
    content = b"BT /F1 2 Tf 10 400 Td " + b"(ab) Tj 8 0 Td " * (2 * n) + b"ET "
    content += b"BT /F1 2 Tf 10 397 Td " + b"(cd) Tj 16 0 Td " * n + b"ET"
    write("%s/columns-%d.pdf" % (folder, n), 16 * n + 40, 792, content)
for n in (1000, 4000):
    height = int(n * 4.8) + 100
    content = b"BT /F1 4 Tf " + b"".join(
        b"1 0 0 1 %d %.1f Tm (the quick brown fox jumps over the lazy dog and runs on and on) Tj "
        % (28 if i % 2 else 20, height - 40 - i * 4.8) for i in range(n)) + b"ET"
    write("%s/indents-%d.pdf" % (folder, n), 160, height, content)
PY


printf '%-8s %-16s %8s %8s  %s\n' LAYOUT FILE CPU_S LOAD RESULT
for entry in Frame:digits-15000 Frame:digits-60000 Frame:columns-8000 Frame:columns-32000 \
             Normal:indents-1000 Normal:indents-4000; do
  layout="${entry%%:*}" name="${entry#*:}"
  read -r secs result < <(run "$layout" "$out/$name.pdf")
  printf '%-8s %-16s %8s %8s  %s\n' "$layout" "$name" "$secs" "$(load)" "$result"
done
