#include "sound_file.h"

#include "render_error.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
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

// Where a seek of the library's virtual input goes from `position`: -1 for one it never asks of
// an input of unknown length (from the end).
sf_count_t seekTarget(sf_count_t offset, int whence, sf_count_t position)
{
    return whence == SEEK_SET ? offset : whence == SEEK_CUR ? position + offset : -1;
}

// The library's virtual input over a regular file as though its length were unknown: the library
// then takes the file's length from its header alone, and reports the length the file states
// instead of the length it holds. Read with pread, so the file's own offset stays where it is.
struct StatedLengthProbe {
    int fd;
    sf_count_t position = 0;

    static sf_count_t length(void *) { return SF_COUNT_MAX; }
    static sf_count_t seek(sf_count_t offset, int whence, void *data)
    {
        auto *probe = static_cast<StatedLengthProbe *>(data);
        const sf_count_t to = seekTarget(offset, whence, probe->position);
        if (to < 0)
            return -1;
        return probe->position = to;
    }
    static sf_count_t read(void *bytes, sf_count_t count, void *data)
    {
        auto *probe = static_cast<StatedLengthProbe *>(data);
        ssize_t n;
        do {
            n = ::pread(probe->fd, bytes, std::size_t(count), off_t(probe->position));
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return 0;
        probe->position += n;
        return n;
    }
    static sf_count_t tell(void *data) { return static_cast<StatedLengthProbe *>(data)->position; }
};

// The frames that the regular file `fd` states it holds, when they are more than the `held` the
// library found: the library cuts a header's length down to what the file holds, so a file that
// breaks off would read as a shorter one. Ogg, FLAC and MPEG files are left as found: their
// decoders report a file that breaks off themselves.
std::int64_t statedFrames(int fd, const SF_INFO &held)
{
    switch (held.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_OGG:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_MPEG:
        return held.frames;
    default:
        break;
    }
    StatedLengthProbe probe{fd};
    SF_VIRTUAL_IO io{&StatedLengthProbe::length, &StatedLengthProbe::seek, &StatedLengthProbe::read, nullptr,
                     &StatedLengthProbe::tell};
    SF_INFO info{};
    SNDFILE *file = sf_open_virtual(&io, SFM_READ, &info, &probe);
    if (!file)
        return held.frames;
    sf_close(file);
    const bool sameSound =
        info.format == held.format && info.channels == held.channels && info.samplerate == held.samplerate;
    return sameSound && info.frames > held.frames && info.frames != SF_COUNT_MAX ? info.frames : held.frames;
}

// Tells where an Ogg stream ends: whether its last page was whole and marked as the stream's end.
// Fed every byte of the stream in order; a stream that is no Ogg stream is passed over.
class OggPages {
public:
    void feed(const char *bytes, std::size_t count)
    {
        while (count > 0 && !m_other) {
            if (m_bodyLeft > 0) {
                const std::size_t skipped = std::min(count, m_bodyLeft);
                m_bodyLeft -= skipped;
                bytes += skipped;
                count -= skipped;
                continue;
            }
            m_header.push_back(*bytes++);
            --count;
            if (m_header.size() == 4 && m_header != "OggS") {
                m_other = true; // no page where one belongs: nothing more is known
            } else if (m_header.size() >= FixedHeader &&
                       m_header.size() == FixedHeader + std::uint8_t(m_header[FixedHeader - 1])) {
                for (std::size_t i = FixedHeader; i < m_header.size(); ++i)
                    m_bodyLeft += std::uint8_t(m_header[i]);
                m_lastPageEnds = (std::uint8_t(m_header[5]) & EndOfStream) != 0;
                m_header.clear();
                m_pages = true;
            }
        }
    }
    // Whether an Ogg stream that has ended broke off: within a page, or after a page not its last.
    bool brokeOff() const
    {
        return !m_other && m_pages && (!m_header.empty() || m_bodyLeft > 0 || !m_lastPageEnds);
    }

private:
    static constexpr std::size_t FixedHeader = 27; // up to and with the number of segments
    static constexpr std::uint8_t EndOfStream = 0x04;
    std::string m_header; // the page header read so far
    std::size_t m_bodyLeft = 0;
    bool m_pages = false;
    bool m_lastPageEnds = false;
    bool m_other = false;
};

} // namespace

// A stream read front to back for the library through its virtual input. The library looks back
// while it reads a header, so the stream's first HeaderBytes are kept; it never seeks over bytes
// not yet read, and never looks for the stream's end (its length is unknown). The library's own
// reading of a pipe is not used: in the Debian 12 version it reads outside its buffer for MP3.
class SoundStream {
public:
    SoundStream(int fd, bool ownDescriptor) : m_fd(fd), m_ownDescriptor(ownDescriptor) {}
    ~SoundStream()
    {
        if (m_ownDescriptor)
            ::close(m_fd);
    }
    SoundStream(const SoundStream &) = delete;
    SoundStream &operator=(const SoundStream &) = delete;

    SF_VIRTUAL_IO io() const
    {
        return {[](void *) { return sf_count_t(SF_COUNT_MAX); },
                [](sf_count_t offset, int whence, void *data) {
                    return static_cast<SoundStream *>(data)->seek(offset, whence);
                },
                [](void *bytes, sf_count_t count, void *data) {
                    return static_cast<SoundStream *>(data)->read(static_cast<char *>(bytes), count);
                },
                nullptr, [](void *data) { return static_cast<SoundStream *>(data)->m_position; }};
    }
    // The error number of a failed read of the stream, 0 when none failed.
    int error() const { return m_error; }
    // Whether the descriptor has come to its end.
    bool atEnd() const { return m_atEnd; }
    // Whether an Ogg stream that has ended broke off (OggPages).
    bool oggBrokeOff() const { return m_pages.brokeOff(); }

private:
    static constexpr std::size_t HeaderBytes = 1 << 20;

