#!/usr/bin/env bash
# Black-box check under a real window manager (openbox on Xvfb): the split dialog asks for a title
# bar without border icons (no window menu, minimise, maximise or close box), and the window
# manager gives it a title and no maximise.
# Usage: xvfb_window_manager_test.sh HOST_BINARY
set -euo pipefail
host=$1
for tool in Xvfb openbox xdotool xprop xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log:"; cat "$log"; }; done
  exit 1
}

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb did not start"
mkdir -m 700 "$work/runtime"
export DISPLAY=:$(head -n 1 "$work/display") XDG_RUNTIME_DIR=$work/runtime HOME=$work
export XDG_CONFIG_HOME=$work/config
unset QT_QPA_PLATFORM
xdpyinfo >/dev/null 2>&1 || fail "no connection to Xvfb on $DISPLAY"
openbox >"$work/openbox.log" 2>&1 &
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

"$host" --create-db "$work/r.db" --demo-data >/dev/null || fail "could not create the database"
"$host" --db "$work/r.db" --unit KLM01_2007_001 >"$work/host.log" 2>&1 &
window=
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name '^拆分计算单元$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the dialog never appeared"
# The window manager has framed the dialog once it says the frame's extents.
for _ in $(seq 100); do
  xprop -id "$window" _NET_FRAME_EXTENTS | grep -q '=' && break
  sleep 0.05
done

# _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status. Asked: functions only, and
# of them only move and resize (0x2 | 0x4): no close (0x20), minimise (0x8) or maximise (0x10).
hints=$(xprop -id "$window" _MOTIF_WM_HINTS | sed -n 's/.*= //p')
echo "dialog's _MOTIF_WM_HINTS: $hints"
read -r flags functions _ < <(echo "$hints" | tr -d ',')
[ $((flags & 1)) = 1 ] || fail "the dialog states no functions to the window manager ($hints)"
[ $((functions & 0x38)) = 0 ] || fail "the dialog asks for close, minimise or maximise ($hints)"
[ $((functions & 0x1)) = 0 ] || fail "the dialog asks for every function ($hints)"

allowed=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
echo "openbox allows: $allowed"
case $allowed in *MAXIMIZE*) fail "openbox offers to maximise the dialog" ;; esac
read -r _ _ top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
[ "${top:-0}" -gt 1 ] || fail "openbox gives the dialog no title bar ($(xprop -id "$window" _NET_FRAME_EXTENTS))"
echo "OK: the dialog asks for a title bar without border icons; openbox frames it with a title and no maximise"
