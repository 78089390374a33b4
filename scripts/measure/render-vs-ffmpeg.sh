#!/usr/bin/env bash
# Runs `oscillograf --render` and ffmpeg's showwaves filter side by side on the same work and prints
# the processor time (user + system, of the whole process) and the wall time each takes per
# picture: a series of 200 pictures of 413 x 300 and a single picture, as PNG and as GIF, from a
# 60 s stereo WAV at 44100 Hz (a 50 Hz sine on the left, 330 Hz on the right). showwaves draws
# 413 x 24 = 9912 samples a picture, about the renderer's fill of 10000 frames.
#
#   scripts/measure/render-vs-ffmpeg.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR is a CMake build folder holding the program (or the program's path). Each command
# runs ROUNDS times (default 5), a single picture 20 times a round; the table shows the lowest,
# middle and highest of the rounds, and how many times the processor time ffmpeg's takes. The
# series also runs with --jobs 1 (when the build has it). Runs in a temporary folder on TMPDIR's
# disk.
#
# ffmpeg is no dependency of the program: without it the script says so and does nothing.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [ROUNDS]" >&2
  exit 2
fi
program=$1
[ -d "$program" ] && program=$program/oscillograf
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
program=$(realpath "$program")
rounds=${2:-5}
if ! command -v ffmpeg >/dev/null; then
  echo "ffmpeg is not installed: the comparison needs it (it is no dependency of oscillograf;" \
    "apt-get install ffmpeg brings it)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ffmpeg -v error -f lavfi -i "sine=frequency=50:sample_rate=44100:duration=60" \
  -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=60" \
  -filter_complex "[0:a][1:a]amerge=inputs=2" -c:a pcm_s16le long.wav
mkdir out

# Runs "$@" `repeat` times in an empty folder out/ and prints "wall user system" in seconds.
measure() {
  local repeat=$1
  shift
  local TIMEFORMAT='%3R %3U %3S'
  rm -rf out && mkdir out
  { time (cd out && for ((i = 0; i < repeat; i++)); do "$@" >/dev/null; done); } 2>&1 | tail -n 1
}

# One table row: the command's name, pictures per run, runs per round, the command.
results=()
row() {
  local name=$1 pictures=$2 repeat=$3
  shift 3
  local cpu=() wall=()
  for ((r = 0; r < rounds; r++)); do
    read -r w u s < <(measure "$repeat" "$@")
    cpu+=("$(awk -v u="$u" -v s="$s" -v n=$((pictures * repeat)) 'BEGIN {print (u + s) * 1000 / n}')")
    wall+=("$(awk -v w="$w" -v n=$((pictures * repeat)) 'BEGIN {print w * 1000 / n}')")
  done
  local c w
  c=$(printf '%s\n' "${cpu[@]}" | sort -g | awk '{a[NR]=$1} END {printf "%.3f %.3f %.3f", a[1], a[int((NR+1)/2)], a[NR]}')
  w=$(printf '%s\n' "${wall[@]}" | sort -g | awk '{a[NR]=$1} END {printf "%.3f %.3f %.3f", a[1], a[int((NR+1)/2)], a[NR]}')
  results+=("$name|$c|$w")
}

showwaves=(-filter_complex "showwaves=s=413x300:mode=line:n=24")
for format in png gif; do
  row "oscillograf $format series of 200" 200 1 "$program" --render ../long.wav -o "p.$format" --frames 200
  if "$program" --render --help | grep -q -- --jobs; then # an earlier build has no --jobs
    row "oscillograf $format series of 200, --jobs 1" 200 1 \
      "$program" --render ../long.wav -o "p.$format" --frames 200 --jobs 1
  fi
  row "ffmpeg $format series of 200" 200 1 \
    ffmpeg -v error -y -i ../long.wav "${showwaves[@]}" -frames:v 200 "f-%04d.$format"
  row "oscillograf $format single picture" 1 20 "$program" --render ../long.wav -o "p.$format"
  row "ffmpeg $format single picture" 1 20 \
    ffmpeg -v error -y -i ../long.wav "${showwaves[@]}" -frames:v 1 "f-%04d.$format"
done

middle() { awk '{print $2}' <<<"$1"; }
echo "ms per picture over $rounds rounds (lowest middle highest); the last column is ffmpeg's"
echo "processor time divided by this command's, both middle values, for the same format and kind"
printf '%-44s %-22s %-22s %s\n' "command" "processor time" "wall time" "ffmpeg / this"
for line in "${results[@]}"; do
  IFS='|' read -r name cpu wall <<<"$line"
  ratio=""
  if [[ $name == oscillograf* ]]; then
    format=$(awk '{print $2}' <<<"$name")
    kind=$(grep -o 'series of 200\|single picture' <<<"$name")
    for other in "${results[@]}"; do
      IFS='|' read -r other_name other_cpu _ <<<"$other"
      if [ "$other_name" = "ffmpeg $format $kind" ]; then
        ratio=$(awk -v f="$(middle "$other_cpu")" -v o="$(middle "$cpu")" 'BEGIN {printf "%.1f", f / o}')
      fi
    done
  fi
  printf '%-44s %-22s %-22s %s\n' "$name" "$cpu" "$wall" "$ratio"
done
