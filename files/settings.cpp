#include "settings.h"

#include "cp1251.h"
#include "errors.h"
#include "file_io.h"
#include "numbers.h"
#include "scales.h"

#include <QByteArray>
#include <algorithm>
#include <string>

namespace {

const QString SettingsFileName = QStringLiteral("osc.dat");
constexpr std::size_t LineLength = 16;

// A timebase that is none of the seven steps (only an edited file holds one) is replaced by
// 1000 us/div at position 4: the label, the sweep scale and the file written at close then agree,
// and the plotter never receives the zero sample step that a value without a row would leave.
constexpr std::int32_t FallbackTimeBase = 1000;
static_assert(timeBasePosition(FallbackTimeBase).has_value());

constexpr std::int32_t RefreshMinMs = 10;
constexpr std::int32_t RefreshMaxMs = 1000;

// The file's single-byte Cyrillic text as the labels and messages show it. Every byte has a
// character of its own, so a label read from the file is written back unchanged.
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

// A calibration line is never refused. A malformed one counts as the number it begins with, the
// way the calibration entry reads its text, and as 0 when it begins with none.
double calibrationLine(const std::string &line)
{
    return parseLenientFloat(line);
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

} // namespace

void readSettings(ScopeState &scope, SettingsView &view)
{
    TextFileReader file(SettingsFileName); // closed on every path, also when a line fails
    auto nextLine = [&file] { return file.readLine(LineLength); };

    // 1: timebase
    scope.timeBase = integerLine(nextLine());
    std::optional<int> position = timeBasePosition(scope.timeBase);
    if (!position) {
        scope.timeBase = FallbackTimeBase;
        position = timeBasePosition(FallbackTimeBase);
    }
    view.setTimeBasePosition(*position);
    view.applyTimeBase();

    // 2, 3: dividers. The label keeps the text as read; a divider that is no step of the table
    // is kept all the same and leaves its spinner where it is.
    std::string line = nextLine();
    view.setDividerText(Channel::A, lineText(line));
    scope.dividerA = integerLine(line);
    if (const auto p = dividerPosition(scope.dividerA))
        view.setSensitivityPosition(Channel::A, *p);

    line = nextLine();
    view.setDividerText(Channel::B, lineText(line));
    scope.dividerB = integerLine(line);
    if (const auto p = dividerPosition(scope.dividerB))
        view.setSensitivityPosition(Channel::B, *p);

    // 4, 5: offsets, limited by their sliders. The offset is taken back from the slider so that
    // the two agree whatever position the slider held before.
    scope.offsetA = integerLine(nextLine());
    view.setOffsetPosition(Channel::A, scope.offsetA);
    scope.offsetA = view.offsetPosition(Channel::A);

    scope.offsetB = integerLine(nextLine());
    view.setOffsetPosition(Channel::B, scope.offsetB);
    scope.offsetB = view.offsetPosition(Channel::B);

    // 6: the trigger is off only for exactly "0".
    scope.triggerOn = nextLine() != "0";
    view.showTrigger(scope.triggerOn);

    // 7: the box shows the number, not the line's text.
    scope.sampleRate = integerLine(nextLine());
    view.showSampleRate(QString::number(scope.sampleRate));

    // 8, 9
    scope.calibrationA = calibrationLine(nextLine());
    scope.calibrationB = calibrationLine(nextLine());

    // 10: the entry shows the text as read unless the value had to be limited.
    line = nextLine();
    scope.refreshMs = integerLine(line);
    view.showRefresh(lineText(line));
    const std::int32_t limited = std::clamp(scope.refreshMs, RefreshMinMs, RefreshMaxMs);
    if (limited != scope.refreshMs) {
        scope.refreshMs = limited;
        view.showRefresh(QString::number(limited));
    }

    file.close();
}

void writeSettings(const ScopeState &scope, const SettingsView &view)
{
    // homeDir holds the whole start folder, however long, so the file always goes back there.
    changeDirectory(scope.homeDir);

    QByteArray text;
    auto putLine = [&text](const QByteArray &line) {
        text += line.left(LineLength);
        text += "\r\n";
    };
    putLine(encodeCp1251(view.timeBaseText()));
    putLine(encodeCp1251(view.dividerText(Channel::A)));
    putLine(encodeCp1251(view.dividerText(Channel::B)));
    putLine(QByteArray::number(view.offsetPosition(Channel::A)));
    putLine(QByteArray::number(view.offsetPosition(Channel::B)));
    putLine(scope.triggerOn ? "1" : "0");
    putLine(QByteArray::number(scope.sampleRate));
    putLine(fixedField(scope.calibrationA));
    putLine(fixedField(scope.calibrationB));
    putLine(QByteArray::number(scope.refreshMs));

    replaceFile(SettingsFileName, text);
}

void writeDefaultSettings(const QString &homeDir)
{
    changeDirectory(homeDir);
    replaceFile(SettingsFileName, QByteArrayLiteral("1000\r\n100\r\n100\r\n0\r\n0\r\n0\r\n44100\r\n"
                                                    " 1.00000\r\n 1.00000\r\n100\r\n"));
}
