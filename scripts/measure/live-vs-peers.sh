#!/usr/bin/env bash
# Measures the oscilloscope's processor use while it draws live frames side by side with peers
# that draw the same input: a minimal reference client (one libpulse read of a whole fill, a
# trigger search, two line traces, one MIT-SHM picture a frame) and xoscope where it is installed.
#
#   scripts/measure/live-vs-peers.sh [--install-peers] BUILD_DIR [SECONDS]
#
# For each rate (22050 44100 96000 192000 Hz; OSC_PEER_RATES chooses others) and each sound path
# (the server sharing memory with its clients, as a desktop's PulseAudio does, and everything
# through the socket, as OSC_TEST_SOUND_SHM=yes and =no do for scripts/measure/load.sh), one private
# sound server plays a sine (scripts/sound-server/start.sh, scripts/sound-server/play.sh), and the peers run one
# after the other on it, each on a fresh Xvfb, for SECONDS (10 by default) after 3 s of start-up:
#   - the program (build/oscillograf; OSC_PROGRAM_NAME names another), as scripts/measure/load.sh
#     runs it: continuous sweep, refresh pause 10 ms, trigger on and off;
#   - the minimal client, compiled from OSC_MINIMAL_CLIENT_SOURCE (by default
#     ../shared/reference/minimal_client.c beside the repository) into the temporary folder; it
#     has no trigger switch (it always searches for a rising edge) and runs once a rate and path;
#   - xoscope, trigger on and off, recording from the same server through ALSA's pulse plugin (an
#     .asoundrc in the server's private home; the private environment names the server). It is
#     no dependency: missing, it is skipped, and --install-peers installs it with apt-get (as root,
#     or through sudo without a password). Its command line comes from OSC_XOSCOPE_ARGS, in which
#     @RATE@ stands for the rate (by default "-r @RATE@ -p 2": that rate, line traces), and
#     OSC_XOSCOPE_TRIGGER_ON_ARGS / OSC_XOSCOPE_TRIGGER_OFF_ARGS (by default "-t 0:1:x", a rising
#     edge on channel A, and "-t 0:0:x", free running). xoscope 2.3 records from a sound card at
#     44100 Hz at most (8-bit): at higher rates it runs at 44100 Hz and the table compares the
#     program's cost at the rate with xoscope's at 44100 Hz, and says so. A peer's number counts
#     only when the server lists its record stream at the rate it was asked for with two channels;
#     otherwise the line says what it recorded instead.
#
# Each run prints the peer's processor time as a share of one core and per frame where the frames
# are known (the program: a fill of 10000 frames at the rate plus the refresh pause of 10 ms, as
# scripts/measure/load.sh estimates; the minimal client: its own count, read through SIGUSR1), the
# sound server's and the X server's share over the same interval, and the record stream the server
# listed. A markdown table of the ratios program/peer closes the output.
# Everything runs through the private server's environment, never the desktop's server; everything
# the script starts is stopped by process id at the end (OSC_KEEP_LOAD_DIR keeps the logs).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$root/scripts/measure/common.sh"

read_peer_arguments "$@"

# The command that reproduces this run, with the settings taken from the environment.
reproduce=""
for name in OSC_TEST_SOUND_SERVER OSC_PEER_RATES OSC_PROGRAM_NAME OSC_MINIMAL_CLIENT_SOURCE \
    OSC_XOSCOPE_ARGS OSC_XOSCOPE_TRIGGER_ON_ARGS OSC_XOSCOPE_TRIGGER_OFF_ARGS; do
    [ -n "${!name:-}" ] && reproduce+="$name=$(printf '%q' "${!name}") "
done
reproduce+=$(printf '%q ' bash scripts/measure/live-vs-peers.sh "$@")
echo "# reproduce: (cd $(printf '%q' "$root") && ${reproduce% })"
echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, $(uname -r); $seconds s a run"

peers_work osc-peers

# --- the peers ----------------------------------------------------------------------------------

peers_prepare "$install_peers" "$minimal_source"

declare -A result_cpu result_frame result_all result_missing

# Prints the line of one run and keeps its numbers under KEY. LABEL names the run.
report() {
    local key=$1 label=$2 rate=$3
    if [ -n "$run_note" ]; then
        echo "$label: $run_note; no number"
        result_missing[$key]=yes
        return
    fi
    if [[ $run_stream != *" 2ch ${rate}Hz" ]]; then
        echo "$label: the server lists its record stream as '$run_stream', not 2 channels at $rate Hz; no number"
        result_missing[$key]=yes
        return
    fi
    local cpu server x per_frame="" frames_text=""
    cpu=$(share "$run_cpu" "$run_time")
    server=$(share "$run_server" "$run_time")
    x=$(share "$run_x" "$run_time")
    if [ -n "$run_frames" ] && [ "$run_frames" -gt 0 ]; then
        per_frame=$(awk -v n="$run_cpu" -v f="$run_frames" 'BEGIN { printf "%.0f", n / 1e3 / f }')
        if [ -n "${run_frames_estimated:-}" ]; then
            frames_text=", ${per_frame} µs a frame ($run_frames frames, estimated)"
        else
            frames_text=", ${per_frame} µs a frame ($run_frames frames counted)"
        fi
    fi
    echo "$label: $cpu % of one core over $run_time s$frames_text; sound server $server %, X server $x %; stream $run_stream"
    result_cpu[$key]=$cpu
    result_frame[$key]=$per_frame
    result_all[$key]=$(share $((run_cpu + run_server + run_x)) "$run_time")
}

# --- the runs -----------------------------------------------------------------------------------

