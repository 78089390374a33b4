#!/usr/bin/env bash
# Measures `oscillograf --capture` beside the minimal reference client on one private sound server
# playing a sine: the processor time (the scheduler's account, all threads) and the fills of
# `--capture --measure --frames 0` against `minimal_client live RATE noX` over SECONDS once both
# run (after a few seconds' warm-up), and how soon after its start `--capture -o x.png` has
# written its one picture.
#
#   scripts/measure/capture-cost.sh BUILD_DIR [SECONDS] [RATES...]
#
# SECONDS defaults to 20, RATES to 22050 44100 96000 192000. OSC_TEST_SOUND_SERVER=pipewire
# measures on PipeWire's pulse server (scripts/sound-server/start.sh). The minimal client is
# compiled from OSC_MINIMAL_CLIENT_SOURCE (default ../shared/reference/minimal_client.c beside
# the clone); without it or a C compiler only the program is measured.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS] [RATES...]" >&2
    exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-20}
shift $(($# >= 2 ? 2 : 1))
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(22050 44100 96000 192000)
program=$build/oscillograf
generator=$build/tests/capture/capture_signal
minimal_source=${OSC_MINIMAL_CLIENT_SOURCE:-$root/../shared/reference/minimal_client.c}
work=$(mktemp -d "${TMPDIR:-/tmp}/osc-capture-cost.XXXXXX")
pulse=$work/pulse
cleanup() {
    bash "$root/scripts/sound-server/stop.sh" "$pulse" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$root/scripts/measure/common.sh"

minimal=""
if [ -f "$minimal_source" ] && command -v cc >/dev/null &&
    cc -O2 -o "$work/minimal_client" "$minimal_source" -lpulse-simple -lpulse -lX11 -lXext -lm 2>"$work/cc.log"; then
    minimal=$work/minimal_client
else
    echo "the minimal client is not measured (no source at $minimal_source, no cc, or it did not build)"
fi

# Processor seconds a live process has used so far, over all its threads: the scheduler's own
# account (load_cpu_of), not the 10 ms ticks of /proc/PID/stat, which at a fraction of a percent
# of a core leave a twenty-second run a handful of ticks.
cpu_seconds() {
    awk -v ns="$(load_cpu_of "$1")" 'BEGIN { printf "%.6f", ns / 1e9 }'
}

# Runs COMMAND... in the background and prints the processor seconds it used, and the lines
# (fills) it printed or the frames it reports, over SECONDS after a warm-up of WARMUP seconds:
# what a long run costs, without the start.
warmup=3
# REPORTS is "yes" for the minimal client, which reports its frames on SIGUSR1.
measure_run() {
    local reports=$1
    shift
    "$@" >"$work/out" 2>"$work/err" &
    local pid=$!
    sleep "$warmup"
    local used0 count0 used1 count1
    [ "$reports" = no ] || kill -USR1 "$pid"
    used0=$(cpu_seconds "$pid")
    count0=$(counted)
    sleep "$seconds"
    [ "$reports" = no ] || kill -USR1 "$pid"
    used1=$(cpu_seconds "$pid")
    sleep 0.2
    count1=$(counted)
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$(awk -v a="$used0" -v b="$used1" 'BEGIN { print b - a }') $((count1 - count0))"
}

# The fills the program has measured (lines after the header), or the last frame count the
# minimal client reported.
counted() {
    if grep -q '^frames' "$work/err" 2>/dev/null; then
        grep -o '^frames [0-9]*' "$work/err" | tail -1 | cut -d' ' -f2
    else
        local lines
        lines=$(wc -l <"$work/out")
        echo $((lines > 0 ? lines - 1 : 0))
    fi
}

printf '| server | rate | program cpu %% | fills/s | minimal cpu %% | frames/s | ratio per fill | first picture ms |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for rate in "${rates[@]}"; do
    bash "$root/scripts/sound-server/start.sh" "$pulse" "$rate" >"$work/start.log" 2>&1
    bash "$root/scripts/sound-server/play.sh" "$pulse" "$rate" "$generator" sine "$rate" >"$work/play.log" 2>&1
    # shellcheck disable=SC1091
    . "$pulse/env"
    cd "$work"
    read -r ours fills < <(measure_run no "$program" --capture --rate "$rate" --measure --frames 0)
    theirs="" frames=""
    if [ -n "$minimal" ]; then
        read -r theirs frames < <(measure_run yes "$minimal" live "$rate" noX)
    fi
    start=$(date +%s%N)
    "$program" --capture --rate "$rate" -o "$work/first.png" 2>/dev/null
    first=$((($(date +%s%N) - start) / 1000000))
    awk -v s="$seconds" -v ours="$ours" -v fills="$fills" -v theirs="$theirs" -v frames="${frames:-0}" \
        -v server="${OSC_TEST_SOUND_SERVER:-pulseaudio}" -v rate="$rate" -v first="$first" 'BEGIN {
        ratio = "-"; theirShare = "-"; theirRate = "-"
        if (theirs != "") theirShare = sprintf("%.2f", 100 * theirs / s)
        if (frames + 0 > 0) theirRate = sprintf("%.1f", frames / s)
        if (theirs != "" && frames + 0 > 0 && fills + 0 > 0) ratio = sprintf("%.2f", (ours / fills) / (theirs / frames))
        printf "| %s | %d | %.2f | %.1f | %s | %s | %s | %d |\n", server, rate, 100 * ours / s, fills / s,
            theirShare, theirRate, ratio, first
    }'

    cd "$root"
    bash "$root/scripts/sound-server/stop.sh" "$pulse" >/dev/null 2>&1 || true
done
