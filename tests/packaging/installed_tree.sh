#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop reads from it: the menu
# entry (desktop-file-validate), the AppStream metainfo (appstreamcli, offline), an icon at every
# size drawn to that size, the man page, the start-folder copy; then the launcher: started from
# another folder with a fresh home, it makes the start folder with writable copies even from a
# read-only installed copy, enters it and passes its arguments; on later starts it brings a newer
# help page and keeps the user's settings, counter, pictures and own logo; OSC_HOME moves the
# folder; and without OSC_EXEC it starts the installed program.
#
#   installed_tree.sh BUILD_DIR APP_ID PROGRAM
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?usage: $0 BUILD_DIR APP_ID PROGRAM}
id=${2:?usage: $0 BUILD_DIR APP_ID PROGRAM}
program=${3:?usage: $0 BUILD_DIR APP_ID PROGRAM}
launcher=$program-launcher
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
share=$prefix/share

[ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
[ -x "$prefix/bin/$launcher" ] || fail "bin/$launcher is missing"

desktop=$share/applications/$id.desktop
if [ -f "$desktop" ]; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate says: $out"
  for line in "Exec=$launcher" "Icon=$id" "StartupWMClass=$id" "Name=Осциллограф"; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry has no line $line"
  done
else
  fail "no $desktop"
fi

metainfo=$share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  out=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
  grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
  shot=$(sed -n 's|.*<image>.*/main/\(.*\)</image>.*|\1|p' "$metainfo")
  [ -n "$shot" ] && [ "$(identify -format %m "$root/$shot" 2>/dev/null)" = PNG ] ||
    fail "the metainfo's screenshot '$shot' is not a PNG in the project"
else
  fail "no $metainfo"
fi

for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  got=$(identify -format '%m %wx%h' "$png" 2>/dev/null)
  [ "$got" = "PNG ${size}x${size}" ] || fail "$png is '$got', not a ${size}x${size} PNG"
done
svg=$share/icons/hicolor/scalable/apps/$id.svg
cmp -s "$svg" "$root/packaging/icons/osc.svg" || fail "the scalable icon is not the project's artwork"

# One page per command, each named after it and clean under groff's warnings.
for command in "$program" "$launcher"; do
  man=$share/man/man1/$command.1
  if [ -f "$man" ]; then
    out=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z "$man" 2>&1)
    [ -z "$out" ] || fail "groff warns about $command.1: $out"
    grep -q "^${command//-/\\\\-} \\\\- " "$man" || fail "$command.1 does not name $command in its NAME line"
  else
    fail "no $man"
  fi
done
for option in --help --version; do
  grep -qF "${option//-/\\-}" "$share/man/man1/$program.1" || fail "the man page does not describe $option"
done

diff -r "$root/assets" "$share/$program/start-folder" >/dev/null || fail "the installed start folder differs from assets/"

# The launcher, with a stand-in program that tells where and with what it was started.
cat >"$work/fake-osc" <<'FAKE'
#!/bin/sh
pwd >"$OSC_REPORT"
for a in "$@"; do printf '[%s]' "$a" >>"$OSC_REPORT"; done
FAKE
chmod +x "$work/fake-osc"
source_copy=$share/$program/start-folder
chmod -R a-w "$source_copy"
home=$work/home
mkdir -p "$home"
launch() { (cd / && env -u XDG_DATA_HOME HOME="$home" OSC_EXEC="$work/fake-osc" OSC_REPORT="$work/report" "$@"); }

start=$home/.local/share/$program
launch "$prefix/bin/$launcher" --one "two words" || fail "the launcher failed on a fresh home"
[ "$(head -1 "$work/report" 2>/dev/null)" = "$start" ] || fail "the program did not start in $start"
[ "$(sed -n 2p "$work/report" 2>/dev/null)" = "[--one][two words]" ] || fail "the arguments did not reach the program"
for file in osc.dat kv.gif help/osc.htm data/num.txt; do
  cmp -s "$root/assets/$file" "$start/$file" || fail "$file was not seeded"
  [ "$(stat -c %a "$start/$file" 2>/dev/null)" = 644 ] || fail "$file is not writable by its owner"
done
[ "$(stat -c %a "$start/data")" = 755 ] || fail "data/ is not writable by its owner"

# The user's files since, and a newer help page in the installed copy.
chmod -R u+w "$source_copy"
printf 'user settings\r\n' >"$start/osc.dat"
printf '7' >"$start/data/num.txt"
printf 'picture' >"$start/data/7.gif"
printf 'my logo' >"$start/kv.gif"
printf 'new help' >"$source_copy/help/osc.htm"
touch -d '1 hour ago' "$start/help/osc.htm"
printf 'project logo' >"$source_copy/kv.gif"
touch -d '2 hours ago' "$source_copy/kv.gif"
launch "$prefix/bin/$launcher" || fail "the launcher failed on an existing folder"
[ "$(cat "$start/help/osc.htm")" = "new help" ] || fail "the newer help page was not brought"
[ "$(cat "$start/kv.gif")" = "my logo" ] || fail "the user's later logo was replaced"
[ "$(cat "$start/osc.dat")" = $'user settings\r' ] || fail "the settings file was touched"
[ "$(cat "$start/data/num.txt")" = 7 ] || fail "the counter was touched"
[ "$(cat "$start/data/7.gif")" = picture ] || fail "a stored picture was touched"

# A settings file and counter left read-only by an older copy get their write permission back.
chmod a-w "$start/osc.dat" "$start/data/num.txt" "$start/data"
launch "$prefix/bin/$launcher" || fail "the launcher failed on a read-only folder"
[ "$(stat -c %a "$start/osc.dat")" = 644 ] && [ "$(stat -c %a "$start/data/num.txt")" = 644 ] &&
  [ "$(stat -c %a "$start/data")" = 755 ] || fail "read-only settings, counter or data/ stayed read-only"

launch env OSC_HOME="$work/elsewhere" "$prefix/bin/$launcher" || fail "the launcher failed with OSC_HOME"
[ "$(head -1 "$work/report")" = "$work/elsewhere" ] && [ -f "$work/elsewhere/osc.dat" ] ||
  fail "OSC_HOME did not move the start folder"

# The folder of the program's former name is used while only it exists and holds settings.
former=$work/former
for case in "former-only:osc.dat:-:osc" "both:osc.dat:$program:$program" "former-without-settings:-:-:$program"; do
  IFS=: read -r name old_file new_folder expected <<<"$case"
  rm -rf "$former" && mkdir -p "$former/osc"
  [ "$old_file" = - ] || printf 'old settings\r\n' >"$former/osc/$old_file"
  [ "$new_folder" = - ] || mkdir -p "$former/$new_folder"
  launch env XDG_DATA_HOME="$former" "$prefix/bin/$launcher" || fail "$name: the launcher failed"
  [ "$(head -1 "$work/report")" = "$former/$expected" ] || fail "$name: started in $(head -1 "$work/report"), not $former/$expected"
done
rm -rf "$former" && mkdir -p "$former/osc" && printf 'old settings\r\n' >"$former/osc/osc.dat"
launch env XDG_DATA_HOME="$former" "$prefix/bin/$launcher"
[ "$(cat "$former/osc/osc.dat")" = $'old settings\r' ] || fail "the former folder's settings were replaced"
[ ! -e "$former/$program" ] || fail "a new folder was made beside the former one"

out=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$prefix/bin/$launcher" --version 2>&1)
[[ $out == "$program "[0-9]* ]] || fail "the launcher did not start the installed program: $out"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all checks passed"
