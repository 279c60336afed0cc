#!/usr/bin/env bash
# Runs `pdfprobe rules` and `pdfprobe shapes` over every page of every PDF in a folder, counts
# crashes (signals, sanitizer reports) and hangs (no answer within the time limit), and counts the
# pages that draw a grid (read from the page's own path operators by grid_pages.py) and how many of
# those give at least one horizontal and one vertical rule.
#   tests/tools/corpus_rules.sh [CORPUS_DIR] [PDFPROBE]   (defaults: ../shared/corpus/pdfs, build/bin/pdfprobe)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${1:-$here/../../../shared/corpus/pdfs}"
probe="${2:-$here/../../build/bin/pdfprobe}"
limit="${LIMIT:-60}"  # seconds a call may take
jobs="${JOBS:-4}"
out="$(mktemp -d)"
export probe limit out here

one_file() {
  local file="$1" name pages page verb rc err budget
  name="$(basename "$file")"
  pages="$(timeout "$limit" "$probe" pages "$file" 2>/dev/null | awk 'NR==1 && $1=="pages" {print $2}')"
  [ -n "$pages" ] && [ "$pages" -gt 0 ] || return 0
  budget=$((limit * pages))
  # One process a verb reads every page of the file; "page N" lines tell the pages apart.
  for verb in rules shapes; do
    err="$out/err.$$"
    timeout "$budget" "$probe" "$verb" "$file" 1 "$pages" >"$out/$verb.$$" 2>"$err"
    rc=$?
    page="$(grep "^page " "$out/$verb.$$" | tail -1 | cut -d' ' -f2)"
    if [ $rc -eq 124 ]; then
      echo "hang $verb $name page ${page:-?}"
    elif [ $rc -ge 128 ] || grep -q "Sanitizer\|runtime error:" "$err"; then
      echo "crash $verb $name page ${page:-?} rc=$rc"
    fi
  done
  for ((page = 1; page <= pages; page++)); do
    local h v grid
    h=$(awk -v p="$page" '$1=="page" {on = ($2 == p); next} on && $1=="rule" && $2=="h"' "$out/rules.$$" | wc -l)
    v=$(awk -v p="$page" '$1=="page" {on = ($2 == p); next} on && $1=="rule" && $2=="v"' "$out/rules.$$" | wc -l)
    grid=$(timeout "$limit" "$probe" ops "$file" "$page" 2>/dev/null | python3 "$here/grid_pages.py")
    echo "page $name $page grid=${grid:-0} h=$h v=$v"
  done
  rm -f "$out"/*.$$
}
export -f one_file

find "$corpus" -name '*.pdf' -print0 | sort -z | xargs -0 -P "$jobs" -I{} bash -c 'one_file "$1"' _ {} >"$out/log"
pages=$(grep -c "^page " "$out/log")
crashes=$(grep -c "^crash " "$out/log")
hangs=$(grep -c "^hang " "$out/log")
grids=$(grep -c "^page .* grid=1 " "$out/log")
ruled=$(grep "^page .* grid=1 " "$out/log" | grep -vc " h=0\| v=0")
grep "^crash \|^hang " "$out/log"
echo "pages $pages crashes $crashes hangs $hangs grid-pages $grids with-both-rules $ruled"
echo "log: $out/log"
