#!/usr/bin/env bash
# Black-box check on a real X server: kelvane-host --db FILE --unit ID shows the dialog at its
# designed place and size, a real mouse click on the unit node picks it, and a whole split typed
# and clicked with xdotool reaches the database.
# Usage: xvfb_click_test.sh HOST_BINARY
set -euo pipefail
host=$1
for tool in Xvfb xdotool xwininfo xdpyinfo sqlite3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# Xvfb picks a free display itself and writes its number to fd 3 once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
fail() {
  echo "FAIL: $*"
  [ -s "$work/host.log" ] && { echo "--- kelvane-host:"; cat "$work/host.log"; }
  [ -s "$work/xvfb.log" ] && { echo "--- Xvfb:"; cat "$work/xvfb.log"; }
  exit 1
}
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display") XDG_RUNTIME_DIR=$work
unset QT_QPA_PLATFORM
xdpyinfo >/dev/null 2>&1 || fail "no connection to Xvfb on $DISPLAY"

"$host" --create-db "$work/r.db" --demo-data >/dev/null || fail "could not create the database"
"$host" --db "$work/r.db" --unit KLM01_2007_001 >"$work/host.log" 2>&1 &
pid=$!

window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^拆分计算单元$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the dialog never appeared"
# The caption on screen is the dialog's own, with nothing appended by the window system.
caption=$(xdotool getwindowname "$window")
[ "$caption" = "拆分计算单元" ] || fail "dialog captioned \"$caption\""
geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x","y","w","h}')
[ "$geometry" = "99,115,880,546" ] || fail "dialog at $geometry"

# Points inside the dialog, from its designed layout (no window manager: no frame).
at() { xdotool mousemove $((99 + $1)) $((115 + $2)) click 1; sleep 0.2; }
at 90 62            # the unit node, second row of the tree
at 236 386; xdotool type 2
at 275 385          # "|"
at 60 416           # first new unit
at 760 262; xdotool key ctrl+a type 60
at 803 261          # compute
at 60 430           # second new unit
at 760 262; xdotool key ctrl+a type 40
at 803 261
at 340 532          # "入库"

for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || fail "host exit $?"

rows=$(sqlite3 "$work/r.db" "SELECT count(*) FROM AJCL43GA WHERE BDQ_ID='KLM01_2007_001' AND JSDY_ID NOT LIKE 'KLM01_2007_%' AND NXYDZCLTJ > 0")
picked=$(sqlite3 "$work/r.db" "SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='KLM01_2007_001'")
[ "$rows" = 2 ] && [ "$picked" = 0 ] || fail "$rows new reserve rows, $picked rows of the picked unit left"
echo "OK: two new units with their shares, the picked unit's reserve rows removed"
