#!/usr/bin/env bash
# Runs a command beside a private PostgreSQL server: a fresh cluster in a temporary folder,
# reachable only through a unix socket in that folder, stopped and removed when the command ends.
# The command finds it in KESTRIN_TEST_PG (a connection URI for a superuser; tests create their
# own databases). PostgreSQL refuses to run as root, so the server runs as the postgres user.
set -euo pipefail

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pg_bin/initdb" ] || { echo "with-postgres: PostgreSQL server binaries not found" >&2; exit 1; }

as_pg=()
if [ "$(id -u)" -eq 0 ]; then as_pg=(runuser -u postgres --); fi

dir=$(mktemp -d)
chmod 755 "$dir"
[ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
port=$((20000 + RANDOM % 20000))

cleanup() {
  "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

"${as_pg[@]}" "$pg_bin/initdb" -D "$dir/data" -U kestrin --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-k $dir -p $port -c listen_addresses='' -c max_connections=200" start >/dev/null \
  || { cat "$dir/server.log" >&2; exit 1; }

export KESTRIN_TEST_PG="postgresql://kestrin@/postgres?host=$dir&port=$port"
"$@"
