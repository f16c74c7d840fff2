#!/usr/bin/env bash
# The installed software, run from where it was installed: `cmake --install` into a temporary
# prefix, or the Debian package unpacked into a temporary root (dpkg-deb -x). From there the host
# must find its libraries and the plug-in by itself, create a database and carry a whole split into
# it, so a file missing from the install rules fails here and not on a user's desk.
#
#   install_test.sh package BUILD_DIR PACKAGE_DIR
#       builds the .deb with CPack into PACKAGE_DIR (the fixture of the "deb" mode)
#   install_test.sh lintian BUILD_DIR PACKAGE_DIR [sanitized]
#       Debian's lintian on the built package: no error, no warning, and none of its hardening
#       notes (skipped when lintian is not installed, and in a sanitizer build)
#   install_test.sh prefix|deb BUILD_DIR PACKAGE_DIR SCRIPTED_USER VERSION README
#       installs, checks the files, and runs the installed host; SCRIPTED_USER is the preloadable
#       module that works the main window and the split dialog
set -euo pipefail
mode=$1 build=$2 packages=$3

fail() { echo "FAIL: $*"; exit 1; }

if [ "$mode" = package ]; then
  command -v dpkg-shlibdeps >/dev/null || { echo "SKIP: dpkg-shlibdeps missing (dpkg-dev)"; exit 77; }
  rm -rf "$packages"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$packages" >"$build/install-test-cpack.log" 2>&1 ||
    { cat "$build/install-test-cpack.log"; fail "cpack -G DEB failed"; }
  ls "$packages"/*.deb
  exit 0
fi

if [ "$mode" = lintian ]; then
  command -v lintian >/dev/null || { echo "SKIP: lintian missing"; exit 77; }
  if [ "${4:-}" = sanitized ]; then
    echo "SKIP: a sanitizer build (Debug, no _FORTIFY_SOURCE) cannot pass lintian's hardening checks; the release build is checked"
    exit 77
  fi
  shopt -s nullglob
  debs=("$packages"/kelvanea_*.deb)
  [ ${#debs[@]} -eq 1 ] || fail "expected one kelvanea_*.deb in $packages, found ${#debs[@]}"
  # Lintian warns on stderr when run as root; its findings go to stdout.
  report=$(lintian --fail-on none --display-info "${debs[0]}" 2>/dev/null) || fail "lintian could not check ${debs[0]}"
  [ -z "$report" ] || echo "$report"
  findings=$(grep -E '^[EW]: |: hardening-' <<<"$report") && fail "lintian: $findings"
  exit 0
fi

scripted_user=$4 version=$5 readme=$6
for tool in sqlite3 ldd readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
unset LD_LIBRARY_PATH LD_PRELOAD
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime LANG=zh_CN.UTF-8
export HOME=$work/home XDG_DATA_HOME=$work/home/data
# In a sanitizer build the scripted user is preloaded ahead of the sanitizer's run time.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

case "$mode" in
  prefix)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
    ;;
  deb)
    command -v dpkg-shlibdeps >/dev/null || { echo "SKIP: dpkg-shlibdeps missing (dpkg-dev)"; exit 77; }
    shopt -s nullglob
    debs=("$packages"/kelvanea_"$version"_*.deb)
    [ ${#debs[@]} -eq 1 ] || fail "expected one kelvanea_${version}_*.deb in $packages, found ${#debs[@]}"
    deb=${debs[0]}
    dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
    prefix=$work/root/usr
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), not $version"
    # The libraries are private ones in lib/kelvane, found through the RPATH: nothing for ldconfig.
    scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t) || fail "cannot list the control files of $deb"
    grep -qE 'post(inst|rm)$' <<<"$scripts" && fail "the package has maintainer scripts: $scripts"
    depends=$(dpkg-deb -f "$deb" Depends)
    for needed in fonts-wqy-microhei qt6-translations-l10n libqt6widgets6 libsqlite3-0 libpugixml1v5; do
      [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
    done
    ;;
  *) fail "unknown mode $mode" ;;
esac
host=$prefix/bin/kelvane-host

# Every file a user needs is where the host, the menu and man look for it.
for file in bin/kelvane-host lib/kelvane/KelvaneA.so lib/kelvane/libkelvane_platform.so \
  lib/kelvane/libkelvane_widgets.so lib/kelvane/libkelvane_database.so lib/kelvane/libzelPublic70.so \
  lib/kelvane/libzelDataMod70.so share/applications/kelvane-host.desktop \
  share/icons/hicolor/scalable/apps/kelvane-host.svg share/man/man1/kelvane-host.1.gz \
  share/man/zh_CN/man1/kelvane-host.1.gz share/doc/kelvanea/copyright share/doc/kelvanea/NOTICE \
  share/doc/kelvanea/changelog.gz; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done

# Each installed binary finds every library it needs, the project's own inside the installation,
# and nothing points back into the build tree.
while IFS= read -r elf; do
  readelf -d "$elf" | grep -qF "$build" && fail "$elf refers to the build tree $build"
  resolved=$(ldd "$elf") || fail "ldd $elf failed"
  grep -q "not found" <<<"$resolved" && fail "$elf: $(grep "not found" <<<"$resolved")"
  while read -r name _ path _; do
    case "$name" in libkelvane_*|libzel*) [[ "$path" == "$prefix"/* ]] || fail "$elf takes $name from $path" ;; esac
  done <<<"$resolved"
done < <(find "$prefix" -type f \( -name '*.so' -o -path '*/bin/*' \))

# Each binary is built as Debian builds its packages: relocations read-only and bound at start-up,
# and stack canaries (the small libraries have no function that needs one).
while IFS= read -r elf; do
  grep -q GNU_RELRO <<<"$(readelf -lW "$elf")" || fail "$elf: no read-only relocations (-z relro)"
  grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$(readelf -dW "$elf")" || fail "$elf: not bound at start-up (-z now)"
done < <(find "$prefix" -type f \( -name '*.so' -o -path '*/bin/*' \))
for elf in "$host" "$prefix/lib/kelvane/KelvaneA.so"; do
  grep -q __stack_chk_fail <<<"$(readelf --dyn-syms -W "$elf")" || fail "$elf: no stack protector"
done

# The menu entry names the installed program and icon and has its Chinese name.
desktop=$prefix/share/applications/kelvane-host.desktop
grep -qx 'Exec=kelvane-host' "$desktop" || fail "desktop entry does not start kelvane-host"
grep -qx 'Icon=kelvane-host' "$desktop" || fail "desktop entry names another icon"
# Simplified characters for the mainland, traditional ones for Taiwan and Hong Kong.
for entry in 'Name[zh_CN]=储量计算单元拆分' 'Name[zh_TW]=儲量計算單元拆分' 'Name[zh_HK]=儲量計算單元拆分' \
  'Comment[zh_TW]=把儲量資料庫中' 'Comment[zh_HK]=把儲量資料庫中'; do
  [[ $'\n'"$(<"$desktop")" == *$'\n'"$entry"* ]] || fail "desktop entry lacks a line $entry"
done
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry invalid"; fi

# The manual pages format without a warning (the check Debian's lintian makes).
if command -v man >/dev/null; then
  for page in "$prefix"/share/man/man1/kelvane-host.1.gz "$prefix"/share/man/zh_CN/man1/kelvane-host.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
      fail "man cannot format $page"
    [ -z "$warnings" ] || fail "$page: $warnings"
    zcat "$page" | grep -qF "KelvaneA $version" || fail "$page does not name version $version"
  done
fi

# One version: the program, the package and the README say the same; --version names the licence.
version_text=$("$host" --version)
[ "$(head -n 1 <<<"$version_text")" = "kelvane-host (KelvaneA) $version" ] || fail "--version says $version_text"
grep -qF "Apache License 2.0" <<<"$version_text" || fail "--version names no licence: $version_text"
grep -qF "KelvaneA $version" "$readme" && grep -qF "kelvanea_${version}_" "$readme" ||
  fail "README does not name version $version and its package"

# A database made by the installed host, kept as it was before any split to compare with.
"$host" --create-db "$work/r.db" --demo-data >/dev/null || fail "--create-db exit $?"
cp "$work/r.db" "$work/before.db"

# Typing kelvane-host: the demo database is created in the data folder, and a user selects a unit
# in the main window and splits it.
LD_PRELOAD=$scripted_user "$host" >"$work/main.log" 2>&1 || { cat "$work/main.log"; fail "kelvane-host (main window) exit $?"; }
demo=$XDG_DATA_HOME/kelvane-host/demo.db
[ -f "$demo" ] || { cat "$work/main.log"; fail "no demo database at $demo"; }

# The dialog found through the default plug-in path, shown and photographed.
"$host" --db "$work/r.db" --unit KLM01_2007_001 --screenshot "$work/shot.png" >"$work/shot.log" 2>&1 ||
  { cat "$work/shot.log"; fail "--screenshot exit $?"; }
[ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG screenshot"

# The scripted split straight from --unit.
LD_PRELOAD=$scripted_user "$host" --db "$work/r.db" --unit KLM01_2007_001 >"$work/unit.log" 2>&1 ||
  { cat "$work/unit.log"; fail "kelvane-host --unit exit $?"; }

# Both databases hold two new units with reserve rows split from the picked unit, 60 % and 40 % of
# one of its rows, and the picked unit's reserve rows are gone.
for db in "$demo" "$work/r.db"; do
  result=$(sqlite3 "$db" "ATTACH '$work/before.db' AS b;
    WITH new AS (SELECT JSDY_ID, NXYDZCLTJ AS v FROM AJCL43GA
                 WHERE BDQ_ID = 'KLM01_2007_001' AND JSDY_ID NOT IN (SELECT JSDY_ID FROM b.AJCL43GA))
    SELECT (SELECT count(*) FROM new),
           (SELECT count(*) FROM AJCL41A WHERE JSDY_ID IN (SELECT JSDY_ID FROM new)),
           (SELECT printf('%.4f', max(v) / sum(v)) FROM new),
           (SELECT count(*) > 0 FROM b.AJCL43GA, (SELECT sum(v) AS total FROM new)
             WHERE JSDY_ID = 'KLM01_2007_001' AND abs(NXYDZCLTJ - total) < 1e-9),
           (SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = 'KLM01_2007_001');")
  [ "$result" = "2|2|0.6000|1|0" ] ||
    fail "$db: new reserve rows | new units | larger share | source rows matching the total | picked unit's rows left = $result, not 2|2|0.6000|1|0"
done
echo "OK: installed by $mode, the host ran from $prefix and stored the split"
