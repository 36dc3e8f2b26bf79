#!/usr/bin/env bash
# Runs a test ($1) against a real gnome-keyring inside the private D-Bus session
# of dbus-run-session: the keyring is unlocked in a temporary home that is removed
# afterwards, and the test starts once the unlocked daemon owns the secrets name
# (else D-Bus would start a second, locked one).
T=$(mktemp -d) || exit 1
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/home" && mkdir -m 700 "$T/rt" || exit 1
export HOME="$T/home" XDG_RUNTIME_DIR="$T/rt" XDG_DATA_HOME="$T/home/.local/share" XDG_CONFIG_HOME="$T/home/.config"
printf %s test-pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
for i in $(seq 50); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q true && break
  sleep 0.1
done
"$1"
rc=$?
for p in $(pgrep -f gnome-keyring-daemon); do
  grep -qz "^XDG_RUNTIME_DIR=$T/rt$" /proc/$p/environ 2>/dev/null && kill "$p"
done
exit $rc
