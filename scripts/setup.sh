#!/usr/bin/env bash
# Installs, from Debian's packages, everything Larkwell needs to build, test and run.
# Only missing packages are installed; works as root or, through sudo, as a normal user.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build ccache g++ make pkg-config
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  # (the packages themselves, not the names they provide, which dpkg never counts as installed)
  qt6-multimedia-dev qt6-charts-dev qt6-svg-dev qt6-networkauth-dev libgl-dev
  libqt6opengl6-dev  # Qt UiTools (run-time forms) needs Qt OpenGL Widgets
  # the media back end's decoders for the sounds (m4a) of `make run`; no test needs them
  gstreamer1.0-plugins-good gstreamer1.0-libav
  # suspendable tasks on the Qt event loop, for the self-test mode
  qcoro-qt6-dev
  # crypto, JSON, keyring
  libssl-dev nlohmann-json3-dev libsecret-1-dev
  # headless test session: X server, D-Bus session bus, Secret Service
  xvfb xauth dbus dbus-x11 gnome-keyring
  # readers that check what the work summary writes: JSON, XML and CSV
  jq libxml2-utils python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
  else
    echo "setup: missing packages (${missing[*]}) and no sudo to install them" >&2
    exit 1
  fi
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
