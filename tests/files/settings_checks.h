#pragma once
// What must hold after reading any settings file, whatever bytes it holds. Shared by the fuzz
// target and the replay of its kept inputs in the tests.

#include "errors.h"
#include "fake_settings_view.h"
#include "numbers.h"
#include "scales.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

namespace settings_checks {

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a calibration's fixed-point text (five decimals) fits the 16 characters of a line.
inline bool fitsALine(double value)
{
    char text[17];
    return formatFixed(value, 5, text, sizeof text) <= 16;
}

// The rules of a file that was read to its end.
inline QString completeReadViolation(const ScopeState &s, const FakeSettingsView &c)
{
    const auto position = timeBasePosition(s.timeBase);
    if (!position || *position != c.timeBasePosition)
        return QStringLiteral("timebase %1 without its spinner position").arg(s.timeBase);
    if (s.sampleStep == 0 || s.sweepSamples == 0 || c.timeBaseLabel != QString::number(s.timeBase))
        return QStringLiteral("sweep scale or timebase label not derived from the timebase");
    if (s.offsetA != c.offsetASlider || s.offsetA < -100 || s.offsetA > 100)
        return QStringLiteral("offset A %1 against its slider at %2").arg(s.offsetA).arg(c.offsetASlider);
    if (s.offsetB != c.offsetBSlider || s.offsetB < -100 || s.offsetB > 100)
        return QStringLiteral("offset B %1 against its slider at %2").arg(s.offsetB).arg(c.offsetBSlider);
    if (c.triggerShown != s.triggerOn)
        return QStringLiteral("the trigger button does not show the trigger state");
    if (c.sampleRateText != QString::number(s.sampleRate))
        return QStringLiteral("the sample-rate box does not show the rate");
    if (s.refreshMs < 10 || s.refreshMs > 1000)
        return QStringLiteral("refresh pause %1 outside 10..1000").arg(s.refreshMs);
    if (c.dividerALabel.size() > 16 || c.dividerBLabel.size() > 16 || c.refreshText.size() > 16)
        return QStringLiteral("a text longer than a line");
    return QString();
}

// Reads osc.dat from `homeDir` (the working directory) and checks the result. A file that reads to
// its end is written back, read and written again: the two written files must be equal. Returns
// the first broken rule, empty when none.
inline QString checkSettingsFile(const QString &homeDir)
{
    ScopeState scope;
    scope.homeDir = homeDir;
    FakeSettingsView controls(scope);
    try {
        readSettings(scope, controls);
    } catch (const ScopeError &e) {
        static const QRegularExpression known(
            QStringLiteral("^(File not found|Invalid filename|Too many open files|File access denied|"
                           "I/O error \\d+|'[^\\n]{0,16}' is not a valid integer value)$"),
            QRegularExpression::DotMatchesEverythingOption);
        if (!known.match(e.message()).hasMatch())
            return QStringLiteral("unexpected message: ") + e.message();
        if (controls.applyTimeBaseCalls > 0 && scope.sampleStep == 0)
            return QStringLiteral("timebase applied without a sweep step");
        return QString();
    }
    if (QString broken = completeReadViolation(scope, controls); !broken.isEmpty())
        return broken;

    const QString path = QDir(homeDir).filePath(QStringLiteral("osc.dat"));
    try {
        writeSettings(scope, controls);
        const QByteArray first = fileBytes(path);
        ScopeState again;
        again.homeDir = homeDir;
        FakeSettingsView againControls(again);
        readSettings(again, againControls);
        if (QString broken = completeReadViolation(again, againControls); !broken.isEmpty())
            return QStringLiteral("written file: ") + broken;
        writeSettings(again, againControls);
        const QList<QByteArray> firstLines = first.split('\n');
        const QList<QByteArray> secondLines = fileBytes(path).split('\n');
        if (firstLines.size() != secondLines.size())
            return QStringLiteral("a written file does not read back to itself");
        for (int i = 0; i < firstLines.size(); ++i) {
            // A calibration too large for 16 characters of fixed point loses digits to the cut,
            // so it is not expected to come back.
            if ((i == 7 && !fitsALine(scope.calibrationA)) || (i == 8 && !fitsALine(scope.calibrationB)))
                continue;
            if (firstLines[i] != secondLines[i])
                return QStringLiteral("written line %1 reads back as another").arg(i + 1);
        }
    } catch (const ScopeError &e) {
        return QStringLiteral("written file fails: ") + e.message();
    }
    return QString();
}

} // namespace settings_checks
