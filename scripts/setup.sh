#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (only what is missing).
# setup.sh --armhf installs, in place of those, what the build for the board's
# processor needs (32-bit ARM, hard float): Debian's cross compilers, the
# armhf libraries the program and its tests link, and the user-mode emulator
# that runs what that build makes.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ "${1:-}" = "--armhf" ]; then
  packages=(crossbuild-essential-armhf qemu-user
            qtbase5-dev:armhf libboost-dev:armhf libgtest-dev:armhf libgmock-dev:armhf libbenchmark-dev:armhf)
  dpkg --print-foreign-architectures | grep -qx armhf || $SUDO dpkg --add-architecture armhf
else
  packages=(build-essential cmake ninja-build ccache pkg-config
            qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev
            libboost-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
            clang libclang-rt-14-dev fonts-noto-cjk fonts-dejavu-core)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
