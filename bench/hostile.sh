#!/usr/bin/env bash
# Times `pdfprobe objects`, then `text`, `render` (50 dpi), `shapes` and `interpret` on page 1 of the
# files written to hurt the reader and the interpreter, in a release build: every
# build-release/bin/make_hostile_* program writes its files into a temporary folder (contract:
# PROGRAM OUTDIR), then each file is probed under /usr/bin/time. Prints seconds and peak memory
# per file and flags any over 2 s or 512 MiB; the exit status is 1 when one is flagged.
# Usage: bench/hostile.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-release}"
LIMIT_S=2
LIMIT_KB=$((512 * 1024))
# A run still going after this many seconds is stopped (and shows as over the limit).
GIVE_UP_S=${HOSTILE_GIVE_UP_S:-120}

[ -x /usr/bin/time ] || scripts/deps
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DFOLIO_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j4 --target pdfprobe >/dev/null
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
printf '%-40s %10s %8s %12s  %s\n' FILE BYTES SECONDS PEAK_MIB RESULT
for f in "$out"/*.pdf; do
  # The reader's whole pass over the file, then the interpreter's passes over its first page.
  for verb in objects text render shapes interpret; do
    args=("$f")
    case $verb in
      text | shapes) args+=(1) ;;
      render) args+=(1 50 "$out/.ppm") ;;
    esac
    stats="$out/.time"
    result=$( { /usr/bin/time -f '%e %M' -o "$stats" timeout "$GIVE_UP_S" "$BUILD/bin/pdfprobe" "$verb" "${args[@]}" 2>&1 || true; } |
              head -c 70 | tr '\n' ' ')
    read -r secs kb < <(tail -n 1 "$stats")
    mark=""
    if awk -v s="$secs" -v l="$LIMIT_S" 'BEGIN { exit !(s > l) }' || [ "$kb" -gt "$LIMIT_KB" ]; then
      mark="  << OVER LIMIT"
      flagged=1
    fi
    printf '%-40s %10d %8s %12.1f  %s%s\n' "$(basename "$f") $verb" "$(stat -c %s "$f")" "$secs" \
      "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$result" "$mark"
  done
done
exit $flagged
