# Helpers shared by the sound-server scripts beside it; sourced, not run.

# Creates DIR and the private folders a server and its clients use.
pulse_prepare_dir() {
    local dir=$1
    mkdir -p "$dir"
    local sub
    for sub in home runtime state config; do
        mkdir -p "$dir/$sub"
        chmod 700 "$dir/$sub"
    done
}

# Writes DIR/client.conf and DIR/env, the environment under which a client talks to SERVER only.
pulse_write_client_env() {
    local dir=$1 server=$2
    cat >"$dir/client.conf" <<CONF
autospawn = no
enable-shm = ${OSC_TEST_SOUND_SHM:-no}
enable-memfd = ${OSC_TEST_SOUND_SHM:-no}
default-server = $server
CONF
    cat >"$dir/env" <<ENV
export HOME='$dir/home'
export XDG_RUNTIME_DIR='$dir/runtime'
export XDG_CONFIG_HOME='$dir/config'
export PULSE_RUNTIME_PATH='$dir/runtime/pulse'
export PULSE_STATE_PATH='$dir/state'
export PULSE_CONFIG='$dir/daemon.conf'
export PULSE_CLIENTCONFIG='$dir/client.conf'
export PULSE_SERVER='$server'
export PULSE_COOKIE='$dir/state/cookie'
ENV
}

# Sends TERM to the process whose id is in FILE and waits up to 10 s for it, then KILL.
# Only that process is touched; the file is removed.
pulse_stop_pid() {
    local file=$1
    [ -f "$file" ] || return 0
    local pid
    pid=$(cat "$file")
    rm -f "$file"
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    local i
    for i in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}
