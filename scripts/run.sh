#!/usr/bin/env bash
# Starts the application from the build tree with a local backend: a private
# PostgreSQL under the build tree (set up once: migrations and the demo seed),
# tessaro-backend on a free loopback port, and a Secret Service for the
# session store when the session has none. The backend's address and public
# key are written into the run's configuration as the server preference; the
# backend stops when the application exits. Arguments are passed on (files
# named are taken in as shared files).
#
#   LOCAL_BACKEND=1      start the local backend first (without it the
#                        application starts alone: nothing it runs reads the
#                        backend's address yet)
#   SEED_BUSINESSES=N    businesses of the demo seed on first set-up (200000)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
app="$build_dir/bin/tallibo"

if [[ "${LOCAL_BACKEND:-0}" != 1 ]]; then
  exec "$app" "$@"
fi

# A Secret Service for the session store: when none answers, the run goes on
# in a private D-Bus session with a gnome-keyring of the build tree, unlocked.
has_secrets() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true
}
if ! has_secrets; then
  if [[ -z "${TESSARO_RUN_PRIVATE_BUS:-}" ]]; then
    export TESSARO_RUN_PRIVATE_BUS=1
    exec dbus-run-session -- bash "$0" "$@"
  fi
  export XDG_DATA_HOME="$build_dir/local-run/keyring"
  mkdir -p "$XDG_DATA_HOME"
  printf '' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 50); do has_secrets && break; sleep 0.1; done
fi

pg="$root/backend/scripts/local_pg.sh"
run_dir="$build_dir/local-run"
mkdir -p "$run_dir"
pg_dir="$run_dir/pg"
# The token secret of this build tree: made once, readable by its owner only.
secret="$run_dir/jwt-secret"
if [[ ! -s "$secret" ]]; then
  (umask 077 && openssl rand -hex 32 >"$secret")
fi

bash "$pg" start "$pg_dir"
backend_pid=""
stop_all() {
  if [[ -n "$backend_pid" ]]; then kill "$backend_pid" 2>/dev/null || true; wait "$backend_pid" 2>/dev/null || true; fi
  bash "$pg" stop "$pg_dir" || true
}
trap stop_all EXIT
bash "$pg" migrate "$pg_dir"
if [[ ! -f "$run_dir/seeded" ]]; then
  echo "run: loading the demo seed (once)…"
  bash "$pg" seed "$pg_dir" "${SEED_BUSINESSES:-200000}"
  touch "$run_dir/seeded"
fi

socket_dir="$pg_dir"
if [[ -L "$pg_dir/home" ]]; then socket_dir="$(readlink "$pg_dir/home")"; fi
log="$run_dir/backend.log"
"$build_dir/bin/tessaro-backend" --pg-host "$socket_dir" --jwt-secret-file "$secret" \
  --codes-file "$run_dir/email-codes.txt" >"$log" 2>&1 &
backend_pid=$!
address=""
for _ in $(seq 100); do
  if read -r first <"$log" && [[ "$first" == "listening on "* ]]; then
    address="$(awk '{print $3}' <<<"$first")"
    anon_key="$(awk '{print $6}' <<<"$first")"
    break
  fi
  if ! kill -0 "$backend_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [[ -z "$address" ]]; then
  echo "run: tessaro-backend did not start:" >&2
  cat "$log" >&2
  exit 1
fi

# Demo passwords, set once (the accounts come from the seed).
bash "$pg" psql "$pg_dir" -q -c "update auth.users set encrypted_password =
    extensions.crypt(split_part(email, '@', 1) || '-demo-2026', extensions.gen_salt('bf')),
    email_confirmed_at = coalesce(email_confirmed_at, now())
  where email like '%@tessaro.local' and encrypted_password is null"

# The run's configuration: its own config folder, the server preference in it.
export XDG_CONFIG_HOME="$run_dir/config"
mkdir -p "$XDG_CONFIG_HOME/Tessaro"
printf '{"server": "%s", "anon_key": "%s"}\n' "$address" "$anon_key" >"$XDG_CONFIG_HOME/Tessaro/server.json"
export TESSARO_SERVER_URL="$address" TESSARO_ANON_KEY="$anon_key"

echo "run: local backend at $address (log: $log, e-mail codes: $run_dir/email-codes.txt)"
echo "run: demo accounts (password: the name before @ followed by -demo-2026):"
bash "$pg" psql "$pg_dir" -At -F ' ' -c "select '  ' || rpad(u.email, 36) || split_part(u.email, '@', 1) || '-demo-2026  '
    || coalesce(t.name || ' (' || m.role || ')', '') || case when a.user_id is not null then ', administrator' else '' end
  from auth.users u left join public.team_members m on m.user_id = u.id left join public.teams t on t.id = m.team_id
  left join private.app_admins a on a.user_id = u.id
  where u.email like '%@tessaro.local' order by u.email"

"$app" "$@"
