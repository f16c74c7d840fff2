#!/usr/bin/env bash
# Black-box check on a real X server: with the desktop's font DPI (the X resource Xft.dpi, as a
# desktop's scaling sets it) at 96, 120, 144 and 192, the split dialog and the main window grow by
# the same factor as a plain Qt window beside them, and the dialog grows as a whole: its picture,
# brought back to the size at 96, is the picture at 96.
# Usage: xvfb_scale_test.sh HOST_BINARY PLAIN_WINDOW_BINARY
set -euo pipefail
host=$1 plain=$2
for tool in Xvfb xrdb xdotool xwininfo xdpyinfo import compare convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING \
  QT_FONT_DPI QT_SCALE_FACTOR_ROUNDING_POLICY

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log:"; cat "$log"; }; done
  exit 1
}

# Windows found by name (xvfb_windows.sh); a window's geometry as "width height".
. "$(dirname "$0")/xvfb_windows.sh"
size_of() {
  xwininfo -id "$1" | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print w, h}'
}
# Whether measured lies within one pixel of base scaled by the plain window's factor.
scaled() {
  local measured=$1 base=$2
  awk -v m="$measured" -v b="$base" -v p="$plain_width" 'BEGIN {
    e = b * p / 300; d = m - e; if (d < 0) d = -d; exit !(d <= 1.01) }'
}

"$host" --create-db "$work/r.db" --demo-data >/dev/null || fail "could not create the database"

for dpi in 96 120 144 192; do
  # A fresh server for each DPI; -noreset keeps the resources once xrdb, its only client, is gone.
  Xvfb -displayfd 3 -screen 0 3000x2000x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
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

  "$plain" >"$work/plain.log" 2>&1 &
  plain_pid=$!
  read -r plain_width plain_height < <(size_of "$(window_of plain-qt-window)")
  kill "$plain_pid"; wait "$plain_pid" 2>/dev/null || true
  if [ "$dpi" = 96 ]; then
    [ "$plain_width $plain_height" = "300 100" ] || fail "the plain window at 96 is $plain_width x $plain_height"
  else
    [ "$plain_width" -gt 300 ] || fail "Qt does not follow Xft.dpi $dpi here (plain window $plain_width wide)"
  fi

  "$host" --db "$work/r.db" --unit KLM01_2007_001 >"$work/dialog.log" 2>&1 &
  dialog_pid=$!
  dialog=$(window_of 拆分计算单元)
  read -r width height < <(size_of "$dialog")
  scaled "$width" 880 && scaled "$height" 546 ||
    fail "dialog $width x $height at Xft.dpi $dpi, plain window $plain_width x $plain_height"
  sleep 0.5  # the first paint
  import -window "$dialog" "$work/dialog-$dpi.png" || fail "no picture of the dialog"
  kill "$dialog_pid"; wait "$dialog_pid" 2>/dev/null || true

  "$host" --db "$work/r.db" >"$work/main.log" 2>&1 &
  main_pid=$!
  read -r main_width main_height < <(size_of "$(main_window_of 储量计算单元拆分演示)")
  kill "$main_pid"; wait "$main_pid" 2>/dev/null || true
  if [ "$dpi" = 96 ]; then
    main_width_96=$main_width main_height_96=$main_height
  else
    scaled "$main_width" "$main_width_96" && scaled "$main_height" "$main_height_96" ||
      fail "main window $main_width x $main_height at Xft.dpi $dpi, $main_width_96 x $main_height_96 at 96"
  fi

  kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
  : >"$work/display"
  echo "Xft.dpi $dpi: plain window $plain_width x $plain_height, dialog $width x $height, main window $main_width x $main_height"
done

# Scaled as a whole: each picture, brought to the size at 96, differs from it only where text and
# lines are drawn at a finer pitch (a layout that kept any part at 96 would differ by far more).
for dpi in 120 144 192; do
  convert "$work/dialog-$dpi.png" -resize '880x546!' "$work/back-$dpi.png"
  # compare exits with 1 when the pictures differ at all; its figure is what counts.
  difference=$({ compare -metric RMSE "$work/dialog-96.png" "$work/back-$dpi.png" null: 2>&1 || true; } |
    sed -n 's/.*(\(.*\)).*/\1/p')
  [ -n "$difference" ] || fail "compare gave no figure for Xft.dpi $dpi"
  awk -v d="$difference" 'BEGIN { exit !(d < 0.05) }' ||
    fail "the dialog at Xft.dpi $dpi, brought back to 880 x 546, differs from it at 96 by $difference"
  echo "Xft.dpi $dpi: the dialog brought back to 880 x 546 differs from it at 96 by $difference (RMSE)"
done
echo "OK: the dialog and the main window follow Xft.dpi as a plain Qt window does"
