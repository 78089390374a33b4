#!/usr/bin/env bash
# Stops what scripts/sound-server/start.sh and scripts/sound-server/play.sh started for DIR: the player, the
# signal generator and the server's processes, each by the process id recorded in DIR. Leaves DIR and its logs.
#
#   scripts/sound-server/stop.sh DIR
set -uo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
dir=$1
script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$script_dir/common.sh"

pulse_stop_pid "$dir/pacat.pid"
pulse_stop_pid "$dir/generator.pid"
pulse_stop_pid "$dir/pulseaudio.pid"
pulse_stop_pid "$dir/pipewire-pulse.pid"
pulse_stop_pid "$dir/wireplumber.pid"
pulse_stop_pid "$dir/pipewire.pid"
pulse_stop_pid "$dir/dbus.pid"
rm -f "$dir/server.pid"
rm -f "$dir/signal.fifo"
exit 0
