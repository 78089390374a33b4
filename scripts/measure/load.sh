#!/usr/bin/env bash
# Measures the oscilloscope's processor use and resident memory while it draws live frames:
# continuous sweep at RATE Hz (44100 by default) with a refresh pause of 10 ms and the trigger on
# or off (TRIGGER 1 or 0, on by default), a sine signal played through a private PulseAudio
# server, the window under Xvfb, for SECONDS (30 by default).
#
#   scripts/measure/load.sh BUILD_DIR [SECONDS] [RATE] [TRIGGER]
#
# For a figure side by side with another build, run it once per build directory (OSC_PROGRAM_NAME
# names the program in it, oscillograf by default).
#
# Server and program share memory for the sound data, as with a desktop's PulseAudio;
# OSC_TEST_SOUND_SHM=no measures with everything sent through the socket instead, as the tests run.
#
# Prints the processor time as a share of one core over the whole run (the program's, the sound
# server's and the X server's; the sound server's also with the player alone for 4 s before the
# program starts, and the difference: what the program's stream costs it), the program's time and
# its main thread's wake-ups per frame (frames estimated from the rate), the resident
# memory every five seconds, and how many fills the program started again because its input broke, by cause.
# OSC_TEST_SOUND_SERVER=pipewire measures on PipeWire's pulse server (see scripts/sound-server/start.sh). Everything it starts is stopped by process id at the end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$root/scripts/measure/common.sh"
build=$(cd "${1:?usage: $0 BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-30}
rate=${3:-44100}
trigger=${4:-1}
work=$(mktemp -d /tmp/osc-load.XXXXXX)
pulse="$work/pulse"
home="$work/home"

cleanup() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${osc_pid:-}" ] && kill "$osc_pid" 2>/dev/null || true
    bash "$root/scripts/sound-server/stop.sh" "$pulse" >/dev/null 2>&1 || true
    [ -n "${OSC_KEEP_LOAD_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

export OSC_TEST_SOUND_SHM=${OSC_TEST_SOUND_SHM:-yes}
bash "$root/scripts/sound-server/start.sh" "$pulse" "$rate" >"$work/pulse-start.log" 2>&1
bash "$root/scripts/sound-server/play.sh" "$pulse" "$rate" "$build/tests/capture/capture_signal" sine "$rate" \
    >"$work/pulse-play.log" 2>&1

mkdir -p "$home"
cp -R "$root/assets/." "$home/"
load_write_settings "$home" "$rate" "$trigger"

# The sound server's own share with the player alone, before the program starts: what it costs
# beyond that is the program's stream.
# shellcheck disable=SC2046
idle_server_start=$(load_cpu_of $(load_server_pids "$pulse"))
idle_start=$(date +%s.%N)
sleep 4
# shellcheck disable=SC2046
idle_server=$(($(load_cpu_of $(load_server_pids "$pulse")) - idle_server_start))
idle_time=$(awk -v a="$idle_start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
sleep 1

(
    # shellcheck disable=SC1091
    . "$pulse/env"
    cd "$home"
    exec env DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="oscillograf.capture.debug=true" \
        "$build/${OSC_PROGRAM_NAME:-oscillograf}"
) >"$work/osc.log" 2>&1 &
osc_pid=$!
sleep 3 # start-up and the first fills

# Processor time in nanoseconds, summed over the program's threads (all of them live for the whole
# run): the scheduler's own account, finer than the clock ticks of /proc/PID/stat.
# The same for the sound server's processes (PulseAudio, or PipeWire's pulse server, PipeWire and
# WirePlumber) and for the X server, over the same interval.
cpu_of() { load_cpu_of "$@"; }
cpu() { cpu_of "$osc_pid"; }
server_pids() { load_server_pids "$pulse"; }
# Wake-ups of the program's main thread (the one that captures and draws): its context switches.
wakeups() { awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$osc_pid/task/$osc_pid/status"; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$osc_pid/status"; }

start_cpu=$(cpu)
# shellcheck disable=SC2046
start_server=$(cpu_of $(server_pids))
start_x=$(cpu_of "$xvfb_pid")
start_wakeups=$(wakeups)
start_time=$(date +%s.%N)
echo "rss_kib at 0 s: $(rss)"
for ((t = 5; t <= seconds; t += 5)); do
    sleep 5
    echo "rss_kib at $t s: $(rss)"
done
end_cpu=$(cpu)
# shellcheck disable=SC2046
end_server=$(cpu_of $(server_pids))
end_x=$(cpu_of "$xvfb_pid")
end_wakeups=$(wakeups)
end_time=$(date +%s.%N)
awk -v c=$((end_cpu - start_cpu)) -v a="$start_time" -v b="$end_time" \
    -v r="$rate" -v t="$trigger" -v m="$OSC_TEST_SOUND_SHM" \
    'BEGIN { printf "cpu at %d Hz, trigger %d, shared memory %s: %.2f %% of one core over %.1f s\n", r, t, m, 100 * c / 1e9 / (b - a), b - a }'
# A frame a fill: a fill of 10000 frames at the rate, then the refresh pause of 10 ms.
awk -v s=$((end_server - start_server)) -v x=$((end_x - start_x)) -v w=$((end_wakeups - start_wakeups)) \
    -v a="$start_time" -v b="$end_time" -v r="$rate" \
    -v c=$((end_cpu - start_cpu)) -v i="$idle_server" -v it="$idle_time" \
    'BEGIN { d = b - a; frames = d / (10000 / r + 0.010)
             printf "sound server: %.2f %% of one core; X server: %.2f %% of one core\n", 100 * s / 1e9 / d, 100 * x / 1e9 / d
             printf "sound server before the program started (the player alone): %.2f %%; for the program'"'"'s stream: %.2f %%\n", 100 * i / 1e9 / it, 100 * (s / 1e9 / d - i / 1e9 / it)
             printf "wake-ups of the main thread: %.0f a second, about %.1f a frame\n", w / d, w / frames
             printf "processor time a frame: about %.0f µs\n", c / 1e3 / frames }'
# Fills started again because the input broke (the program logs each under oscillograf.capture).
restarts=$(grep -c 'fill started again' "$work/osc.log" || true)
echo "fills started again: $restarts"
grep 'fill started again' "$work/osc.log" | sed 's/.*: //' | sort | uniq -c | sed 's/^/  /' || true
