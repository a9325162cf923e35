#!/usr/bin/env bash
# Installs what the build, the tests and the program need, when missing.
# Usage: scripts/deps.sh [run]   ("run" adds what the program needs to show its window)
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
      qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libqt6sql6-sqlite libsqlite3-dev
      clang libclang-rt-14-dev libtsan2 iproute2 util-linux)
if [[ "${1:-}" == run ]]; then
  pkgs+=(fonts-noto-cjk)
fi
if [[ "${1:-}" == bench ]]; then
  pkgs+=(libmodbus-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
