# Sourced by ./run and ./test: installs the Debian packages the build needs, only those missing,
# then configures and builds into build/. Both steps keep their output in a log and show it only
# when they fail.
KELVANE_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libsqlite3-dev libpugixml-dev
  libgtest-dev libgmock-dev qt6-translations-l10n fonts-wqy-microhei xvfb xdotool x11-utils
  imagemagick sqlite3 dpkg-dev file desktop-file-utils)
# qt6-base-dev brings Qt's print support (libqt6printsupport6), with which the host prints a
# split's record and saves it as PDF.
# The PostgreSQL client library; the tests also need a server (the distribution's version) to
# start their own, which ./run does not, lintian to check the Debian package, xrdb to set the
# desktop's font DPI on the test's X server, pdftotext (poppler-utils) to read back a saved PDF, and
# openbox, a real window manager, to see the title bar it gives the split dialog.
KELVANE_PACKAGES+=(libpq-dev)
KELVANE_TEST_PACKAGES=(postgresql lintian x11-xserver-utils poppler-utils openbox)

kelvane_install_missing() {
  local missing=()
  for p in "${KELVANE_PACKAGES[@]}" "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/kelvane-apt.XXXXXX.log")
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "error: packages missing (${missing[*]}) and neither root nor sudo is available to install them." >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get update -qq >"$log" 2>&1; then
    cat "$log" >&2
    echo "error: apt-get update failed (log: $log)" >&2
    exit 1
  fi
  if ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "error: could not install ${missing[*]} (log: $log)" >&2
    exit 1
  fi
  rm -f "$log"
}

kelvane_build() {
  local dir=${KELVANE_BUILD_DIR:-build}
  mkdir -p "$dir"
  local log=$dir/kelvane-build.log
  if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${KELVANE_BUILD_TYPE:-RelWithDebInfo} "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "error: cmake configure failed (log: $log)" >&2
    exit 1
  fi
  if ! cmake --build "$dir" >>"$log" 2>&1; then
    grep -v '^\[[0-9]*/[0-9]*\] ' "$log" >&2
    echo "error: build failed (log: $log)" >&2
    exit 1
  fi
}
