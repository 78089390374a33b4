#!/usr/bin/env bash
# Starts a private sound server for the capture tests and waits until it answers.
#
#   scripts/sound-server/start.sh DIR RATE
#
# The server is PulseAudio where `pulseaudio` is installed, else PipeWire with its pulse server
# (pipewire, wireplumber, pipewire-pulse); OSC_TEST_SOUND_SERVER=pulseaudio or =pipewire chooses.
# Either way clients talk to it through the pulse protocol on a socket under DIR, and it never
# touches the machine's own server or session (own runtime folder, sockets and session bus).
# DIR/server.pid holds the id of the process that serves the pulse protocol.
#
# Everything the server and its clients use lives under DIR (home, runtime and state folders,
# daemon and client configuration, the socket, the log). The server has one null sink at RATE
# (stereo s16le) and a remapped copy of its monitor, `osc_input`, as the default source, so that
# the tests have a monitor and an ordinary source carrying the same signal.
# Shared memory is off on both sides (PulseAudio 16.1 was seen to abort in memblock.c during
# stream reconnects with it on) unless OSC_TEST_SOUND_SHM=yes, which runs server and clients with
# shared memory, as a desktop's PulseAudio does (for measurements; the tests keep it off). Clients
# never autospawn a server of their own.
#
# DIR/env holds the client environment: `. DIR/env` before running a client by hand.
# Stop the server with scripts/sound-server/stop.sh DIR.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 DIR RATE" >&2
    exit 2
fi
dir=$1
rate=$2

script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$script_dir/common.sh"

pulse_prepare_dir "$dir"
dir=$(cd "$dir" && pwd)

if [ -f "$dir/server.pid" ] && kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
    echo "a server is already running for $dir" >&2
    exit 1
fi

shm=${OSC_TEST_SOUND_SHM:-no}
if [ "$shm" != yes ] && [ "$shm" != no ]; then
    echo "OSC_TEST_SOUND_SHM must be yes or no" >&2
    exit 2
fi
kind=${OSC_TEST_SOUND_SERVER:-}
if [ -z "$kind" ]; then
    if command -v pulseaudio >/dev/null; then kind=pulseaudio; else kind=pipewire; fi
fi

# Waits until the server answers with the test's input source, or gives up after 30 s; the
# arguments name the pid files of the processes that must stay up meanwhile.
wait_for_server() {
    local pid_file
    for _ in $(seq 1 300); do
        for pid_file in "$@"; do
            if ! kill -0 "$(cat "$dir/$pid_file")" 2>/dev/null; then
                echo "the server ended at start ($pid_file); see the logs in $dir" >&2
                return 1
            fi
        done
        if pactl info >/dev/null 2>&1 && pactl list short sources 2>/dev/null | grep -q osc_input; then
            return 0
        fi
        sleep 0.1
    done
    echo "the server did not answer within 30 s; see the logs in $dir" >&2
    return 1
}

if [ "$kind" = pipewire ]; then
    pulse_write_client_env "$dir" "unix:$dir/runtime/native"
    # PipeWire makes osc_input a loopback: a capture and a playback stream of its own with a buffer
    # between them, which on a busy machine now and then runs dry and puts silence into what it
    # passes on, inside the server, where no client can see it. The tests that judge captured
    # content record the sink's monitor directly on this server (OSC_TEST_CAPTURE_SOURCE).
    cat >>"$dir/env" <<ENV
export PIPEWIRE_RUNTIME_DIR='$dir/runtime'
export XDG_STATE_HOME='$dir/state'
export DBUS_SESSION_BUS_ADDRESS='unix:path=$dir/runtime/bus'
export OSC_TEST_CAPTURE_SOURCE=osc_sink.monitor
ENV
    # shellcheck disable=SC1091
    . "$dir/env"
    # WirePlumber needs a session bus: a private one, on a socket under DIR.
    dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" \
        </dev/null >>"$dir/dbus.log" 2>&1 &
    echo $! >"$dir/dbus.pid"
    for _ in $(seq 1 100); do
        [ -S "$dir/runtime/bus" ] && break
        sleep 0.1
    done
    mkdir -p "$dir/config/pipewire/pipewire.conf.d" "$dir/config/pipewire/pipewire-pulse.conf.d"
    # WirePlumber brings up no device: the tests use the null sink below only, and the server must
    # never open the machine's sound cards or cameras. Nor does it watch Bluetooth, whose monitor
    # asks logind for seats: without /run/systemd (a container without systemd) WirePlumber 0.4
    # exits at start; and no flatpak portal. WirePlumber 0.4 reads the Lua fragments (merged with
    # its own, by name, before its 90-enable-all.lua), 0.5 the profile's features.
    mkdir -p "$dir/config/wireplumber/main.lua.d" "$dir/config/wireplumber/bluetooth.lua.d" \
        "$dir/config/wireplumber/wireplumber.conf.d"
    cat >"$dir/config/wireplumber/main.lua.d/80-osc-test.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
LUA
    cat >"$dir/config/wireplumber/bluetooth.lua.d/80-osc-test.lua" <<'LUA'
bluez_monitor.enabled = false
LUA
    cat >"$dir/config/wireplumber/wireplumber.conf.d/80-osc-test.conf" <<'CONF'
