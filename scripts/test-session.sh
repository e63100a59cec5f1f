#!/usr/bin/env bash
# Runs a command (the test suite) headless, inside a private D-Bus session bus with a
# throw-away, unlocked Secret Service, so keyring tests never touch a real user's keyring.
set -euo pipefail

export QT_QPA_PLATFORM=offscreen

if [ -z "${LW_TEST_SESSION:-}" ] && command -v dbus-run-session >/dev/null 2>&1; then
  export LW_TEST_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi

if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v gnome-keyring-daemon >/dev/null 2>&1; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # --unlock reads the throw-away password from standard input and creates the login keyring.
  eval "$(printf 'larkwell-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export LW_SECRET_SERVICE=1
fi

"$@"
