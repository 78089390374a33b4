#!/usr/bin/env bash
# Installs what is missing, builds the oscilloscope and starts it in the user's start folder.
# The start folder (settings, logo, help page, archive) is made from assets/ the first time, under
# the XDG data folder; files already there are never overwritten.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OSC_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target osc

home=${OSC_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/osc}
mkdir -p "$home"
cp -R -n "$root/assets/." "$home/"
cd "$home"
exec "$build/osc"