wireplumber.profiles = {
    main = {
        hardware.audio = disabled
        hardware.bluetooth = disabled
        hardware.video = disabled
    }
}
CONF
    # In a virtual machine PipeWire runs its graph in cycles of at least 1024 frames and 1024/48000 s
    # (the vm.overrides of its own configuration): a guest's processor can be held up for longer than
    # a cycle of a few milliseconds, and PipeWire then drops or repeats a whole cycle of input and
    # tells no client. PipeWire recognises a virtual machine by its DMI tables, which a container
    # hides; the processor's hypervisor flag still tells, and then the test server runs every cycle
    # at the least power of two of frames that meets both (OSC_TEST_PIPEWIRE_VM=yes or =no decides
    # instead): 1024 frames up to 48000 Hz, 2048 at 96000 Hz, 4096 at 192000 Hz, above PipeWire's
    # usual longest cycle. The cycle, in frames, goes to the tests in OSC_TEST_SERVER_CYCLE_FRAMES:
    # input reaches a client a cycle at a time, so when it was captured is known to within a cycle.
    vm=${OSC_TEST_PIPEWIRE_VM:-}
    if [ -n "$vm" ] && [ "$vm" != yes ] && [ "$vm" != no ]; then
        echo "OSC_TEST_PIPEWIRE_VM must be yes or no" >&2
        exit 2
    fi
    if [ -z "$vm" ]; then
        if grep -qw hypervisor /proc/cpuinfo 2>/dev/null; then vm=yes; else vm=no; fi
    fi
    quantum_settings='' pulse_quantum=''
    if [ "$vm" = yes ]; then
        cycle=1024
        while [ $((cycle * 48000)) -lt $((rate * 1024)) ]; do cycle=$((cycle * 2)); done
        quantum_settings="default.clock.min-quantum = $cycle
    default.clock.max-quantum = $((cycle > 2048 ? cycle : 2048))"
        pulse_quantum="pulse.min.quantum = $cycle/$rate"
        echo "export OSC_TEST_SERVER_CYCLE_FRAMES=$cycle" >>"$dir/env"
    fi
    # The graph runs at RATE only, with a null sink whose monitor the tests record.
    cat >"$dir/config/pipewire/pipewire.conf.d/osc-test.conf" <<CONF
context.properties = {
    default.clock.rate = $rate
    default.clock.allowed-rates = [ $rate ]
    $quantum_settings
}
context.objects = [
    { factory = adapter
        args = {
            factory.name = support.null-audio-sink
            node.name = osc_sink
            node.description = "Test sink"
            media.class = Audio/Sink
            audio.format = S16LE
            audio.rate = $rate
            audio.channels = 2
            audio.position = [ FL FR ]
        }
    }
]
CONF
    cat >"$dir/config/pipewire/pipewire-pulse.conf.d/osc-test.conf" <<CONF
pulse.properties = {
    server.address = [ "unix:$dir/runtime/native" ]
    $pulse_quantum
}
CONF
    # Each process logs its warnings (a stream's overrun or underrun among them) under DIR.
    PIPEWIRE_DEBUG=${PIPEWIRE_DEBUG:-W} pipewire </dev/null >>"$dir/pipewire.log" 2>&1 &
    echo $! >"$dir/pipewire.pid"
    for _ in $(seq 1 100); do
        [ -S "$dir/runtime/pipewire-0" ] && break
        sleep 0.1
    done
    PIPEWIRE_DEBUG=${PIPEWIRE_DEBUG:-W} wireplumber </dev/null >>"$dir/wireplumber.log" 2>&1 &
    echo $! >"$dir/wireplumber.pid"
    PIPEWIRE_DEBUG=${PIPEWIRE_DEBUG:-W} pipewire-pulse </dev/null >>"$dir/pipewire-pulse.log" 2>&1 &
    echo $! >"$dir/pipewire-pulse.pid"
    cp "$dir/pipewire-pulse.pid" "$dir/server.pid"
    for _ in $(seq 1 300); do
        pactl list short sinks 2>/dev/null | grep -q osc_sink && break
        sleep 0.1
    done
    pactl load-module module-remap-source source_name=osc_input master=osc_sink.monitor channels=2 \
        channel_map=front-left,front-right master_channel_map=front-left,front-right remix=no \
        >/dev/null 2>>"$dir/pipewire-pulse.log" || true
    pactl set-default-sink osc_sink 2>/dev/null || true
    for _ in $(seq 1 100); do
        pactl list short sources 2>/dev/null | grep -q osc_input && break
        sleep 0.1
    done
    pactl set-default-source osc_input 2>/dev/null || true
    if wait_for_server dbus.pid pipewire.pid wireplumber.pid pipewire-pulse.pid; then exit 0; fi
    "$script_dir/stop.sh" "$dir" || true
    exit 1
fi

cat >"$dir/daemon.conf" <<EOF
enable-shm = $shm
enable-memfd = $shm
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
cp "$dir/pulseaudio.pid" "$dir/server.pid"
if wait_for_server pulseaudio.pid; then exit 0; fi
"$script_dir/stop.sh" "$dir" || true
exit 1
