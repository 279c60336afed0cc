#!/usr/bin/env bash
# Start-up of the desktop program to its main window's first paint on a virtual X display, ten
# times; prints each and the median. The program runs as built: the measuring probe
# (tests/frontend/uiprobe.cpp) is preloaded into it, takes the time of the first paint event of the
# main window, and ends the program. Each start has a settings folder of its own, as a first start.
# Run under xvfb-run, on a release build:
#   xvfb-run -a -s "-screen 0 1280x1024x24" bench/window_startup.sh build-release
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${2:-10}
probe="$build/tests/uiprobe/libuiprobe.so"
[ -f "$probe" ] || { echo "no $probe: build the target uiprobe" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

painted=() flushed=() made=()
for run in $(seq "$runs"); do
  rm -rf "$work/bin" "$work/home"
  mkdir -p "$work/bin" "$work/home"
  cp "$build/bin/folioverter" "$work/bin/folioverter"
  ln -s "$build/lib/libFolioverterDLL.so" "$work/bin/libFolioverterDLL.so"
  report="$work/report-$run"
  # The launch time is taken in the subshell that becomes the program.
  (
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home"
    export FOLIO_PROBE_OUT="$report" FOLIO_PROBE_QUIT_AFTER_PAINT=1 LD_PRELOAD="$probe"
    FOLIO_PROBE_LAUNCH_NS=$(date +%s%N) exec "$work/bin/folioverter"
  ) >/dev/null 2>&1 || true
  read -r _ a b c <"$report" || { echo "run $run: no first paint recorded" >&2; exit 1; }
  painted+=("$a") flushed+=("$b") made+=("$c")
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {m = NR % 2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2; printf "%.1f", m}'; }
echo "first paint event of the main window (ms): ${painted[*]}"
echo "that paint done and flushed (ms):          ${flushed[*]}"
echo "the application object made (ms):          ${made[*]}"
echo "median (ms): first paint $(median "${painted[@]}"), done and flushed $(median "${flushed[@]}"), application object $(median "${made[@]}")"
