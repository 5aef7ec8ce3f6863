#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# The window's program on a real X display with a window manager, as a user
# starts it: on a 1366 x 768 screen at QT_SCALE_FACTOR=2 its whole frame,
# title bar included, lies on the screen, and its window's class is the
# application id that the desktop entry names.
#   on_a_real_display.sh K2N DESKTOP_ENTRY
# Exits 77 (skipped) where Xvfb, openbox, xprop, xwininfo or xmessage is missing.
set -euo pipefail
k2n=$1 entry=$2
for tool in Xvfb openbox xprop xwininfo xmessage; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number of our own, which Xvfb picks and writes once it listens:
# two runs at once never pick the same one.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
# Each wait below ends when its condition holds; the limits are generous,
# for a machine busy with other tests.
limit=$((SECONDS + 60))
until [ -s "$work/display" ] && grep -q . "$work/display"; do
  ((SECONDS < limit)) || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
limit=$((SECONDS + 60))
until xprop -root >/dev/null 2>&1; do
  ((SECONDS < limit)) || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
HOME=$work openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# openbox names itself on the root window early in its start, but a window
# mapped before it then listens is never framed. It is ready once it frames
# a window of ours: a probe mapped too early is closed and mapped again,
# each time given longer, for a busy machine.
limit=$((SECONDS + 60))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep window >/dev/null; do
  ((SECONDS < limit)) || fail "openbox did not start: $(cat "$work/openbox.log")"
  sleep 0.1
done
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep '=' >/dev/null; }
class_window() { xwininfo -root -tree 2>/dev/null | awk -v class="$1" 'index($0, class) && !found {print $1; found = 1}'; }
limit=$((SECONDS + 120))
ready=false
patience=0
while ! $ready && ((SECONDS < limit)); do
  xmessage -name k2n-probe probe >/dev/null 2>&1 &
  probe=$!
  patience=$((patience + 5))
  deadline=$((SECONDS + patience))
  while ((SECONDS < deadline)); do
    window=$(class_window '("k2n-probe" "Xmessage")')
    if [ -n "$window" ] && framed "$window"; then
      ready=true
      break
    fi
    sleep 0.1
  done
  kill "$probe" 2>/dev/null || true
  wait "$probe" 2>/dev/null || true
done
$ready || fail "openbox did not frame a window: $(cat "$work/openbox.log")"
((patience == 5)) || echo "openbox framed a probe at try $((patience / 5))"

id=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ "$id" = "$(basename "$entry" .desktop)" ] || fail "StartupWMClass '$id' is not the entry's name"

unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$work/home"
HOME=$work/home QT_SCALE_FACTOR=2 "$k2n" >"$work/k2n.log" 2>&1 &
pids+=($!)

# The program's window once the window manager has framed it. (No reader
# here stops early: a writer cut off by SIGPIPE would fail the pipeline.)
window=
limit=$((SECONDS + 180))
while ((SECONDS < limit)); do
  window=$(class_window "\"$id\")")
  if [ -n "$window" ] && framed "$window"; then break; fi
  sleep 0.1
done
[ -n "$window" ] || fail "no window of class $id: $(xwininfo -root -tree | grep -i k2n || true)"
framed "$window" || {
  xwininfo -root -tree || true
  xprop -id "$window" || true
  xprop -root || true
  fail "the window manager gave the window no frame (openbox $(kill -0 "${pids[1]}" 2>/dev/null && echo runs || echo 'has ended')): $(cat "$work/openbox.log")"
} >&2
# The program places the frame once it knows the frame's extents, which
# on a busy machine may take a while: the place is read until the frame lies
# on the screen, within a generous limit, and judged as it is then.
geometry() {
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
  width=$(xwininfo -id "$window" | sed -n 's/.*Width: *//p')
  height=$(xwininfo -id "$window" | sed -n 's/.*Height: *//p')
}
on_screen() {
  ((x - left >= 0 && y - top >= 0 && x + width + right <= 1366 && y + height + bottom <= 768))
}
limit=$((SECONDS + 60))
geometry
until on_screen || ((SECONDS >= limit)); do
  sleep 0.1
  geometry
done
echo "client ${width}x${height}+${x}+${y}, frame extents $left $right $top $bottom"
# What the program asked of the window manager, for a frame off the screen.
on_screen || {
  xprop -id "$window" WM_NORMAL_HINTS _NET_WM_STATE || true
  xprop -root _NET_WORKAREA || true
  cat "$work/k2n.log" "$work/openbox.log"
} >&2
((x - left >= 0 && y - top >= 0)) || fail "the frame starts above or left of the screen"
((x + width + right <= 1366 && y + height + bottom <= 768)) || fail "the frame ends beyond the screen"
class=$(xprop -id "$window" WM_CLASS)
[[ $class == *"\"$id\""* ]] || fail "window class: $class"
echo "frame on screen, class $id"
