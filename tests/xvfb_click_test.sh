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

display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display XDG_RUNTIME_DIR=$work
unset QT_QPA_PLATFORM
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$host" --create-db "$work/r.db" --demo-data >/dev/null
"$host" --db "$work/r.db" --unit KLM01_2007_001 >"$work/host.log" 2>&1 &
pid=$!

window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^拆分计算单元$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: the dialog never appeared"; cat "$work/host.log"; exit 1; }
geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x","y","w","h}')
[ "$geometry" = "99,115,880,546" ] || { echo "FAIL: dialog at $geometry"; exit 1; }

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
wait "$pid" || { echo "FAIL: host exit $?"; cat "$work/host.log"; exit 1; }

rows=$(sqlite3 "$work/r.db" "SELECT count(*) FROM AJCL43GA WHERE BDQ_ID='KLM01_2007_001' AND JSDY_ID NOT LIKE 'KLM01_2007_%' AND NXYDZCLTJ > 0")
picked=$(sqlite3 "$work/r.db" "SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='KLM01_2007_001'")
[ "$rows" = 2 ] && [ "$picked" = 0 ] || { echo "FAIL: $rows new reserve rows, $picked rows of the picked unit left"; exit 1; }
echo "OK: two new units with their shares, the picked unit's reserve rows removed"
