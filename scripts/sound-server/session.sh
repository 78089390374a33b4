#!/usr/bin/env bash
# Runs a command against a private PulseAudio server and stops everything afterwards, whatever
# the command's outcome. Used by the capture integration tests; also handy by hand.
#
#   scripts/sound-server/session.sh --dir DIR --rate RATE [--signal ramp|sine --generator PATH] -- COMMAND...
#   scripts/sound-server/session.sh --dir DIR --no-server -- COMMAND...
#
# With a server: starts it at RATE (scripts/sound-server/start.sh), plays the signal through it when one is
# named (scripts/sound-server/play.sh with `GENERATOR ramp` or `GENERATOR sine RATE`), runs COMMAND with
# the client environment, OSC_PULSE_RATE=RATE and OSC_PULSE_DIR=DIR (where a test finds the server's
# files to stop and start it again), then stops the player and the server
# (scripts/sound-server/stop.sh). With --no-server: COMMAND runs with a client environment whose server
# does not exist and that may not spawn one, so it sees no sound input at all.
# The exit status is the command's; logs stay in DIR.
set -uo pipefail

dir= rate= signal= generator= no_server=0
while [ $# -gt 0 ]; do
    case $1 in
    --dir) dir=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --signal) signal=$2; shift 2 ;;
    --generator) generator=$2; shift 2 ;;
    --no-server) no_server=1; shift ;;
    --) shift; break ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
if [ -z "$dir" ] || [ $# -eq 0 ] || { [ "$no_server" -eq 0 ] && [ -z "$rate" ]; } ||
    { [ -n "$signal" ] && [ -z "$generator" ]; }; then
    echo "usage: $0 --dir DIR (--rate RATE [--signal ramp|sine --generator PATH] | --no-server) -- COMMAND..." >&2
    exit 2
fi

script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$script_dir/common.sh"

if [ "$no_server" -eq 1 ]; then
    pulse_prepare_dir "$dir"
    dir=$(cd "$dir" && pwd)
    pulse_write_client_env "$dir" "unix:$dir/runtime/no-server-here"
    (
        # shellcheck disable=SC1091
        . "$dir/env"
        exec "$@"
    )
    exit $?
fi

# A previous run that was killed may have left its processes behind.
"$script_dir/stop.sh" "$dir" >/dev/null 2>&1 || true
rm -f "$dir"/*.log
trap '"$script_dir/stop.sh" "$dir"' EXIT

"$script_dir/start.sh" "$dir" "$rate" || exit 1
dir=$(cd "$dir" && pwd)
case $signal in
"") ;;
ramp) "$script_dir/play.sh" "$dir" "$rate" "$generator" ramp || exit 1 ;;
sine) "$script_dir/play.sh" "$dir" "$rate" "$generator" sine "$rate" || exit 1 ;;
*) echo "unknown signal: $signal" >&2; exit 2 ;;
esac

(
    # shellcheck disable=SC1091
    . "$dir/env"
    export OSC_PULSE_RATE="$rate"
    export OSC_PULSE_DIR="$dir"
    exec "$@"
)
status=$?
[ "$status" -eq 0 ] || echo "server, player and generator logs are in $dir" >&2
exit "$status"
