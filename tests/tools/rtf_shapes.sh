#!/usr/bin/env bash
# Vector shapes as a word processor reads them: pages of rules and boxes typeset by groff (tbl and
# pic, -Tpdf) are converted with the Normal layout (default switches: a page of a few vectors gets
# them as shapes), and LibreOffice's ODT of each RTF must hold one draw:line per line shape and one
# draw:custom-shape per freeform written.
#   tests/tools/rtf_shapes.sh [CALLEXPORT]   (from the project root; default build-release/bin/callexport)
set -euo pipefail
callexport=$(realpath "${1:-build-release/bin/callexport}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > table.t <<'TBL'
.TS
allbox tab(;);
l l l.
Name;Size;Colour
Alpha;10;Red
Beta;20;Green
Gamma;30;Blue
.TE
.sp 2
Running text below the table, with a rule under it.
.sp
\l'4i'
TBL
cat > boxed.t <<'TBL'
.TS
box tab(;);
c s
l | n.
Totals
_
First;12.5
Second;7.25
.TE
TBL
cat > drawing.t <<'PIC'
.PS
box "One"; arrow; box "Two"; line down from last box .s; circle "C"
box wid 2 ht 0.5 with .nw at (0,-2) "wide"
line from (0,-3) to (3,-3)
.PE
Text after the drawing.
PIC
groff -t -Tpdf table.t > table.pdf
groff -t -Tpdf boxed.t > boxed.pdf
groff -p -Tpdf drawing.t > drawing.pdf

failed=0
for name in table boxed drawing; do
  "$callexport" PDF_to_RTFNormal_CLR "$name.pdf" "$name.rtf" >/dev/null 2>&1 || { echo "$name: no conversion"; failed=1; continue; }
done
timeout 300 soffice -env:UserInstallation="file://$work/profile" --headless --convert-to odt \
  table.rtf boxed.rtf drawing.rtf >/dev/null 2>&1 || true
for name in table boxed drawing; do
  [ -f "$name.rtf" ] || continue
  read -r lines freeforms < <(python3 - "$name.rtf" <<'PY'
import re, sys
s = open(sys.argv[1], "rb").read()
print(s.count(b"{\\sp{\\sn shapeType}{\\sv 20}}"), len(re.findall(rb"\{\\sp\{\\sn shapeType\}\{\\sv 0\}\}\{\\sp\{\\sn fFlipH\}", s)))
PY
)
  if [ ! -f "$name.odt" ]; then echo "$name: LibreOffice wrote no ODT"; failed=1; continue; fi
  read -r odtLines odtShapes < <(unzip -p "$name.odt" content.xml | python3 -c '
import re, sys
s = sys.stdin.read()
print(len(re.findall(r"<draw:line\b", s)), len(re.findall(r"<draw:custom-shape\b", s)))')
  verdict=ok
  if [ "$lines" != "$odtLines" ] || [ "$freeforms" != "$odtShapes" ]; then verdict=DIFFERS; failed=1; fi
  echo "$name: RTF $lines lines, $freeforms freeforms; ODT $odtLines draw:line, $odtShapes draw:custom-shape: $verdict"
done
exit $failed
