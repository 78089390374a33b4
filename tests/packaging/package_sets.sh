#!/usr/bin/env bash
# The package sets of scripts/install-deps.sh against apt's own solver (apt-get -s, nothing is
# installed): on this machine and on a PipeWire desktop (this machine's state plus pipewire-audio)
# neither the run set nor the test set removes a package, the run set holds no sound server, and
# the PulseAudio server that a bare machine gets would conflict there (so the check can see one).
# The run and package sets are what debian/control names, as dpkg's own parser reads it.
# Also: the desktop kind is read from the installed packages, and without root or sudo, with a sudo
# that needs a password and has no terminal, or one that refuses apt-get, the script names the
# reason, the missing packages and the command to run as root.
# Exits 77 (skipped) when apt has no package lists to solve with.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
deps=$root/scripts/install-deps.sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

policy=$(apt-cache policy pipewire-audio 2>/dev/null)
if [[ $policy != *"Candidate: "[0-9]* ]]; then
  echo "apt has no package lists (apt-get update); skipped"
  exit 77
fi

# Removals apt would make to install the packages, one a line; fails when apt cannot solve at all.
removals() {
  local out
  out=$(apt-get -s -o Debug::NoLocking=1 install --no-install-recommends "$@" 2>&1) || { echo "$out" | tail -5 >&2; return 1; }
  sed -n 's/^Remv \([^ ]*\).*/\1/p' <<<"$out" | sort
}

mapfile -t run_set < <(bash "$deps" --list run)
mapfile -t here_set < <(bash "$deps" --list test)
mapfile -t pipewire_set < <(OSC_SOUND_SERVER=pipewire bash "$deps" --list test)
mapfile -t pulse_set < <(OSC_SOUND_SERVER=pulseaudio bash "$deps" --list test)

