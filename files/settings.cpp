#include "settings.h"

#include "cp1251.h"
#include "file_io.h"
#include "numbers.h"
#include "scales.h"

#include <QByteArray>
#include <algorithm>
#include <string>

namespace {

constexpr std::size_t LineLength = 16;

// A timebase that is none of the seven steps is replaced by this one: the label, the sweep and the
// file written at close then agree, and the plotter never places every frame at one x.
constexpr std::int32_t FallbackTimeBase = 1000;
static_assert(timeBasePosition(FallbackTimeBase).has_value());

// The file's single-byte Cyrillic text as the labels and messages show it. Every byte has a
// character of its own, so a text read from the file is written back unchanged.
QString lineText(const std::string &line)
{
    return decodeCp1251(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
}

std::int32_t integerLine(const std::string &line)
{
    if (const auto value = parseStrictInt(line))
        return *value;
    throw invalidInteger(lineText(line));
}

// Fixed point with five decimals, right-aligned in eight characters; cut to the line length
// afterwards like every line.
QByteArray fixedField(double value)
{
    char text[LineLength + 1];
    const std::size_t length = formatFixed(value, 5, text, sizeof text);
    QByteArray field(text, static_cast<qsizetype>(std::min(length, LineLength)));
    if (field.size() < 8)
        field.prepend(QByteArray(8 - field.size(), ' '));
    return field;
}

// Applies the lines of `file` to `read`, counting each applied line; raises at a failing line.
void applyLines(TextFileReader &file, SettingsRead &read)
{
    ScopeSettings &settings = read.settings;
    auto nextLine = [&file] { return file.readLine(LineLength); };
    auto done = [&read] { ++read.linesApplied; };

    const std::int32_t timeBase = integerLine(nextLine());
    settings.timeBase = timeBasePosition(timeBase) ? timeBase : FallbackTimeBase;
    done();

    for (const Channel channel : BothChannels) {
        ChannelSettings &values = settings.channel(channel);
        const std::string line = nextLine();
        values.dividerText = lineText(line);
        values.divider = integerLine(line);
        done();
    }
    for (const Channel channel : BothChannels) {
        settings.channel(channel).setOffset(integerLine(nextLine()));
        done();
    }

    settings.triggerOn = nextLine() != "0";
    done();

    settings.sampleRate = integerLine(nextLine());
    done();

    for (const Channel channel : BothChannels) {
        // A number too small to divide by (1e-320) is no calibration, as one too large to read is.
        const double calibration = parseLenientFloat(nextLine());
        settings.channel(channel).calibration = isUsableCalibration(calibration) ? calibration : 0.0;
        done();
    }

    // The entry shows the line as read, unless the value had to be limited.
    const std::string line = nextLine();
    const std::int32_t refresh = integerLine(line);
    settings.setRefreshMs(refresh);
    read.refreshText =
        settings.refreshMs() == refresh ? lineText(line) : QString::number(settings.refreshMs());
    done();
}

} // namespace

SettingsRead readSettings(const QString &path)
{
    SettingsRead read;
    try {
        TextFileReader file(path); // closed on every path, also when a line fails
        applyLines(file, read);
        file.close();
    } catch (const ScopeError &error) {
        read.error = error;
    }
    return read;
}

void writeSettings(const QString &path, const ScopeSettings &settings)
{
    QByteArray text;
    auto putLine = [&text](const QByteArray &line) {
        text += line.left(LineLength);
        text += "\r\n";
    };
    putLine(QByteArray::number(settings.timeBase));
    for (const ChannelSettings &channel : settings.channels)
        putLine(encodeCp1251(channel.dividerText));
    for (const ChannelSettings &channel : settings.channels)
        putLine(QByteArray::number(channel.offset()));
    putLine(settings.triggerOn ? "1" : "0");
    putLine(QByteArray::number(settings.sampleRate));
    for (const ChannelSettings &channel : settings.channels)
        putLine(fixedField(channel.calibration));
    putLine(QByteArray::number(settings.refreshMs()));

    replaceFile(path, text);
}
