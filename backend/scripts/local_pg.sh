#!/usr/bin/env bash
# A private PostgreSQL 15 for tests, benchmarks and a local run: its data,
# socket and log all live in one folder, and it listens on no TCP port.
#
#   local_pg.sh start DIR      initialises DIR on first use and starts the server
#   local_pg.sh stop DIR       stops it
#   local_pg.sh remove DIR     stops it and deletes its data
#   local_pg.sh migrate DIR    applies the migrations not yet applied, in order
#   local_pg.sh seed DIR [N]   loads the demo seed with N businesses (200000)
#   local_pg.sh psql DIR ...   runs psql as the database owner
#
# PG_DATABASE names the database to work on (postgres).
#
# initdb refuses root, so as root the server runs as the "postgres" user;
# when that user cannot reach DIR (a build tree under /root), the server's
# files go to a folder of their own under /tmp, linked from DIR/home.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
backend="$(dirname "$here")"
bin="${PG_BIN:-/usr/lib/postgresql/15/bin}"
port=5432 # names the socket file only

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# Runs psql on the server of "$home"; the first argument (the folder) is skipped.
run_psql() {
  shift
  PGOPTIONS="-c client_min_messages=warning" "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$home" -p "$port" -U postgres -d "${PG_DATABASE:-postgres}" "$@"
}

command="${1:-}"
dir="${2:-}"
if [[ -z "$command" || -z "$dir" ]]; then
  sed -n '2,18p' "$0" >&2
  exit 2
fi
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
if [[ "$command" == start && $(id -u) -eq 0 && ! -L "$dir/home" ]] && ! runuser -u postgres -- test -x "$dir/."; then
  ln -s "$(mktemp -d /tmp/tessaro-pg.XXXXXX)" "$dir/home"
fi
home="$dir"
if [[ -L "$dir/home" ]]; then home="$(readlink "$dir/home")"; fi

case "$command" in
start)
  if [[ $(id -u) -eq 0 ]]; then chown postgres: "$home"; fi
  chmod 700 "$home"
  if [[ ! -f "$home/data/PG_VERSION" ]]; then
    as_owner "$bin/initdb" -D "$home/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$home/initdb.log"
  fi
  as_owner "$bin/pg_ctl" -D "$home/data" -l "$home/server.log" -w -s start \
    -o "-p $port -k $home -c listen_addresses='' -c synchronous_commit=off"
  ;;
stop | remove)
  if [[ -f "$home/data/postmaster.pid" ]]; then
    as_owner "$bin/pg_ctl" -D "$home/data" -m fast -w -s stop
  fi
  if [[ "$command" == remove ]]; then
    rm -rf "$home" "$dir"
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
