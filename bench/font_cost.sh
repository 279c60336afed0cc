#!/usr/bin/env bash
# Times whole conversions through the exported entry points (callexport, in a release build) on
# generated files whose cost lies in their fonts:
#   - tounicode-N: N pages that all use one Type 0 font with a ToUnicode map of 100,000 lines (the
#     writers purge the loaded fonts before every page; a kept font is decoded once), each layout,
#     20 and 200 pages: CPU per page should not grow with N;
#   - chinese: one page of Chinese text in two fonts the file does not embed (a CJK collection
#     stands in for them), each layout: Normal should stay within 2.5 times Simple;
#   - programs-M: 10 pages alternating two embedded font programs of M MiB each (their streams are
#     a few kilobytes), Simple: two of 31 MiB fit the kept store together, two of 33 MiB do not.
# Prints CPU seconds (user + system), per page where it says so, with the machine's load average
# beside each run. A benchmark, not a test: it fails nothing, and a run that passes TIMEOUT_S is
# stopped and shown as such.
# Usage: bench/font_cost.sh [BUILD_DIR]   (default build-rel). FONT_COST_CALLEXPORT names another
# callexport (an older build's, for a before-and-after run).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-rel}"
TIMEOUT_S="${FONT_COST_TIMEOUT:-300}"
CALL="${FONT_COST_CALLEXPORT:-$BUILD/bin/callexport}"

. bench/conversion_timing.sh
prepare_run "${FONT_COST_CALLEXPORT:-}"

python3 - "$out" <<'PY'
import sys
import zlib

sys.path.insert(0, "bench")
from pdf_file import stream, write_pdf

def compressed(content):
    data = zlib.compress(content, 9)
    return b"<< /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream" % (len(data), data)

def document(path, fonts, pages):
    """fonts: bodies of objects from 4 on; pages: (font resources, content) per page."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None, b"<< >>"] + fonts
    kids = []
    for resources, content in pages:
        n = len(objects) + 1
        kids.append(b"%d 0 R" % n)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << %s >> >> "
                       b"/Contents %d 0 R >>" % (resources, n + 1))
        objects.append(stream(content))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    write_pdf(path, objects)

folder = sys.argv[1]

# One Type 0 font (objects 4 to 6) with a ToUnicode map of 100,000 lines.
lines = [b"1 begincodespacerange <0000> <FFFF> endcodespacerange"]
for at in range(0, 100000, 100):
    lines.append(b"100 beginbfchar")
    lines += [b"<%04X> <%04X>" % ((0x100 + i) % 0x10000, 0x4E00 + i % 0x5000) for i in range(at, at + 100)]
    lines.append(b"endbfchar")
lines.append(b"1 beginbfrange <0020> <007E> <0020> endbfrange")
cmap = b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + b"\n".join(lines) + b"\nendcmap end end\n"
type0 = [b"<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /DescendantFonts [5 0 R] "
         b"/ToUnicode 6 0 R >>",
         b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /DW 600 "
         b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>",
         compressed(cmap)]
text = b"".join(b"%04X" % ord(c) for c in "the quick brown fox jumps over the lazy dog")
page = (b"/F1 4 0 R", b"BT /F1 12 Tf " + b"".join(b"1 0 0 1 72 %d Tm <%s> Tj " % (720 - 20 * l, text)
                                                    for l in range(30)) + b"ET")
for n in (20, 200):
    document("%s/tounicode-%d.pdf" % (folder, n), type0, [page] * n)

# One page of Chinese in two fonts the file does not embed, through a predefined CMap.
song = "\u4e2d\u534e\u4eba\u6c11\u5171\u548c\u56fd\u6210\u7acb\u4e8e\u4e00\u4e5d\u56db\u4e5d\u5e74\u5341\u6708\u4e00\u65e5"
chinese = [b"<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /UniGB-UCS2-H /DescendantFonts [5 0 R] >>",
           b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /SimSun /DW 1000 "
           b"/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>",
           b"<< /Type /Font /Subtype /Type0 /BaseFont /SimHei,Bold /Encoding /UniGB-UCS2-H /DescendantFonts [7 0 R] >>",
           b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /SimHei,Bold /DW 1000 "
           b"/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>"]
content = b"BT "
for l in range(36):
    content += b"1 0 0 1 56 %d Tm " % (740 - 19 * l)
    for run in range(3):
        words = song[(l + run) % 7:][:7]
        content += b"/F%d 11 Tf <%s> Tj " % (1 + (l + run) % 2, b"".join(b"%04X" % ord(c) for c in words))
content += b"ET"
document("%s/chinese.pdf" % folder, chinese, [(b"/F1 4 0 R /F2 6 0 R", content)])

# Two TrueType fonts with embedded programs of M MiB each, on alternate pages.
for mib in (31, 33):
    fonts = []
    for f in range(2):
        n = 4 + 3 * f
        fonts += [b"<< /Type /Font /Subtype /TrueType /BaseFont /Program%d /FirstChar 32 /LastChar 126 "
                  b"/FontDescriptor %d 0 R >>" % (f, n + 1),
                  b"<< /Type /FontDescriptor /FontName /Program%d /Flags 32 /FontBBox [0 0 1000 1000] "
                  b"/FontFile2 %d 0 R >>" % (f, n + 2),
                  compressed(bytes([f + 1]) * (mib << 20))]
    pages = [(b"/F1 %d 0 R" % (4 + 3 * (p % 2)), b"BT /F1 12 Tf 72 720 Td (page %d) Tj ET" % p) for p in range(10)]
    document("%s/programs-%d.pdf" % (folder, mib), fonts, pages)
PY

printf '%-8s %-16s %8s %10s %8s  %s\n' LAYOUT FILE CPU_S PER_PAGE LOAD RESULT
for entry in Simple:tounicode-20:20 Simple:tounicode-200:200 Frame:tounicode-20:20 Frame:tounicode-200:200 \
             Normal:tounicode-20:20 Normal:tounicode-200:200 Simple:chinese:1 Frame:chinese:1 Normal:chinese:1 \
             Simple:programs-31:10 Simple:programs-33:10; do
  layout="${entry%%:*}" rest="${entry#*:}"
  name="${rest%%:*}" pages="${rest#*:}"
  read -r secs result < <(run "$layout" "$out/$name.pdf")
  per=$(awk -v s="$secs" -v p="$pages" 'BEGIN { printf "%.4f", s / p }')
  printf '%-8s %-16s %8s %10s %8s  %s\n' "$layout" "$name" "$secs" "$per" "$(load)" "$result"
done
