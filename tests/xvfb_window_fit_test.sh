#!/usr/bin/env bash
# Black-box check on a real X server of 1800 x 1150 at the desktop's font DPI of 96 and 192: the
# main window's first size and the split dialog lie within the screen, the dialog at its designed
# place (99, 115) where it fits there and moved in only as far as needed where not; and the main
# window opens again where the user moved it, kept in the user's settings file.
# Usage: xvfb_window_fit_test.sh HOST_BINARY
set -euo pipefail
host=$1
for tool in Xvfb xrdb xdotool xwininfo xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config HOME=$work
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING \
  QT_FONT_DPI QT_SCALE_FACTOR_ROUNDING_POLICY
screen_width=1800 screen_height=1150
settings=$XDG_CONFIG_HOME/kelvane-host/kelvane-host.conf

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log:"; cat "$log"; }; done
  exit 1
}
. "$(dirname "$0")/xvfb_windows.sh"
# "x y width height" of a window.
geometry_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4}
    /^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print x, y, w, h}'
}
within_screen() {
  local x=$1 y=$2 w=$3 h=$4
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $screen_width ] && [ $((y + h)) -le $screen_height ]
}

"$host" --create-db "$work/r.db" --demo-data >/dev/null || fail "could not create the database"

for dpi in 96 192; do
  scale=$((dpi / 96))
  Xvfb -displayfd 3 -screen 0 ${screen_width}x${screen_height}x24 -nolisten tcp -noreset \
    3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=:$(head -n 1 "$work/display")
  xdpyinfo >/dev/null 2>&1 || fail "no connection to Xvfb on $DISPLAY"
  printf 'Xft.dpi:\t%s\n' "$dpi" >"$work/resources"
  xrdb -nocpp -load "$work/resources" || fail "xrdb could not set Xft.dpi"
  rm -f "$settings"

  # The dialog: its designed place where it fits, else moved in by no more than needed.
  "$host" --db "$work/r.db" --unit KLM01_2007_001 >"$work/dialog.log" 2>&1 &
  dialog_pid=$!
  read -r x y w h < <(geometry_of "$(window_of 拆分计算单元)")
  kill "$dialog_pid"; wait "$dialog_pid" 2>/dev/null || true
  echo "Xft.dpi $dpi: dialog $w x $h at ($x, $y)"
  within_screen "$x" "$y" "$w" "$h" || fail "the dialog $w x $h at ($x, $y) is partly off the screen at Xft.dpi $dpi"
  designed_x=$((99 * scale)) designed_y=$((115 * scale))
  if [ $((designed_x + w)) -le $screen_width ]; then expected_x=$designed_x; else expected_x=$((screen_width - w)); fi
  if [ $((designed_y + h)) -le $screen_height ]; then expected_y=$designed_y; else expected_y=$((screen_height - h)); fi
  [ "$x $y" = "$expected_x $expected_y" ] ||
    fail "the dialog is at ($x, $y) at Xft.dpi $dpi, expected ($expected_x, $expected_y)"

  # The main window's first size: within the screen, at most about 90 % of it.
  "$host" --db "$work/r.db" >"$work/main.log" 2>&1 &
  main_pid=$!
  main=$(main_window_of 储量计算单元拆分演示)
  read -r x y w h < <(geometry_of "$main")
  echo "Xft.dpi $dpi: main window $w x $h at ($x, $y)"
  within_screen "$x" "$y" "$w" "$h" || fail "the main window $w x $h at ($x, $y) is partly off the screen at Xft.dpi $dpi"
  [ "$w" -le $((screen_width * 9 / 10 + 1)) ] && [ "$h" -le $((screen_height * 9 / 10 + 1)) ] ||
    fail "the main window's first size $w x $h exceeds 90 % of the screen at Xft.dpi $dpi"

  # Moved and resized, closed with Ctrl+Q: the next start opens it there.
  xdotool windowsize "$main" 1400 800 windowmove "$main" 300 200
  for _ in $(seq 50); do
    read -r x y w h < <(geometry_of "$main")
    [ "$x $y $w $h" = "300 200 1400 800" ] && break
    sleep 0.1
  done
  [ "$x $y $w $h" = "300 200 1400 800" ] || fail "xdotool could not move the main window ($x $y $w $h)"
  xdotool windowfocus --sync "$main" key ctrl+q
  for _ in $(seq 100); do kill -0 "$main_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$main_pid" 2>/dev/null && fail "Ctrl+Q did not close the main window at Xft.dpi $dpi"
  wait "$main_pid" || fail "the host ended with a failure after Ctrl+Q"
  grep -q '^main=' "$settings" || fail "the settings file keeps no place of the main window: $(cat "$settings" 2>&1)"
  "$host" --db "$work/r.db" >"$work/main.log" 2>&1 &
  main_pid=$!
  read -r x y w h < <(geometry_of "$(main_window_of 储量计算单元拆分演示)")
  kill "$main_pid"; wait "$main_pid" 2>/dev/null || true
  [ "$x $y $w $h" = "300 200 1400 800" ] ||
    fail "the main window opened again as $w x $h at ($x, $y), left as 1400 x 800 at (300, 200), at Xft.dpi $dpi"
  echo "Xft.dpi $dpi: the main window opened again as the user left it"

  kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
  : >"$work/display"
done
echo "OK: the windows open within the screen, and the main window where it was left"
