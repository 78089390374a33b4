#!/usr/bin/env bash
# Plays a generated signal into the private server of scripts/sound-server/start.sh and waits until the
# server's clock has settled.
#
#   scripts/sound-server/play.sh DIR RATE GENERATOR [ARGUMENTS...]
#
# GENERATOR writes raw stereo s16le frames at RATE to its standard output without end; pacat
# plays them into the null sink with about 400 ms of latency: a player that runs dry leaves silence
# in the sink, which the tests would read as a capture fault (at 20 ms it was seen to run dry on
# a quiet machine, and at 100 ms on a busy one with PipeWire).
# A fresh null sink runs up to about 2 s ahead at first, so this returns only once the sink's
# reported latency has stayed small for half a second. Both processes write to logs in DIR and
# are stopped by scripts/sound-server/stop.sh DIR, by their process ids.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 DIR RATE GENERATOR [ARGUMENTS...]" >&2
    exit 2
fi
dir=$(cd "$1" && pwd)
rate=$2
shift 2

# shellcheck disable=SC1091
. "$dir/env"

fifo="$dir/signal.fifo"
rm -f "$fifo"
mkfifo "$fifo"
"$@" >"$fifo" 2>>"$dir/generator.log" </dev/null &
echo $! >"$dir/generator.pid"
pacat --playback --raw --rate="$rate" --channels=2 --format=s16le --latency-msec=400 \
    --device=osc_sink --stream-name=osc-test-signal "$fifo" </dev/null >>"$dir/pacat.log" 2>&1 &
echo $! >"$dir/pacat.pid"

# The sink's latency in microseconds, or nothing while it cannot be read.
sink_latency() {
    pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -n 1
}

settled=0
for _ in $(seq 1 300); do
    if ! kill -0 "$(cat "$dir/pacat.pid")" 2>/dev/null; then
        echo "the player ended at start; see $dir/pacat.log" >&2
        exit 1
    fi
    latency=$(sink_latency)
    if [ -n "$latency" ] && [ "$latency" -le 600000 ] &&
        pactl list short sink-inputs 2>/dev/null | grep -q .; then
        settled=$((settled + 1))
        [ "$settled" -ge 5 ] && exit 0
    else
        settled=0
    fi
    sleep 0.1
done
echo "the sink's latency did not settle within 30 s; see $dir" >&2
exit 1
