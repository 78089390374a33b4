#pragma once
// What must hold after reading any settings file, whatever bytes it holds. Shared by the fuzz
// target and the replay of its kept inputs in the tests.

#include "errors.h"
#include "fake_controls.h"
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
inline QString completeReadViolation(const ScopeState &s, const FakeControls &c)
{
    const auto position = timeBasePosition(s.TimeBase);
    if (!position || *position != c.upDown1)
        return QStringLiteral("TimeBase %1 without its spinner position").arg(s.TimeBase);
    if (s.SampleStep == 0 || s.SweepSamples == 0 || c.label6 != QString::number(s.TimeBase))
        return QStringLiteral("sweep scale or Label6 not derived from TimeBase");
    if (s.OffsetA != c.trackBar3 || s.OffsetA < -100 || s.OffsetA > 100)
        return QStringLiteral("OffsetA %1 against TrackBar3 %2").arg(s.OffsetA).arg(c.trackBar3);
    if (s.OffsetB != c.trackBar5 || s.OffsetB < -100 || s.OffsetB > 100)
        return QStringLiteral("OffsetB %1 against TrackBar5 %2").arg(s.OffsetB).arg(c.trackBar5);
    if (c.speedButton2Caption != syncCaption(s.SyncOn) || c.speedButton2Hint != syncHint(s.SyncOn))
        return QStringLiteral("SpeedButton2 does not show SyncOn");
    if (c.comboBox4 != QString::number(s.SampleRate))
        return QStringLiteral("ComboBox4 does not show SampleRate");
    if (s.RefreshMs < 10 || s.RefreshMs > 1000)
        return QStringLiteral("RefreshMs %1 outside 10..1000").arg(s.RefreshMs);
    if (c.label9.size() > 16 || c.label10.size() > 16 || c.edit2.size() > 16)
        return QStringLiteral("a text longer than a line");
    return QString();
}

// Reads osc.dat from `homeDir` (the working directory) and checks the result. A file that reads to
// its end is written back, read and written again: the two written files must be equal. Returns
// the first broken rule, empty when none.
inline QString checkSettingsFile(const QString &homeDir)
{
    ScopeState scope;
    scope.HomeDir = homeDir;
    FakeControls controls(scope);
    try {
        ReadSettings(scope, controls);
    } catch (const ScopeError &e) {
        static const QRegularExpression known(
            QStringLiteral("^(File not found|Invalid filename|Too many open files|File access denied|"
                           "I/O error \\d+|'[^\\n]{0,16}' is not a valid integer value)$"),
            QRegularExpression::DotMatchesEverythingOption);
        if (!known.match(e.message()).hasMatch())
            return QStringLiteral("unexpected message: ") + e.message();
        if (controls.applyTimeBaseCalls > 0 && scope.SampleStep == 0)
            return QStringLiteral("timebase applied without a sweep step");
        return QString();
    }
    if (QString broken = completeReadViolation(scope, controls); !broken.isEmpty())
        return broken;

    const QString path = QDir(homeDir).filePath(QStringLiteral("osc.dat"));
    try {
        WriteSettings(scope, controls);
        const QByteArray first = fileBytes(path);
        ScopeState again;
        again.HomeDir = homeDir;
        FakeControls againControls(again);
        ReadSettings(again, againControls);
        if (QString broken = completeReadViolation(again, againControls); !broken.isEmpty())
            return QStringLiteral("written file: ") + broken;
        WriteSettings(again, againControls);
        const QList<QByteArray> firstLines = first.split('\n');
        const QList<QByteArray> secondLines = fileBytes(path).split('\n');
        if (firstLines.size() != secondLines.size())
            return QStringLiteral("a written file does not read back to itself");
        for (int i = 0; i < firstLines.size(); ++i) {
            // A calibration too large for 16 characters of fixed point loses digits to the cut,
            // so it is not expected to come back.
            if ((i == 7 && !fitsALine(scope.CalibA)) || (i == 8 && !fitsALine(scope.CalibB)))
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
