#!/usr/bin/env bash
# Runs two builds of the oscilloscope side by side and shows that what a user sees and what the
# files hold is the same byte for byte and pixel for pixel: for a change of the program's insides.
#
#   scripts/check/compare-builds.sh OLD_BUILD_DIR NEW_BUILD_DIR
#
# Each argument is a CMake build folder holding the program (named by OSC_PROGRAM_NAME, `osc` by
# default) or the program's path itself. Checks, one line each, `same` or `DIFFERENT: ...` (or
# `FAILED: ...` when a check could not be made):
#   render  `osc --render` of generated WAV files (mono and stereo, 22050, 44100 and 192000 Hz):
#           settings from --settings FILE, from osc.dat in the working folder and from none, odd
#           settings files, each scale's option, series of GIF and PNG pictures, the standard
#           output, and wrong command lines; every run in the same fresh folder for both builds,
#           whose files, standard output and error and exit status are compared.
#   close   the window started in a fresh copy of the start folder with a given osc.dat (the
#           shipped one, odd ones, none, one that cannot be read), some keys sent, then ended by
#           SIGTERM: the start folder afterwards (osc.dat first of all), the exit status and the
#           program's output.
#   screen  screenshots of the whole display after start-up and after the keys, compared pixel
#           for pixel (ImageMagick's `compare -metric AE` is 0).
#   store   F2 in the window: data/<n>.gif, data/<n>.wav and data/num.txt. From live input (a sine)
#           the stored sound differs from run to run; there each build's must render back into its
#           own picture (`--render N.wav`), byte for byte.
# The window runs under a private Xvfb display and a private PulseAudio server at 44100 Hz
# (scripts/sound-server/start.sh) that plays silence, then a sine of 441 Hz on A and 882 Hz on B (100 and
# 50 samples a period) with the trigger on at 1000 us per division, so that every fill draws the
# same frame; one run has no sound server at all and shows its error boxes. The keys go to the
# window itself (xdotool), never to one of its entries, so no text cursor blinks on a screenshot.
# A screenshot is taken 1.5 s after the window shows (0.7 s after the keys), once three in a row
# 0.5 s apart are alike. A window session in which anything differs runs once more for both builds,
# to tell a difference from a moment caught a fill early: its lines give the second run's result
# and say when the first differed.
#
# Environment:
#   OSC_PROGRAM_NAME             the program's file name in a build folder (default osc)
#   OSC_COMPARE_OLD_ASSETS       the start folder copied for the old build's window (default:
#   OSC_COMPARE_NEW_ASSETS       assets/ of the build's source folder, from its CMakeCache.txt,
#                                else assets/ beside this script)
#   OSC_COMPARE_KEEP=DIR         copies the results there (pictures, folders, logs) to look into
#   OSC_COMPARE_SELF_CHECK=yes   spoils the new build's result of the first check of each kind
#                                (a picture byte, a line of osc.dat, a screenshot pixel, a stored
#                                picture byte), to see that each kind of check reports it
#
# Exits 0 when everything is the same, 1 when something differs or could not be checked, 2 on a
# wrong command line or a missing tool. Needs python3, Xvfb, xdotool, ImageMagick, PulseAudio and
# its utilities; takes a few minutes; leaves nothing behind (one mktemp folder, every process it
# starts stopped by its process id).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program_name=${OSC_PROGRAM_NAME:-osc}
self_check=${OSC_COMPARE_SELF_CHECK:-no}
rate=44100

usage() {
    echo "usage: $0 OLD_BUILD_DIR NEW_BUILD_DIR   (or the two programs' paths)" >&2
    exit 2
}

# --- Setting up -----------------------------------------------------------------------------------

# The program of a build folder, or the program given itself.
program_of() {
    local given=$1
    local path=$given
    [ -d "$given" ] && path=$given/$program_name
    if [ ! -f "$path" ] || [ ! -x "$path" ]; then
        echo "no program at $path (OSC_PROGRAM_NAME names it in a build folder)" >&2
        exit 2
    fi
    (cd "$(dirname "$path")" && echo "$PWD/$(basename "$path")")
}

# The start folder for a build: assets/ of the source folder that its CMakeCache.txt names.
assets_of() {
    local given=$1 build source=
    build=$given
    [ -d "$build" ] || build=$(dirname "$given")
    if [ -f "$build/CMakeCache.txt" ]; then
        source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
    fi
    if [ -n "$source" ] && [ -d "$source/assets" ]; then
        (cd "$source/assets" && pwd)
    else
        echo "$root/assets"
    fi
}

