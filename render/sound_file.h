#pragma once
// A sound file read through libsndfile as the capture buffer's fills: 16-bit stereo frames,
// channel A the file's first channel, channel B its second. A mono file feeds both channels; of a
// file with more than two channels only the first two are read. Samples of other formats come as
// the library converts them to 16 bits; floating-point samples are scaled so that full scale (1.0)
// is full scale in 16 bits, and clipped beyond it.
//
// "-" is the standard input; it, a FIFO or a device is read as a stream, front to back, in the
// formats the library reads without seeking: WAV, AIFF, AU, Ogg and MP3.

#include "samples.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

struct sf_private_tag;
class SoundStream;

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
    // The length the file states (which may be more than it holds, when it is damaged); a stream's
    // may be unknown, and then is very large.
    std::int64_t frames() const { return m_frames; }
    bool isStream() const { return m_stream; }
    // The file's comment (empty when it has none): a stored snapshot's settings are there.
    const std::string &comment() const { return m_comment; }
    // The input as messages name it: 'take.wav', or the standard input.
    std::string shownName() const;
    // Whether `path` names, through any links, the very file being read.
    bool isSameFile(const QString &path) const;

    // Lays frames start .. start + 9999 of the file into `buffer` as the sound card fills the
    // capture buffer (samples.h).
    // Frames past the length the file states are silence (zero). The bytes after the fill are not
    // touched. Returns how many frames came from the file. Raises RenderError when reading fails,
    // and when a file or stream ends before the length it states, or an Ogg stream within itself
    // (it is damaged), naming the frame where it breaks off. A stream is read forward only: `start`
    // may not be below that of the fill before.
    std::int64_t readFill(std::int64_t start, SampleBuffer &buffer);

private:
    // Decodes up to `count` frames into the held samples from frame `at` on; returns how many.
    std::int64_t decode(std::size_t at, std::int64_t count);
    std::int64_t readFromFile(std::int64_t start);
    std::int64_t readFromStream(std::int64_t start);
    // Decodes up to `count` frames of a stream into the held samples from frame `at` on, none past
    // the length it states; returns how many, and marks the stream ended when it has ended.
    std::int64_t readStream(std::size_t at, std::int64_t count);
    [[noreturn]] void readFailure() const;
    [[noreturn]] void brokenOff(std::int64_t frame) const;

    QString m_path;
    std::unique_ptr<SoundStream> m_input; // a stream's bytes, as the library reads them
    sf_private_tag *m_file = nullptr;
    int m_sampleRate = 0;
    int m_channels = 0;
    std::int64_t m_frames = 0;    // as the file states
    std::int64_t m_available = 0; // as a file holds them
    bool m_stream = false;
    dev_t m_device = 0; // the input's identity, to know it under another name
    ino_t m_inode = 0;
    std::int64_t m_position = 0;  // the library's read position, in frames
    bool m_ended = false;         // a stream has given its last frame
    std::int64_t m_heldStart = 0; // the held samples are the frames from here on
    std::int64_t m_held = 0;
    bool m_floatSamples = false;  // the file holds floating-point samples
    std::vector<short> m_samples; // one fill of interleaved samples as the file holds them
    std::vector<float> m_floats;  // the same, for a file of floating-point samples
    std::string m_comment;
};
