#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (only what is missing).
set -euo pipefail
packages=(build-essential cmake ninja-build ccache pkg-config
          qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev
          libboost-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev fonts-noto-cjk fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
