#pragma once
// The sound file stored beside each archived picture: the fill the stored frame was drawn from, as a
// 16-bit stereo PCM WAV file at the settings' sample rate, and in its comment (the one text that
// libsndfile, sox and ffprobe all show) everything else that drew the frame, as one line of words:
//
//   oscillograf-snapshot/1 timebase=1000 divider-a=100 divider-b=100 offset-a=0 offset-b=0
//     trigger=off rate=44100 calibration-a=1.5 calibration-b=1.5 refresh=100 shift=0 channel-b=on
//     sweep=continuous last-a=-96 last-b=96 colour-a=#00ff00 colour-b=#ff0000
//
// The first word marks the comment as this program's and names the version of its form; a comment
// that does not begin with it is none of ours. The words after it are key=value pairs: the ten
// settings, the frame controls, and each trace's start (last-a, last-b: the previous frame's last
// corrected samples), in the order and the text forms of the scope's words (scope_words.h).

#include "scope_words.h"

#include <QByteArray>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A stored frame's sound: what drew it and the fill it was drawn from (SampleLayout::FillBytes
// bytes, laid out as the capture buffer holds them).
struct SnapshotSound {
    FrameSource source;
    std::span<const std::uint8_t> fill;
};

// The comment's first word.
inline constexpr std::string_view SnapshotMark = "oscillograf-snapshot/1";

// The comment line for `source`.
std::string snapshotComment(const FrameSource &source);

// Takes the values of the snapshot comment `comment` into `source`; a value the comment does not
// hold keeps what `source` had. Returns false, changing nothing, when the comment is not one of
// ours. Raises ScopeError naming the first value that does not read or lies outside what the
// window can hold ("offset-a=250 is out of range: -100 to 100"). Words of keys it does not know
// are passed over.
bool readSnapshotComment(std::string_view comment, FrameSource &source);

// The WAV file of `sound`. Raises ScopeError when the library cannot make it (a sample rate below
// 1, for one).
QByteArray encodeSnapshotSound(const SnapshotSound &sound);
