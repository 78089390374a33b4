#!/usr/bin/env bash
# Starts a private PulseAudio server for the capture tests and waits until it answers.
#
#   scripts/pulse-start.sh DIR RATE
#
# Everything the server and its clients use lives under DIR (home, runtime and state folders,
# daemon and client configuration, the socket, the log). The server has one null sink at RATE
# (stereo s16le) and a remapped copy of its monitor, `osc_input`, as the default source, so that
# the tests have a monitor and an ordinary source carrying the same signal.
# Shared memory is off on both sides (PulseAudio 16.1 was seen to abort in memblock.c during
# stream reconnects with it on) and clients never autospawn a server of their own.
#
# DIR/env holds the client environment: `. DIR/env` before running a client by hand.
# Stop the server with scripts/pulse-stop.sh DIR.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 DIR RATE" >&2
    exit 2
fi
dir=$1
rate=$2

script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=pulse-common.sh
. "$script_dir/pulse-common.sh"

pulse_prepare_dir "$dir"
dir=$(cd "$dir" && pwd)

if [ -f "$dir/pulseaudio.pid" ] && kill -0 "$(cat "$dir/pulseaudio.pid")" 2>/dev/null; then
    echo "a server is already running for $dir" >&2
    exit 1
fi

cat >"$dir/daemon.conf" <<EOF
enable-shm = no
enable-memfd = no
exit-idle-time = -1
flat-volumes = no
realtime-scheduling = no
high-priority = no
default-sample-format = s16le
default-sample-rate = $rate
alternate-sample-rate = $rate
default-sample-channels = 2
avoid-resampling = yes
EOF

cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/native
load-module module-null-sink sink_name=osc_sink format=s16le rate=$rate channels=2 channel_map=front-left,front-right
load-module module-remap-source source_name=osc_input master=osc_sink.monitor channels=2 channel_map=front-left,front-right master_channel_map=front-left,front-right remix=no
set-default-sink osc_sink
set-default-source osc_input
EOF

pulse_write_client_env "$dir" "unix:$dir/runtime/native"
# shellcheck disable=SC1091
. "$dir/env"

# The daemon's output goes to its log, never to the caller's pipes (a test runner waits for
# those to close).
pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --realtime=no \
    --high-priority=no --system=no --use-pid-file=no --log-target=stderr --log-level=notice \
    </dev/null >>"$dir/pulseaudio.log" 2>&1 &
echo $! >"$dir/pulseaudio.pid"

for _ in $(seq 1 300); do
    if ! kill -0 "$(cat "$dir/pulseaudio.pid")" 2>/dev/null; then
        echo "the server ended at start; see $dir/pulseaudio.log" >&2
        exit 1
    fi
    if pactl info >/dev/null 2>&1 && pactl list short sources 2>/dev/null | grep -q osc_input; then
        exit 0
    fi
    sleep 0.1
done
echo "the server did not answer within 30 s; see $dir/pulseaudio.log" >&2
"$script_dir/pulse-stop.sh" "$dir" || true
exit 1
