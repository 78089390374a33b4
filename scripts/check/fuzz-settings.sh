#!/usr/bin/env bash
# Fuzzes the settings reader with libFuzzer for a bounded time, in the clang build folder build-fuzz.
#   FUZZ_SECONDS   how long to fuzz (default 60)
#   FUZZ_BUILD_DIR the clang build folder (default <repo>/build-fuzz)
# The run starts from the kept inputs in tests/files/settings_corpus (which the normal tests replay
# through the settings reader). An input that makes the target fail is copied there as a regression case,
# and the script exits non-zero.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
kept=$root/tests/files/settings_corpus

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSC_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DOSC_BUILD_BENCH=OFF
fi
ninja -C "$build" -j2 fuzz_settings

work=$build/fuzz-settings/corpus        # what this run finds; grows from run to run
artifacts=$build/fuzz-settings/failures
mkdir -p "$work" "$artifacts"
rm -f "$artifacts"/*

status=0
# -timeout: one input taking 10 s counts as a hang; -rss_limit_mb: 2 GB counts as running away.
"$build/tests/files/fuzz_settings" "$work" "$kept" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 || status=$?

shopt -s nullglob
failures=("$artifacts"/*)
if [ ${#failures[@]} -gt 0 ]; then
  for f in "${failures[@]}"; do
    cp "$f" "$kept/regression-$(basename "$f")"
    echo "kept failing input: tests/files/settings_corpus/regression-$(basename "$f")"
  done
  [ "$status" -ne 0 ] || status=1
fi
if [ "$status" -ne 0 ]; then
  echo "fuzz-settings: FAILED (exit $status)" >&2
else
  echo "fuzz-settings: no failure in ${seconds} s"
fi
exit "$status"
