#!/usr/bin/env bash
# Measures, at every offered rate, how late a fill reaches the capture module after its last
# frame was captured, and the capture device's processor use, through a private sound server
# (scripts/sound-server/session.sh) playing a sine.
#
#   scripts/measure/latency.sh BUILD_DIR [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-10}
work=$(mktemp -d /tmp/osc-latency.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A rate that cannot be measured (its server did not start, or no fill came) is named, and the
# other rates are still measured; the script then keeps its logs and exits with 1.
failed=()
for rate in 22050 44100 48000 96000 192000; do
    if ! bash "$root/scripts/sound-server/session.sh" --dir "$work/pulse-$rate" --rate "$rate" --signal sine \
        --generator "$build/tests/capture/capture_signal" -- "$build/bench/fill_delivery" "$rate" "$seconds"; then
        echo "rate $rate Hz: not measured (see the lines above)" >&2
        failed+=("$rate")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    trap - EXIT
    echo "not measured at ${failed[*]} Hz; the logs stay in $work" >&2
    exit 1
fi