require_tools() {
    local missing=() tool
    for tool in python3:python3 Xvfb:xvfb xdotool:xdotool import:imagemagick compare:imagemagick \
        convert:imagemagick pulseaudio:pulseaudio pactl:pulseaudio-utils pacat:pulseaudio-utils \
        timeout:coreutils cmp:diffutils; do
        command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool#*:}")
    done
    if ! python3 -c 'import wave' >/dev/null 2>&1; then missing+=(python3); fi
    if [ ${#missing[@]} -gt 0 ]; then
        mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
        echo "missing tools; install them with: apt-get install ${missing[*]}" >&2
        exit 2
    fi
}

[ $# -eq 2 ] || usage
require_tools
declare -A program assets
program[old]=$(program_of "$1")
program[new]=$(program_of "$2")
assets[old]=${OSC_COMPARE_OLD_ASSETS:-$(assets_of "$1")}
assets[new]=${OSC_COMPARE_NEW_ASSETS:-$(assets_of "$2")}
for side in old new; do
    [ -f "${assets[$side]}/osc.dat" ] || { echo "no start folder at ${assets[$side]}" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/osc-compare.XXXXXX")
pulse_dir=$work/pulse
xvfb_pid=
osc_pid=
runner_pid=
pulse_started=no

cleanup() {
    local status=$?
    stop_process "$osc_pid"
    stop_process "$runner_pid"
    if [ "$pulse_started" = yes ]; then
        bash "$root/scripts/sound-server/stop.sh" "$pulse_dir" >/dev/null 2>&1 || true
    fi
    stop_process "$xvfb_pid"
    if [ -n "${OSC_COMPARE_KEEP:-}" ]; then
        mkdir -p "$OSC_COMPARE_KEEP"
        cp -R "$work/." "$OSC_COMPARE_KEEP/" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Ends the process PID (started by this script) with TERM, then KILL after 5 s.
stop_process() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    wait_for_exit "$pid" 50 || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Whether the process PID runs (a child that ended but was not waited for does not).
running() {
    local state
    state=$(sed -n 's/^[0-9]* (.*) \([A-Z]\) .*/\1/p' "/proc/$1/stat" 2>/dev/null || true)
    [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to TENTHS tenths of a second for the process PID to end; fails when it has not.
wait_for_exit() {
    local pid=$1 tenths=$2
    for ((i = 0; i < tenths; i++)); do
        running "$pid" || return 0
        sleep 0.1
    done
    ! running "$pid"
}

# --- Results --------------------------------------------------------------------------------------

checks=0
different=0

# Prints one check's line and counts it: RESULT is empty for the same, else what differs (or
# FAILED: why it could not be checked); NOTE follows a `same`.
report() {
    local name=$1 result=$2 note=${3:-}
    checks=$((checks + 1))
    if [ -z "$result" ]; then
        printf '%-60s same%s\n' "$name" "${note:+ ($note)}"
    else
        different=$((different + 1))
        case $result in
        FAILED:*) printf '%-60s %s\n' "$name" "$result" ;;
        *) printf '%-60s DIFFERENT: %s\n' "$name" "$result" ;;
        esac
    fi
}

# The number of pixels in which two pictures differ, as ImageMagick counts them, or "?" when it
# cannot read one of them.
pixels_apart() {
    local count
    count=$(compare -metric AE "$1" "$2" null: 2>&1) || true
    [[ $count =~ ^[0-9]+$ ]] && echo "$count" || echo "?"
}

# What differs between the trees A and B (names, kinds, modes and bytes of every file), or
# nothing when they are the same.
# renders_back DIR PATH SIDE: whether SIDE's program renders the stored sound DIR/PATH (N.wav) back
# into the picture stored beside it (N.gif), byte for byte, in a folder of its own.
renders_back() {
    local dir=$1 path=$2 side=$3 folder
    folder=$(mktemp -d "$work/render-back.XXXXXX")
    (cd "$folder" && timeout 60 env -i "${render_env[@]}" "${program[$side]}" --render "$dir/$path" -o back.gif \
        >/dev/null 2>&1) &&
        cmp -s "$folder/back.gif" "$dir/${path%.wav}.gif"
}

# tree_difference OLD NEW [live]: what differs between two folders. With `live`, they hold what F2
# stored from live input, captured at its own moment in each run: a stored sound (N.wav) may
# differ, as long as each renders back into its own picture (which is compared as any file).
tree_difference() {
    local a=$1 b=$2 live=${3:-} listing_a listing_b
    listing_a=$(cd "$a" && find . -mindepth 1 -printf '%P\t%y\t%m\n' | LC_ALL=C sort)
    listing_b=$(cd "$b" && find . -mindepth 1 -printf '%P\t%y\t%m\n' | LC_ALL=C sort)
    if [ "$listing_a" != "$listing_b" ]; then
        { diff <(echo "$listing_a") <(echo "$listing_b") || true; } | sed -n 's/^</old:/p; s/^>/new:/p' |
            tr '\t' ' ' | head -n 4 | paste -sd ';' | sed 's/;/; /g; s/^/files: /' || true
        return
    fi
    local path kind differing=()
    while IFS=$'\t' read -r path kind _; do
        [ "$kind" = f ] || continue
        cmp -s "$a/$path" "$b/$path" && continue
        case $path in
        *.gif | *.png | *.ppm) differing+=("$path (bytes differ, $(pixels_apart "$a/$path" "$b/$path") pixels apart)") ;;
        *.wav)
            if [ "$live" = live ] && renders_back "$a" "$path" old && renders_back "$b" "$path" new; then
                continue
            fi
            differing+=("$path")
            ;;
        *) differing+=("$path") ;;
        esac
    done <<<"$listing_a"
    [ ${#differing[@]} -eq 0 ] || printf '%s; ' "${differing[@]}" | sed 's/; $/\n/'
}

# spoil_once KIND CASE FILE: spoils the new build's FILE on purpose when CASE is the first case
# of its KIND (every time that case runs): see OSC_COMPARE_SELF_CHECK.
declare -A spoiled
spoil_once() {
    local kind=$1 case=$2 file=$3
    [ "$self_check" = yes ] && [ -f "$file" ] || return 0
    [ "${spoiled[$kind]:-$case}" = "$case" ] || return 0
    spoiled[$kind]=$case
    case $file in
    *.ppm) convert "$file" -fill '#010203' -draw 'point 1,1' "$file" ;;
    *.gif) printf '\x55' | dd of="$file" bs=1 seek=$(($(stat -c %s "$file") / 2)) conv=notrunc status=none ;;
    *) printf 'x\r\n' >>"$file" ;;
    esac
}

# --- Inputs ---------------------------------------------------------------------------------------

# Settings files, ten lines ending in CR LF as the program writes them, unless a case says else.
make_settings() {
    local dir=$work/settings
    mkdir -p "$dir"
    cp "${assets[old]}/osc.dat" "$dir/shipped"
    settings_file() {
        local name=$1
        shift
        printf '%s\r\n' "$@" >"$dir/$name"
    }
    settings_file custom 500 20 50 10 -20 1 22050 ' 2.50000' ' 0.50000' 50
    settings_file trigger-on 1000 100 100 0 0 1 44100 ' 1.00000' ' 1.00000' 100
    settings_file divider-0100 1000 0100 100 0 0 0 44100 ' 1.00000' ' 1.00000' 100
    settings_file divider-30 1000 100 30 0 0 1 44100 ' 1.00000' ' 1.00000' 100
    settings_file offset-150 1000 100 100 150 -150 0 44100 ' 1.00000' ' 1.00000' 100
    settings_file timebase-300 300 100 100 0 0 1 44100 ' 1.00000' ' 1.00000' 100
    settings_file refresh-5000 1000 100 100 0 0 0 44100 ' 1.00000' ' 1.00000' 5000
    settings_file trigger-space-0 1000 100 100 0 0 ' 0' 44100 ' 1.00000' ' 1.00000' 100
    settings_file calibration-0 1000 100 100 0 0 1 44100 ' 0.00000' 0 100
    settings_file calibration-negative 1000 100 100 0 0 1 44100 -2.5 ' -0.25000' 100
    settings_file three-lines 1000 100 100
    settings_file bad-integer 1000 100 100 12x 0 0 44100 ' 1.00000' ' 1.00000' 100
    printf '%s\n' 2000 5 1000 -30 30 1 44100 3 0.2 10 >"$dir/line-feeds-only"
    settings_list=(shipped custom divider-0100 divider-30 offset-150 timebase-300 refresh-5000
        trigger-space-0 calibration-0 calibration-negative three-lines bad-integer line-feeds-only)
}

# Sound files: 16-bit WAV, 2 s unless named short. Sines of different frequencies on A and B,
# ramps, a square at full scale and silence.
make_sound_files() {
    mkdir -p "$work/in"
    (cd "$work/in" && python3 - <<'PY'
import math, struct, wave

def sine(freq, amp, rate, phase=0.0):
    return lambda i: round(amp * math.sin(2 * math.pi * freq * i / rate + phase))

def ramp(freq, amp, rate):
    return lambda i: round(amp * (2 * ((i * freq / rate) % 1.0) - 1))

def square(freq, rate):
    return lambda i: 32767 if (i * freq / rate) % 1.0 < 0.5 else -32768

def silence(i):
    return 0

def write(name, rate, channels, seconds=2.0):
    frames = int(rate * seconds)
    with wave.open(name, "wb") as out:
        out.setnchannels(len(channels))
        out.setsampwidth(2)
        out.setframerate(rate)
        data = bytearray()
        for i in range(frames):
            for channel in channels:
                data += struct.pack("<h", channel(i))
        out.writeframes(bytes(data))

write("stereo-44100.wav", 44100, [sine(441, 12000, 44100), sine(1000, 6000, 44100, 1.0)])
write("stereo-44100-ramp-silence.wav", 44100, [ramp(100, 16000, 44100), silence])
write("stereo-44100-square.wav", 44100, [square(250, 44100), sine(60, 30000, 44100)])
write("mono-44100.wav", 44100, [sine(300, 20000, 44100)])
write("stereo-22050.wav", 22050, [sine(220.5, 9000, 22050), ramp(50, 20000, 22050)])
write("mono-22050.wav", 22050, [ramp(137, 25000, 22050)])
write("stereo-192000.wav", 192000, [sine(2000, 30000, 192000), sine(5000, 3000, 192000)])
write("mono-192000.wav", 192000, [ramp(1000, 10000, 192000)])
write("silence-44100.wav", 44100, [silence, silence])
write("short-44100.wav", 44100, [sine(441, 12000, 44100), sine(882, 6000, 44100)], 3000 / 44100)
PY
    )
    printf 'not a sound file\n' >"$work/in/text.wav"
}

# --- osc --render ---------------------------------------------------------------------------------

render_env=(PATH="$PATH" HOME="$work/render-home" LANG=C.UTF-8)

# render_case NAME OSC_DAT ARGUMENTS...: runs `osc --render ARGUMENTS...` with each build in the
# same fresh folder, which holds the settings file OSC_DAT as osc.dat (- for none), and compares
# the folder afterwards, the standard output and error and the exit status.
render_case() {
    local name=$1 dat=$2 side status
    shift 2
    for side in old new; do
        local run=$work/run result=$work/results/$side/render/$name
        rm -rf "$run"
        mkdir -p "$run" "$result" "$work/render-home"
        [ "$dat" = - ] || cp "$work/settings/$dat" "$run/osc.dat"
        status=0
        (cd "$run" && exec timeout 60 env -i "${render_env[@]}" "${program[$side]}" --render "$@") \
            </dev/null >"$result/stdout" 2>"$result/stderr" || status=$?
        echo "$status" >"$result/status"
        mv "$run" "$result/folder"
    done
    local first
    first=$(find "$work/results/new/render/$name/folder" -type f ! -name osc.dat | LC_ALL=C sort | head -n 1 || true)
    spoil_once render "$name" "${first:-$work/results/new/render/$name/stdout}"
    report "render $name" "$(tree_difference "$work/results/old/render/$name" "$work/results/new/render/$name")"
}

render_checks() {
    local in=$work/in s=$work/settings name
    # Each settings file given by option and lying in the folder as osc.dat; none at all.
    for name in "${settings_list[@]}"; do
        render_case "settings-$name" - "$in/stereo-44100.wav" -o out.png --settings "$s/$name"
        render_case "osc.dat-$name" "$name" "$in/stereo-44100.wav" -o out.gif
    done
    render_case settings-missing-file - "$in/stereo-44100.wav" -o out.png --settings "$s/none-such"
    # Every sound file with the shipped defaults, as GIF and PNG.
    for name in stereo-44100 stereo-44100-ramp-silence stereo-44100-square mono-44100 stereo-22050 \
        mono-22050 stereo-192000 mono-192000 silence-44100 short-44100; do
        render_case "input-$name-gif" - "$in/$name.wav" -o out.gif
        render_case "input-$name-png" - "$in/$name.wav" -o out.png --trigger on
    done
    # Each scale by option, over a settings file that says otherwise.
    local option
    while read -r name option; do
        # shellcheck disable=SC2086
        render_case "option-$name" custom "$in/stereo-44100.wav" -o out.png $option
    done <<'CASES'
timebase-100 --timebase 100
timebase-200 --timebase 200
timebase-500 --timebase 500
timebase-2000 --timebase 2000
timebase-5000 --timebase 5000
timebase-10000 --timebase=10000
divider-a-1 --divider-a 1
divider-a-1000 --divider-a 1000
divider-b-2 --divider-b 2
divider-b-500 --divider-b=500
offset-a-100 --offset-a 100
offset-a--100 --offset-a -100
offset-b-37 --offset-b 37
shift--100 --shift -100
shift-55 --shift 55
trigger-on --trigger on
trigger-off --trigger off
calibration-a-0.37 --calibration-a 0.37
calibration-b--2 --calibration-b -2
sweep-waiting --sweep waiting
sweep-waiting-trigger-on --sweep waiting --trigger on
sweep-continuous --sweep continuous
rate-8000 --rate 8000
rate-192000 --rate 192000
at-0.25 --at 0.25
at-1.9 --at 1.9 --trigger on
at-past-the-end --at 5
all-at-once --timebase 200 --divider-a 5 --divider-b 10 --offset-a 20 --offset-b -20 --shift 10 --trigger on --calibration-a 3 --calibration-b 0.5 --rate 48000 --at 0.1
CASES
    # Series.
    render_case series-gif - "$in/stereo-44100.wav" -o sweep.gif --frames 5 --every 0.1
    render_case series-png custom "$in/stereo-22050.wav" -o sweep.png --frames 5 --every 0.1
    render_case series-one-fill-apart - "$in/stereo-192000.wav" -o sweep.gif --frames 3 --trigger on
    render_case series-past-the-end - "$in/mono-44100.wav" -o sweep.png --frames 30 --every 0.1
    render_case standard-output - "$in/stereo-44100.wav" -o -
    render_case help - --help
    # Wrong inputs and command lines.
    while read -r name option; do
        # shellcheck disable=SC2086
        render_case "error-$name" - $option
    done <<CASES
missing-input $in/none-such.wav -o out.png
not-sound $in/text.wav -o out.png
no-input -o out.png
no-output $in/stereo-44100.wav
two-inputs $in/stereo-44100.wav $in/mono-44100.wav -o out.png
unknown-option $in/stereo-44100.wav -o out.png --colour red
missing-value $in/stereo-44100.wav -o out.png --timebase
timebase-300 $in/stereo-44100.wav -o out.png --timebase 300
divider-3 $in/stereo-44100.wav -o out.png --divider-a 3
offset-101 $in/stereo-44100.wav -o out.png --offset-b 101
shift-word $in/stereo-44100.wav -o out.png --shift left
trigger-yes $in/stereo-44100.wav -o out.png --trigger yes
calibration-0 $in/stereo-44100.wav -o out.png --calibration-a 0
rate-0 $in/stereo-44100.wav -o out.png --rate 0
at-negative $in/stereo-44100.wav -o out.png --at -1
frames-0 $in/stereo-44100.wav -o out.png --frames 0
every-without-frames $in/stereo-44100.wav -o out.png --every 1
series-to-standard-output $in/stereo-44100.wav -o - --frames 2
output-folder-missing $in/stereo-44100.wav -o no/such/out.png
CASES
}

# --- The window -----------------------------------------------------------------------------------

# Starts Xvfb on a display number picked at random from 400 to 999 (other X servers of the machine
# keep to the low numbers) and waits until it answers.
start_display() {
    local number
    for _ in 1 2 3 4 5; do
        number=$((400 + RANDOM % 600))
        [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
        # -noreset: a server that resets when its last client leaves refuses the next one meanwhile.
        Xvfb ":$number" -screen 0 640x480x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        display=:$number
        for _ in $(seq 1 100); do
            running "$xvfb_pid" || break
            DISPLAY=$display timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
            sleep 0.1
        done
        stop_process "$xvfb_pid"
        xvfb_pid=
    done
    echo "Xvfb did not start; its last log:" >&2
    cat "$work/xvfb.log" >&2
    exit 2
}

start_sound_server() {
    pulse_started=yes
    if ! bash "$root/scripts/sound-server/start.sh" "$pulse_dir" "$rate" >"$work/pulse-start.log" 2>&1; then
        echo "the private sound server did not start:" >&2
        cat "$work/pulse-start.log" >&2
        exit 2
    fi
}

# Plays SIGNAL through the private server without end, in place of what it played before:
# silence, or a sine of 441 Hz on A and 882 Hz on B at 44100 Hz (100 and 50 samples a period, so
# that the trigger finds the same frame in every fill). Silence is played too rather than nothing:
# an idle sink hands the program its first fill only after about 2 s.
play_signal() {
    local signal=$1
    if [ ! -f "$work/signal.py" ]; then
        cat >"$work/signal.py" <<'PY'
import math, struct, sys
period = 100
sine = sys.argv[1] == "sine"
frames = b"".join(struct.pack("<hh", round(12000 * math.sin(2 * math.pi * i / period)) if sine else 0,
                              round(6000 * math.sin(4 * math.pi * i / period + 1.0)) if sine else 0)
                  for i in range(period))
block = frames * 441
try:
    while True:
        sys.stdout.buffer.write(block)
except (BrokenPipeError, KeyboardInterrupt):
    pass
PY
    fi
    (
        # shellcheck disable=SC1091
        . "$root/scripts/sound-server/common.sh"
        pulse_stop_pid "$pulse_dir/pacat.pid"
        pulse_stop_pid "$pulse_dir/generator.pid"
    )
    if ! bash "$root/scripts/sound-server/play.sh" "$pulse_dir" "$rate" python3 "$work/signal.py" "$signal" \
        >"$work/pulse-play.log" 2>&1; then
        echo "the private sound server did not play the $signal:" >&2
        cat "$work/pulse-play.log" >&2
        exit 2
    fi
}

# Writes the environment of the window to FILE, a NAME=VALUE a line: the private display, and the
# private sound server or, for SOUND none, a server that is not there and may not be spawned.
write_window_env() {
    local sound=$1 file=$2
    {
        echo "PATH=$PATH"
        echo "LANG=C.UTF-8"
        echo "DISPLAY=$display"
        echo "QT_QPA_PLATFORM=xcb"
        if [ "$sound" = none ]; then
            mkdir -p "$work/no-server/home" "$work/no-server/runtime"
            chmod 700 "$work/no-server/runtime"
            printf 'autospawn = no\n' >"$work/no-server/client.conf"
            echo "HOME=$work/no-server/home"
            echo "XDG_RUNTIME_DIR=$work/no-server/runtime"
            echo "PULSE_SERVER=unix:$work/no-server/runtime/no-server-here"
            echo "PULSE_CLIENTCONFIG=$work/no-server/client.conf"
        else
            # The server's client environment, lines of `export NAME='VALUE'`.
            sed -n "s/^export \([A-Z_]*\)='\(.*\)'$/\1=\2/p" "$pulse_dir/env"
        fi
    } >"$file"
}

# Starts EXECUTABLE in the folder HOME with the environment in ENV_FILE; its id goes to osc_pid. A
# runner shell waits for it and appends its exit status to OUT/status, its output going to
# OUT/stdout and OUT/stderr; a crash's notice never reaches this script's output.
start_window() {
    local executable=$1 home=$2 env_file=$3 out=$4
    rm -f "$work/osc.pid" "$work/osc.pid.new"
    (
        mapfile -t env_lines <"$env_file"
        cd "$home"
        env -i "${env_lines[@]}" "$executable" </dev/null >"$out/stdout" 2>"$out/stderr" &
        echo $! >"$work/osc.pid.new"
        mv "$work/osc.pid.new" "$work/osc.pid"
        status=0
        wait $! || status=$?
        echo "$status" >>"$out/status"
    ) 2>/dev/null &
    runner_pid=$!
    for _ in $(seq 1 50); do
        [ -f "$work/osc.pid" ] && break
        sleep 0.1
    done
    osc_pid=$(cat "$work/osc.pid" 2>/dev/null || true)
    [ -n "$osc_pid" ]
}

# Ends the window with SIGTERM, as a desktop's session end would; KILL after 10 s, noted in
# OUT/status.
end_window() {
    local out=$1
    kill -TERM "$osc_pid" 2>/dev/null || true
    if ! wait_for_exit "$osc_pid" 100; then
        echo "did not end within 10 s of SIGTERM" >>"$out/status"
        kill -KILL "$osc_pid" 2>/dev/null || true
    fi
    wait_for_exit "$runner_pid" 50 || true
    wait "$runner_pid" 2>/dev/null || true
    osc_pid=
    runner_pid=
}

# The program's topmost visible window (an error box while one shows), empty when none.
program_window() {
    DISPLAY=$display timeout 5 xdotool search --onlyvisible --pid "$osc_pid" 2>/dev/null | tail -n 1 || true
}

# Waits up to 15 s for a window of the program; fails when it ended or showed none.
wait_for_window() {
    for _ in $(seq 1 150); do
        [ -n "$(program_window)" ] && return 0
        running "$osc_pid" || return 1
        sleep 0.1
    done
    return 1
}

shoot() {
    timeout 10 import -display "$display" -window root "$1" 2>>"$work/import.log"
}

# Screenshots every 0.5 s until three in a row are alike (at most 12 s); keeps the last in FILE.
# A second in which nothing changed outlasts a fill and its pause (0.33 s).
settled_shot() {
    local file=$1 previous=$work/shot-previous.ppm current=$work/shot-current.ppm alike=1
    shoot "$previous" || return 1
    for _ in $(seq 1 24); do
        sleep 0.5
        shoot "$current" || return 1
        if cmp -s "$previous" "$current"; then
            alike=$((alike + 1))
            if [ "$alike" -ge 3 ]; then
                mv "$current" "$file"
                return 0
            fi
        else
            alike=1
        fi
        mv "$current" "$previous"
    done
    mv "$previous" "$file"
    echo "the screen never settled" >"$file.unsettled"
}

# Gives the keyboard focus to the program's topmost window (not to one of its entries).
focus_window() {
    local window
    window=$(program_window)
    [ -n "$window" ] && DISPLAY=$display timeout 5 xdotool windowfocus --sync "$window" >/dev/null 2>&1
}

send_keys() {
    local key
    focus_window || return 1
    for key in "$@"; do
        DISPLAY=$display timeout 5 xdotool key "$key" || return 1
        sleep 0.1
    done
}

# F2, then waits up to 5 s for the counter to change and the picture it names to be there.
store_screen() {
    local home=$1 before number
    focus_window || return 1
    before=$(cat "$home/data/num.txt" 2>/dev/null || true)
    DISPLAY=$display timeout 5 xdotool key F2 || return 1
    for _ in $(seq 1 50); do
        number=$(tr -dc 0-9 <"$home/data/num.txt" 2>/dev/null || true)
        if [ "$(cat "$home/data/num.txt" 2>/dev/null || true)" != "$before" ] && [ -n "$number" ] &&
            [ -f "$home/data/$((10#$number)).gif" ]; then
            sleep 0.2
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# One build's run of a window session (see window_session); the results go to
# results/SIDE/window/NAME: shots/, close/ (the start folder, modes, status, output), store/data
# when F2 was pressed, and `problem` when something could not be done.
run_window_side() {
    local side=$1 name=$2 dat=$3 sound=$4 store=$5
    shift 5
    local home=$work/start-folder result=$work/results/$side/window/$name problems=()
    rm -rf "$home" "$result"
    mkdir -p "$result/shots" "$result/close" "$result/store"
    cp -R "${assets[$side]}/." "$home/"
    case $dat in
    shipped) ;;
    missing) rm -f "$home/osc.dat" ;;
    folder) rm -f "$home/osc.dat" && mkdir "$home/osc.dat" ;;
    mode-000) chmod 000 "$home/osc.dat" ;;
    *) cp "$work/settings/$dat" "$home/osc.dat" ;;
    esac
    write_window_env "$sound" "$work/window.env"
    DISPLAY=$display xdotool mousemove 639 479 >/dev/null 2>&1 || true
    if ! start_window "${program[$side]}" "$home" "$work/window.env" "$result/close"; then
        problems+=("the program did not start")
    elif wait_for_window; then
        sleep 1.5 # the first fills (the first comes about 0.7 s after the start)
        settled_shot "$result/shots/start.ppm" || problems+=("no screenshot after start-up")
        if [ $# -gt 0 ]; then
            if send_keys "$@"; then
                sleep 0.7 # a fill and its pause
                settled_shot "$result/shots/keys.ppm" || problems+=("no screenshot after the keys")
            else
                problems+=("the keys could not be sent")
            fi
        fi
        if [ "$store" = store ] && ! store_screen "$home"; then
            problems+=("F2 stored no picture")
        fi
    else
        problems+=("no window appeared$(head -c 200 "$result/close/stderr" | head -n 1 | sed 's/./: &/')")
    fi
    [ -z "$osc_pid" ] || end_window "$result/close"
    [ ${#problems[@]} -eq 0 ] || printf '%s\n' "${problems[@]}" >"$result/problem"
    # The modes as the program left them, then every file made readable for the comparison.
    (cd "$home" && find . -mindepth 1 -printf '%P %m\n' | LC_ALL=C sort) >"$result/close/modes"
    chmod -R u+rwX "$home"
    if [ "$store" = store ]; then
        mv "$home/data" "$result/store/data" 2>/dev/null || true
    fi
    mv "$home" "$result/close/folder"
}

# Compares a session's results, one "CHECK<TAB>RESULT" line each in session_results.
compare_session() {
    local name=$1 sound=$3 store=$4 old=$work/results/old/window/$1 new=$work/results/new/window/$1
    shift 4
    local problem shot pixels result
    problem=$(cat "$old/problem" "$new/problem" 2>/dev/null | LC_ALL=C sort -u | paste -sd ';' || true)
    session_results=()
    for shot in start keys; do
        [ "$shot" = start ] || [ $# -gt 0 ] || continue
        spoil_once screen "$name" "$new/shots/$shot.ppm"
        if [ ! -f "$old/shots/$shot.ppm" ] || [ ! -f "$new/shots/$shot.ppm" ]; then
            result="FAILED: ${problem:-no screenshot}"
        else
            pixels=$(pixels_apart "$old/shots/$shot.ppm" "$new/shots/$shot.ppm")
            result=
            if [ "$pixels" != 0 ]; then
                result="$pixels pixels apart$(cat "$old/shots/$shot.ppm.unsettled" \
                    "$new/shots/$shot.ppm.unsettled" 2>/dev/null | head -n 1 | sed 's/.*/ (&)/' || true)"
            fi
        fi
        session_results+=("screen $name after $shot"$'\t'"$result")
    done
    spoil_once close "$name" "$new/close/folder/osc.dat"
    result=$(tree_difference "$old/close" "$new/close")
    [ -n "$result" ] || [ -z "$problem" ] || result="FAILED: $problem"
    session_results+=("close $name"$'\t'"$result")
    if [ "$store" = store ]; then
        local gif
        gif=$(find "$new/store/data" -name '*.gif' 2>/dev/null | LC_ALL=C sort | head -n 1 || true)
        spoil_once store "$name" "${gif:-/nonexistent}"
        result=$(tree_difference "$old/store" "$new/store" "$([ "$sound" = silence ] || echo live)")
        if [ -z "$result" ] && ! find "$old/store/data" -name '*.gif' 2>/dev/null | grep -q .; then
            result="FAILED: F2 stored no picture in either build"
        fi
        session_results+=("store $name"$'\t'"$result")
    fi
}

# window_session NAME OSC_DAT SOUND STORE KEYS...: starts each build's window in turn in a fresh
# copy of its start folder (at the same path for both), whose osc.dat is OSC_DAT: a settings
# file's name, shipped (as the start folder has it), missing, folder (a folder in its place) or
# mode-000. SOUND is silence, sine or none (no sound server). Screenshot once start-up has
# settled, the KEYS and another screenshot, F2 when STORE is `store`, then SIGTERM. Compares the
# screenshots, the start folder with the exit status and output, and the stored picture. A session
# in which anything differs is run once more, to tell a difference from a moment caught a fill
# early; the line says when the first run differed.
window_session() {
    local try line check result side first_results=()
    for try in 1 2; do
        run_window_side old "$@"
        run_window_side new "$@"
        compare_session "$@"
        printf '%s\n' "${session_results[@]}" | cut -f 2 | grep -q . || break
        [ "$try" = 2 ] || first_results=("${session_results[@]}")
        # The first run's results are kept beside the second's (see OSC_COMPARE_KEEP).
        for side in old new; do
            mkdir -p "$work/results/$side/window-first-run"
            rm -rf "$work/results/$side/window-first-run/$1"
            mv "$work/results/$side/window/$1" "$work/results/$side/window-first-run/$1"
        done
    done
    for line in "${session_results[@]}"; do
        check=${line%%$'\t'*}
        result=${line#*$'\t'}
        local earlier=
        for first in "${first_results[@]}"; do
            [ "${first%%$'\t'*}" = "$check" ] && earlier=${first#*$'\t'}
        done
        if [ -z "$result" ] && [ -n "$earlier" ]; then
            report "$check" "" "on a second run; the first: $earlier"
        else
            report "$check" "$result"
        fi
    done
}

window_checks() {
    start_display
    start_sound_server
    # Silence: every fill draws the same flat traces.
    play_signal silence
    window_session shipped shipped silence -
    window_session shipped-keys shipped silence store Right Right Up s 0
    window_session shipped-keys-to-the-ends shipped silence store Left Left Left Left Left Down Down Down Down Down s s 0
    window_session custom custom silence store Right s Up
    window_session divider-0100 divider-0100 silence - Up
    window_session divider-30 divider-30 silence - Up Down
    window_session offset-150 offset-150 silence - 0
    window_session timebase-300 timebase-300 silence - Right
    window_session refresh-5000 refresh-5000 silence -
    window_session trigger-space-0 trigger-space-0 silence - s
    window_session calibration-0 calibration-0 silence store
    window_session calibration-negative calibration-negative silence -
    window_session three-lines three-lines silence -
    window_session bad-integer bad-integer silence -
    window_session line-feeds-only line-feeds-only silence - Down
    window_session missing-osc.dat missing silence -
    window_session osc.dat-is-a-folder folder silence -
    window_session osc.dat-mode-000 mode-000 silence -
    window_session no-sound-server shipped none -
    # A periodic signal with the trigger on: every fill draws the same frame again.
    # (At 2000 us per division or more the baseline's frames of it differ from fill to fill.)
    play_signal sine
    window_session sine-trigger-on trigger-on sine store
    window_session sine-trigger-on-keys trigger-on sine store Up Up 0
}

# --- Main -----------------------------------------------------------------------------------------

started=$(date +%s)
echo "old: ${program[old]} (start folder ${assets[old]})"
echo "new: ${program[new]} (start folder ${assets[new]})"
make_settings
make_sound_files
render_checks
window_checks
echo "$checks checks: $((checks - different)) same, $different not ($(($(date +%s) - started)) s)"
[ "$different" -eq 0 ]
