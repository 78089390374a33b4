#!/usr/bin/env bash
# Installs the Debian packages the oscilloscope needs; only missing ones are installed.
#
#   scripts/install-deps.sh --run     what building and running the program need
#   scripts/install-deps.sh --test    that, plus the test tools, what building the Debian package
#                                     needs and a private sound server for the tests
#   scripts/install-deps.sh --package what building the Debian package needs (build-essential,
#                                     debian/control's Build-Depends, lintian)
#   scripts/install-deps.sh --list run|test|package    prints the set, one package a line, and
#                                     installs nothing
#
# debian/control names what the program needs, once: building it, its Build-Depends (the run set
# takes them without debhelper, which only the package's build uses; it and the package set take
# build-essential too, which a package build takes for granted: dpkg-buildpackage stops at once
# where it is missing); running it, the binary package's Depends (without the
# ${...} that the package build fills in from the libraries the program links).
# The run set never holds a sound server: the program is a client of whichever one the desktop runs.
# The test set brings the private test servers, and never changes how the desktop's own sound is
# served: on a machine without a sound server (a bare machine, CI) both PulseAudio and PipeWire with
# its pulse server, side by side, and the tests run on each; where PipeWire serves the desktop
# (pipewire-pulse or pipewire-audio installed) PipeWire's own packages only, since the PulseAudio
# server package conflicts with pipewire-audio; where PulseAudio does, PulseAudio only, since
# installing pipewire-pulse would start it in the user's next session. OSC_SOUND_SERVER=pipewire,
# =pulseaudio or =both overrides the guess.
#
# apt-get runs directly as root and through sudo otherwise; whenever that cannot be done (no sudo,
# sudo needing a password with no terminal to ask on, sudo refusing, apt-get failing), the script
# names the missing packages and the command that installs them as root, and fails.
set -euo pipefail

script_dir=${BASH_SOURCE[0]%/*}
[ "$script_dir" != "${BASH_SOURCE[0]}" ] || script_dir=.
control=$script_dir/../debian/control
package_tools=(lintian)
test_tools=(
  clang libclang-rt-dev googletest libgtest-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick desktop-file-utils appstream groff-base
)

# The packages a relationship field of debian/control names (every paragraph's FIELD), one a line:
# the first of alternatives, without versions, architectures, build profiles and substitutions.
# debhelper-compat (= N), debhelper's own name for its compatibility level, is the package debhelper.
control_field() {
  awk -v field="$1" '
    /^[^ \t#]/ { on = index(tolower($0), tolower(field) ":") == 1; if (on) sub(/^[^:]*:/, "") }
    /^#/ { next }
    on { text = text " " $0 }
    END {
      gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>/, "", text)
      n = split(text, entries, ",")
      for (i = 1; i <= n; i++) {
        sub(/\|.*/, "", entries[i])
        gsub(/[ \t]/, "", entries[i])
        if (entries[i] == "debhelper-compat") entries[i] = "debhelper"
        if (entries[i] != "" && entries[i] !~ /^\$/) print entries[i]
      }
    }' "$control"
}

installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'; }

sound_server() {
  case ${OSC_SOUND_SERVER:-} in
  pipewire | pulseaudio | both) echo "$OSC_SOUND_SERVER"; return ;;
  '') ;;
  *) echo "OSC_SOUND_SERVER must be pipewire, pulseaudio or both, not '$OSC_SOUND_SERVER'" >&2; exit 2 ;;
  esac
  if installed pipewire-pulse || installed pipewire-audio; then
    echo pipewire
  elif installed pulseaudio; then
    echo pulseaudio
  else
    echo both
  fi
}

package_set() {
  case $1 in
  run)
    echo build-essential
    control_field Build-Depends | grep -vx debhelper
    control_field Depends
    ;;
  test)
    { package_set run; package_set package; } | awk '!seen[$0]++'
    printf '%s\n' "${test_tools[@]}"
    server=$(sound_server)
    printf '%s\n' pulseaudio-utils
    if [ "$server" != pulseaudio ]; then printf '%s\n' pipewire pipewire-pulse wireplumber dbus-daemon; fi
    if [ "$server" != pipewire ]; then printf '%s\n' pulseaudio; fi
    ;;
  package)
    echo build-essential
    control_field Build-Depends && printf '%s\n' "${package_tools[@]}"
    ;;
  *) echo "unknown package set: $1 (run, test or package)" >&2; exit 2 ;;
  esac
}

usage() { echo "usage: $0 --run | --test | --package | --list run|test|package" >&2; exit 2; }

case ${1:-} in
--run) set_name=run ;;
--test) set_name=test ;;
--package) set_name=package ;;
--list) [ $# -eq 2 ] || usage; package_set "$2"; exit 0 ;;
*) usage ;;
esac

mapfile -t packages < <(package_set "$set_name")
# One query for the whole set: the run command asks on every start.
mapfile -t present < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
  awk '$1 == "ii" { print $2 }' | sed 's/:.*//')
missing=()
for p in "${packages[@]}"; do
  [[ " ${present[*]} " == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

command=(apt-get install --no-install-recommends "${missing[@]}")
# Whatever keeps the packages from being installed, the user is told which ones and how, after
# the reason (and after apt-get's or sudo's own words, when they had any).
cannot_install() {
  echo "$1" >&2
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this command again:" >&2
  echo "  apt-get update && ${command[*]}" >&2
  exit 1
}
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif ! command -v sudo >/dev/null; then
  cannot_install "Installing packages needs root, and sudo is not installed."
elif sudo -n true 2>/dev/null || { : </dev/tty; } 2>/dev/null; then
  # sudo lets this user in without a password, or can ask for one on the terminal.
  sudo=(sudo)
else
  cannot_install "sudo needs a password here and there is no terminal to ask for it on."
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq && "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
  cannot_install "The packages could not be installed${sudo:+ through sudo}."
