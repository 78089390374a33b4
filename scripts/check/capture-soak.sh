#!/usr/bin/env bash
# Runs the capture tests through a real sound server many times in a row with the machine busy, on
# each installed server, and counts how often they held and how many fills the program started
# again because the server's input broke (logged under oscillograf.capture).
#
#   scripts/check/capture-soak.sh BUILD_DIR [RUNS] [LOAD]
#
# RUNS (20 by default) rounds of the ramp and sine tests at every rate (as many at once as there
# are processors, each on a server of its own), on PulseAudio and on
# PipeWire (whichever the build's tests were configured for; see tests/CMakeLists.txt). LOAD is the
# number of busy processes that run beside them for the whole time (the number of processors by
# default; 0 for a quiet machine). The busy processes are stopped at the end, whatever happens.
# OSC_SOAK_SERVERS="pipewire-default ..." runs those servers only. Each failing round's output is
# kept in BUILD_DIR/soak/.
set -uo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [RUNS] [LOAD]}" && pwd)
runs=${2:-20}
load=${3:-$(nproc)}
out="$build/soak"
mkdir -p "$out"

busy=()
cleanup() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap cleanup EXIT
for ((i = 0; i < load; i++)); do
    sh -c 'while :; do :; done' &
    busy+=($!)
done

servers=${OSC_SOAK_SERVERS:-$(cd "$build" && ctest -N -L pulse 2>/dev/null | sed -n 's/.*Test *#[0-9]*: capture_\([a-z-]*\)_ramp_.*/\1/p' | sort -u)}
if [ -z "$servers" ]; then
    echo "the build has no capture tests through a sound server (none was installed when it was configured)" >&2
    exit 1
fi
status=0
for server in $servers; do
    held=0 restarts=0
    for ((run = 1; run <= runs; run++)); do
        log="$out/$server-$run.log"
        if (cd "$build" && QT_LOGGING_RULES="oscillograf.capture.debug=true" \
            ctest -R "capture_${server}_(ramp|sine)_" -j "$(nproc)" --output-on-failure -V) >"$log" 2>&1; then
            held=$((held + 1))
        else
            status=1
            echo "$server round $run failed: $log"
        fi
        restarts=$((restarts + $(grep -c 'fill started again' "$log" || true)))
        if grep -q 'tests passed, 0 tests failed' "$log"; then rm -f "$log"; fi
    done
    echo "$server: $held of $runs rounds held beside $load busy processes; fills started again: $restarts"
done
exit "$status"
