#!/usr/bin/env bash
# Black-box check on a real X server: a start-up that cannot open its database says so on the
# screen. While it opens, a note says it is opening; when the database named by the settings is
# missing, the server does not answer, or the settings file is not an INI file, an error box shows
# the message (and stderr has it), and the host exits with code 1. A witness preloaded into the
# host reports what it showed and closes the box.
# Usage: xvfb_start_up_test.sh HOST_BINARY SCREEN_WITNESS_MODULE
set -euo pipefail
host=$1
witness=$2
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb missing"; exit 77; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
fail() {
  echo "FAIL: $*"
  [ -s "$work/host.log" ] && { echo "--- kelvane-host:"; cat "$work/host.log"; }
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
# The witness is preloaded into the host: a host built with AddressSanitizer takes no preloaded
# library before its runtime, and this test of what the screen shows says nothing of memory.
if ldd "$host" | grep -q libasan; then
  echo "SKIP: the witness cannot be preloaded into an AddressSanitizer build"
  exit 77
fi
preload=$witness
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/site XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME/kelvane-host"
chmod 700 "$XDG_CONFIG_HOME/kelvane-host"
settings=$XDG_CONFIG_HOME/kelvane-host/kelvane-host.conf

# case name, the settings file's text, what the message names
check() {
  local name=$1 text=$2 said=$3
  printf '%s' "$text" >"$settings"
  chmod 600 "$settings"
  local rc=0
  # A box no witness closes would wait for ever: the host is ended after a while.
  LD_PRELOAD=$preload timeout 90 "$host" >"$work/host.log" 2>&1 || rc=$?
  [ "$rc" = 1 ] || fail "$name: exit $rc, not 1"
  grep -q '^witness: window opening_notice: .*正在打开储量数据库' "$work/host.log" ||
    fail "$name: no note while the database was being opened"
  grep -q "^witness: box: .*$said" "$work/host.log" || fail "$name: no box naming \"$said\""
  grep -q "^kelvane-host: .*$said" "$work/host.log" || fail "$name: stderr does not name \"$said\""
  # The note comes before the box, and the main window never showed.
  local note box
  note=$(grep -n '^witness: window opening_notice' "$work/host.log" | head -1 | cut -d: -f1)
  box=$(grep -n '^witness: box' "$work/host.log" | head -1 | cut -d: -f1)
  [ "$note" -lt "$box" ] || fail "$name: the box came before the note"
  ! grep -q '^witness: window [^o]' "$work/host.log" || fail "$name: another window showed"
  # Over no window of its own, the note and the box carry the product's name, not the program's.
  grep -qx 'witness: title of window opening_notice: 储量计算单元拆分演示' "$work/host.log" ||
    fail "$name: the note's caption is not the product's name"
  grep -qx 'witness: box title: 储量计算单元拆分演示' "$work/host.log" ||
    fail "$name: the box's caption is not the product's name"
  echo "ok: $name"
}

check "a missing database" "[database]
server=$work/gone.db
" "$work/gone.db"
check "a server that does not answer" "[database]
server=host=$work/no-server-here dbname=reserves connect_timeout=2
" "no-server-here"
check "a file that is not an INI file" "this is not a settings file
" "$settings"
