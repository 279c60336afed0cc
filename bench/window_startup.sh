#!/usr/bin/env bash
# Start-up of the desktop program to its main window on a virtual X display: the time from the
# process start until the window is mapped and visible, ten times; prints each and the median.
# Run under xvfb-run:  xvfb-run -a -s "-screen 0 1280x1024x24" bench/window_startup.sh build-release/bin/folioverter
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cp "$program" "$work/bin/folioverter"
times=()
for _ in $(seq 10); do
  start=$(date +%s%N)
  HOME="$work" "$work/bin/folioverter" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name '^Folioverter$' >/dev/null 2>&1; do sleep 0.005; done
  end=$(date +%s%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  times+=($(((end - start) / 1000000)))
done
echo "start-up to the visible main window (ms): ${times[*]}"
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print "median (ms):", (a[5]+a[6])/2}'
