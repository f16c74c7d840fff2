#!/usr/bin/env bash
# The guides' examples run against the product, so that a guide cannot drift from it.
#   guide_examples_test.sh HOST_BINARY GUIDE...
# In each guide, a block fenced ```sh runs in bash -e, the guide's blocks in order in one scratch
# folder that holds reserves.db (demo data, made by the host), with kelvane-host on PATH; a block
# fenced ```sql runs through psql on the server database the guide's own steps made, as the
# server's administrator. libpq reaches the test server (KELVANE_TEST_PG) through a service
# of its own, so a connection string of a guide names only the database. In both kinds the words
# reserves (the server database), engineer and reviewer (roles) stand for scratch names made
# here. A block fenced ```console is not run and must say so on the line before it.
set -euo pipefail
host=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-guides.XXXXXX")
suffix=guides_$$_$RANDOM
database=reserves_$suffix engineer=engineer_$suffix reviewer=reviewer_$suffix
server_ready=
cleanup() {
  if [ -n "$server_ready" ]; then
    # The guides' database and any they made beside it (reserves_restored).
    for made in $(psql -At -d postgres -c "SELECT datname FROM pg_database WHERE datname LIKE '${database}%'"); do
      psql -q -d postgres -c "DROP DATABASE IF EXISTS \"$made\"" >/dev/null 2>&1 || true
    done
    for role in "$engineer" "$reviewer"; do
      psql -q -d postgres -c "DROP ROLE IF EXISTS $role" >/dev/null 2>&1 || true
    done
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The test server as a libpq service without a database name: "dbname=X" reaches it.
[ -n "${KELVANE_TEST_PG:-}" ] || { echo "SKIP: KELVANE_TEST_PG names no test server"; exit 77; }
{
  echo "[kelvane_guides]"
  tr ' ' '\n' <<<"$KELVANE_TEST_PG" | grep -v '^dbname=' | grep -v '^$'
} >"$work/pg_service.conf"
export PGSERVICEFILE=$work/pg_service.conf PGSERVICE=kelvane_guides
export PATH=$(dirname "$host"):$PATH
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CONFIG_DIRS=$work/site
export TZ=UTC QT_QPA_PLATFORM=offscreen
unset DISPLAY
mkdir -p "$work/config" "$work/data" "$work/site"

# The server database is made by the guide's own steps; the roles are the cluster's, made here.
server_ready=1
psql -q -v ON_ERROR_STOP=1 -d postgres -c "CREATE ROLE $engineer LOGIN" -c "CREATE ROLE $reviewer LOGIN" >/dev/null ||
  fail "cannot create the scratch roles"

# The scratch names in place of the guides' own.
scratch_names() {
  perl -pe "s/\\breserves(?=_|\\b)(?![.\\-])/$database/g; s/\\bengineer\\b(?![.\\-])/$engineer/g; s/\\breviewer\\b(?![.\\-])/$reviewer/g"
}

# Prints the guide's blocks as "KIND LINE" headers, each followed by its lines and a line "\x1e".
blocks() {
  awk '
    /^```/ {
      if (!kind) {
        kind = substr($0, 4); sub(/[ \t].*/, "", kind)
        if (kind == "") kind = "none"
        if (kind == "console" && tolower(previous) !~ /(not run|不由测试运行)/)
          printf "unmarked %d\n\036\n", NR
        printf "%s %d\n", kind, NR
        next
      }
      printf "\036\n"; kind = ""; next
    }
    kind { print; next }
    NF { previous = $0 }
  ' "$1"
}

ran=0
for guide in "$@"; do
  name=$(basename "$guide")
  scratch=$work/${name%.md}
  mkdir -p "$scratch"
  (cd "$scratch" && "$host" --create-db reserves.db --demo-data >/dev/null) || fail "--create-db failed"
  kind= line= body=
  while IFS= read -r text; do
    if [ -z "$kind" ]; then
      read -r kind line <<<"$text"
      body=
      continue
    fi
    if [ "$text" != $'\036' ]; then
      body+=$text$'\n'
      continue
    fi
    case $kind in
      unmarked) fail "$name:$line: a console block that does not say it is not run" ;;
      sh)
        echo "--- $name:$line"
        (cd "$scratch" && scratch_names <<<"$body" | bash -e -o pipefail) >"$work/out" 2>&1 ||
          { status=$?; cat "$work/out"; fail "$name:$line: the shell example failed (exit $status)"; }
        ran=$((ran + 1))
        ;;
      sql)
        echo "--- $name:$line (server)"
        scratch_names <<<"$body" | psql -q -X -v ON_ERROR_STOP=1 -d "$database" >"$work/out" 2>&1 ||
          { status=$?; cat "$work/out"; fail "$name:$line: the SQL example failed (exit $status)"; }
        ran=$((ran + 1))
        ;;
    esac
    kind=
  done < <(blocks "$guide")
done
[ "$ran" -gt 0 ] || fail "no example was run"
echo "OK: $ran examples ran"
