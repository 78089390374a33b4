#pragma once
// What must hold after reading any settings file, whatever bytes it holds. Shared by the fuzz
// target and the replay of its kept inputs in the tests.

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
inline QString completeReadViolation(const SettingsRead &read)
{
    const ScopeSettings &s = read.settings;
    if (read.linesApplied != SettingsLineCount)
        return QStringLiteral("%1 lines applied without an error").arg(read.linesApplied);
    if (!timeBasePosition(s.timeBase))
        return QStringLiteral("timebase %1 is no step").arg(s.timeBase);
    for (const ChannelSettings &channel : s.channels) {
        if (channel.offset() < -100 || channel.offset() > 100)
            return QStringLiteral("offset %1 outside -100..100").arg(channel.offset());
        if (channel.dividerText.size() > 16)
            return QStringLiteral("a divider text longer than a line");
    }
    if (s.refreshMs() < 10 || s.refreshMs() > 1000)
        return QStringLiteral("refresh pause %1 outside 10..1000").arg(s.refreshMs());
    if (read.refreshText.size() > 16)
        return QStringLiteral("a refresh text longer than a line");
    const QByteArray refresh = read.refreshText.toLatin1();
    if (parseStrictInt(std::string_view(refresh.constData(), std::size_t(refresh.size()))) != s.refreshMs() &&
        read.refreshText != QString::number(s.refreshMs()))
        return QStringLiteral("refresh text '%1' does not show %2").arg(read.refreshText).arg(s.refreshMs());
    return QString();
}

// Reads `path` and checks the result. A file that reads to its end is written back, read and
// written again: the two written files must be equal. Returns the first broken rule, empty when
// none.
inline QString checkSettingsFile(const QString &path)
{
    const SettingsRead read = readSettings(path);
    if (read.error) {
        static const QRegularExpression known(
            QStringLiteral("^(File not found|Invalid filename|Too many open files|File access denied|"
                           "I/O error \\d+|'[^\\n]{0,16}' is not a valid integer value)$"),
            QRegularExpression::DotMatchesEverythingOption);
        if (!known.match(read.error->message()).hasMatch())
            return QStringLiteral("unexpected message: ") + read.error->message();
        if (read.linesApplied >= SettingsLineCount)
            return QStringLiteral("an error after every line was applied");
        return QString();
    }
    if (QString broken = completeReadViolation(read); !broken.isEmpty())
        return broken;

    try {
        writeSettings(path, read.settings);
        const QByteArray first = fileBytes(path);
        const SettingsRead again = readSettings(path);
        if (again.error)
            return QStringLiteral("written file fails: ") + again.error->message();
        if (QString broken = completeReadViolation(again); !broken.isEmpty())
            return QStringLiteral("written file: ") + broken;
        writeSettings(path, again.settings);
        const QList<QByteArray> firstLines = first.split('\n');
        const QList<QByteArray> secondLines = fileBytes(path).split('\n');
        if (firstLines.size() != secondLines.size())
            return QStringLiteral("a written file does not read back to itself");
        for (int i = 0; i < firstLines.size(); ++i) {
            // A calibration too large for 16 characters of fixed point loses digits to the cut,
            // so it is not expected to come back.
            if ((i == 7 && !fitsALine(read.settings.channel(Channel::A).calibration)) ||
                (i == 8 && !fitsALine(read.settings.channel(Channel::B).calibration)))
                continue;
            if (firstLines[i] != secondLines[i])
                return QStringLiteral("written line %1 reads back as another").arg(i + 1);
        }
    } catch (const ScopeError &e) {
        return QStringLiteral("writing fails: ") + e.message();
    }
    return QString();
}

} // namespace settings_checks
