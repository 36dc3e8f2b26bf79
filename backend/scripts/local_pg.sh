#!/usr/bin/env bash
# A private PostgreSQL 15 for tests, benchmarks and a local run: its data,
# socket and log all live in one folder, and it listens on no TCP port.
#
#   local_pg.sh start DIR      initialises DIR on first use and starts the server
#   local_pg.sh stop DIR       stops it
#   local_pg.sh migrate DIR    applies the migrations not yet applied, in order
#   local_pg.sh seed DIR [N]   loads the demo seed with N businesses (200000)
#   local_pg.sh psql DIR ...   runs psql as the database owner
#
# PG_DATABASE names the database to work on (postgres).
#
# initdb refuses root, so as root the server runs as the "postgres" user.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
backend="$(dirname "$here")"
bin="${PG_BIN:-/usr/lib/postgresql/15/bin}"
port=5432 # names the socket file only

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

run_psql() {
  local dir="$1"
  shift
  PGOPTIONS="-c client_min_messages=warning" "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d "${PG_DATABASE:-postgres}" "$@"
}

command="${1:-}"
dir="${2:-}"
if [[ -z "$command" || -z "$dir" ]]; then
  sed -n '2,14p' "$0" >&2
  exit 2
fi
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

case "$command" in
start)
  if [[ $(id -u) -eq 0 ]]; then chown postgres: "$dir"; fi
  chmod 700 "$dir"
  if [[ ! -f "$dir/data/PG_VERSION" ]]; then
    as_owner "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
  fi
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s start \
    -o "-p $port -k $dir -c listen_addresses='' -c synchronous_commit=off"
  ;;
stop)
  if [[ -f "$dir/data/postmaster.pid" ]]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -s stop
  fi
  ;;
migrate)
  run_psql "$dir" -c "create schema if not exists migrations;
    create table if not exists migrations.applied(name text primary key, applied_at timestamptz not null default now())"
  for file in "$backend"/migrations/*.sql; do
    name="$(basename "$file")"
    done_already="$(run_psql "$dir" -At -c "select 1 from migrations.applied where name = '$name'")"
    if [[ -z "$done_already" ]]; then
      run_psql "$dir" -1 -f "$file" -c "insert into migrations.applied(name) values ('$name')"
    fi
  done
  ;;
seed)
  run_psql "$dir" -v businesses="${3:-200000}" -f "$backend/seed/seed.sql"
  ;;
psql)
  shift 2
  run_psql "$dir" "$@"
  ;;
*)
  echo "unknown command: $command" >&2
  exit 2
  ;;
esac