for shm in yes no; do
    for rate in "${rates[@]}"; do
        echo
        echo "## $rate Hz, shared memory $shm"
        rm -rf "$pulse"
        OSC_TEST_SOUND_SHM=$shm bash "$root/scripts/sound-server/start.sh" "$pulse" "$rate" >"$work/pulse-start.log" 2>&1 || {
            echo "the private sound server did not start:" >&2
            cat "$work/pulse-start.log" >&2
            exit 1
        }
        bash "$root/scripts/sound-server/play.sh" "$pulse" "$rate" "$generator" sine "$rate" >"$work/pulse-play.log" 2>&1 || {
            echo "the signal did not play:" >&2
            cat "$work/pulse-play.log" >&2
            exit 1
        }
        peers_write_asoundrc

        for trigger in 1 0; do
            folder="$work/osc-$rate-$trigger-$shm"
            mkdir -p "$folder"
            cp -R "$root/assets/." "$folder/"
            load_write_settings "$folder" "$rate" "$trigger"
            log="$work/oscillograf-$rate-$trigger-$shm.log"
            measure oscillograf "$folder" "$log" "$program"
            run_frames=$(estimated_frames "$rate")
            run_frames_estimated=yes
            report "$rate/$trigger/$shm/osc" "oscillograf, trigger $(on_off "$trigger")" "$rate"
            run_frames_estimated=""
            restarts=$(grep -c 'fill started again' "$log" || true)
            [ "$restarts" = 0 ] || echo "  fills started again: $restarts"
        done

        if [ -n "$minimal_client" ]; then
            log="$work/minimal-$rate-$shm.log"
            measure minimal "$work" "$log" "$minimal_client" live "$rate"
            report "$rate/$shm/minimal" "minimal client (always triggers)" "$rate"
        fi

        if [ -n "$xoscope" ]; then
            for trigger in 1 0; do
                if [ "$trigger" = 1 ]; then trigger_args=${OSC_XOSCOPE_TRIGGER_ON_ARGS-"-t 0:1:x"}; else trigger_args=${OSC_XOSCOPE_TRIGGER_OFF_ARGS-"-t 0:0:x"}; fi
                read -r -a args <<<"${OSC_XOSCOPE_ARGS-"-r @RATE@ -p 2"} $trigger_args"
                # Its sound-card input goes up to 44100 Hz.
                xoscope_rate=$((rate > 44100 ? 44100 : rate))
                args=("${args[@]//@RATE@/$xoscope_rate}")
                folder="$work/xoscope-$rate-$trigger-$shm"
                mkdir -p "$folder"
                measure xoscope "$folder" "$work/xoscope-$rate-$trigger-$shm.log" "$xoscope" "${args[@]}"
                # It may record at a rate of its own choosing (2.3 takes 44100 Hz when asked for
                # 22050): its cost is counted at the rate it recorded at, and the line says so.
                recorded_rate=$(sed -n 's/.* 2ch \([0-9]*\)Hz$/\1/p' <<<"$run_stream")
                [ -n "$recorded_rate" ] && xoscope_rate=$recorded_rate
                label="xoscope, trigger $(on_off "$trigger")"
                [ "$xoscope_rate" = "$rate" ] || label="$label, recording at $xoscope_rate Hz"
                report "$rate/$trigger/$shm/xoscope" "$label" "$xoscope_rate"
            done
        fi
        bash "$root/scripts/sound-server/stop.sh" "$pulse" >/dev/null 2>&1 || true
    done
done

# --- the table ----------------------------------------------------------------------------------

# A ratio of two numbers, or "–" when either is missing.
ratio() { [ -n "${1:-}" ] && [ -n "${2:-}" ] && awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "–" }' || echo "–"; }
# The cell of the run KEY: its share (and time per frame), "no number" when it ran without one.
cell() {
    local key=$1
    if [ -n "${result_cpu[$key]:-}" ]; then
        echo "${result_cpu[$key]} %${result_frame[$key]:+ (${result_frame[$key]} µs)}"
    elif [ -n "${result_missing[$key]:-}" ]; then
        echo "no number"
    else
        echo "–"
    fi
}

echo
echo "Processor time as a share of one core (per frame in brackets); 'with servers' adds the sound"
echo "server's and the X server's time over the same interval. The minimal client always triggers:"
echo "both trigger rows compare with its one run. xoscope records at 44100 Hz at most (and 2.3 takes"
echo "44100 Hz when asked for 22050): its column is its cost at the rate its line names. 'no number':"
echo "the run's line above says why."
echo
echo "| rate | trigger | shared memory | oscillograf | minimal client | xoscope | osc/minimal | osc/minimal per frame | osc/minimal with servers | osc/xoscope | osc/xoscope with servers |"
echo "|---:|:---:|:---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for shm in yes no; do
    for rate in "${rates[@]}"; do
        for trigger in 1 0; do
            o="$rate/$trigger/$shm/osc" m="$rate/$shm/minimal" x="$rate/$trigger/$shm/xoscope"
            printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$rate" \
                "$(on_off "$trigger")" "$shm" \
                "$(cell "$o")" "$(cell "$m")" "$(cell "$x")" \
                "$(ratio "${result_cpu[$o]:-}" "${result_cpu[$m]:-}")" \
                "$(ratio "${result_frame[$o]:-}" "${result_frame[$m]:-}")" \
                "$(ratio "${result_all[$o]:-}" "${result_all[$m]:-}")" \
                "$(ratio "${result_cpu[$o]:-}" "${result_cpu[$x]:-}")" \
                "$(ratio "${result_all[$o]:-}" "${result_all[$x]:-}")"
        done
    done
done
