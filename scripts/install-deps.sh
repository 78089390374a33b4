#!/usr/bin/env bash
# Installs the Debian packages the oscilloscope needs to build, run and be tested.
# Only packages that are missing are installed; apt-get runs through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  qt6-base-dev libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  libgif-dev googletest libgtest-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-dejavu-extra
  libpulse-dev libglib2.0-dev pulseaudio pulseaudio-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
