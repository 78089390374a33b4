#!/usr/bin/env bash
# Measures what the whole desktop spends while a scope draws live input: the scope's own processor
# time, the sound server's (all its processes) and the X server's, over one interval, on each
# installed sound server, side by side with the peers of scripts/measure/live-vs-peers.sh.
#
#   scripts/measure/desktop-cost.sh [--install-peers] BUILD_DIR [SECONDS]
#
# For each server (PulseAudio and PipeWire with its pulse server, those installed;
# OSC_COST_SERVERS="pulseaudio pipewire" chooses), each sound path (shared memory on and off, as
# OSC_TEST_SOUND_SHM=yes and =no) and each rate (22050 44100 96000 192000 Hz; OSC_PEER_RATES
# chooses others), one private server (scripts/sound-server/start.sh; PipeWire with its own default
# cycles unless OSC_TEST_PIPEWIRE_VM=yes) plays a sine from a second client
# (scripts/sound-server/play.sh), so that the graph's cycle is the one a desktop with music playing
# runs at. Then, for SECONDS each (10 by default):
#   - the player alone: the sound server's share without a scope;
#   - the program (BUILD_DIR/oscillograf, trigger on), the minimal client and xoscope (where
#     installed; --install-peers installs it), one after the other, each on a fresh Xvfb, as
#     live-vs-peers.sh runs them (its pieces are in scripts/measure/common.sh);
#   - xoscope again, with the program drawing the same input beside it (on an Xvfb of its own,
#     not measured): what the program's stream costs a neighbour on the same source.
# Each run prints the scope's share of one core, the sound server's (and what is left of it after
# the player alone: the cost of the scope's stream), the X server's, their sum, and on PipeWire the
# graph's quantum (the driver's cycle in frames, from pw-top) without and with the scope. A
# markdown table of all runs ends the output. Everything it starts is stopped by process id.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$root/scripts/measure/common.sh"

read_peer_arguments "$@"
if [ -n "${OSC_COST_SERVERS:-}" ]; then
    read -r -a servers <<<"$OSC_COST_SERVERS"
else
    servers=()
    command -v pulseaudio >/dev/null && servers+=(pulseaudio)
    command -v pipewire >/dev/null && command -v pipewire-pulse >/dev/null && command -v wireplumber >/dev/null &&
        servers+=(pipewire)
