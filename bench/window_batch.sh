#!/usr/bin/env bash
# A batch run of the desktop program with the real library on a virtual X display, driven as a user
# drives it (Ctrl+O, names typed into the open dialog, F2, Enter on the completion message), on three
# PDFs made here: a groff page, a groff table and a groff document of 300 pages. Four runs:
# 1. as built, under /usr/bin/time, the 300-page document first: its peak RSS, and screenshots of the
#    screen while the busy window is up over the 300-page document (busy.png), with the completion
#    message (completed.png) and of the main window after the run (after.png);
# 2. with the measuring probe preloaded (tests/frontend/uiprobe.cpp): the UI thread's longest stretch
#    without handling events (the largest gap between the ticks of a 10 ms timer) and the busy
#    window's paint events per second; once with the 300-page document second (the library's first
#    call apart from it), once with it first;
# 3. as 2, with the probe asking the busy window to repaint at every tick: how often it can repaint.
# Then the 300-page document through the command line, without a display: time and peak RSS.
# Run under xvfb-run, on a release build:
#   xvfb-run -a -s "-screen 0 1280x1024x24" bench/window_batch.sh build-release OUT_FOLDER
set -euo pipefail
build=$(realpath "${1:-build-release}")
shots=$(realpath -m "${2:-window-batch}")
probe="$build/tests/uiprobe/libuiprobe.so"
[ -f "$probe" ] || { echo "no $probe: build the target uiprobe" >&2; exit 2; }
mkdir -p "$shots"
work=$(mktemp -d)
pid=0
trap '[ "$pid" -gt 0 ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/in"
cd "$work/in"

# The PDFs, as the tests make them.
groff_pdf() { groff $2 -Tps "$1.tr" >"$1.ps" 2>/dev/null && ps2pdf "$1.ps" "$1.pdf" && rm "$1.tr" "$1.ps"; }
printf '.PP\nQuillwort meadows border the estuary at 12.5 knots.\n' >prose.tr
printf '.TS\nbox;\nl l n.\nHeron\tSandpiper\t3.25\nEgret\tPlover\t17.5\n.TE\n' >table.tr
for page in $(seq 300); do
  printf '.PP\nFolio %d holds a paragraph of plain words about the tide.\n.bp\n' "$page"
done >long.tr
groff_pdf prose -ms
groff_pdf table "-ms -t"
groff_pdf long -ms

# Waits until a visible window named $1 exists; prints its id.
wait_for() {
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  echo "no window named $1" >&2
  return 1
}
wait_file() { for _ in $(seq 1200); do [ -e "$1" ] && return 0; sleep 0.05; done; echo "no $1" >&2; return 1; }

# run_batch MODE NAME...: MODE is plain, probe or repaint; the PDFs in the order given.
run_batch() {
  local mode=$1 main names
  shift
  names=$(printf '"%s.pdf" ' "$@")
  rm -rf "$work/bin" "$work/home" "$work"/in/*.rtf
  mkdir -p "$work/bin" "$work/home"
  cp "$build/bin/folioverter" "$work/bin/folioverter"
  ln -s "$build/lib/libFolioverterDLL.so" "$work/bin/libFolioverterDLL.so"
  # Normal layout, each RTF beside its PDF, no folder opened afterwards.
  printf '[Main]\r\n4=False\r\n6=True\r\n12=1\r\n' >"$work/bin/settings.ini"
  (
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home"
    case $mode in
      plain) exec /usr/bin/time -v -o "$work/time-batch" "$work/bin/folioverter" ;;
      probe) FOLIO_PROBE_OUT="$work/probe-$mode-$1" LD_PRELOAD="$probe" exec "$work/bin/folioverter" ;;
      repaint) FOLIO_PROBE_OUT="$work/probe-$mode" FOLIO_PROBE_UPDATE_BUSY=1 LD_PRELOAD="$probe" \
                 exec "$work/bin/folioverter" ;;
    esac
  ) >"$work/log-$mode" 2>&1 &
  pid=$!
  main=$(wait_for '^Folioverter$')
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  xdotool key --window "$main" ctrl+o
  wait_for '选择要转换的文件' >/dev/null
  sleep 1
  xdotool type --delay 20 "$names"
  xdotool key Return
  sleep 1
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  xdotool key F2
  if [ "$mode" = plain ]; then
    # The 300-page document comes first: its busy window is up from the start.
    sleep 0.1
    import -window root "$shots/busy.png"
    [ -e long.rtf ] && echo "the 300-page document was done before its screenshot was taken" >&2
  fi
  wait_file "${!#}.rtf"
  sleep 1
  [ "$mode" = plain ] && import -window root "$shots/completed.png"
  xdotool key Return
  sleep 0.5
  [ "$mode" = plain ] && import -window root "$shots/after.png"
  xdotool windowfocus --sync "$main"
  xdotool key ctrl+q
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid" || echo "the program ended with $?" >&2
  pid=0
  for name in prose long table; do [ -s "$name.rtf" ] || echo "no $name.rtf written" >&2; done
}

run_batch plain long prose table
run_batch probe prose long table
run_batch probe long prose table
run_batch repaint prose long table

echo "== batch, as built"
grep -E 'Maximum resident|Elapsed' "$work/time-batch"
echo "== batch with the probe: a page, the 300-page document, a table"
cat "$work/probe-probe-prose"
echo "== batch with the probe: the 300-page document, a page, a table"
cat "$work/probe-probe-long"
echo "== batch with the probe asking the busy window to repaint every 10 ms"
cat "$work/probe-repaint"
echo "== the 300-page document on the command line, no display"
rm -f long.rtf
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_RUNTIME_DIR="$work/home" \
  /usr/bin/time -v -o "$work/time-cli" "$build/bin/folioverter" -输入t long.pdf -输出 long.rtf
grep -E 'Maximum resident|Elapsed|Exit status' "$work/time-cli"
echo "screenshots in $shots"
