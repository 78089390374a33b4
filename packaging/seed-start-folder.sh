#!/usr/bin/env bash
# Makes or brings up to date the per-user start folder that the oscilloscope works in.
#
#   seed-start-folder.sh SOURCE HOME
#   seed-start-folder.sh --default-home    prints the folder to use when OSC_HOME is not set
#
# The default folder is ${XDG_DATA_HOME:-~/.local/share}/oscillograf. A folder that the program
# used under its former name, ${XDG_DATA_HOME:-~/.local/share}/osc, is used instead while it holds
# an osc.dat and the new one does not exist yet, so settings and stored pictures stay where they are.
#
# SOURCE is the project's copy of the start folder (assets/ in a clone, share/oscillograf/start-folder
# when installed); HOME is the user's folder. Shared by scripts/run.sh and the installed launcher.
#
# - The settings file osc.dat and the archive's counter data/num.txt are copied only when missing:
#   they are the user's from then on. Nothing else in data/ (the stored pictures) is ever touched.
# - Every other file (the logo, the help page) is copied when missing, and copied again when the
#   project's copy is newer than the user's and differs from it, so a new help page or logo reaches
#   an existing folder while a file the user changed later stays.
# - Copies keep the project's time stamps (that is what "newer" compares) but never its modes: they
#   are always writable by the user, even from a read-only clone or a root-owned install. Folders,
#   the settings file and the counter that an older copy left read-only get their owner's write
#   permission back, since the program writes them on F2 and at close.
set -euo pipefail

if [ "${1:-}" = --default-home ] && [ $# -eq 1 ]; then
  data=${XDG_DATA_HOME:-$HOME/.local/share}
  if [ ! -e "$data/oscillograf" ] && [ -f "$data/osc/osc.dat" ]; then
    echo "$data/osc"
  else
    echo "$data/oscillograf"
  fi
  exit 0
fi
[ $# -eq 2 ] || { echo "usage: $0 SOURCE HOME | --default-home" >&2; exit 2; }
source_dir=${1%/}
home=$2
[ -f "$source_dir/osc.dat" ] || { echo "$0: $source_dir is not a start folder (no osc.dat)" >&2; exit 1; }

mkdir -p "$home/data"
chmod u+rwx "$home" "$home/data"

copy() { install -p -m 0644 "$1" "$2"; }

while IFS= read -r -d '' file; do
  relative=${file#"$source_dir"/}
  target=$home/$relative
  case $relative in
  osc.dat | data/num.txt)
    if [ -e "$target" ]; then
      chmod u+w "$target"
    else
      copy "$file" "$target"
    fi
    ;;
  data/*) ;;
  *)
    mkdir -p "$(dirname "$target")"
    if [ ! -e "$target" ] || { [ "$file" -nt "$target" ] && ! cmp -s "$file" "$target"; }; then
      rm -f "$target"
      copy "$file" "$target"
    fi
    ;;
  esac
done < <(find "$source_dir" -type f -print0)
