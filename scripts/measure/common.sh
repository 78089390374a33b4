# shellcheck shell=bash
# Helpers shared by the measuring scripts (load.sh, live-vs-peers.sh); sourced, not run.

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
