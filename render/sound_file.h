#pragma once
// A sound file read through libsndfile as the capture buffer's fills: 16-bit stereo frames,
// channel A the file's first channel, channel B its second. A mono file feeds both channels; of a
// file with more than two channels only the first two are read. Samples of other formats come as
// the library converts them to 16 bits; floating-point samples are scaled so that full scale (1.0)
// is full scale in 16 bits, and clipped beyond it.

#include "samples.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

struct sf_private_tag;

class SoundFile {
public:
    // Opens `path` for reading; raises RenderError when it is missing, unreadable or no sound file
    // the library knows.
    explicit SoundFile(const QString &path);
    ~SoundFile();
    SoundFile(const SoundFile &) = delete;
    SoundFile &operator=(const SoundFile &) = delete;

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    std::int64_t frames() const { return m_frames; }

    // Lays frames start .. start + 9999 of the file into `buffer` as the sound card fills the
    // capture buffer (samples.h).
    // Frames past the file's end are silence (zero). The bytes after the fill are not touched.
    // Returns how many frames came from the file. Raises RenderError when reading fails.
    std::int64_t readFill(std::int64_t start, SampleBuffer &buffer);

private:
    std::int64_t readFloatFrames(std::int64_t count);

    QString m_path;
    sf_private_tag *m_file = nullptr;
    int m_sampleRate = 0;
    int m_channels = 0;
    std::int64_t m_frames = 0;
    std::int64_t m_position = 0;  // the library's read position, in frames
    bool m_floatSamples = false;  // the file holds floating-point samples
    std::vector<short> m_samples; // one fill of interleaved samples as the file holds them
    std::vector<float> m_floats;  // the same, for a file of floating-point samples
};
