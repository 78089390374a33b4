# shellcheck shell=bash
# Helpers shared by the measuring scripts (load.sh, live-vs-peers.sh, desktop-cost.sh, capture-cost.sh); sourced,
# not run. The helpers of the peers' runs (from stop_child on) read and set their caller's
# variables: work (its temporary folder), pulse (the private server's folder), seconds (the length
# of a run) and the array children (what it started, which its cleanup stops), and they set the
# run_* results that measure names.
# shellcheck disable=SC2034,SC2154

# Processor time in nanoseconds, summed over the threads of the processes PID...: the scheduler's
# own account, finer than the clock ticks of /proc/PID/stat. A process that is gone counts nothing.
load_cpu_of() {
    local pid total=0
    for pid in "$@"; do
        if [ -z "$pid" ] || [ ! -d "/proc/$pid" ]; then continue; fi
        total=$((total + $(cat /proc/"$pid"/task/*/schedstat | awk '{ns += $1} END {printf "%.0f", ns}')))
    done
    echo "$total"
}

# The ids of the processes of the private sound server that scripts/sound-server/start.sh started in DIR
# (PulseAudio, or PipeWire's pulse server, PipeWire and WirePlumber).
load_server_pids() {
    local dir=$1
    cat "$dir"/pulseaudio.pid "$dir"/pipewire-pulse.pid "$dir"/pipewire.pid "$dir"/wireplumber.pid 2>/dev/null
}

# Writes the program's settings file osc.dat into FOLDER for a continuous sweep at RATE Hz with
# the trigger TRIGGER (1 on, 0 off) and a refresh pause of 10 ms.
load_write_settings() {
    local folder=$1 rate=$2 trigger=$3
    printf '1000\r\n100\r\n100\r\n0\r\n0\r\n%s\r\n%s\r\n 1.00000\r\n 1.00000\r\n10\r\n' "$trigger" "$rate" \
        >"$folder/osc.dat"
}

# --- peers: the program and others drawing the same live input, one run each -------------------

# Stops the child PID: TERM, up to 10 s for it to end, then KILL; reaps it.
stop_child() {
    local pid=$1 state
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 1 100); do
        state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)
        [ -z "$state" ] || [ "$state" = Z ] && break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Finds the peers beside the program: the minimal client, compiled from SOURCE into $work (sets
# minimal_client, empty when it cannot be built), and xoscope (sets xoscope, empty when missing),
# which INSTALL=yes installs with apt-get (as root, or through sudo without a password).
peers_prepare() {
    local install_peers=$1 minimal_source=$2 version
    minimal_client=""
    if [ ! -f "$minimal_source" ]; then
        echo "the minimal client's source $minimal_source is missing (OSC_MINIMAL_CLIENT_SOURCE names it); skipped"
    elif ! command -v cc >/dev/null; then
        echo "no C compiler (cc) for the minimal client; skipped"
    elif cc -O2 -o "$work/minimal_client" "$minimal_source" -lpulse-simple -lpulse -lX11 -lXext -lm \
        >"$work/minimal-client-build.log" 2>&1; then
        minimal_client="$work/minimal_client"
        echo "minimal client: $minimal_source (it always triggers: measured once a rate and sound path)"
    else
        echo "the minimal client did not build (it needs libpulse, libX11 and libXext with their headers):"
        sed 's/^/  /' "$work/minimal-client-build.log" | tail -n 5
        echo "  skipped"
    fi

    xoscope=""
    if ! command -v xoscope >/dev/null && [ "$install_peers" = yes ]; then
        echo "installing xoscope"
        if [ "$(id -u)" = 0 ]; then
            apt-get install -y xoscope >"$work/apt.log" 2>&1 || echo "apt-get install xoscope failed (see $work/apt.log)"
        elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
            # The log is the caller's file; only apt-get runs as root.
            # shellcheck disable=SC2024
            sudo -n apt-get install -y xoscope >"$work/apt.log" 2>&1 || echo "apt-get install xoscope failed (see $work/apt.log)"
        else
            echo "cannot install xoscope without root (run as root: apt-get install xoscope)"
        fi
    fi
    if command -v xoscope >/dev/null; then
        xoscope=$(command -v xoscope)
        version=$(dpkg-query -W -f='${Version}' xoscope 2>/dev/null || true)
        echo "xoscope: $xoscope${version:+ $version}," \
            "arguments '${OSC_XOSCOPE_ARGS-"-r @RATE@ -p 2"}', trigger on '${OSC_XOSCOPE_TRIGGER_ON_ARGS-"-t 0:1:x"}'," \
            "off '${OSC_XOSCOPE_TRIGGER_OFF_ARGS-"-t 0:0:x"}' (its rate at most 44100 Hz)"
    else
        echo "xoscope is not installed (apt install xoscope); skipped"
    fi
}

# ALSA clients of the private home record from the private server's input.
peers_write_asoundrc() {
    (
        # shellcheck disable=SC1091
        . "$pulse/env"
        cat >"$HOME/.asoundrc" <<ALSA
pcm.!default {
    type pulse
    server "$PULSE_SERVER"
    device "osc_input"
}
ctl.!default {
    type pulse
    server "$PULSE_SERVER"
}
ALSA
    )
}

# Starts a fresh Xvfb; sets xvfb_pid and display.
start_xvfb() {
    local fd_file="$work/xvfb.display"
    : >"$fd_file"
    Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp >"$fd_file" 2>>"$work/xvfb.log" &
    xvfb_pid=$!
    children+=("$xvfb_pid")
    for _ in $(seq 1 100); do
        [ -s "$fd_file" ] && break
        sleep 0.1
    done
    display=":$(head -n 1 "$fd_file")"
    [ "$display" != ":" ] || {
        echo "Xvfb did not start; see $work/xvfb.log" >&2
        exit 1
    }
}

# Stops the child PID and takes it off the list of children.
finish_child() {
    local pid=$1 kept=() other
    stop_child "$pid"
    for other in "${children[@]}"; do [ "$other" = "$pid" ] || kept+=("$other"); done
    children=("${kept[@]}")
}

# The sample format of the record stream the server lists for process PID ("s16le 2ch 44100Hz"),
# or nothing. pactl prints it on the line "Sample S...: FORMAT" of each source output.
stream_of() {
    (
        # shellcheck disable=SC1091
        . "$pulse/env"
        pactl list source-outputs 2>/dev/null
    ) | awk -v pid="$1" '
        /^Source Output #/ { format = "" }
        /^[[:space:]]*Sample [A-Z][a-z]*: / { sub(/^[[:space:]]*Sample [A-Z][a-z]*: */, ""); format = $0 }
        /application.process.id = / { gsub(/"/, "", $3); if ($3 == pid && format != "") { print format; exit } }'
}

# Runs the peer KIND (oscillograf, minimal or xoscope) with the command COMMAND... in FOLDER under
# the private server's environment and a fresh Xvfb, and measures it for SECONDS. Sets run_cpu,
# run_server, run_x (nanoseconds), run_time (seconds), run_frames (empty when unknown), run_stream
# and run_note (why there is no number, else empty).
measure() {
    local kind=$1 folder=$2 log=$3
    shift 3
    run_note="" run_frames="" run_stream=""
    start_xvfb
    (
        # shellcheck disable=SC1091
        . "$pulse/env"
        cd "$folder" || exit
        exec env DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="oscillograf.capture.debug=true" "$@"
    ) >"$log" 2>&1 &
    local pid=$!
    children+=("$pid")
    sleep 3 # start-up and the first fills
    if ! kill -0 "$pid" 2>/dev/null; then
        run_note="ended at start (see its log)"
        finish_child "$pid"
        finish_child "$xvfb_pid"
        return
    fi
    run_stream=$(stream_of "$pid")
    # A caller's look at the running peer, outside the measured interval.
    if declare -F measure_while_running >/dev/null; then measure_while_running "$pid"; fi
    local before_frames="" after_frames=""
    if [ "$kind" = minimal ]; then
        kill -USR1 "$pid"
        sleep 0.2
        before_frames=$(sed -n 's/^frames //p' "$log" | tail -n 1)
    fi
    local start_cpu start_server start_x start_time end_cpu end_server end_x end_time
    start_cpu=$(load_cpu_of "$pid")
    # shellcheck disable=SC2046
    start_server=$(load_cpu_of $(load_server_pids "$pulse"))
    start_x=$(load_cpu_of "$xvfb_pid")
    start_time=$(date +%s.%N)
    sleep "$seconds"
    end_cpu=$(load_cpu_of "$pid")
    # shellcheck disable=SC2046
    end_server=$(load_cpu_of $(load_server_pids "$pulse"))
    end_x=$(load_cpu_of "$xvfb_pid")
    end_time=$(date +%s.%N)
    if [ "$kind" = minimal ]; then
        kill -USR1 "$pid"
        sleep 0.2
        after_frames=$(sed -n 's/^frames //p' "$log" | tail -n 1)
        [ -n "$before_frames" ] && [ -n "$after_frames" ] && run_frames=$((after_frames - before_frames))
    fi
    local stream_after
    stream_after=$(stream_of "$pid")
    if ! kill -0 "$pid" 2>/dev/null; then
        run_note="ended during the run (see its log)"
    elif [ -z "$run_stream" ] || [ -z "$stream_after" ]; then
        run_note="no record stream on the server"
    fi
    run_cpu=$((end_cpu - start_cpu))
    run_server=$((end_server - start_server))
    run_x=$((end_x - start_x))
    run_time=$(awk -v a="$start_time" -v b="$end_time" 'BEGIN { printf "%.3f", b - a }')
    finish_child "$pid"
    finish_child "$xvfb_pid"
}

# The frames drawn over the last run at RATE by a peer that keeps up: a fill of 10000 frames,
# then the refresh pause of 10 ms.
estimated_frames() { awk -v d="$run_time" -v r="$1" 'BEGIN { printf "%.0f", d / (10000 / r + 0.010) }'; }

on_off() { [ "$1" = 1 ] && echo on || echo off; }

# Percent of one core for NANOSECONDS over SECONDS.
share() { awk -v n="$1" -v d="$2" 'BEGIN { printf "%.2f", 100 * n / 1e9 / d }'; }

# The command line of the scripts that run the program beside its peers,
# `[--install-peers] BUILD_DIR [SECONDS]`: sets install_peers, build, seconds (10 by default), rates
# (OSC_PEER_RATES, else 22050 44100 96000 192000), program, generator and minimal_source, and
# checks that the build holds the program and the signal generator. root must be set.
read_peer_arguments() {
    usage() {
        echo "usage: $0 [--install-peers] BUILD_DIR [SECONDS]" >&2
        exit 2
    }
    install_peers=no
    local positional=() arg needed
    for arg in "$@"; do
        case $arg in
        --install-peers) install_peers=yes ;;
        -*) usage ;;
        *) positional+=("$arg") ;;
        esac
    done
    if [ ${#positional[@]} -lt 1 ] || [ ${#positional[@]} -gt 2 ]; then usage; fi
    build=$(cd "${positional[0]}" && pwd)
    seconds=${positional[1]:-10}
    [[ $seconds =~ ^[1-9][0-9]*$ ]] || usage
    read -r -a rates <<<"${OSC_PEER_RATES:-22050 44100 96000 192000}"
    program="$build/${OSC_PROGRAM_NAME:-oscillograf}"
    generator="$build/tests/capture/capture_signal"
    minimal_source=${OSC_MINIMAL_CLIENT_SOURCE:-$root/../shared/reference/minimal_client.c}
    for needed in "$program" "$generator"; do
        if [ ! -x "$needed" ]; then
            echo "$needed is missing: build the tests first (cmake --build ${positional[0]})" >&2
            exit 1
        fi
    done
}

# Makes the work folder /tmp/NAME.XXXXXX (work), the private server's folder in it (pulse) and the
# list of started processes (children), and stops them all and removes the folder at the end
# (kept when OSC_KEEP_LOAD_DIR is set).
peers_work() {
    work=$(mktemp -d "/tmp/$1.XXXXXX")
    pulse="$work/pulse"
    children=()
    trap peers_cleanup EXIT
}
peers_cleanup() {
    local pid
    for pid in "${children[@]}"; do stop_child "$pid"; done
    bash "$root/scripts/sound-server/stop.sh" "$pulse" >/dev/null 2>&1 || true
    if [ -n "${OSC_KEEP_LOAD_DIR:-}" ]; then echo "# logs kept in $work"; else rm -rf "$work"; fi
}
