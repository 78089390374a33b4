#!/usr/bin/env bash
# Builds the Debian package the distribution's way (dpkg-buildpackage -us -uc -b) in a copy of
# the source tree that holds no build, and checks it: lintian --pedantic finds no error and no
# warning; the package is named after the command, installs both commands with a compressed
# manual page each, the machine-readable copyright file and the changelog, takes the place of no
# other package (no Conflicts, Replaces or Provides) and owns no file of Debian's package osc.
# Exits 77 (skipped) when dpkg-buildpackage, debhelper or lintian are missing.
#
#   debian_package.sh PROGRAM
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program=${1:?usage: $0 PROGRAM}
launcher=$program-launcher
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh --package); skipped"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/$program
mkdir -p "$tree" "$work/tmp"
# The tracked and new files, as a fresh clone with this tree's changes would hold them.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    [ -e "$f" ] && printf '%s\0' "$f"
  done | grep -zv '^build' | xargs -0 cp --parents -t "$tree")
else
  (cd "$root" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -xf - -C "$tree"
fi

(cd "$tree" && TMPDIR=$work/tmp dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 || {
  tail -15 "$work/build.log"
  echo "FAIL: dpkg-buildpackage failed"
  exit 1
}
debs=("$work/${program}_"*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls "$work"; echo "FAIL: no single ${program}_*.deb"; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb")"

# Every tag lintian reports, info ones too, is shown; errors and warnings fail. The overrides in
# debian/oscillograf.lintian-overrides say why each is there.
# Its scratch files go to the work folder, as the package build's do, not to the machine's /tmp.
TMPDIR=$work/tmp lintian --pedantic --info --display-info "$deb" >"$work/lintian.log" 2>&1
cat "$work/lintian.log"
grep -E '^[EW]: ' "$work/lintian.log" >/dev/null && fail "lintian reports errors or warnings"
# Info tags that would mean the distribution's hardened flags, stripping or manual pages are lost.
grep -E '^I: .*(hardening-no-|binary-has-unneeded-section|no-manual-page)' "$work/lintian.log" &&
  fail "lintian finds the build flags, stripping or a manual page missing"

[ "$(dpkg-deb -f "$deb" Package)" = "$program" ] || fail "the package is not called $program"
for field in Conflicts Replaces Provides Breaks; do
  [ -z "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has $field: $(dpkg-deb -f "$deb" "$field")"
done
dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/files"
for file in "/usr/bin/$program" "/usr/bin/$launcher" "/usr/share/man/man1/$program.1.gz" \
  "/usr/share/man/man1/$launcher.1.gz" "/usr/share/doc/$program/copyright" \
  "/usr/share/doc/$program/changelog.gz" "/usr/share/$program/start-folder/osc.dat"; do
  grep -qxF "$file" "$work/files" || fail "the package has no $file"
done
# Debian's osc ships /usr/bin/osc, its manual page and /usr/share/doc/osc.
grep -E '^/usr/(bin/osc|share/man/man1/osc\.1\.gz|share/doc/osc/.*)$' "$work/files" &&
  fail "the package holds files of Debian's osc"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all checks passed"
