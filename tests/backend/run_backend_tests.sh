#!/usr/bin/env bash
# Starts a private PostgreSQL in DIR, applies the migrations, loads the
# fixture of two teams, an administrator and an outsider, and runs every
# *.test.sql file here (pgTAP), then the change events and the seed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
pg="$here/../../backend/scripts/local_pg.sh"
dir="$1"

"$pg" remove "$dir"
"$pg" start "$dir"
trap '"$pg" remove "$dir"' EXIT
"$pg" migrate "$dir"
"$pg" psql "$dir" -c "create extension pgtap" -f "$here/fixture.sql"

failed=0
for test in "$here"/*.test.sql; do
  out="$("$pg" psql "$dir" -At -f "$test" 2>&1)" || { echo "$out"; echo "FAILED to run $(basename "$test")"; failed=1; continue; }
  echo "# $(basename "$test")"
  echo "$out"
  if grep -q '^not ok' <<<"$out" || ! grep -q '^1\.\.[0-9]' <<<"$out"; then
    failed=1
  fi
done

# A change of a team's status row reaches a listener of the team's channel,
# and nothing reaches a listener of another team's channel.
team_a="$("$pg" psql "$dir" -At -c "select id from tests.teams where name = 'a'")"
team_b="$("$pg" psql "$dir" -At -c "select id from tests.teams where name = 'b'")"
listen() {
  "$pg" psql "$dir" -c "listen \"business_status:$1\"" -c "select pg_sleep(1.5)" -c "select 1" 2>&1 | grep -c 'Asynchronous notification' || true
}
heard="$(mktemp -d)"
listen "$team_a" >"$heard/a" &
listen "$team_b" >"$heard/b" &
sleep 0.7
"$pg" psql "$dir" -c "update public.business_status set notes = 'ακούστηκε' where team_id = '$team_a'
                      and business_id = (select id from tests.businesses where name = 'athens_cafe')"
wait
if [[ "$(cat "$heard/a")" != 1 || "$(cat "$heard/b")" != 0 ]]; then
  echo "not ok - realtime: team a heard $(cat "$heard/a") events, team b $(cat "$heard/b") (want 1 and 0)"
  failed=1
else
  echo "ok - realtime: a status change reaches its team's channel only"
fi
rm -rf "$heard"

# The seed loads on a fresh database.
"$pg" psql "$dir" -c "create database seeded"
PG_DATABASE=seeded "$pg" migrate "$dir"
PG_DATABASE=seeded "$pg" seed "$dir" 3000
counts="$(PG_DATABASE=seeded "$pg" psql "$dir" -At -c "select (select count(*) >= 3000 from businesses),
  (select count(*) from categories), (select count(*) from teams), (select count(*) from team_members),
  (select count(*) > 0 from business_status), (select count(*) > 0 from notifications)")"
if [[ "$counts" != "t|102|3|5|t|t" ]]; then
  echo "not ok - seed: businesses, categories, teams, members, statuses, notifications = $counts"
  failed=1
else
  echo "ok - seed loads"
fi
exit $failed
