#!/usr/bin/env bash
# Builds the oscilloscope and starts it in the user's start folder.
#
# Installs only what building and running need (scripts/install-deps.sh --run; never a sound server,
# never a test tool). The build has no tests or benchmarks; it is configured on the first run and
# later runs only bring it up to date. It goes to build-run/ in the clone, or, when the clone is not
# writable, to ${XDG_CACHE_HOME:-~/.cache}/oscillograf/build; OSC_BUILD_DIR chooses another folder.
# The start folder is $OSC_HOME, else ${XDG_DATA_HOME:-~/.local/share}/oscillograf (or the former
# .../osc while only that one exists), made and kept up to date by packaging/seed-start-folder.sh. Arguments are passed to the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ -n "${OSC_BUILD_DIR:-}" ]; then
  build=$OSC_BUILD_DIR
elif [ -w "$root" ] && { [ ! -e "$root/build-run" ] || [ -w "$root/build-run" ]; }; then
  build=$root/build-run
else
  build=${XDG_CACHE_HOME:-$HOME/.cache}/oscillograf/build
fi

bash "$root/scripts/install-deps.sh" --run

# The shared cache folder, when another clone built there, is made again for this one; any other
# folder that belongs to another source tree is left alone.
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  if [ "$build" != "${XDG_CACHE_HOME:-$HOME/.cache}/oscillograf/build" ]; then
    echo "$build holds a build of another source tree; choose another OSC_BUILD_DIR" >&2
    exit 1
  fi
  rm -rf "$build"
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSC_BUILD_TESTS=OFF -DOSC_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target osc

home=${OSC_HOME:-$(bash "$root/packaging/seed-start-folder.sh" --default-home)}
bash "$root/packaging/seed-start-folder.sh" "$root/assets" "$home"
echo "Start folder (settings osc.dat, logo, help page): $home"
echo "Stored pictures: $home/data"
cd "$home"
exec "$build/oscillograf" "$@"
