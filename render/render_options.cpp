#include "render_options.h"

#include "render_error.h"
#include "scales.h"

#include <QLocale>
#include <array>
#include <cmath>
#include <functional>

namespace {

constexpr std::int32_t OffsetLimit = 100; // the offset and shift bars' range, -100..100
constexpr std::int32_t MaxFrames = 100000;

[[noreturn]] void badValue(const QString &option, const QString &value, const QString &expected)
{
    throw RenderError(QStringLiteral("%1: '%2' is not %3").arg(option, value, expected).toStdString());
}

std::int32_t integerIn(const QString &option, const QString &value, std::int32_t low, std::int32_t high)
{
    bool ok = false;
    const int n = value.toInt(&ok, 10);
    if (!ok || n < low || n > high)
        badValue(option, value, QStringLiteral("a whole number from %1 to %2").arg(low).arg(high));
    return n;
}

template <std::size_t N>
std::int32_t oneOf(const QString &option, const QString &value, const std::array<std::int32_t, N> &allowed)
{
    bool ok = false;
    const int n = value.toInt(&ok, 10);
    for (const std::int32_t a : allowed)
        if (ok && n == a)
            return n;
    QStringList names;
    for (const std::int32_t a : allowed)
        names << QString::number(a);
    badValue(option, value, QStringLiteral("one of ") + names.join(QStringLiteral(", ")));
}

enum class Sign { NotNegative, Positive, NotZero };

double decimal(const QString &option, const QString &value, Sign sign)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(value, &ok);
    const bool fits = ok && std::isfinite(v) &&
                      (sign == Sign::NotNegative ? v >= 0
                       : sign == Sign::Positive  ? v > 0
                                                 : v != 0);
    if (!fits) {
        const char *expected = sign == Sign::NotNegative ? "a number of 0 or more"
                               : sign == Sign::Positive  ? "a number above 0"
                                                         : "a number other than 0";
        badValue(option, value, QString::fromLatin1(expected));
    }
    return v;
}

bool choice(const QString &option, const QString &value, const char *yes, const char *no)
{
    if (value == QLatin1String(yes))
        return true;
    if (value == QLatin1String(no))
        return false;
    badValue(option, value, QStringLiteral("%1 or %2").arg(QLatin1String(yes), QLatin1String(no)));
}

std::array<std::int32_t, TimeBaseTable.size()> timeBases()
{
    std::array<std::int32_t, TimeBaseTable.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = TimeBaseTable[i].timeBase;
    return values;
}

struct Option {
    const char *name;
    const char *value; // shown in the help; every option takes one
    const char *help;
    std::function<void(RenderOptions &, const QString &name, const QString &value)> apply;
};

