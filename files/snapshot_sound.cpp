/*
 * Turns a frame's settings, controls and starting samples into a one-line text and back, and packs
 * that text with the frame's fill into a WAV file built in memory. Writing goes from
 * encodeSnapshotSound through snapshotComment to libsndfile, which reaches the byte array through
 * the callbacks of memoryIo. Reading splits the text at blanks and hands each known key's word to
 * a strict parser that throws on a bad value. Writer and reader share the mark and key(), but the
 * key names stand in both, so a changed name must be changed in both.
 */
#include "snapshot_sound.h"

#include "errors.h"
#include "samples.h"
#include "scales.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sndfile.h>
#include <vector>

namespace {

// A raw 16-bit sample as the plotter corrects it (by at most this many counts) is what a trace's
// start holds.
constexpr std::int32_t SampleCorrectionLimit = 96;
// With the correction the bounds are -32864 and 32863, which no longer fit 16 bits, hence the
// 32-bit type.
constexpr std::int32_t LastSampleLow = std::numeric_limits<std::int16_t>::min() - SampleCorrectionLimit;
constexpr std::int32_t LastSampleHigh = std::numeric_limits<std::int16_t>::max() + SampleCorrectionLimit;

// Indexed by indexOf(channel), so the order must stay A, B.
constexpr PerChannel<const char *> ChannelSuffix{"-a", "-b"};

// Builds a per-channel key for both writer and reader: "offset" with channel B gives "offset-b".
std::string key(const char *name, Channel channel)
{
    return std::string(name) + ChannelSuffix[indexOf(channel)];
}

// std::to_chars ignores the locale, so the decimal mark is always a point, as std::from_chars in
// number() expects.
void appendNumber(std::string &out, double value)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr; // shortest that reads back
    out.append(text, end);
}

// Alpha is dropped here; colour() puts full opacity back when reading. The buffer holds "#", six
// digits and the closing null.
void appendColour(std::string &out, QRgb colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(colour), qGreen(colour), qBlue(colour));
    out += text;
}

// Quotes the whole key=value word, so that the message names the key as well as the value.
[[noreturn]] void badValue(std::string_view word, const QString &why)
{
    throw ScopeError(QStringLiteral("snapshot value %1 %2")
                         .arg(QString::fromUtf8(word.data(), qsizetype(word.size())), why));
}

// One key=value word of the comment.
struct Word {
    // Both views point into the comment being read and are valid only as long as its text is.
    std::string_view text;
    std::string_view value;
};

// Parses into 64 bits first, so that 3000000000 is reported as out of range rather than as no
// number; text too big even for 64 bits counts as no whole number. Callers pass bounds within 32
// bits, which makes the final cast lossless.
std::int32_t integerIn(const Word &word, std::int64_t low, std::int64_t high)
{
    std::int64_t n = 0;
    const char *end = word.value.data() + word.value.size();
    const auto [ptr, error] = std::from_chars(word.value.data(), end, n, 10);
    // Parsing stops at the first character that does not fit, so a pointer short of the end means
    // trailing text, as in "12x".
    if (word.value.empty() || error != std::errc() || ptr != end)
        badValue(word.text, QStringLiteral("is not a whole number"));
    if (n < low || n > high)
        badValue(word.text, QStringLiteral("is out of range (%1 to %2)").arg(low).arg(high));
    return static_cast<std::int32_t>(n);
}

// Takes the word only when the number fills it entirely: "1.5" passes, "1.5mV" is refused. No
// range is checked.
double number(const Word &word)
{
    double v = 0;
    const char *end = word.value.data() + word.value.size();
    const auto [ptr, error] = std::from_chars(word.value.data(), end, v);
    if (word.value.empty() || error != std::errc() || ptr != end)
        badValue(word.text, QStringLiteral("is not a number"));
    return v;
}

// Returns true for `yes` and false for `no`, compared exactly, case included; any other text
// throws.
bool choice(const Word &word, std::string_view yes, std::string_view no)
{
    if (word.value == yes)
        return true;
    if (word.value == no)
        return false;
    badValue(word.text, QStringLiteral("is not %1 or %2")
                            .arg(QLatin1String(yes.data(), qsizetype(yes.size())),
                                 QLatin1String(no.data(), qsizetype(no.size()))));
}

// Any 32-bit integer gets past the first check, then it must have a row in the timebase table; the
// error lists the steps that do.
std::int32_t timeBase(const Word &word)
{
    const std::int32_t value = integerIn(word, INT32_MIN, INT32_MAX);
    if (!timeBaseRow(value)) {
        QStringList steps;
        for (const TimeBaseRow &row : TimeBaseTable)
            steps << QString::number(row.timeBase);
        badValue(word.text,
                 QStringLiteral("is out of range (one of %1)").arg(steps.join(QStringLiteral(", "))));
    }
    return value;
}

