#include "sound_file.h"

#include "render_error.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <string>
#include <unistd.h>

namespace {

// The library's messages end in a full stop; the user's line has its own punctuation.
std::string libraryMessage(SNDFILE *file)
{
    std::string message = sf_strerror(file);
    while (!message.empty() && (message.back() == '.' || message.back() == ' ' || message.back() == '\n'))
        message.pop_back();
    return message;
}

} // namespace

SoundFile::SoundFile(const QString &path) : m_path(path)
{
    // The library reports a missing file and a file it cannot parse alike; the system's own reason
    // is clearer for the first, so the file is opened here and handed over.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw RenderError("cannot open " + quoted(path) + ": " + std::strerror(errno));
    if (QFileInfo(path).isDir()) {
        ::close(fd);
        throw RenderError("cannot open " + quoted(path) + ": " + std::strerror(EISDIR));
    }
    SF_INFO info{};
    m_file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!m_file)
        throw RenderError(quoted(path) + " is not a sound file that can be read: " + libraryMessage(nullptr));
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(m_file);
        throw RenderError(quoted(path) + " holds no sound channels");
    }
    m_sampleRate = info.samplerate;
    m_channels = info.channels;
    m_frames = info.frames;
    // Samples decoded as floating point and beyond full scale would wrap round in 16 bits;
    // clipped they keep their sign.
    sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    m_floatSamples = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    m_samples.resize(SampleLayout::FillFrames * std::size_t(m_channels));
    if (m_floatSamples)
        m_floats.resize(m_samples.size());
}

std::int64_t SoundFile::readFloatFrames(std::int64_t count)
{
    // The library hands floating-point samples to 16-bit readers unscaled (1.0 becomes 1), so they
    // are read as floats, where full scale is 1.0, and scaled as the library scales 16-bit samples
    // to floats (by 32768), limited to the 16-bit range.
    const sf_count_t got = sf_readf_float(m_file, m_floats.data(), count);
    for (std::size_t i = 0; i < std::size_t(std::max<sf_count_t>(got, 0)) * std::size_t(m_channels); ++i) {
        const float scaled = std::clamp(m_floats[i] * 32768.0f, -32768.0f, 32767.0f);
        m_samples[i] = static_cast<short>(std::lrint(scaled));
    }
    return got;
}

SoundFile::~SoundFile()
{
    if (m_file)
        sf_close(m_file);
}

std::int64_t SoundFile::readFill(std::int64_t start, SampleBuffer &buffer)
{
    std::int64_t got = 0;
    if (start < m_frames) {
        if (start != m_position) {
            if (sf_seek(m_file, start, SEEK_SET) < 0)
                throw RenderError("cannot read " + quoted(m_path) + ": " + libraryMessage(m_file));
            m_position = start;
        }
        const sf_count_t wanted = std::min<std::int64_t>(SampleLayout::FillFrames, m_frames - start);
        got = m_floatSamples ? readFloatFrames(wanted) : sf_readf_short(m_file, m_samples.data(), wanted);
        if (got < 0 || (got < wanted && sf_error(m_file) != SF_ERR_NO_ERROR))
            throw RenderError("cannot read " + quoted(m_path) + ": " + libraryMessage(m_file));
        m_position += got;
    }

    // A mono file feeds channel B as well.
    const short *in = m_samples.data();
    const std::size_t second = m_channels > 1 ? 1 : 0;
    for (std::size_t i = 0; i < std::size_t(got); ++i, in += m_channels) {
        writeSample(buffer, i, Channel::A, in[0]);
        writeSample(buffer, i, Channel::B, in[second]);
    }
    std::fill(buffer.begin() + std::ptrdiff_t(std::size_t(got) * SampleLayout::FrameBytes),
              buffer.begin() + std::ptrdiff_t(SampleLayout::FillBytes), std::uint8_t(0));
    return got;
}
