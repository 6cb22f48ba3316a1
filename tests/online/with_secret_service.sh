#!/bin/sh
# Runs a program in a private D-Bus session with a Secret Service of its own: a keyring daemon unlocked with an
# empty password, its keyrings in a throwaway home that goes with the session.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/corvane-keyring-XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL
dbus-run-session -- sh -c '
  # An empty line as the password: the daemon makes the login keyring and unlocks it.
  echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
  exec "$@"' keyring-session "$@"
