#include "sound_file.h"

#include "render_error.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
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

bool isStandardInput(const QString &path)
{
    return path == QLatin1String("-");
}

// The decoders libsndfile uses (MPEG, Vorbis, FLAC) print their own complaints on the standard
// error; the command's standard error holds only its own lines. While one lives, the standard error
// is the null device; the command reads and writes on one thread.
class QuietStandardError {
public:
    explicit QuietStandardError(bool quiet = true) : m_saved(quiet ? ::dup(STDERR_FILENO) : -1)
    {
        if (!quiet)
            return;
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int m_saved;
};

// The formats the library reads whole from a pipe. Others may open from one and then give
// nothing, or the wrong frames.
bool readsAsStream(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
        return true;
    default:
        return false;
    }
}

// Whether reading `format` goes through a decoder of another library, which may print. The
// library's own PCM, floating-point and companded samples are read without a word, and without
// the standard error's exchange at each read.
bool decoderMayPrint(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
        return true;
    default:
        break;
    }
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return false;
    default:
        return true;
    }
}

} // namespace

SoundFile::SoundFile(const QString &path) : m_path(path)
{
    // The library reports a missing file and a file it cannot parse alike; the system's own reason
    // is clearer for the first, so the file is opened here and handed over. A FIFO's open waits for
    // its writer, as any reader of one does.
    int fd = STDIN_FILENO;
    if (!isStandardInput(path)) {
        do {
            fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            throw RenderError("cannot open " + quoted(path) + ": " + std::strerror(errno));
    }
    const bool ownDescriptor = fd != STDIN_FILENO || !isStandardInput(path);
    struct stat st;
    const int statError = ::fstat(fd, &st) == 0 ? (S_ISDIR(st.st_mode) ? EISDIR : 0) : errno;
    if (statError != 0) {
        if (ownDescriptor)
            ::close(fd);
        throw RenderError("cannot open " + shownName() + ": " + std::strerror(statError));
    }
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_stream = !S_ISREG(st.st_mode) || ::lseek(fd, 0, SEEK_CUR) < 0;

    SF_INFO info{};
    {
        const QuietStandardError quiet;
        m_file = sf_open_fd(fd, SFM_READ, &info, ownDescriptor ? SF_TRUE : SF_FALSE);
    }
    if (!m_file) {
        if (m_stream)
            throw RenderError(shownName() + " is not a sound file that can be read as a stream: " +
                              libraryMessage(nullptr) +
                              " (a format that needs seeking must be given as a file)");
        throw RenderError(shownName() + " is not a sound file that can be read: " + libraryMessage(nullptr));
    }
    if (m_stream && !readsAsStream(info.format)) {
        sf_close(m_file);
        throw RenderError(shownName() +
                          " cannot be read as a stream: its format needs seeking, give it as a file");
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(m_file);
        throw RenderError(shownName() + " holds no sound channels");
    }
    m_sampleRate = info.samplerate;
    m_channels = info.channels;
    m_frames = info.frames;
    if (const char *comment = sf_get_string(m_file, SF_STR_COMMENT))
        m_comment = comment;
    // Samples decoded as floating point and beyond full scale would wrap round in 16 bits;
    // clipped they keep their sign.
    sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    m_floatSamples = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    m_decoderMayPrint = decoderMayPrint(info.format);
    m_samples.resize(SampleLayout::FillFrames * std::size_t(m_channels));
    if (m_floatSamples)
        m_floats.resize(m_samples.size());
}

SoundFile::~SoundFile()
{
    if (m_file)
        sf_close(m_file);
}

std::string SoundFile::shownName() const
{
    return isStandardInput(m_path) ? std::string("the standard input") : quoted(m_path);
}

bool SoundFile::isSameFile(const QString &path) const
{
    struct stat st;
    return !isStandardInput(path) && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           st.st_dev == m_device && st.st_ino == m_inode;
}

void SoundFile::readFailure() const
{
    throw RenderError("cannot read " + shownName() + ": " + libraryMessage(m_file));
}

std::int64_t SoundFile::decode(std::size_t at, std::int64_t count)
{
    const std::size_t first = at * std::size_t(m_channels);
    sf_count_t got;
    {
        const QuietStandardError quiet(m_decoderMayPrint);
        if (!m_floatSamples)
            got = sf_readf_short(m_file, m_samples.data() + first, count);
        else
            got = sf_readf_float(m_file, m_floats.data() + first, count);
    }
    if (got < 0 || (got < count && sf_error(m_file) != SF_ERR_NO_ERROR))
        readFailure();
    if (m_floatSamples) {
        // The library hands floating-point samples to 16-bit readers unscaled (1.0 becomes 1), so
        // they are read as floats, where full scale is 1.0, and scaled as the library scales 16-bit
        // samples to floats (by 32768), limited to the 16-bit range.
        for (std::size_t i = first; i < first + std::size_t(got) * std::size_t(m_channels); ++i) {
            const float scaled = std::clamp(m_floats[i] * 32768.0f, -32768.0f, 32767.0f);
            m_samples[i] = static_cast<short>(std::lrint(scaled));
        }
    }
    m_position += got;
    return got;
}

std::int64_t SoundFile::readFromFile(std::int64_t start)
{
    if (start >= m_frames)
        return 0;
    if (start != m_position) {
        sf_count_t sought;
        {
            const QuietStandardError quiet(m_decoderMayPrint);
            sought = sf_seek(m_file, start, SEEK_SET);
        }
        if (sought < 0)
            readFailure();
        m_position = start;
    }
    const std::int64_t wanted = std::min<std::int64_t>(SampleLayout::FillFrames, m_frames - start);
    const std::int64_t got = decode(0, wanted);
    // The file states its length (or that it goes on): one that gives fewer frames is damaged,
    // not short.
    if (got < wanted) {
        const std::string stated =
            m_frames == SF_COUNT_MAX ? std::string() : " of the " + std::to_string(m_frames) + " it states";
        throw RenderError("cannot read " + shownName() + ": it is damaged, it breaks off at frame " +
                          std::to_string(start + got) + stated);
    }
    return got;
}

std::int64_t SoundFile::readFromStream(std::int64_t start)
{
    const std::int64_t fill = SampleLayout::FillFrames;
    if (start < m_heldStart)
        throw RenderError("cannot read " + shownName() + " backwards: it is a stream");
    // Frames that the fill before already holds move to the front; frames between it and this
    // fill are read and dropped.
    std::int64_t kept = 0;
    if (start < m_heldStart + m_held) {
        kept = m_heldStart + m_held - start;
        const std::size_t from = std::size_t(start - m_heldStart) * std::size_t(m_channels);
        std::copy(m_samples.begin() + std::ptrdiff_t(from),
                  m_samples.begin() + std::ptrdiff_t(from + std::size_t(kept) * std::size_t(m_channels)),
                  m_samples.begin());
    } else {
        while (!m_ended && m_position < start) {
            const std::int64_t wanted = std::min(fill, start - m_position);
            if (decode(0, wanted) < wanted)
                m_ended = true;
        }
    }
    std::int64_t got = kept;
    if (!m_ended && m_position == start + kept) {
        const std::int64_t wanted = std::min(fill - kept, m_frames - m_position);
        got += decode(std::size_t(kept), wanted);
        m_ended = got < fill;
    }
    m_heldStart = start;
    m_held = got;
    return got;
}

std::int64_t SoundFile::readFill(std::int64_t start, SampleBuffer &buffer)
{
    const std::int64_t got = m_stream ? readFromStream(start) : readFromFile(start);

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
