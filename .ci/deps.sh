# Sourced by ./run and ./test: installs the Debian packages the build needs, only those missing,
# then configures and builds into build/.
KELVANE_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libsqlite3-dev libpugixml-dev
  libgtest-dev libgmock-dev fonts-wqy-microhei xvfb xdotool x11-utils imagemagick sqlite3)
# The PostgreSQL client library, and a server for the tests to start their own.
KELVANE_PACKAGES+=(libpq-dev postgresql-15)

kelvane_install_missing() {
  local missing=()
  for p in "${KELVANE_PACKAGES[@]}" "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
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
  "${sudo[@]}" apt-get update -qq || { echo "error: apt-get update failed" >&2; exit 1; }
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    { echo "error: could not install ${missing[*]}" >&2; exit 1; }
}

kelvane_build() {
  local dir=${KELVANE_BUILD_DIR:-build}
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${KELVANE_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null ||
    { echo "error: cmake configure failed" >&2; exit 1; }
  cmake --build "$dir" || { echo "error: build failed" >&2; exit 1; }
}
