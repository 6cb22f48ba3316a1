#!/usr/bin/env bash
# Installs the Debian packages the build needs; skips what is already there.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  zlib1g-dev libpng-dev libsdl2-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  binutils-m68k-linux-gnu z80asm
  libjpeg62-turbo-dev libwebp-dev libfreetype-dev libfontconfig-dev fontconfig
  fonts-dejavu-core fonts-wqy-microhei libtinyxml2-dev libminizip-dev
  libopenal-dev libsndfile1-dev libcurl4-openssl-dev libssl-dev openssl
  libsecret-1-dev dbus dbus-x11 gnome-keyring xvfb clang libclang-rt-14-dev lld
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
