#!/usr/bin/env bash
# The desktop program on a real X display, driven as a user drives it: Ctrl+O, the file names typed
# into the open dialog, F2 to convert, Enter on the completion message. The library beside it is the
# test stand-in, slowed down so that the busy window can be seen. It starts a virtual X display of
# its own; with a third argument, screenshots of the busy window and of the main window after the
# run go there.
#   window_batch_run.sh PROGRAM FAKE_LIBRARY_FOLDER [SCREENSHOT_FOLDER]
set -euo pipefail
program=$(realpath "$1")
fake=$(realpath "$2")
shots=${3:-}
work=$(mktemp -d)
# (A pid of 0 is never killed: kill 0 would signal this script's whole process group.)
trap 'for p in "$pid" "$xvfb"; do [ "$p" = 0 ] || kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
pid=0
xvfb=0
# The X server picks a free display number itself and writes it once it accepts connections: a
# number chosen first and taken by the server after can be taken meanwhile by another display
# started at the same moment (another test's, another program's).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 600); do
  [ -s "$work/display" ] || ! kill -0 "$xvfb" 2>/dev/null && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "no virtual X display" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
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

# Every wait below is for a condition, never for a time: a loaded machine only makes it longer. The
# limit (a minute) is there so that a program that never gets there fails the test instead of hanging it.
poll() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The id of the first visible window named $1, if any.
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
visible_count() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }
at_least_windows() { [ "$(visible_count "$1")" -ge "$2" ]; }
at_most_windows() { [ "$(visible_count "$1")" -le "$2" ]; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
converted() { grep -q '^pages 15$' "$work/in/$1.rtf" 2>/dev/null; }
exists() { [ -e "$1" ]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

# What a failure leaves to read: the visible windows, the files of the folder and the program's output.
report() {
  echo "visible windows:" >&2
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  $w $(xdotool getwindowname "$w" 2>/dev/null) $([ "$(xdotool getwindowfocus 2>/dev/null)" = "$w" ] && echo '(focus)')" >&2
  done
  ls -la "$work/in" >&2
  head -c 200 "$work/in/"*.rtf >&2 2>/dev/null || true
  cat "$work/out.log" >&2
}
fail() {
  echo "$1" >&2
  report
  exit 1
}

poll has_window '^Folioverter$' || fail "no main window"
main=$(window_named '^Folioverter$')
# The pointer off the window: a tooltip that pops up under it (the current file's name has one) is a
# window of the program's name too.
xdotool mousemove 0 0
# The completion message: a dialog of the program's name with the focus (the busy window that stands
# over the main window during the run has that name and the focus too, but is a tool window).
message_focused() {
  local w
  w=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [ "$w" != "$main" ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Folioverter ] &&
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG
}
# One name a dialog. With two names in one dialog the program adds the second file after it has let
# events through (the busy window of the first): an F2 pressed as the focus comes back from the dialog
# could then start a run of the first file alone (seen about once in fifty runs on a loaded machine).
# A file's row is listed before any event is let through, so a key pressed after its dialog closed
# finds it listed.
open_file() {
  local dialog
  # Ctrl+O is pressed again while no dialog shows: the main window takes no key while the program
  # lists the file before (its busy window is up), and a dialog that is merely slow is modal, so a
  # second Ctrl+O opens no second one.
  for _ in 1 2 3 4 5 6; do
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
    poll focused "$main" || fail "the main window never took the focus"
    xdotool key --window "$main" ctrl+o
    for _ in $(seq 100); do
      has_window '选择要转换的文件' && break 2
      sleep 0.1
    done
  done
  has_window '选择要转换的文件' || fail "no open dialog"
  dialog=$(window_named '选择要转换的文件')
  # Keys typed before the dialog has the focus would go to the main window.
  poll focused "$dialog" || fail "the open dialog never took the focus"
  # A name that reached the dialog incomplete (a key lost on a loaded machine) names no file: the
  # dialog says so in a message box of its own title. The box is closed and the name typed again.
  # The name goes in quotes, as the dialog writes a chosen file's: no list of completions pops up.
  closed_or_told() { no_window '选择要转换的文件' || at_least_windows '选择要转换的文件' 2; }
  for _ in 1 2 3 4 5; do
    xdotool key ctrl+a
    xdotool type --delay 20 "\"$1\""
    xdotool key Return
    poll closed_or_told || fail "the open dialog did not close"
    no_window '选择要转换的文件' && return 0
    echo "the open dialog did not take \"$1\"; typed again" >&2
    xdotool key Return
    poll at_most_windows '选择要转换的文件' 1 || fail "the dialog's message did not close"
    xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
    poll focused "$dialog" || fail "the open dialog did not take the focus back"
  done
  fail "the open dialog never took \"$1\""
}
open_file one.pdf
open_file two.pdf
# A key pressed just as the focus comes back from the closed dialog can reach the program before it
# counts its main window active again (seen about once in ten runs on a loaded machine: the files
# listed, the program idle). F2 is pressed again while nothing shows that the run began: the run claims
# its first output at once, and F2 does nothing during a run.
started() { [ "$(ls -A "$work/in" | wc -l)" -gt 2 ] || message_focused; }
for attempt in 1 2 3; do
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  poll focused "$main" || fail "the main window never took the focus back"
  xdotool key F2
  for _ in $(seq 100); do
    started && break 2
    sleep 0.1
  done
done
started || fail "F2 started no run"
if [ -n "$shots" ]; then
  # The first file done, the second under way: the busy window is up.
  poll exists "$work/in/one.rtf" || fail "the run never wrote one.rtf"
  import -window root "$shots/busy.png"
fi
# The completion message is shown when both files are done.
poll message_focused || fail "no completion message with the focus"
[ -n "$shots" ] && import -window root "$shots/completed.png"
xdotool key Return
poll at_most_windows '^Folioverter$' 1 || fail "the completion message did not close"
[ -n "$shots" ] && import -window root "$shots/after.png"

status=0
for name in one two; do
  if ! converted "$name"; then
    echo "no complete output for $name.pdf" >&2
    status=1
  fi
done
[ "$status" = 0 ] || report
xdotool windowfocus --sync "$main"
xdotool key ctrl+q
if ! poll ended; then
  echo "the program did not end on Ctrl+Q" >&2
  status=1
fi
exit "$status"