// clang-format off
const Option Options[] = {
    {"-o", "OUTPUT", "the picture: GIF, or PNG when the name ends in .png; - for the standard output (GIF)",
     [](RenderOptions &o, const QString &, const QString &v) { o.output = v; }},
    {"--settings", "FILE", "scales from this settings file (default: osc.dat here when present)",
     [](RenderOptions &o, const QString &, const QString &v) { o.settingsFile = v; }},
    {"--timebase", "US", "microseconds per division: 100, 200, 500, 1000, 2000, 5000 or 10000",
     [](RenderOptions &o, const QString &n, const QString &v) { o.timeBase = oneOf(n, v, timeBases()); }},
    {"--divider-a", "N", "channel A divider: 1, 2, 5, 10, 20, 50, 100, 200, 500 or 1000",
     [](RenderOptions &o, const QString &n, const QString &v) { o.dividerA = oneOf(n, v, DividerTable); }},
    {"--divider-b", "N", "channel B divider, as --divider-a",
     [](RenderOptions &o, const QString &n, const QString &v) { o.dividerB = oneOf(n, v, DividerTable); }},
    {"--offset-a", "PX", "channel A offset in pixels, -100 to 100, up when positive",
     [](RenderOptions &o, const QString &n, const QString &v) { o.offsetA = integerIn(n, v, -OffsetLimit, OffsetLimit); }},
    {"--offset-b", "PX", "channel B offset in pixels, -100 to 100",
     [](RenderOptions &o, const QString &n, const QString &v) { o.offsetB = integerIn(n, v, -OffsetLimit, OffsetLimit); }},
    {"--shift", "PX", "horizontal shift of both traces in pixels, -100 to 100",
     [](RenderOptions &o, const QString &n, const QString &v) { o.shift = integerIn(n, v, -OffsetLimit, OffsetLimit); }},
    {"--trigger", "on|off", "rising-edge trigger on channel A",
     [](RenderOptions &o, const QString &n, const QString &v) { o.trigger = choice(n, v, "on", "off"); }},
    {"--calibration-a", "X", "channel A calibration in counts per millivolt (not 0)",
     [](RenderOptions &o, const QString &n, const QString &v) { o.calibrationA = decimal(n, v, Sign::NotZero); }},
    {"--calibration-b", "X", "channel B calibration in counts per millivolt (not 0)",
     [](RenderOptions &o, const QString &n, const QString &v) { o.calibrationB = decimal(n, v, Sign::NotZero); }},
    {"--sweep", "continuous|waiting", "the sweep mode, which decides the first frame shown (default continuous)",
     [](RenderOptions &o, const QString &n, const QString &v) { o.continuous = choice(n, v, "continuous", "waiting"); }},
    {"--rate", "HZ", "sample rate in hertz (default: the file's own)",
     [](RenderOptions &o, const QString &n, const QString &v) { o.sampleRate = integerIn(n, v, 1, 10000000); }},
    {"--at", "SECONDS", "where the fill of 10000 frames begins in the file (default 0)",
     [](RenderOptions &o, const QString &n, const QString &v) { o.at = decimal(n, v, Sign::NotNegative); }},
    {"--frames", "N", "a series of N pictures, named OUTPUT-0001 and on",
     [](RenderOptions &o, const QString &n, const QString &v) { o.frames = integerIn(n, v, 1, MaxFrames); }},
    {"--every", "SECONDS", "time between a series' pictures (default: one fill)",
     [](RenderOptions &o, const QString &n, const QString &v) { o.every = decimal(n, v, Sign::Positive); }},
};
// clang-format on

[[noreturn]] void usageError(const QString &message)
{
    throw RenderError((message + QStringLiteral(" (see osc --render --help)")).toStdString(),
                      RenderError::Usage);
}

const Option *findOption(const QString &name)
{
    for (const Option &option : Options)
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

} // namespace

RenderOptions parseRenderOptions(const QStringList &args)
{
    RenderOptions options;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        options.help = true;
        return options;
    }
    bool haveOutput = false;
    bool haveFrames = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (!options.input.isEmpty())
                usageError(QStringLiteral("more than one input file: '%1' and '%2'").arg(options.input, arg));
            options.input = arg;
            continue;
        }
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? arg : arg.left(equals);
        const Option *option = findOption(name);
        if (!option)
            usageError(QStringLiteral("unknown option '%1'").arg(name));
        QString value;
        if (equals >= 0) {
            value = arg.mid(equals + 1);
        } else {
            if (i + 1 >= args.size())
                usageError(QStringLiteral("%1 needs a value (%2)").arg(name, QLatin1String(option->value)));
            value = args[++i];
        }
        option->apply(options, name, value);
        haveOutput = haveOutput || name == QLatin1String("-o");
        haveFrames = haveFrames || name == QLatin1String("--frames");
    }
    if (options.input.isEmpty())
        usageError(QStringLiteral("no input file"));
    if (!haveOutput || options.output.isEmpty())
        usageError(QStringLiteral("no output: give -o OUTPUT"));
    if (options.every && !haveFrames)
        usageError(QStringLiteral("--every needs --frames"));
    if (options.frames > 1 && options.output == QLatin1String("-"))
        usageError(QStringLiteral("a series of pictures cannot go to the standard output"));
    return options;
}

QString renderUsage()
{
    QString text = QStringLiteral(
        "Usage: osc --render INPUT -o OUTPUT [options]\n"
        "Draws the oscillogram of 10000 frames of the sound file INPUT as the window shows a fill:\n"
        "the scales come from the settings file, then from the options.\n\n");
    for (const Option &option : Options) {
        const QString head =
            QStringLiteral("  %1 %2").arg(QLatin1String(option.name), QLatin1String(option.value));
        text += head.leftJustified(30) + QLatin1Char(' ') + QLatin1String(option.help) + QLatin1Char('\n');
    }
    return text;
}
