#!/usr/bin/env bash
# The program's answers that need no display and no sound server: with no display named, a program
# that made its application object first would abort instead.
#
#   command_line.sh OSC
set -uo pipefail
osc=${1:?usage: $0 OSC}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
bare() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PULSE_SERVER=unix:/nonexistent "$osc" "$@"; }

out=$(bare --help 2>/dev/null); status=$?
[ $status -eq 0 ] && [[ $out == "Usage: oscillograf [OPTION]..."* ]] && [[ $out == *--version* ]] ||
  fail "--help: status $status, '$out'"
out=$(bare --version 2>&1); status=$?
[ $status -eq 0 ] && [[ $out =~ ^oscillograf\ [0-9]+\.[0-9]+ ]] || fail "--version: status $status, '$out'"
out=$(bare --no-such-option 2>&1 >/dev/null); status=$?
[ $status -eq 2 ] && [[ $out == "oscillograf: unrecognized option '--no-such-option'"$'\n'"Usage: oscillograf [OPTION]..."* ]] ||
  fail "an unknown option: status $status, '$out'"

[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
