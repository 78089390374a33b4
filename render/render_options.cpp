/*
 * Turns the arguments after --render and --capture into a RenderOptions and writes the help text
 * of both, all from one option table whose rows say which command takes them. The parser splits
 * the line by that command's rows, then each value goes either through a scope word's rule or
 * through the row's own function, and only then are the options checked against each other. A
 * wrong line leaves as a RenderError with the Usage status, so the caller gets a complete set of
 * options or none. The output-name functions at the end decide format and standard output from the
 * name alone, and the parser's checks use them too.
 */
#include "render_options.h"

#include "application_identity.h"
#include "command_line.h"
#include "render_error.h"
#include "scope_words.h"

#include <QFile>
#include <QLocale>
#include <QStringList>
#include <cmath>

namespace {

// Upper limits of --frames and --jobs. A larger value is refused, not clamped: --jobs 257 ends
// with the Usage status.
constexpr std::int32_t MaxFrames = 100000;
constexpr std::int32_t MaxJobs = 256;

// Ends the parse with a pointer to the help of the command that was run, which is why live-capture
// callers must pass their command's name. Being noreturn, it lets callers finish a branch without
// a return or break.
[[noreturn]] void usageError(const QString &message, const char *command = "render")
{
    // The arg() call binds to the literal before the +, so a "%1" that the user typed into the
    // message stays as it is.
    throw RenderError(
        (message +
         QStringLiteral(" (see %1 --%2 --help)").arg(QLatin1String(ProgramName), QLatin1String(command)))
            .toStdString(),
        RenderError::Usage);
}

// Refuses one option's value. The three-argument arg() fills all places in a single pass, so a
// value such as "%3" is quoted literally instead of being replaced by the expected text.
[[noreturn]] void badValue(const QString &option, const QString &value, const QString &expected)
{
    throw RenderError(QStringLiteral("%1: '%2' is not %3").arg(option, value, expected).toStdString(),
                      RenderError::Usage);
}

std::int32_t integerIn(const QString &option, const QString &value, std::int32_t low, std::int32_t high)
{
    bool ok = false;
    // A number too large for int, trailing text or an empty value clears ok, so these reach the
    // same refusal as a number out of range. Base 10 is fixed: "010" is ten and "0x10" is refused.
    const int n = value.toInt(&ok, 10);
    if (!ok || n < low || n > high)
        badValue(option, value, QStringLiteral("a whole number from %1 to %2").arg(low).arg(high));
    return n;
}

enum class Sign { NotNegative, Positive };

double decimal(const QString &option, const QString &value, Sign sign)
{
    bool ok = false;
    // The C locale keeps the point as the decimal sign whatever the user's locale, so the same
    // command line works everywhere.
    const double v = QLocale::c().toDouble(value, &ok);
    // The isfinite test is needed beside the sign test, because "inf" converts and would pass as a
    // number above 0. Zero passes for NotNegative (--at 0) and fails for Positive (--every 0).
    const bool fits = ok && std::isfinite(v) && (sign == Sign::NotNegative ? v >= 0 : v > 0);
    if (!fits)
        badValue(option, value,
                 sign == Sign::NotNegative ? QStringLiteral("a number of 0 or more")
                                           : QStringLiteral("a number above 0"));
    return v;
}

MeasureFormat measureFormat(const QString &option, const QString &value)
{
    // An empty value means the default, so a bare --measure gives CSV. The match is
    // case-sensitive, unlike that of output extensions: "JSON" is refused.
    if (value.isEmpty() || value == QLatin1String("csv"))
        return MeasureFormat::Csv;
    if (value == QLatin1String("json"))
        return MeasureFormat::Json;
    badValue(option, value, QStringLiteral("csv or json"));
}

// What an option that sets a scope's word takes, as its refusal names it.
QString expectedValue(const WordRule &rule)
{
    // Only whole numbers get a wording of their own here; the other kinds take the rule's general
    // range text.
    switch (rule.kind) {
    case WordRule::Kind::Whole:
        return QStringLiteral("a whole number from %1 to %2").arg(rule.low).arg(rule.high);
    case WordRule::Kind::Step:
    case WordRule::Kind::Calibration:
    case WordRule::Kind::Choice:
    case WordRule::Kind::Colour:
        break;
    }
    return rangeText(rule);
}

// The word an option of the same name sets.
NamedWord wordOf(const CommandLineOption &form)
{
    // The name is the only link between a table row and its word. Renaming one without the other
    // makes this throw when the option is given, and also while the help is built if the row's
    // description has a "%1".
    if (const std::optional<NamedWord> named = wordNamed(form.name))
        return *named;
    throw RenderError("no word " + std::string(form.name)); // the table names only words there are
}

// Takes the value of the option `form` into the overrides, by its word's rule for a chosen value.
void setWord(RenderOptions &options, const CommandLineOption &form, const QString &shown,
             const QString &value)
{
    const NamedWord named = wordOf(form);
    const WordRule &rule = named.word->chosen;
    const QByteArray text = value.toUtf8();
    // The view passed here points into text, so that byte array has to stay alive for the whole
    // call.
    const WordRead read =
        readWordValue(rule, std::string_view(text.constData(), std::size_t(text.size())), TextForm::Typed);
    if (read.fault != WordRead::Fault::None)
        badValue(shown, value, expectedValue(rule));
    // Reached only with a valid value, since badValue does not return; a refused value never gets
    // into the overrides.
    options.set(named, read.value);
}

// An option of the table: `apply` takes its value into the options; `n` is the option's name as
// the help text shows it. An option named as a scope's word sets that word instead (no `apply`),
// and "%1" in its description stands for the values it takes. `tools` says which commands take it.
enum Tool : unsigned { RenderTool = 1, CaptureTool = 2, BothTools = RenderTool | CaptureTool };
// A row needs either setsWord or an apply function: parseOptions tests setsWord first and
// otherwise calls apply without a null check. The help row has neither, which works because an
// option that answers alone makes parseOptions return before any value is applied.
struct Option {
    CommandLineOption form;
    void (*apply)(RenderOptions &o, const QString &n, const QString &v) = nullptr;
    bool setsWord = false;
    unsigned tools = BothTools;
    // The description where the live capture's differs from the renderer's.
    std::string_view captureDescription = {};
};
// Names the true in the table's setsWord column, next to the nullptr that stands for the missing
// apply.
constexpr bool SetsWord = true;

// clang-format off
const Option Options[] = {
    {{"", 'o', "OUTPUT", "the picture: GIF when the name ends in .gif (or has no extension), PNG in .png, or the fill's samples as CSV in .csv, in any case; - (or -.gif, -.png, -.csv) for the standard output; a FIFO or device takes it as a stream"},
     [](RenderOptions &o, const QString &, const QString &v) { o.output = v; o.outputs.push_back(v); }, false, BothTools,
     "as --render's -o, and .wav for the fill as a snapshot the renderer draws again; given more than once, each fill goes to every output"},
    {{"settings", 0, "FILE", "scales from this settings file (default: osc.dat here when present)"},
     [](RenderOptions &o, const QString &, const QString &v) { o.settingsFile = v; }},
    {{"timebase", 0, "US", "microseconds per division: %1"}, nullptr, SetsWord},
    {{"divider-a", 0, "N", "channel A divider: %1"}, nullptr, SetsWord},
    {{"divider-b", 0, "N", "channel B divider, as --divider-a"}, nullptr, SetsWord},
    {{"offset-a", 0, "PX", "channel A offset in pixels, %1, up when positive"}, nullptr, SetsWord},
    {{"offset-b", 0, "PX", "channel B offset in pixels, %1"}, nullptr, SetsWord},
    {{"shift", 0, "PX", "horizontal shift of both traces in pixels, %1"}, nullptr, SetsWord},
    {{"trigger", 0, "on|off", "rising-edge trigger on channel A"}, nullptr, SetsWord},
    {{"calibration-a", 0, "X", "channel A calibration in counts per millivolt, %1"}, nullptr, SetsWord},
    {{"calibration-b", 0, "X", "channel B calibration in counts per millivolt, %1"}, nullptr, SetsWord},
    {{"channel-b", 0, "on|off", "channel B's trace and readout (default on)"}, nullptr, SetsWord},
    {{"sweep", 0, "continuous|waiting", "the sweep mode, which decides the first frame shown (default continuous)"}, nullptr, SetsWord},
    {{"rate", 0, "HZ", "sample rate in hertz (default: the file's own)"}, nullptr, SetsWord, BothTools,
     "sample rate in hertz to capture at, %1 (default: the settings')"},
    {{"source", 0, "NAME", "the sound server's source to capture (default: PULSE_SOURCE, else the server's default; see --list-sources)"},
     [](RenderOptions &o, const QString &, const QString &v) { o.source = v; }, false, CaptureTool},
    {{"at", 0, "SECONDS", "where the fill of 10000 frames begins in the file (default 0)"},
     [](RenderOptions &o, const QString &n, const QString &v) { o.at = decimal(n, v, Sign::NotNegative); }, false, RenderTool},
    {{"frames", 0, "N", "a series of N pictures, named OUTPUT-0001 and on"},
     [](RenderOptions &o, const QString &n, const QString &v) { o.frames = integerIn(n, v, o.live ? 0 : 1, MaxFrames); }, false, BothTools,
     "a series of N fills, named OUTPUT-0001 and on; 0 until interrupted (default 1)"},
    {{"every", 0, "SECONDS", "time between a series' pictures (default: one fill)"},
     [](RenderOptions &o, const QString &n, const QString &v) { o.every = decimal(n, v, Sign::Positive); }, false, BothTools,
     "time from one fill's start to the next one's (default: the next fill at once)"},
    {{"measure", 0, "FORMAT", "print the measurements of each fill on the standard output, one line a fill: CSV with a header (FORMAT csv, the default) or one JSON object a line (json)", false, true},
     [](RenderOptions &o, const QString &n, const QString &v) { o.measure = measureFormat(n, v); }},
    {{"timeout", 0, "SECONDS", "give up when no fill has come for this long (default: wait)"},
     [](RenderOptions &o, const QString &n, const QString &v) { o.timeout = decimal(n, v, Sign::Positive); }, false, CaptureTool},
    {{"jobs", 'j', "N", "pictures of a series made at once (default: the number of processors, 8 at most)"},
     [](RenderOptions &o, const QString &n, const QString &v) { o.jobs = integerIn(n, v, 1, MaxJobs); }, false, RenderTool},
    {{"quiet", 'q', "", "no progress line on a terminal during a long series"},
     [](RenderOptions &o, const QString &, const QString &) { o.quiet = true; }, false, RenderTool},
    {{"help", 'h', "", "", true}, nullptr},
};
// clang-format on

// The option as the help text and the messages name it: "-o", "--settings".
QString shownName(const CommandLineOption &form)
{
    // A row with an empty name has only its letter, as -o does. Any other row is shown by its long
    // name even when the user typed the letter: -j appears in messages as --jobs.
    return form.name.empty() ? QStringLiteral("-") + QLatin1Char(form.letter)
                             : QStringLiteral("--") + QLatin1String(form.name);
}

const Option &optionNamed(const std::string &name)
{
    for (const Option &option : Options) {
        const CommandLineOption &form = option.form;
        // A row without a long name is found by its letter, so "o" finds the output row. A row
        // with a long name is found by that alone: "jobs" matches and "j" does not.
        if (form.name.empty() ? name == std::string(1, form.letter) : name == form.name)
            return option;
    }
    throw RenderError("no option " + name); // the parser only gives names of the table
}

// The parser's table of the options `tool` takes.
std::vector<CommandLineOption> parserTable(Tool tool)
{
    // Leaving out the other command's rows is what keeps an option such as --timeout from being
    // known to the renderer. The tools field is a bit mask, so a row for both commands lands in
    // both tables.
    std::vector<CommandLineOption> table;
    for (const Option &option : Options)
        if (option.tools & tool)
            table.push_back(option.form);
    return table;
}

// Arguments are raw bytes in the system's file name encoding. Decoding them the way QFile does
// gives a path that QFile turns back into the same name when it opens the file.
QString localText(const std::string &text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

// A wrong command line in the renderer's words.
[[noreturn]] void commandLineFault(const CommandLine &line, const char *command)
{
    // The caller must have checked that there is a fault. Every way through the switch ends in
    // usageError, either inside a case or after it.
    const CommandLineFault &fault = *line.fault;
    using Kind = CommandLineFault::Kind;
    switch (fault.kind) {
    case Kind::UnknownOption:
    case Kind::UnknownLetter:
        usageError(QStringLiteral("unknown option '%1'").arg(localText(fault.argument)), command);
    // Looks up the row to name the kind of value that is missing, as in "--settings needs a value
    // (FILE)". If no row's shown name matches, the parser's own text is used below.
    case Kind::MissingValue: {
        const QString shown = localText(fault.options.front());
        for (const Option &option : Options)
            if (shownName(option.form) == shown)
                usageError(
                    QStringLiteral("%1 needs a value (%2)").arg(shown, QLatin1String(option.form.valueName)),
                    command);
        break;
    }
    // No accepted operand means the command takes none, which is the live capture. The renderer
    // accepts one, so for "a.wav b.wav" the first is already in operands and the second is the
    // fault's argument.
    case Kind::ExtraOperand:
        if (line.operands.empty())
            usageError(QStringLiteral("the live capture reads no file: '%1'").arg(localText(fault.argument)),
                       command);
        usageError(QStringLiteral("more than one input file: '%1' and '%2'")
                       .arg(localText(line.operands.front()), localText(fault.argument)),
                   command);
    case Kind::AmbiguousOption:
    case Kind::UnwantedValue:
        break;
    }
    usageError(localText(fault.text()), command);
}

} // namespace

namespace {

// Parses for one command in a fixed order: help, faults of the line itself, each value, then the
// rules between options. The later checks rely on every value having been taken already.
RenderOptions parseOptions(Tool tool, std::span<const std::string_view> args)
{
    const bool live = tool == CaptureTool;
    const char *command = live ? "capture" : "render";
    static const std::vector<CommandLineOption> renderTable = parserTable(RenderTool);
    static const std::vector<CommandLineOption> captureTable = parserTable(CaptureTool);
    // The last argument is the number of operands allowed: one input file for the renderer, none
    // for the live capture.
    const CommandLine line = parseCommandLine(args, live ? captureTable : renderTable, live ? 0 : 1);
    RenderOptions options;
    // Must be set before the values are applied: the --frames row reads it for its lower limit, so
    // 0 is accepted by the live capture and refused by the renderer.
    options.live = live;
    // Returns before the checks for input and output, so --render --help alone is a complete
    // command line.
    if (line.answer) {
        options.help = true;
        return options;
    }
    if (line.fault)
        commandLineFault(line, command);
    // Records that --frames was given rather than its value, so --every is accepted even beside
    // --frames 1.
    bool haveFrames = false;
    for (const auto &[name, value] : line.given) {
        const Option &option = optionNamed(name);
        if (option.setsWord)
            setWord(options, option.form, shownName(option.form), localText(value));
        else
            option.apply(options, shownName(option.form), localText(value));
        haveFrames = haveFrames || option.form.name == "frames";
    }
    if (!line.operands.empty())
        options.input = localText(line.operands.front());
    // An operand typed as an empty string ends here as well, like a missing one.
    if (!live && options.input.isEmpty())
        usageError(QStringLiteral("no input file"), command);
    // The renderer writes its last -o, the live capture every one. Measurements alone need no
    // output; an output named empty is none.
    const std::vector<QString> outputs =
        live || options.outputs.empty() ? options.outputs : std::vector<QString>{options.output};
    // For the renderer this list holds at most the last -o, so -o "" -o a.gif passes there, while
    // the live capture refuses it. With --measure the list may be empty, but an empty name in it
    // is still refused.
    const bool emptyOutput =
        std::any_of(outputs.begin(), outputs.end(), [](const QString &output) { return output.isEmpty(); });
    if ((outputs.empty() && !options.measure) || emptyOutput)
        usageError(QStringLiteral("no output: give -o OUTPUT"), command);
    if (options.every && !haveFrames)
        usageError(QStringLiteral("--every needs --frames"), command);
    // The command matters for this test: "-.wav" is the standard output for the live capture only,
    // as the renderer has no such format.
    const auto standard = [live](const QString &output) { return isStandardOutput(output, live); };
    const auto toStandard = std::count_if(outputs.begin(), outputs.end(), standard);
    // Anything but 1 is a series, including the 0 that runs until interrupted.
    if (options.frames != 1 && toStandard > 0)
        usageError(QStringLiteral("a series of pictures cannot go to the standard output"), command);
    if (options.measure && toStandard > 0)
        usageError(QStringLiteral("--measure writes to the standard output: the output cannot go there too"),
                   command);
    // Only the live capture can get here, since the renderer's list has one entry at most: -o - -o
    // -.csv counts two.
    if (toStandard > 1)
        usageError(QStringLiteral("only one output can go to the standard output"), command);
    return options;
}

} // namespace

RenderOptions parseRenderOptions(std::span<const std::string_view> args)
{
    return parseOptions(RenderTool, args);
}

RenderOptions parseCaptureOptions(std::span<const std::string_view> args)
{
    return parseOptions(CaptureTool, args);
}

namespace {

// The formats by extension, as the help text and the refusal name them.
struct FormatName {
    OutputFormat format;
    const char *extension;
};
// The order matters: the renderer takes the first three entries, so wav has to stay behind them. A
// new format for the renderer goes before wav and raises the count in outputFormats. The refusal
// lists the formats in this order too.
constexpr FormatName OutputFormats[] = {
    {OutputFormat::Gif, "gif"},
    {OutputFormat::Png, "png"},
    {OutputFormat::Csv, "csv"},
    {OutputFormat::Wav, "wav"},
};

// The formats an output of the renderer (not `live`) or of the live capture takes.
std::span<const FormatName> outputFormats(bool live)
{
    return live ? std::span(OutputFormats) : std::span(OutputFormats).first(3);
}

} // namespace

// The text after the last dot of the file's own name, without the dot, or nothing when there is no
// such dot. A name ending in a dot has an empty extension, which is not the same as none.
std::optional<QString> extensionOf(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Refuses a missing dot, a dot in a directory's name and a dot that begins the file name. For
    // "/tmp/a.b/c" the slash is at 8 and the dot at 6; for ".gif" they are at -1 and 0, so 0 <= 0
    // holds. "a.gif" has its dot at 1 and gives "gif".
    if (dot <= slash + 1)
        return std::nullopt;
    return name.mid(dot + 1);
}

// Without an extension the format is GIF, which covers "-" too. An empty result means that there
// is an extension but this command does not write it: "a." and "a.xyz" for both commands, "a.wav"
// for the renderer.
std::optional<OutputFormat> outputFormatOf(const QString &name, bool live)
{
    const std::optional<QString> extension = extensionOf(name);
    if (!extension)
        return OutputFormat::Gif;
    for (const FormatName &known : outputFormats(live))
        if (extension->compare(QLatin1String(known.extension), Qt::CaseInsensitive) == 0)
            return known.format;
    return std::nullopt;
}

std::string unknownOutputFormat(const QString &name, bool live)
{
    QStringList extensions;
    for (const FormatName &known : outputFormats(live))
        extensions << QStringLiteral(".") + QLatin1String(known.extension);
    // The last entry is taken off so that the list reads ".gif, .png and .csv", or ".gif, .png,
    // .csv and .wav" for the live capture.
    const QString last = extensions.takeLast();
    return QStringLiteral("-o: '%1' names no output format: the formats are %2 and %3")
        .arg(name, extensions.join(QStringLiteral(", ")), last)
        .toStdString();
}

bool isStandardOutput(const QString &name, bool live)
{
    // The whole rest after "-." has to be the extension, and a known one. "-.csv" qualifies;
    // "-.a.csv" has the extension "csv" but the rest "a.csv", so it is a file, and so is "-.xyz".
    return name == QLatin1String("-") || (name.startsWith(QLatin1String("-.")) &&
                                          extensionOf(name) == name.mid(2) && outputFormatOf(name, live));
}

namespace {

// One line per option of `tool`, as the help texts list them.
QString optionLines(Tool tool)
{
    QString text;
    for (const Option &option : Options) {
        if (option.form.answersAlone || !(option.tools & tool))
            continue;
        const QString value = QLatin1String(option.form.valueName);
        const QString head = option.form.optionalValue
                                 ? QStringLiteral("  %1[=%2]").arg(shownName(option.form), value)
                                 : QStringLiteral("  %1 %2").arg(shownName(option.form), value);
        // The live capture's own wording wins where a row has one; otherwise both commands share
        // the description.
        const std::string_view words = tool == CaptureTool && !option.captureDescription.empty()
                                           ? option.captureDescription
                                           : option.form.description;
        QString description = QString::fromUtf8(words.data(), qsizetype(words.size()));
        // The range is filled in only where a "%1" stands, because arg() warns when it finds no
        // place. The test is made on the chosen wording: --rate has a "%1" for the live capture
        // and none for the renderer.
        if (option.setsWord && description.contains(QLatin1String("%1")))
            description = description.arg(helpRangeText(wordOf(option.form).word->chosen));
        // Pads short heads to 30 columns and does not cut longer ones; the extra space then still
        // separates head and description.
        text += head.leftJustified(30) + QLatin1Char(' ') + description + QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString renderUsage()
{
    // Here arg() applies to the introduction only, before the option lines are appended, so a
    // percent sign in those is left alone.
    return QStringLiteral("Usage: %1 --render INPUT -o OUTPUT [options]\n"
                          "Draws the oscillogram of 10000 frames of the sound file INPUT as the window "
                          "shows a fill:\n"
                          "the scales come from the settings file, then from the options; a snapshot the "
                          "window stored (data/N.wav)\n"
                          "brings its own, which the settings file and the options override.\n"
                          "INPUT - is the standard input; it and a FIFO are read as a stream, in the "
                          "formats that need no seeking (WAV, AIFF, AU, Ogg, MP3).\n\n")
               .arg(QLatin1String(ProgramName)) +
           optionLines(RenderTool);
}

// Built like the renderer's help, but the exit statuses and the ways to end a run are spelled out
// here, and the option lines are those of the live capture, --source and --timeout among them.
QString captureUsage()
{
    return QStringLiteral(
               "Usage: %1 --capture [-o OUTPUT]... [--measure[=FORMAT]] [options]\n"
               "Captures fills of 10000 frames from the sound server's source as the window does, "
               "without a window or a display,\n"
               "and writes each as the window would have drawn it, as a snapshot WAV, as CSV samples, "
               "or its measurements.\n"
               "The scales come from the settings file, then from the options. Ctrl-C, SIGTERM or a "
               "closed standard output end\n"
               "the run after the output under way is written whole; the exit status is then 0, as for "
               "a recording tool.\n"
               "Exit status: 0 done, 1 no sound server, no such source, a refused rate, no fill within "
               "--timeout or an output\n"
               "not written, 2 a wrong command line.\n\n")
               .arg(QLatin1String(ProgramName)) +
           optionLines(CaptureTool);
}
