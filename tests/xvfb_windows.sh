# Sourced by the Xvfb tests: finding a window by its name on the running X server. The caller
# defines fail and sets dpi, which the messages name.

window_of() {
  local id=
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "window \"$1\" never appeared at Xft.dpi $dpi"
  echo "$id"
}
# The main window: the opening note before it carries the same name, but is far smaller.
main_window_of() {
  local id= width
  for _ in $(seq 150); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      width=$(xwininfo -id "$id" | awk '/^ *Width:/{print $2}')
      [ "${width:-0}" -ge 600 ] && { echo "$id"; return; }
    done
    sleep 0.1
  done
  fail "the main window \"$1\" never appeared at Xft.dpi $dpi"
}