// The length is tested first, so v[0] is never read from an empty value. With six hex digits
// required to the end, "#00ff00" gives 0xFF00FF00, the top byte making it opaque.
QRgb colour(const Word &word)
{
    const std::string_view v = word.value;
    std::uint32_t rgb = 0;
    if (v.size() != 7 || v[0] != '#' ||
        std::from_chars(v.data() + 1, v.data() + v.size(), rgb, 16).ptr != v.data() + v.size())
        badValue(word.text, QStringLiteral("is not a colour #rrggbb"));
    return 0xFF000000u | rgb;
}

// Sound bytes in memory as libsndfile writes them: it seeks back to finish the header.
struct MemoryFile {
    // The position may lie past the end of the bytes; a write there grows them.
    QByteArray bytes;
    sf_count_t position = 0;
};

MemoryFile &memoryFile(void *data)
{
    return *static_cast<MemoryFile *>(data);
}

// Each callback gets as `data` the pointer given to sf_open_virtual, which must be a MemoryFile.
SF_VIRTUAL_IO memoryIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void *data) -> sf_count_t { return memoryFile(data).bytes.size(); };
    io.seek = [](sf_count_t offset, int whence, void *data) -> sf_count_t {
        MemoryFile &file = memoryFile(data);
        const sf_count_t base = whence == SEEK_CUR   ? file.position
                                : whence == SEEK_END ? file.bytes.size()
                                                     : 0;
        // A target before the start becomes 0; one past the end is kept as it is.
        file.position = std::max<sf_count_t>(0, base + offset);
        return file.position;
    };
    io.read = [](void *out, sf_count_t count, void *data) -> sf_count_t {
        MemoryFile &file = memoryFile(data);
        // The remaining length is negative when the position is past the end; the clamp turns that
        // into a read of 0 bytes.
        const sf_count_t n = std::clamp<sf_count_t>(file.bytes.size() - file.position, 0, count);
        std::memcpy(out, file.bytes.constData() + file.position, std::size_t(n));
        file.position += n;
        return n;
    };
    io.write = [](const void *in, sf_count_t count, void *data) -> sf_count_t {
        MemoryFile &file = memoryFile(data);
        // Grows only when the write passes the end. Rewriting 4 bytes at position 4 of a 100-byte
        // file leaves its size at 100, so finishing the header keeps the samples.
        if (file.position + count > file.bytes.size())
            file.bytes.resize(qsizetype(file.position + count));
        std::memcpy(file.bytes.data() + file.position, in, std::size_t(count));
        file.position += count;
        return count;
    };
    io.tell = [](void *data) -> sf_count_t { return memoryFile(data).position; };
    return io;
}

// Null is passed where no open handle exists, after a failed open or a close.
[[noreturn]] void soundError(SNDFILE *file)
{
    throw ScopeError(QStringLiteral("Sound file: %1").arg(QString::fromUtf8(sf_strerror(file))));
}

} // namespace

// Each pair is put with a blank before it, so the mark stays the first word. No value may contain
// a blank, since the reader splits there.
std::string snapshotComment(const FrameSource &source)
{
    const ScopeSettings &settings = source.settings;
    const FrameControls &controls = source.controls;
    std::string out(SnapshotMark);
    const auto put = [&out](const std::string &name, const std::string &value) {
        out += ' ';
        out += name;
        out += '=';
        out += value;
    };
    put("timebase", std::to_string(settings.timeBase));
    for (const Channel channel : BothChannels)
        put(key("divider", channel), std::to_string(settings.channel(channel).divider));
    for (const Channel channel : BothChannels)
        put(key("offset", channel), std::to_string(settings.channel(channel).offset()));
    put("trigger", settings.triggerOn ? "on" : "off");
    put("rate", std::to_string(settings.sampleRate));
    for (const Channel channel : BothChannels) {
        std::string value;
        appendNumber(value, settings.channel(channel).calibration);
        put(key("calibration", channel), value);
    }
    put("refresh", std::to_string(settings.refreshMs()));
    put("shift", std::to_string(controls.horizontalShift));
    put("channel-b", controls.channelBOn ? "on" : "off");
    put("sweep", controls.sweepMode == SweepMode::Continuous ? "continuous" : "waiting");
    for (const Channel channel : BothChannels)
        put(key("last", channel), std::to_string(source.lastSamples[indexOf(channel)]));
    for (const Channel channel : BothChannels) {
        std::string value;
        appendColour(value, controls.traceColours[indexOf(channel)]);
        put(key("colour", channel), value);
    }
    return out;
}

