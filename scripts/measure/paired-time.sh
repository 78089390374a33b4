#!/usr/bin/env bash
# Compares the processor time and wall time of two programs on the same command line by running
# them alternately, one run of each at a time, so that both meet the machine in the same state (on
# a shared or virtual machine the speed of the same binary can change by a fifth within minutes).
# Prints each one's median and the median of the per-pair ratio B / A with its quartiles.
#
#   scripts/measure/paired-time.sh [-n PAIRS] PROGRAM_A PROGRAM_B [ARGUMENT...]
#
# Each program runs with the same arguments, from the current folder, its output thrown away.
# Example, a series before and after a change, written to memory rather than a disk:
#   scripts/measure/paired-time.sh -n 25 old/build/oscillograf build/oscillograf \
#       --render long.wav -o /dev/shm/out/p.gif --frames 200 --jobs 2
set -euo pipefail

pairs=15
if [ "${1:-}" = "-n" ]; then
  pairs=${2:?-n needs a number}
  shift 2
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 [-n PAIRS] PROGRAM_A PROGRAM_B [ARGUMENT...]" >&2
  exit 2
fi
a=$1
b=$2
shift 2

# Runs "$@" once and prints "processor wall" in milliseconds (user + system of the child).
run_once() {
  local TIMEFORMAT='%3R %3U %3S'
  local line
  line=$({ time "$@" >/dev/null 2>&1; } 2>&1 | tail -n 1)
  awk '{ printf "%.1f %.1f\n", ($2 + $3) * 1000, $1 * 1000 }' <<<"$line"
}

samples=$(
  for ((i = 0; i < pairs; i++)); do
    echo "$(run_once "$a" "$@") $(run_once "$b" "$@")"
  done
)

# Columns: A processor, A wall, B processor, B wall.
summary() {
  local column_a=$1 column_b=$2 name=$3
  local medians ratios
  medians=$(awk -v a="$column_a" -v b="$column_b" '{ print $a, $b }' <<<"$samples")
  ratios=$(awk -v a="$column_a" -v b="$column_b" '$a > 0 { printf "%.4f\n", $b / $a }' <<<"$samples" | sort -g)
  local count
  count=$(wc -l <<<"$ratios")
  local median_a median_b
  median_a=$(cut -d' ' -f1 <<<"$medians" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  median_b=$(cut -d' ' -f2 <<<"$medians" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  awk -v n="$count" -v name="$name" -v ma="$median_a" -v mb="$median_b" '
    { v[NR] = $1 }
    END {
      printf "%-10s A %8.1f ms   B %8.1f ms   B/A %.3f (quartiles %.3f %.3f)\n", name, ma, mb,
             v[int((n + 1) / 2)], v[int((n + 3) / 4)], v[int((3 * n + 1) / 4)]
    }' <<<"$ratios"
}

echo "$pairs pairs, medians; A = $a, B = $b"
summary 1 3 processor
summary 2 4 wall