    sf_count_t seek(sf_count_t offset, int whence)
    {
        const sf_count_t to = seekTarget(offset, whence, m_position);
        const auto kept = sf_count_t(m_head.size());
        if (to < 0 || to > m_read || (to > kept && to != m_read))
            return -1;
        return m_position = to;
    }

    sf_count_t read(char *bytes, sf_count_t count)
    {
        sf_count_t done = 0;
        while (done < count) {
            const auto kept = sf_count_t(m_head.size());
            if (m_position < kept) {
                const sf_count_t n = std::min(count - done, kept - m_position);
                std::copy_n(m_head.data() + m_position, n, bytes + done);
                m_position += n;
                done += n;
            } else if (m_read < sf_count_t(HeaderBytes)) {
                const std::size_t n = std::min(std::size_t(count - done), HeaderBytes - m_head.size());
                m_head.resize(m_head.size() + n);
                const ssize_t got = readMore(m_head.data() + kept, n);
                m_head.resize(std::size_t(kept + std::max<ssize_t>(got, 0)));
                if (got <= 0)
                    break;
            } else {
                const ssize_t got = readMore(bytes + done, std::size_t(count - done));
                if (got <= 0)
                    break;
                m_position += got;
                done += got;
            }
        }
        return done;
    }

    // The next bytes of the descriptor; 0 at its end, -1 when reading fails.
    ssize_t readMore(char *to, std::size_t count)
    {
        if (m_error != 0)
            return -1;
        ssize_t n;
        do {
            n = ::read(m_fd, to, count);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            m_error = errno;
            return -1;
        }
        m_pages.feed(to, std::size_t(n));
        m_read += n;
        m_atEnd = n == 0;
        return n;
    }

    const int m_fd;
    const bool m_ownDescriptor;
    std::vector<char> m_head;  // the stream's first bytes
    sf_count_t m_position = 0; // where the library reads next
    sf_count_t m_read = 0;     // bytes read from the descriptor
    int m_error = 0;
    bool m_atEnd = false;
    OggPages m_pages;
};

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
    if (m_stream) {
        m_input = std::make_unique<SoundStream>(fd, ownDescriptor);
        SF_VIRTUAL_IO io = m_input->io();
        m_file = sf_open_virtual(&io, SFM_READ, &info, m_input.get());
    } else {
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
    m_available = info.frames;
    m_frames = m_stream ? info.frames : statedFrames(fd, info);
    if (const char *comment = sf_get_string(m_file, SF_STR_COMMENT))
        m_comment = comment;
    // Samples decoded as floating point and beyond full scale would wrap round in 16 bits;
    // clipped they keep their sign.
    sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    m_floatSamples = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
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
    const std::string reason =
        m_input && m_input->error() != 0 ? std::strerror(m_input->error()) : libraryMessage(m_file);
    throw RenderError("cannot read " + shownName() + ": " + reason);
}

void SoundFile::brokenOff(std::int64_t frame) const
{
    const std::string stated =
        m_frames == SF_COUNT_MAX ? std::string() : " of the " + std::to_string(m_frames) + " it states";
    throw RenderError("cannot read " + shownName() + ": it is damaged, it breaks off at frame " +
                      std::to_string(frame) + stated);
}

std::int64_t SoundFile::decode(std::size_t at, std::int64_t count)
{
    const std::size_t first = at * std::size_t(m_channels);
    const sf_count_t got = m_floatSamples ? sf_readf_float(m_file, m_floats.data() + first, count)
                                          : sf_readf_short(m_file, m_samples.data() + first, count);
    if (got < 0 || (got < count && (sf_error(m_file) != SF_ERR_NO_ERROR || (m_input && m_input->error())))) {
        // A decoder that fails where a stream has come to its end met a stream that breaks off.
        if (m_input && m_input->atEnd() && m_input->error() == 0)
            brokenOff(m_position + std::max<sf_count_t>(got, 0));
        readFailure();
    }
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
    // Past the length the file states is silence.
    if (start >= m_frames)
        return 0;
    const std::int64_t wanted = std::min<std::int64_t>(SampleLayout::FillFrames, m_frames - start);
    // A file that holds fewer frames than it states (or than it goes on for) is damaged, not short.
    const std::int64_t held = std::clamp<std::int64_t>(m_available - start, 0, wanted);
    if (held == 0)
        brokenOff(m_available);
    if (start != m_position) {
        if (sf_seek(m_file, start, SEEK_SET) < 0)
            readFailure();
        m_position = start;
    }
    const std::int64_t got = decode(0, held);
    if (got < wanted)
        brokenOff(start + got);
    return got;
}

std::int64_t SoundFile::readStream(std::size_t at, std::int64_t count)
{
    // Nothing is read past the length the stream states.
    count = std::min(count, m_frames - m_position);
    const std::int64_t got = count > 0 ? decode(at, count) : 0;
    // A stream that ends before the length it states, or within an Ogg stream, breaks off.
    if (got < count && (m_frames != SF_COUNT_MAX || m_input->oggBrokeOff()))
        brokenOff(m_position);
    m_ended = got < count || m_position >= m_frames;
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
        while (!m_ended && m_position < start)
            readStream(0, std::min(fill, start - m_position));
    }
    std::int64_t got = kept;
    if (!m_ended && m_position == start + kept)
        got += readStream(std::size_t(kept), fill - kept);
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
