#!/usr/bin/env bash
# Times `pdfprobe objects`, `text FILE 1`, `render FILE 1 50`, `shapes FILE 1` and `interpret` (and
# `glyphs FILE 1` on files named type3*), then the whole conversion in the Normal, Frame and Simple
# layouts through the exported entry points (callexport, into /dev/null), on the files written to
# hurt the reader, the interpreter and the writers, in a release build: every build-release/bin/make_hostile_* program writes its files
# into a temporary folder (contract: PROGRAM OUTDIR), then each file is probed under
# /usr/bin/time. Prints CPU seconds (user + system:
# other work on the machine leaves them nearly unchanged, unlike the wall time, also shown) and peak
# memory per file and flags any over 2 CPU seconds or 512 MiB; the exit status is 1 when one is flagged.
# Usage: bench/hostile.sh [BUILD_DIR [PATTERN]]   (default build-release; PATTERN: a shell glob of
# the file names to probe, default all). HOSTILE_PROBE names another pdfprobe to run on the same files
# (an older build's, for a before-and-after comparison).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-release}"
PATTERN="${2:-*}"
LIMIT_S=2
LIMIT_KB=$((512 * 1024))
# A probe that runs longer than this is stopped (and flagged): a regression must not hold the run.
TIMEOUT_S="${HOSTILE_TIMEOUT:-120}"
PROBE="${HOSTILE_PROBE:-$BUILD/bin/pdfprobe}"

[ -x /usr/bin/time ] || scripts/deps
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DFOLIO_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j4 --target pdfprobe callexport >/dev/null
# Every fixture program, whoever added it.
mapfile -t makers < <(cmake --build "$BUILD" --target help | sed -n 's/^\.\.\. \(make_hostile_[A-Za-z0-9_]*\).*/\1/p')
for m in "${makers[@]}"; do cmake --build "$BUILD" -j4 --target "$m" >/dev/null; done

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
found=0
for prog in "$BUILD"/bin/make_hostile_*; do
  [ -x "$prog" ] || continue
  found=1
  "$prog" "$out"
done
[ "$found" = 1 ] || { echo "hostile.sh: no make_hostile_* program in $BUILD/bin" >&2; exit 2; }

flagged=0
printf '%-40s %10s %8s %8s %12s  %s\n' FILE BYTES CPU_S WALL_S PEAK_MIB RESULT
for f in "$out"/*.pdf; do
  # shellcheck disable=SC2053
  [[ "$(basename "$f")" == $PATTERN ]] || continue
  # The reader's whole pass over the file, the text, picture and shapes of its first page, then
  # every page analysed; Type 3 files also have their first page's glyphs drawn one by one.
  verbs=(objects text render shapes interpret)
  [[ "$(basename "$f")" == type3* ]] && verbs+=(glyphs)
  verbs+=(Normal Frame Simple)
  for verb in "${verbs[@]}"; do
    stats="$out/.time"
    command=("$PROBE" "$verb" "$f")
    case "$verb" in
      text | shapes | glyphs) command+=(1) ;;
      render) command+=(1 50 "$out/.page.ppm") ;;
      Normal | Frame | Simple) command=("$BUILD/bin/callexport" "PDF_to_RTF${verb}_CLR" "$f" /dev/null) ;;
    esac
    result=$( { /usr/bin/time -f '%e %M %U %S' -o "$stats" timeout -k 5 "$TIMEOUT_S" "${command[@]}" 2>&1 || true; } |
              { head -c 70; cat >/dev/null; } | tr '\n' ' ')
    read -r wall kb user system < <(tail -n 1 "$stats")
    secs=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    mark=""
    if awk -v s="$secs" -v l="$LIMIT_S" 'BEGIN { exit !(s > l) }' || [ "$kb" -gt "$LIMIT_KB" ]; then
      mark="  << OVER LIMIT"
      flagged=1
    fi
    printf '%-40s %10d %8s %8s %12.1f  %s%s\n' "$(basename "$f") $verb" "$(stat -c %s "$f")" "$secs" "$wall" \
      "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$result" "$mark"
  done
done
exit $flagged
