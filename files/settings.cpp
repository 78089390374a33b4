#include "settings.h"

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
// and the plotter never receives the zero SampleStep that a value without a row would leave.
constexpr std::int32_t FallbackTimeBase = 1000;
static_assert(timeBasePosition(FallbackTimeBase).has_value());

constexpr std::int32_t RefreshMinMs = 10;
constexpr std::int32_t RefreshMaxMs = 1000;

// The file's single-byte text as shown in the labels and messages, byte for byte, so that a label
// read from the file is written back unchanged.
QString lineText(const std::string &line)
{
    return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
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

QString syncCaption(bool on)
{
    return on ? QStringLiteral("Вкл") : QStringLiteral("Выкл");
}

QString syncHint(bool on)
{
    return on ? QStringLiteral("Выключить синхронизацию (S)") : QStringLiteral("Включить синхронизацию (S)");
}

void ReadSettings(ScopeState &scope, SettingsControls &controls)
{
    TextFileReader file(SettingsFileName); // closed on every path, also when a line fails
    auto nextLine = [&file] { return file.readLine(LineLength); };

    // 1: timebase
    scope.TimeBase = integerLine(nextLine());
    std::optional<int> position = timeBasePosition(scope.TimeBase);
    if (!position) {
        scope.TimeBase = FallbackTimeBase;
        position = timeBasePosition(FallbackTimeBase);
    }
    controls.setUpDown1Position(*position);
    controls.ApplyTimeBase();

    // 2, 3: dividers. The label keeps the text as read; a divider that is no step of the table
    // is kept all the same and leaves its spinner where it is.
    std::string line = nextLine();
    controls.setLabel9Caption(lineText(line));
    scope.DividerA = integerLine(line);
    if (const auto p = dividerPosition(scope.DividerA))
        controls.setUpDown2Position(*p);

    line = nextLine();
    controls.setLabel10Caption(lineText(line));
    scope.DividerB = integerLine(line);
    if (const auto p = dividerPosition(scope.DividerB))
        controls.setUpDown3Position(*p);

    // 4, 5: offsets, limited by their track bars. The offset is taken back from the bar so that
    // the two agree whatever position the bar held before.
    scope.OffsetA = integerLine(nextLine());
    controls.setTrackBar3Position(scope.OffsetA);
    scope.OffsetA = controls.trackBar3Position();

    scope.OffsetB = integerLine(nextLine());
    controls.setTrackBar5Position(scope.OffsetB);
    scope.OffsetB = controls.trackBar5Position();

    // 6: the trigger is off only for exactly "0".
    scope.SyncOn = nextLine() != "0";
    controls.setSpeedButton2(syncCaption(scope.SyncOn), syncHint(scope.SyncOn));

    // 7: the box shows the number, not the line's text.
    scope.SampleRate = integerLine(nextLine());
    controls.setComboBox4Text(QString::number(scope.SampleRate));

    // 8, 9
    scope.CalibA = calibrationLine(nextLine());
    scope.CalibB = calibrationLine(nextLine());

    // 10: the entry shows the text as read unless the value had to be limited.
    line = nextLine();
    scope.RefreshMs = integerLine(line);
    controls.setEdit2Text(lineText(line));
    const std::int32_t limited = std::clamp(scope.RefreshMs, RefreshMinMs, RefreshMaxMs);
    if (limited != scope.RefreshMs) {
        scope.RefreshMs = limited;
        controls.setEdit2Text(QString::number(limited));
    }

    file.close();
}

void WriteSettings(const ScopeState &scope, const SettingsControls &controls)
{
    // HomeDir holds the whole start folder, however long, so the file always goes back there.
    changeDirectory(scope.HomeDir);

    QByteArray text;
    auto putLine = [&text](const QByteArray &line) {
        text += line.left(LineLength);
        text += "\r\n";
    };
    putLine(controls.label6Caption().toLatin1());
    putLine(controls.label9Caption().toLatin1());
    putLine(controls.label10Caption().toLatin1());
    putLine(QByteArray::number(controls.trackBar3Position()));
    putLine(QByteArray::number(controls.trackBar5Position()));
    putLine(scope.SyncOn ? "1" : "0");
    putLine(QByteArray::number(scope.SampleRate));
    putLine(fixedField(scope.CalibA));
    putLine(fixedField(scope.CalibB));
    putLine(QByteArray::number(scope.RefreshMs));

    StagedFile staged(text);
    staged.replace(SettingsFileName);
}