fi
[ ${#servers[@]} -gt 0 ] || {
    echo "neither PulseAudio nor PipeWire with its pulse server is installed" >&2
    exit 1
}
export OSC_TEST_PIPEWIRE_VM=${OSC_TEST_PIPEWIRE_VM:-no}

echo "# reproduce: (cd $(printf '%q' "$root") && OSC_COST_SERVERS='${servers[*]}' OSC_PEER_RATES='${rates[*]}' OSC_TEST_PIPEWIRE_VM=$OSC_TEST_PIPEWIRE_VM $(printf '%q ' bash scripts/measure/desktop-cost.sh "$@"))"
echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, $(uname -r); $seconds s a run"

peers_work osc-desktop-cost

peers_prepare "$install_peers" "$minimal_source"

# The quantum PipeWire's graph runs at now: the frames of a cycle of its driver, the test server's
# null sink. pw-top prints it; one that has no batch mode (before PipeWire 0.3.70 or so) is run on
# a pseudo-terminal for two seconds and its screen read.
graph_quantum() {
    (
        # shellcheck disable=SC1091
        . "$pulse/env"
        if pw-top --help 2>&1 | grep -q -- '--batch-mode'; then
            pw-top -b -n 2 2>/dev/null
        else
            # timeout ends it, which is no failure here.
            cd "$work" && { timeout 2.5 script -qc "TERM=xterm COLUMNS=200 LINES=40 pw-top" /dev/null 2>/dev/null || true; } |
                sed 's/\x1b\[[0-9;?]*[a-zA-Z]/ /g; s/\x1b[()][A-Z0-9]/ /g' | tr '\r' '\n'
        fi
    ) | awk '/ osc_sink *$/ && $3 ~ /^[0-9]+$/ { q = $3 } END { print q }'
}

# The program drawing the live input at $rate on an Xvfb of its own, in the background while
# another peer is measured: start_beside starts it, stop_beside stops it and its Xvfb.
start_beside() {
    local folder="$work/beside-$server-$rate-$shm"
    mkdir -p "$folder"
    cp -R "$root/assets/." "$folder/"
    load_write_settings "$folder" "$rate" 1
    start_xvfb
    beside_xvfb=$xvfb_pid
    (
        # shellcheck disable=SC1091
        . "$pulse/env"
        cd "$folder" || exit
        exec env DISPLAY="$display" QT_QPA_PLATFORM=xcb "$program"
    ) >"$folder/log" 2>&1 &
    beside_pid=$!
    children+=("$beside_pid")
    sleep 2
}
stop_beside() {
    finish_child "$beside_pid"
    finish_child "$beside_xvfb"
}

run_quantum=""
measure_while_running() { [ "$server" != pipewire ] || run_quantum=$(graph_quantum); }

declare -a rows
for server in "${servers[@]}"; do
    for shm in yes no; do
        for rate in "${rates[@]}"; do
            echo
            echo "## $server, $rate Hz, shared memory $shm"
            rm -rf "$pulse"
            OSC_TEST_SOUND_SERVER=$server OSC_TEST_SOUND_SHM=$shm \
                bash "$root/scripts/sound-server/start.sh" "$pulse" "$rate" >"$work/pulse-start.log" 2>&1 || {
                echo "the private sound server did not start:" >&2
                cat "$work/pulse-start.log" >&2
                exit 1
            }
            bash "$root/scripts/sound-server/play.sh" "$pulse" "$rate" "$generator" sine "$rate" \
                >"$work/pulse-play.log" 2>&1 || {
                echo "the signal did not play:" >&2
                cat "$work/pulse-play.log" >&2
                exit 1
            }
            peers_write_asoundrc

            alone_quantum=""
            [ "$server" != pipewire ] || alone_quantum=$(graph_quantum)
            # shellcheck disable=SC2046
            idle_start=$(load_cpu_of $(load_server_pids "$pulse"))
            idle_time=$(date +%s.%N)
            sleep "$seconds"
            # shellcheck disable=SC2046
            idle_cpu=$(($(load_cpu_of $(load_server_pids "$pulse")) - idle_start))
            idle_time=$(awk -v a="$idle_time" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
            idle_share=$(share "$idle_cpu" "$idle_time")
            echo "the player alone: sound server $idle_share %${alone_quantum:+, quantum $alone_quantum}"

            peers=(oscillograf)
            [ -z "$minimal_client" ] || peers+=(minimal)
            [ -z "$xoscope" ] || peers+=(xoscope xoscope-beside)
            for peer in "${peers[@]}"; do
                run_quantum=""
                peer_rate=$rate
                case $peer in
                oscillograf)
                    folder="$work/osc-$server-$rate-$shm"
                    mkdir -p "$folder"
                    cp -R "$root/assets/." "$folder/"
                    load_write_settings "$folder" "$rate" 1
                    measure oscillograf "$folder" "$work/$peer-$server-$rate-$shm.log" "$program"
                    ;;
                minimal)
                    measure minimal "$work" "$work/$peer-$server-$rate-$shm.log" "$minimal_client" live "$rate"
                    ;;
                xoscope | xoscope-beside)
                    # Its sound-card input goes up to 44100 Hz (see live-vs-peers.sh).
                    peer_rate=$((rate > 44100 ? 44100 : rate))
                    read -r -a args <<<"${OSC_XOSCOPE_ARGS-"-r @RATE@ -p 2"} ${OSC_XOSCOPE_TRIGGER_ON_ARGS-"-t 0:1:x"}"
                    args=("${args[@]//@RATE@/$peer_rate}")
                    folder="$work/$peer-$server-$rate-$shm"
                    mkdir -p "$folder"
                    # Beside: the program draws the same input on an Xvfb of its own all the while
                    # (not measured): what xoscope pays for the program's stream on the same source.
                    [ "$peer" = xoscope ] || start_beside
                    measure xoscope "$folder" "$work/$peer-$server-$rate-$shm.log" "$xoscope" "${args[@]}"
                    [ "$peer" = xoscope ] || stop_beside
                    recorded=$(sed -n 's/.* 2ch \([0-9]*\)Hz$/\1/p' <<<"$run_stream")
                    [ -z "$recorded" ] || peer_rate=$recorded
                    ;;
                esac
                label="$peer${peer_rate:+ at $peer_rate Hz}"
                [ "$peer" != xoscope-beside ] || label="xoscope at $peer_rate Hz beside the program"
                if [ -n "$run_note" ]; then
                    echo "$label: $run_note; no number"
                    rows+=("| $server | $rate | $shm | $peer | no number | | | | | ${alone_quantum:-–} | – |")
                    continue
                fi
                peer_share=$(share "$run_cpu" "$run_time")
                server_share=$(share "$run_server" "$run_time")
                stream_share=$(awk -v s="$server_share" -v i="$idle_share" 'BEGIN { printf "%.2f", s - i }')
                x_share=$(share "$run_x" "$run_time")
                desktop=$(awk -v p="$peer_share" -v s="$server_share" -v x="$x_share" 'BEGIN { printf "%.2f", p + s + x }')
                echo "$label: $peer_share % of one core over $run_time s; sound server $server_share % ($stream_share % for" \
                    "its stream), X server $x_share %; all $desktop %; stream $run_stream${run_quantum:+; quantum $run_quantum}"
                if [ "$peer" = oscillograf ]; then
                    restarts=$(grep -c 'fill started again' "$work/$peer-$server-$rate-$shm.log" || true)
                    [ "$restarts" = 0 ] || echo "  fills started again: $restarts"
                fi
                rows+=("| $server | $rate | $shm | $label | $peer_share | $server_share | $stream_share | $x_share | $desktop | ${alone_quantum:-–} | ${run_quantum:-–} |")
            done
            bash "$root/scripts/sound-server/stop.sh" "$pulse" >/dev/null 2>&1 || true
        done
    done
done

echo
echo "Shares of one core over $seconds s. 'for its stream': the sound server's share less its share with"
echo "the player alone. 'all': the scope, the sound server and the X server. Quantum: PipeWire's cycle in"
echo "frames without the scope (the player alone) and with it."
echo
echo "| server | rate | shared memory | scope | scope % | sound server % | for its stream % | X server % | all % | quantum alone | quantum with scope |"
echo "|---|---:|:---:|---|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
