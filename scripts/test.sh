#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, widget and integration tests (with a
# private sound server), a short run of the benchmarks, the settings-file fuzzer for a bounded
# time, and the whole test suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)

step() { printf '\n==== %s ====\n' "$*"; }

# Where no session gives the tests a runtime folder (a container, a root shell), one of their own
# for the run; else the toolkit makes /tmp/runtime-root and says so at every program start.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

step "packages"
bash scripts/install-deps.sh --test

step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

# The tests through a real sound server run one at a time, after the others: each judges every
# sample a server delivers while the machine is busy, and a second server's tests and a parallel
# build beside it are load enough. A server can still lose a stretch of input and tell no client
# (PipeWire did, a cycle at a time, with cycles of a few milliseconds in a virtual machine; see
# scripts/sound-server/start.sh), so such a test is run up to three times; one that fails three times in a
# row fails the run.
pulse_runs=(--repeat until-pass:3)
step "tests"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600 -LE pulse)
step "tests through private sound servers"
(cd build && ctest --output-on-failure --timeout 600 -L pulse "${pulse_runs[@]}")

step "benchmarks (short run)"
for bench in build/bench/*_bench; do
  [ -x "$bench" ] || continue
  QT_QPA_PLATFORM=offscreen "$bench" --benchmark_min_time=0.05
done

if [ -x scripts/check/fuzz-settings.sh ]; then
  step "fuzzing the settings reader"
  bash scripts/check/fuzz-settings.sh
fi

# Under the sanitizers the client runs several times slower, and on a small machine PipeWire's
# graph was seen to drop and repeat whole cycles of input beside it. The sanitizer pass captures
# through PulseAudio only; the pass above covers PipeWire.
step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSC_SANITIZE=ON -DOSC_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 &&
  ctest --output-on-failure -j "$jobs" --timeout 900 -LE pulse && ctest --output-on-failure --timeout 900 -L pulse -LE pipewire "${pulse_runs[@]}")
