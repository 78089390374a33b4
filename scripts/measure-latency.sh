#!/usr/bin/env bash
# Measures, at every offered rate, how late a fill reaches the capture module after its last
# frame was captured, and the capture device's processor use, through a private sound server
# (scripts/pulse-session.sh) playing a sine.
#
#   scripts/measure-latency.sh BUILD_DIR [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-10}
work=$(mktemp -d /tmp/osc-latency.XXXXXX)
trap 'rm -rf "$work"' EXIT

for rate in 22050 44100 48000 96000 192000; do
    bash "$root/scripts/pulse-session.sh" --dir "$work/pulse-$rate" --rate "$rate" --signal sine \
        --generator "$build/tests/capture/capture_signal" -- "$build/bench/fill_delivery" "$rate" "$seconds"
done