// Words may come in any order and number; when a key is repeated, the last one wins.
bool readSnapshotComment(std::string_view comment, FrameSource &source)
{
    constexpr std::string_view Blanks = " \t\r\n";
    const auto first = comment.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return false;
    comment.remove_prefix(first);
    // The whole first word is compared, so a longer one that merely begins with the mark is not
    // accepted.
    const std::string_view mark = comment.substr(0, comment.find_first_of(Blanks));
    if (mark != SnapshotMark)
        return false;
    comment.remove_prefix(mark.size());

    // Values go into a copy, so a word that throws halfway leaves the caller's `source` untouched.
    FrameSource read = source;
    ScopeSettings &settings = read.settings;
    FrameControls &controls = read.controls;
    while (true) {
        const auto start = comment.find_first_not_of(Blanks);
        if (start == std::string_view::npos)
            break;
        comment.remove_prefix(start);
        const std::string_view text = comment.substr(0, comment.find_first_of(Blanks));
        comment.remove_prefix(text.size());
        // Without "=" the whole word is the name and the value is empty, so a bare "rate" is
        // refused as no whole number. A second "=" would belong to the value.
        const auto equals = text.find('=');
        const std::string_view name = text.substr(0, equals);
        const Word word{text,
                        equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1)};

        if (name == "timebase") {
            settings.timeBase = timeBase(word);
        } else if (name == "trigger") {
            settings.triggerOn = choice(word, "on", "off");
        } else if (name == "rate") {
            settings.sampleRate = integerIn(word, 1, INT32_MAX);
        } else if (name == "refresh") {
            settings.setRefreshMs(integerIn(word, RefreshMinMs, RefreshMaxMs));
        } else if (name == "shift") {
            controls.horizontalShift = static_cast<std::int16_t>(integerIn(word, -OffsetLimit, OffsetLimit));
        } else if (name == "channel-b") {
            controls.channelBOn = choice(word, "on", "off");
        } else if (name == "sweep") {
            controls.sweepMode =
                choice(word, "continuous", "waiting") ? SweepMode::Continuous : SweepMode::Waiting;
        } else {
            // A key that matches neither channel falls through here without effect, which is how
            // unknown words are passed over.
            for (const Channel channel : BothChannels) {
                ChannelSettings &values = settings.channel(channel);
                const std::size_t c = indexOf(channel);
                if (name == key("divider", channel))
                    values.setDivider(integerIn(word, INT32_MIN, INT32_MAX));
                else if (name == key("offset", channel))
                    values.setOffset(integerIn(word, -OffsetLimit, OffsetLimit));
                else if (name == key("calibration", channel))
                    values.calibration = number(word);
                else if (name == key("last", channel))
                    read.lastSamples[c] = integerIn(word, LastSampleLow, LastSampleHigh);
                else if (name == key("colour", channel))
                    controls.traceColours[c] = colour(word);
            }
        }
    }
    // Reached only when every word has been read.
    source = read;
    return true;
}

QByteArray encodeSnapshotSound(const SnapshotSound &sound)
{
    const SampleView fill(sound.fill);
    // Samples are interleaved A, B, frame by frame: channel B of frame 3 goes to index 3 * 2 + 1 =
    // 7.
    std::vector<short> samples(fill.frames() * ChannelCount);
    for (std::size_t frame = 0; frame < fill.frames(); ++frame)
        for (const Channel channel : BothChannels)
            samples[frame * ChannelCount + indexOf(channel)] = fill.sample(frame, channel);

    SF_INFO info{};
    info.samplerate = sound.source.settings.sampleRate;
    info.channels = int(ChannelCount);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Checked before the file is opened, so there is no handle to close on this path.
    if (info.samplerate < 1)
        throw ScopeError(QStringLiteral("Sound file: sample rate %1 Hz").arg(info.samplerate));
    // `out` must outlive the handle: libsndfile writes into it up to and including sf_close.
    MemoryFile out;
    SF_VIRTUAL_IO io = memoryIo();
    SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (!file)
        soundError(nullptr);
    // Set before any sample is written, the comment goes ahead of the samples, where a reader of
    // a stream meets it first.
    const std::string comment = snapshotComment(sound.source);
    // If the comment is refused, no samples are written; a short count of frames is a failure too.
    const bool written =
        sf_set_string(file, SF_STR_COMMENT, comment.c_str()) == 0 &&
        sf_writef_short(file, samples.data(), sf_count_t(fill.frames())) == sf_count_t(fill.frames());
    if (!written) {
        // The message is copied before sf_close, which ends the handle it is asked from.
        const QString message = QString::fromUtf8(sf_strerror(file));
        sf_close(file);
        throw ScopeError(QStringLiteral("Sound file: %1").arg(message));
    }
    // Closing completes the header, so the bytes are taken only after it succeeds.
    if (sf_close(file) != 0)
        soundError(nullptr);
    return out.bytes;
}