# The sets come from debian/control, read here by dpkg's own parser: the package set is
# build-essential, the Build-Depends (debhelper-compat being debhelper) and lintian; the run set
# holds build-essential, the Build-Depends but debhelper, and the binary package's Depends but the
# ${...} substitutions.
mapfile -t package_set < <(bash "$deps" --list package)
control_field() {
  perl -MDpkg::Control::Info -MDpkg::Deps -e '
    my ($file, $field) = @ARGV;
    my $info = Dpkg::Control::Info->new($file);
    for my $para ($info->get_source, $info->get_packages) {
      my $value = $para->{$field} // next;
      $value = join ",", grep { !/\$\{/ } split /,/, $value;
      deps_iterate(deps_parse($value, build_dep => ($field =~ /^Build-/ ? 1 : 0)),
        sub { print $_[0]{package}, "\n"; 1 });
    }' "$root/debian/control" "$1" | sed 's/^debhelper-compat$/debhelper/'
}
if perl -MDpkg::Control::Info -e 1 2>/dev/null; then
  build_depends=$(control_field Build-Depends) depends=$(control_field Depends)
  [ -n "$build_depends" ] && [ -n "$depends" ] || fail "dpkg reads no Build-Depends or Depends in debian/control"
  want=$(printf '%s\n' build-essential $build_depends lintian | sort)
  got=$(printf '%s\n' "${package_set[@]}" | sort)
  [ "$got" = "$want" ] || fail "the package set is not build-essential, debian/control's Build-Depends and lintian: $(diff <(echo "$want") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')"
  want=$(printf '%s\n' build-essential $depends $(grep -vx debhelper <<<"$build_depends") | sort)
  got=$(printf '%s\n' "${run_set[@]}" | sort)
  [ "$got" = "$want" ] || fail "the run set is not debian/control's Build-Depends and Depends: $(diff <(echo "$want") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')"
else
  echo "dpkg's perl modules (dpkg-dev) are missing: the sets are not compared with debian/control"
fi

for server in pulseaudio pipewire pipewire-pulse pipewire-audio wireplumber; do
  [[ " ${run_set[*]} " == *" $server "* ]] && fail "the run set holds the sound server package $server"
done
[[ " ${pipewire_set[*]} " == *" pulseaudio "* ]] && fail "the PipeWire desktop's test set holds pulseaudio"
[[ " ${pipewire_set[*]} " == *" pipewire-pulse "* ]] || fail "the PipeWire desktop's test set has no pipewire-pulse"
[[ " ${pulse_set[*]} " == *" pulseaudio "* ]] || fail "a bare machine's test set has no pulseaudio"

# This machine as it is.
for name in run here; do
  declare -n set=${name}_set
  if ! got=$(removals "${set[@]}"); then
    fail "apt cannot install the $name set on this machine"
  elif [ -n "$got" ]; then
    fail "the $name set would remove on this machine: $got"
  fi
done

# A PipeWire desktop: whatever installing pipewire-audio itself removes here is the desktop's own
# state; the sets may remove nothing more.
if ! desktop=$(removals pipewire-audio); then
  fail "apt cannot make a PipeWire desktop from this machine's state"
else
  for name in run pipewire; do
    declare -n set=${name}_set
    if ! got=$(removals pipewire-audio "${set[@]}"); then
      fail "the $name set conflicts with a PipeWire desktop"
    elif extra=$(comm -13 <(echo "$desktop") <(echo "$got")) && [ -n "$extra" ]; then
      fail "the $name set would remove from a PipeWire desktop: $extra"
    fi
  done
  if got=$(removals pipewire-audio "${pulse_set[@]}" 2>/dev/null) &&
    [ -z "$(comm -13 <(echo "$desktop") <(echo "$got"))" ]; then
    fail "the PulseAudio server fits beside a PipeWire desktop: this check cannot see a conflict"
  fi
fi

# The desktop kind from the installed packages, and the answer without root or sudo, with stand-ins
# for dpkg-query, id and apt-get on a PATH that has no sudo.
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for tool in bash awk sed grep cat true; do ln -s "$(type -P $tool)" "$fake/$tool"; done
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/bash
# Reports the packages named in $INSTALLED as installed, no others.
format=$2
shift 2
for p in "$@"; do
  if [[ " $INSTALLED " == *" $p "* ]]; then
    if [[ $format == *Package* ]]; then printf 'ii  %s\n' "$p"; else printf 'ii '; fi
  else
    echo "dpkg-query: no packages found matching $p" >&2
  fi
done
FAKE
printf '#!/bin/bash\necho 1000\n' >"$fake/id"
printf '#!/bin/bash\necho "apt-get $*" >>"%s/apt-calls"\n' "$fake" >"$fake/apt-get"
chmod +x "$fake/dpkg-query" "$fake/id" "$fake/apt-get"

for installed in pipewire-audio pipewire-pulse; do
  got=$(INSTALLED=$installed PATH=$fake bash "$deps" --list test)
  [[ $'\n'$got$'\n' == *$'\nwireplumber\n'* && $'\n'$got$'\n' != *$'\npulseaudio\n'* ]] ||
    fail "with $installed installed the test set is not PipeWire's: $(echo $got)"
done
got=$(INSTALLED="" PATH=$fake bash "$deps" --list test)
[[ $'\n'$got$'\n' == *$'\npulseaudio\n'* ]] || fail "a bare machine's test set is not PulseAudio's"

out=$(INSTALLED="cmake" PATH=$fake bash "$deps" --run 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "without root or sudo a missing package gives status $status, not 1"
[[ $out == *"apt-get install --no-install-recommends build-essential ninja-build"* ]] ||
  fail "without root or sudo the missing packages and the command are not named: $out"
[[ $out == *" cmake "* ]] && fail "an installed package is named as missing: $out"
[ -e "$fake/apt-calls" ] && fail "apt-get was called without root: $(cat "$fake/apt-calls")"

# With a sudo that cannot be used, the script's own message after sudo's; run in a session of its
# own (setsid), so there is no terminal to ask a password on. Each case: how the stand-in sudo
# answers, whether apt-get may have been reached, and the reason the message gives.
cat >"$fake/sudo" <<'FAKE'
#!/bin/bash
# SUDO_MODE: ok (lets everything run), password (needs one and has no terminal), refuse-apt (runs
# "true" but refuses apt-get, as a sudoers file that allows only some commands does).
case $SUDO_MODE:$1 in
ok:-n) shift; exec "$@" ;;
ok:*) exec "$@" ;;
password:*) echo "sudo: a password is required" >&2; exit 1 ;;
refuse-apt:-n) exit 0 ;;
refuse-apt:*) echo "Sorry, user is not allowed to execute '$*' as root." >&2; exit 1 ;;
esac
FAKE
chmod +x "$fake/sudo"
setsid=$(command -v setsid)
for case in "password:no:sudo needs a password here and there is no terminal" \
  "refuse-apt:no:could not be installed through sudo" "ok:yes:"; do
  IFS=: read -r mode reaches reason <<<"$case"
  rm -f "$fake/apt-calls"
  out=$(SUDO_MODE=$mode INSTALLED="cmake" PATH=$fake "$setsid" -w bash "$deps" --run 2>&1 </dev/null)
  status=$?
  if [ "$mode" = ok ]; then
    [ "$status" -eq 0 ] && grep -q "^apt-get install .*build-essential" "$fake/apt-calls" 2>/dev/null ||
      fail "sudo $mode: status $status, apt-get calls: $(cat "$fake/apt-calls" 2>/dev/null)"
    continue
  fi
  [ "$status" -eq 1 ] || fail "sudo $mode: status $status, not 1"
  [[ $out == *"$reason"* && $out == *"Install them as root"* &&
    $out == *"apt-get install --no-install-recommends build-essential ninja-build"* ]] ||
    fail "sudo $mode: the reason, the missing packages or the root command are not named: $out"
  [ "$reaches" = no ] && [ -e "$fake/apt-calls" ] && fail "sudo $mode: apt-get ran: $(cat "$fake/apt-calls")"
done

out=$(INSTALLED="$(echo "${run_set[@]}")" PATH=$fake bash "$deps" --run 2>&1)
status=$?
[ "$status" -eq 0 ] && [ -z "$out" ] || fail "with everything present it said '$out' (status $status)"

echo "run set: ${run_set[*]}"
echo "test set here: ${here_set[*]}"
echo "test set on a PipeWire desktop: ${pipewire_set[*]}"
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all checks passed"
