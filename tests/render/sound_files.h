#pragma once
// Sound files written by the tests through libsndfile, and the signals they hold.

#include <QString>
#include <cmath>
#include <cstdint>
#include <sndfile.h>
#include <vector>

// Interleaved 16-bit samples, `channels` a frame.
struct Sound {
    int channels = 2;
    int rate = 44100;
    std::vector<short> samples;

    std::int64_t frames() const { return std::int64_t(samples.size()) / channels; }
    short at(std::int64_t frame, int channel) const
    {
        return samples[std::size_t(frame * channels + channel)];
    }
};

// `frames` stereo frames: channel A a 150 Hz sine that crosses zero rising several times a
// screen, channel B a slower sawtooth, both loud enough to span the screen at divider 100.
inline Sound testSignal(std::int64_t frames, int rate = 44100)
{
    Sound sound{2, rate, {}};
    sound.samples.reserve(std::size_t(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        sound.samples.push_back(short(9000 * std::sin(2 * M_PI * 150 * t + 0.7)));
        sound.samples.push_back(short(-7000 + (i * 37) % 14000));
    }
    return sound;
}

// Writes `sound` to `path` as `format` (16-bit WAV unless told); false when the library refuses.
inline bool writeSound(const QString &path, const Sound &sound, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
{
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = format;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t written = sf_writef_short(file, sound.samples.data(), sound.frames());
    sf_close(file);
    return written == sound.frames();
}
