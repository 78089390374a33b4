/*
 * Builds a WAV file in memory from a fill and the state that drew it, and reads that state back
 * from the file's comment text. The writer walks the table of scope words and the reader looks
 * each key up by name, so both take a word's text form from the same stored rule.
 * encodeSnapshotSound puts the writer's line into the sound through libsndfile, whose file calls
 * are served by callbacks over a growing byte array. Failures leave as ScopeError.
 */
#include "snapshot_sound.h"

#include "errors.h"
#include "samples.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sndfile.h>
#include <vector>

namespace {

[[noreturn]] void badValue(std::string_view word, const QString &why)
{
    // Both texts go into one arg call, so a "%2" inside a word read from a comment is not taken as
    // a placeholder.
    throw ScopeError(QStringLiteral("snapshot value %1 %2")
                         .arg(QString::fromUtf8(word.data(), qsizetype(word.size())), why));
}

// Why a value of `rule` whose text did not read is refused.
QString notReadReason(const WordRule &rule)
{
    switch (rule.kind) {
    case WordRule::Kind::Whole:
    case WordRule::Kind::Step:
        return QStringLiteral("is not a whole number");
    case WordRule::Kind::Calibration:
        return QStringLiteral("is not a number");
    case WordRule::Kind::Choice:
    case WordRule::Kind::Colour:
        break;
    }
    return QStringLiteral("is not ") + rangeText(rule);
}

// Sound bytes in memory as libsndfile writes them: it seeks back to finish the header.
struct MemoryFile {
    QByteArray bytes;
    sf_count_t position = 0;
};

MemoryFile &memoryFile(void *data)
{
    return *static_cast<MemoryFile *>(data);
}

// The callbacks capture nothing, as libsndfile takes plain function pointers; their state arrives
// through `data`, the MemoryFile given to sf_open_virtual.
SF_VIRTUAL_IO memoryIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void *data) -> sf_count_t { return memoryFile(data).bytes.size(); };
    io.seek = [](sf_count_t offset, int whence, void *data) -> sf_count_t {
        MemoryFile &file = memoryFile(data);
        const sf_count_t base = whence == SEEK_CUR   ? file.position
                                : whence == SEEK_END ? file.bytes.size()
                                                     : 0;
        file.position = std::max<sf_count_t>(0, base + offset);
        return file.position;
    };
    io.read = [](void *out, sf_count_t count, void *data) -> sf_count_t {
        MemoryFile &file = memoryFile(data);
        // The lower bound makes a position beyond the end read nothing instead of giving a
        // negative count. With 100 bytes and position 96, a request for 8 returns 4.
        const sf_count_t n = std::clamp<sf_count_t>(file.bytes.size() - file.position, 0, count);
        std::memcpy(out, file.bytes.constData() + file.position, std::size_t(n));
        file.position += n;
        return n;
    };
    io.write = [](const void *in, sf_count_t count, void *data) -> sf_count_t {
        MemoryFile &file = memoryFile(data);
        // Only a write past the end grows the array: 8 bytes at position 96 of 100 make it 104. A
        // header rewritten after seeking back replaces its bytes in place.
        if (file.position + count > file.bytes.size())
            file.bytes.resize(qsizetype(file.position + count));
        std::memcpy(file.bytes.data() + file.position, in, std::size_t(count));
        file.position += count;
        return count;
    };
    io.tell = [](void *data) -> sf_count_t { return memoryFile(data).position; };
    return io;
}

// Pass null when there is no open handle; libsndfile then gives its last general error.
[[noreturn]] void soundError(SNDFILE *file)
{
    throw ScopeError(QStringLiteral("Sound file: %1").arg(QString::fromUtf8(sf_strerror(file))));
}

} // namespace

std::string snapshotComment(const FrameSource &source)
{
    std::string out(SnapshotMark);
    for (const ScopeWord &word : scopeWords()) {
        for (const Channel channel : BothChannels) {
            // A word shared by the channels is written once, on channel A's turn.
            if (!word.perChannel && channel != Channel::A)
                continue;
            out += ' ';
            out += wordName(word, channel);
            out += '=';
            out += writeWordValue(word.stored, word.get(source, channel));
        }
    }
    return out;
}

bool readSnapshotComment(std::string_view comment, FrameSource &source)
{
    constexpr std::string_view Blanks = " \t\r\n";
    const auto first = comment.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return false;
    comment.remove_prefix(first);
    // The whole first word is compared, so a mark that merely starts the same, such as one ending
    // in "/10", is refused.
    const std::string_view mark = comment.substr(0, comment.find_first_of(Blanks));
    if (mark != SnapshotMark)
        return false;
    comment.remove_prefix(mark.size());

    // Values collect in a copy that is assigned only after the last word, so a throw halfway
    // leaves `source` untouched. Starting from `source` keeps its values for absent words.
    FrameSource read = source;
    while (true) {
        const auto start = comment.find_first_not_of(Blanks);
        if (start == std::string_view::npos)
            break;
        comment.remove_prefix(start);
        const std::string_view text = comment.substr(0, comment.find_first_of(Blanks));
        comment.remove_prefix(text.size());
        const auto equals = text.find('=');
        const std::optional<NamedWord> named = wordNamed(text.substr(0, equals));
        if (!named)
            continue; // a newer program's word
        // Without "=" the whole word served as the key, and its value is empty.
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
        const WordRule &rule = named->word->stored;
        const WordRead got = readWordValue(rule, value, TextForm::Written);
        if (got.fault == WordRead::Fault::NotRead)
            badValue(text, notReadReason(rule));
        if (got.fault == WordRead::Fault::OutOfRange)
            badValue(text, QStringLiteral("is out of range (%1)").arg(got.range));
        named->word->set(read, named->channel, got.value);
    }
    source = read;
    return true;
}

QByteArray encodeSnapshotSound(const SnapshotSound &sound)
{
    const SampleView fill(sound.fill);
    std::vector<short> samples(fill.frames() * ChannelCount);
    for (std::size_t frame = 0; frame < fill.frames(); ++frame)
        for (const Channel channel : BothChannels)
            samples[frame * ChannelCount + indexOf(channel)] = fill.sample(frame, channel);

    SF_INFO info{};
    info.samplerate = sound.source.settings.sampleRate;
    info.channels = int(ChannelCount);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Checked before opening, so there is no handle to close. The settings reader accepts any
    // whole number here, zero and negatives included.
    if (info.samplerate < 1)
        throw ScopeError(QStringLiteral("Sound file: sample rate %1 Hz").arg(info.samplerate));
    MemoryFile out;
    SF_VIRTUAL_IO io = memoryIo();
    SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (!file)
        soundError(nullptr);
    // Set before any sample is written, the comment goes ahead of the samples, where a reader of
    // a stream meets it first.
    const std::string comment = snapshotComment(sound.source);
    const bool written =
        sf_set_string(file, SF_STR_COMMENT, comment.c_str()) == 0 &&
        sf_writef_short(file, samples.data(), sf_count_t(fill.frames())) == sf_count_t(fill.frames());
    if (!written) {
        // The message is copied before sf_close, which frees the handle it is asked from.
        const QString message = QString::fromUtf8(sf_strerror(file));
        sf_close(file);
        throw ScopeError(QStringLiteral("Sound file: %1").arg(message));
    }
    // Closing completes the header through the seek and write callbacks, so the bytes are whole
    // only after it succeeds. The handle is gone even on failure, hence the null.
    if (sf_close(file) != 0)
        soundError(nullptr);
    return out.bytes;
}
