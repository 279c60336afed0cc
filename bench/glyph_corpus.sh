#!/bin/bash
# Runs `pdfprobe ops` and `pdfprobe glyphs` over every page with text of every PDF in a folder and
# counts crashes (a signal or a sanitizer report) and hangs (no end within the time limit).
# usage: bench/glyph_corpus.sh PDFPROBE FOLDER [JOBS] [MAX_PAGES_PER_FILE]
set -u
probe=${1:?pdfprobe}
folder=${2:?folder}
jobs=${3:-3}
maxPages=${4:-40}
limit=60
out=$(mktemp -d)
export probe limit maxPages out

one() {
  f=$1
  n=$(timeout $limit "$probe" pages "$f" 2>/dev/null | awk 'NR==1{print $2}')
  [ -z "$n" ] && { echo "unopened $f" >>"$out/log"; return; }
  [ "$n" -gt "$maxPages" ] && n=$maxPages
  for p in $(seq 1 "$n"); do
    ops=$(timeout $limit "$probe" ops "$f" "$p" 2>"$out/err.$$")
    rc=$?
    if [ $rc -eq 124 ]; then echo "hang ops $f $p" >>"$out/log"; continue; fi
    if [ $rc -ge 128 ] || grep -q "Sanitizer" "$out/err.$$"; then echo "crash ops $f $p" >>"$out/log"; continue; fi
    grep -qE '^90[1-4] ' <<<"$ops" || continue
    res=$(timeout $limit "$probe" glyphs "$f" "$p" 2>"$out/err.$$")
    rc=$?
    if [ $rc -eq 124 ]; then echo "hang glyphs $f $p" >>"$out/log"
    elif [ $rc -ge 128 ] || grep -q "Sanitizer" "$out/err.$$"; then echo "crash glyphs $f $p" >>"$out/log"; cp "$out/err.$$" "$out/crash.$(basename "$f").$p"
    else echo "page $f $p $res" >>"$out/log"; fi
  done
  rm -f "$out/err.$$"
}
export -f one
find "$folder" -name '*.pdf' -print0 | xargs -0 -n1 -P"$jobs" bash -c 'one "$0"'
pages=$(grep -c '^page ' "$out/log")
glyphs=$(awk '$1=="page"{s+=$5} END{print s+0}' "$out/log")
crashes=$(grep -c '^crash' "$out/log")
hangs=$(grep -c '^hang' "$out/log")
grep -E '^(crash|hang)' "$out/log"
echo "pages with text $pages glyphs $glyphs crashes $crashes hangs $hangs (log $out/log)"
