#!/usr/bin/env bash
# The desktop program on a real X display, driven as a user drives it: Ctrl+O, the file names typed
# into the open dialog, F2 to convert, Enter on the completion message. The library beside it is the
# test stand-in, slowed down so that the busy window can be seen. Run it under xvfb-run; with a
# third argument, screenshots of the busy window and of the main window after the run go there.
#   window_batch_run.sh PROGRAM FAKE_LIBRARY_FOLDER [SCREENSHOT_FOLDER]
set -euo pipefail
program=$(realpath "$1")
fake=$(realpath "$2")
shots=${3:-}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
pid=0
mkdir -p "$work/bin" "$work/in" "$work/home"
cp "$program" "$work/bin/folioverter"
ln -s "$fake/libFolioverterDLL.so" "$work/bin/libFolioverterDLL.so"
printf '[Main]\r\n4=False\r\n6=True\r\n12=1\r\n' >"$work/bin/settings.ini"
for name in one two; do printf '%%PDF-1.4\n1 0 obj<<>>endobj\n' >"$work/in/$name.pdf"; done

# Started in the PDFs' folder: the open dialog starts there.
cd "$work/in"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" ASAN_OPTIONS=detect_leaks=0 \
  FOLIO_FAKE_MODE=pages FOLIO_FAKE_PAGES=15 FOLIO_FAKE_SLEEP_MS=100 \
  "$work/bin/folioverter" >"$work/out.log" 2>&1 &
pid=$!

# Waits until a visible window named $1 exists; prints its id.
wait_for() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}

main=$(wait_for '^Folioverter$')
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key --window "$main" ctrl+o
dialog=$(wait_for '选择要转换的文件')
sleep 1
xdotool type --delay 20 '"one.pdf" "two.pdf"'
xdotool key Return
sleep 1
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key F2
sleep 0.8
[ -n "$shots" ] && import -window root "$shots/busy.png"
# Each file takes 1.5 s; the completion message ends the run.
sleep 3.5
[ -n "$shots" ] && import -window root "$shots/completed.png"
xdotool key Return
sleep 0.5
[ -n "$shots" ] && import -window root "$shots/after.png"

status=0
for name in one two; do
  if ! grep -q '^pages 15$' "$work/in/$name.rtf" 2>/dev/null; then
    echo "no complete output for $name.pdf" >&2
    status=1
  fi
done
xdotool windowfocus --sync "$main"
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not end on Ctrl+Q" >&2
  status=1
fi
exit "$status"
