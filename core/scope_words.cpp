/*
 * Turns the scope's values into named text and back through one constant table, whose rows tie a
 * key to its rules and to a getter and setter on a FrameSource. A name becomes a row and channel
 * in wordNamed; its text becomes a WordValue in readWordValue under one of the row's two rules;
 * ScopeOverrides collects such values and applyOverrides runs the setters. The rule's kind fixes
 * which alternative the WordValue holds, and getters, setters and writeWordValue all rely on that
 * match. Rows are identified by their address, so the table must stay in place while any NamedWord
 * or GivenWord is held.
 */
#include "scope_words.h"

#include "scales.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// A trace's start is a raw 16-bit sample as the plotter corrects it.
constexpr std::int32_t LastSampleLow = std::numeric_limits<std::int16_t>::min() - SampleCorrection;
// With a correction of 96 the bounds are -32768 - 96 = -32864 and 32767 + 96 = 32863. Both
// channels share them, so the range covers the correction up as well as down.
constexpr std::int32_t LastSampleHigh = std::numeric_limits<std::int16_t>::max() + SampleCorrection;

constexpr std::int32_t WholeLow = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t WholeHigh = std::numeric_limits<std::int32_t>::max();

// The timebases copied out of their rows, because a rule's span needs the integers side by side.
// It has static lifetime, as the rules keep only a view of it.
constexpr std::array<std::int32_t, TimeBaseTable.size()> TimeBaseSteps = [] {
    std::array<std::int32_t, TimeBaseTable.size()> steps{};
    for (std::size_t i = 0; i < steps.size(); ++i)
        steps[i] = TimeBaseTable[i].timeBase;
    return steps;
}();

constexpr WordRule whole(std::int32_t low, std::int32_t high)
{
    return {WordRule::Kind::Whole, low, high, {}, {}, {}};
}
// The rule does not own `steps`: the array behind it must outlive every copy of the rule.
constexpr WordRule stepOf(std::span<const std::int32_t> steps)
{
    return {WordRule::Kind::Step, 0, 0, steps, {}, {}};
}
constexpr WordRule choice(std::string_view yes, std::string_view no)
{
    return {WordRule::Kind::Choice, 0, 0, {}, yes, no};
}
constexpr WordRule Calibration{WordRule::Kind::Calibration, 0, 0, {}, {}, {}};
constexpr WordRule Colour{WordRule::Kind::Colour, 0, 0, {}, {}, {}};
constexpr WordRule OnOff = choice("on", "off");
constexpr WordRule Pixels = whole(-OffsetLimit, OffsetLimit);

// Throws std::bad_variant_access when the value holds another alternative, so a value must have
// been read under a Whole or Step rule.
std::int32_t wholeOf(const WordValue &value)
{
    return std::get<std::int32_t>(value);
}

ChannelSettings &channelOf(FrameSource &source, Channel channel)
{
    return source.settings.channel(channel);
}
const ChannelSettings &channelOf(const FrameSource &source, Channel channel)
{
    return source.settings.channel(channel);
}

// clang-format off
const ScopeWord Words[] = {
    {"timebase", false, stepOf(TimeBaseSteps), stepOf(TimeBaseSteps),
     [](const FrameSource &s, Channel) -> WordValue { return s.settings.timeBase; },
     [](FrameSource &s, Channel, const WordValue &v) { s.settings.timeBase = wholeOf(v); }},
    {"divider", true, whole(WholeLow, WholeHigh), stepOf(DividerTable),
     [](const FrameSource &s, Channel c) -> WordValue { return channelOf(s, c).divider; },
     [](FrameSource &s, Channel c, const WordValue &v) { channelOf(s, c).setDivider(wholeOf(v)); }},
    {"offset", true, Pixels, Pixels,
     [](const FrameSource &s, Channel c) -> WordValue { return channelOf(s, c).offset(); },
     [](FrameSource &s, Channel c, const WordValue &v) { channelOf(s, c).setOffset(wholeOf(v)); }},
    {"trigger", false, OnOff, OnOff,
     [](const FrameSource &s, Channel) -> WordValue { return s.settings.triggerOn; },
     [](FrameSource &s, Channel, const WordValue &v) { s.settings.triggerOn = std::get<bool>(v); }},
    {"rate", false, whole(1, WholeHigh), whole(1, ChosenRateMax),
     [](const FrameSource &s, Channel) -> WordValue { return s.settings.sampleRate; },
     [](FrameSource &s, Channel, const WordValue &v) { s.settings.sampleRate = wholeOf(v); }},
    {"calibration", true, Calibration, Calibration,
     [](const FrameSource &s, Channel c) -> WordValue { return channelOf(s, c).calibration; },
     [](FrameSource &s, Channel c, const WordValue &v) { channelOf(s, c).calibration = std::get<double>(v); }},
    {"refresh", false, whole(RefreshMinMs, RefreshMaxMs), whole(RefreshMinMs, RefreshMaxMs),
     [](const FrameSource &s, Channel) -> WordValue { return s.settings.refreshMs(); },
     [](FrameSource &s, Channel, const WordValue &v) { s.settings.setRefreshMs(wholeOf(v)); }},
    {"shift", false, Pixels, Pixels,
     [](const FrameSource &s, Channel) -> WordValue { return std::int32_t(s.controls.horizontalShift); },
     [](FrameSource &s, Channel, const WordValue &v) { s.controls.horizontalShift = static_cast<std::int16_t>(wholeOf(v)); }},
    {"channel-b", false, OnOff, OnOff,
     [](const FrameSource &s, Channel) -> WordValue { return s.controls.channelBOn; },
     [](FrameSource &s, Channel, const WordValue &v) { s.controls.channelBOn = std::get<bool>(v); }},
    {"sweep", false, choice("continuous", "waiting"), choice("continuous", "waiting"),
     [](const FrameSource &s, Channel) -> WordValue { return s.controls.sweepMode == SweepMode::Continuous; },
     [](FrameSource &s, Channel, const WordValue &v) { s.controls.sweepMode = std::get<bool>(v) ? SweepMode::Continuous : SweepMode::Waiting; }},
    {"last", true, whole(LastSampleLow, LastSampleHigh), whole(LastSampleLow, LastSampleHigh),
     [](const FrameSource &s, Channel c) -> WordValue { return s.lastSamples[indexOf(c)]; },
     [](FrameSource &s, Channel c, const WordValue &v) { s.lastSamples[indexOf(c)] = wholeOf(v); }},
    {"colour", true, Colour, Colour,
     [](const FrameSource &s, Channel c) -> WordValue { return s.controls.traceColours[indexOf(c)]; },
     [](FrameSource &s, Channel c, const WordValue &v) { s.controls.traceColours[indexOf(c)] = std::get<QRgb>(v); }},
};
// clang-format on

constexpr PerChannel<std::string_view> ChannelSuffix{"-a", "-b"};

// Whether all of `text` is a number as the program writes it (decimal, nothing around it), read
// into `n`.
template <typename Number> bool writtenNumber(std::string_view text, Number &n)
{
    const char *end = text.data() + text.size();
    // from_chars takes a "-" but no "+", skips no blanks and ignores the locale. It stops quietly
    // at the first character that does not fit, so "12x" is refused only by the comparison of
    // `ptr` with the end.
    const auto [ptr, error] = std::from_chars(text.data(), end, n);
    return !text.empty() && error == std::errc() && ptr == end;
}

// The value is a filler that holds an integer whatever the rule's kind, so a caller must look at
// `fault` before it takes a double, bool or colour out.
WordRead notRead()
{
    return {std::int32_t(0), WordRead::Fault::NotRead, {}};
}

WordRead outOfRange(const QString &range)
{
    return {std::int32_t(0), WordRead::Fault::OutOfRange, range};
}

// A whole number of `rule` (Whole or Step) that read as `n`.
WordRead wholeIn(const WordRule &rule, std::int64_t n)
{
    // `n` is compared in 64 bits, before any narrowing: 4294967396 (2^32 + 100) is refused rather
    // than taken for the step 100.
    if (rule.kind == WordRule::Kind::Whole) {
        if (n < rule.low || n > rule.high)
            return outOfRange(rangeText(rule));
    } else if (std::find(rule.steps.begin(), rule.steps.end(), n) == rule.steps.end()) {
        // A number beyond 32 bits is named by the range of whole numbers there are.
        return outOfRange(n < WholeLow || n > WholeHigh ? rangeText(whole(WholeLow, WholeHigh))
                                                        : rangeText(rule));
    }
    // The cast loses nothing: `n` lies between two 32-bit bounds or equals a 32-bit step.
    return {static_cast<std::int32_t>(n), WordRead::Fault::None, {}};
}

// Joins the steps with commas in the order given; a non-empty `last` stands before the final one
// instead, so 1, 2, 5 with " or " gives "1, 2 or 5". That form needs at least two steps.
QString joinedSteps(std::span<const std::int32_t> steps, const QString &last)
{
    QStringList names;
    for (const std::int32_t step : steps)
        names << QString::number(step);
    if (last.isEmpty())
        return names.join(QStringLiteral(", "));
    const QString final = names.takeLast();
    return names.join(QStringLiteral(", ")) + last + final;
}

} // namespace

// Appends without checking the value against the word's rules or dropping an earlier one. The
// later value wins because valueOf searches from the back and applyOverrides sets from the front.
void ScopeOverrides::set(const NamedWord &named, const WordValue &value)
{
    given.push_back({named.word, named.channel, value});
}

std::optional<WordValue> ScopeOverrides::valueOf(std::string_view name) const
{
    const std::optional<NamedWord> named = wordNamed(name);
    // `named` is tested first, so an unknown name ends the loop before it is dereferenced. A word
    // shared by both channels matches because wordNamed gives it Channel::A every time.
    for (auto word = given.rbegin(); named && word != given.rend(); ++word)
        if (word->word == named->word && word->channel == named->channel)
            return word->value;
    return std::nullopt;
}

void applyOverrides(const ScopeOverrides &overrides, ScopeSettings &settings, FrameControls &controls)
{
    // The setters work on a whole FrameSource, so copies are changed and handed back at the end;
    // if a setter throws on a value of the wrong type, the caller's settings and controls are
    // untouched. The last samples start at 0 here and are not handed back.
    FrameSource source{settings, controls, {}};
    for (const GivenWord &given : overrides.given)
        given.word->set(source, given.channel, given.value);
    settings = source.settings;
    controls = source.controls;
}

std::span<const ScopeWord> scopeWords()
{
    return Words;
}

// The match is exact, case and suffix included: "offset-a" is a word, "offset" and "timebase-a"
// are not.
std::optional<NamedWord> wordNamed(std::string_view name)
{
    for (const ScopeWord &word : Words) {
        if (!word.perChannel) {
            if (name == word.key)
                return NamedWord{&word, Channel::A};
            continue;
        }
        for (const Channel channel : BothChannels)
            if (name == wordName(word, channel))
                return NamedWord{&word, channel};
    }
    return std::nullopt;
}

std::string wordName(const ScopeWord &word, Channel channel)
{
    std::string name(word.key);
    if (word.perChannel)
        name += ChannelSuffix[indexOf(channel)];
    return name;
}

WordRead readWordValue(const WordRule &rule, std::string_view text, TextForm form)
{
    using Kind = WordRule::Kind;
    switch (rule.kind) {
    case Kind::Whole:
    case Kind::Step: {
        // Typed text is read as a 32-bit int, so 3000000000 counts as not read. Base 10 is fixed,
        // which keeps "0x10" from being taken as hexadecimal.
        if (form == TextForm::Typed) {
            bool ok = false;
            const int n = QString::fromUtf8(text.data(), qsizetype(text.size())).toInt(&ok, 10);
            return ok ? wholeIn(rule, n) : notRead();
        }
        // 64 bits let a written 3000000000 be read and then refused as out of range, with the
        // range named.
        std::int64_t n = 0;
        return writtenNumber(text, n) ? wholeIn(rule, n) : notRead();
    }
    case Kind::Choice:
        // Compared letter for letter in both forms, so "On" is not read.
        if (text == rule.yes)
            return {true, WordRead::Fault::None, {}};
        if (text == rule.no)
            return {false, WordRead::Fault::None, {}};
        return notRead();
    case Kind::Calibration: {
        double v = 0;
        if (form == TextForm::Typed) {
            bool ok = false;
            // The C locale keeps "." as the decimal point whatever the user's locale is.
            v = QLocale::c().toDouble(QString::fromUtf8(text.data(), qsizetype(text.size())), &ok);
            if (!ok)
                return notRead();
        } else if (!writtenNumber(text, v)) {
            return notRead();
        }
        // Infinities, NaN and subnormal numbers can be well-formed text, so they are refused here
        // as out of range; 0 passes as "not calibrated".
        if (!isUsableCalibration(v))
            return outOfRange(rangeText(rule));
        return {v, WordRead::Fault::None, {}};
    }
    case Kind::Colour: {
        std::uint32_t rgb = 0;
        // The end pointer alone settles the digits: it falls short at a sign, an "x" or any other
        // non-hexadecimal character, and six digits cannot overflow 32 bits. Capitals are
        // accepted, though writeWordValue writes small letters.
        if (text.size() != 7 || text[0] != '#' ||
            std::from_chars(text.data() + 1, text.data() + text.size(), rgb, 16).ptr !=
                text.data() + text.size())
            return notRead();
        // The text carries no alpha, so the colour is made opaque: "#ff8000" gives 0xFFFF8000.
        return {QRgb(0xFF000000u | rgb), WordRead::Fault::None, {}};
    }
    }
    return notRead();
}

// `value` must hold the alternative of the rule's kind, otherwise std::get throws. The range is
// not checked, so a value outside the rule is written as it stands.
std::string writeWordValue(const WordRule &rule, const WordValue &value)
{
    using Kind = WordRule::Kind;
    switch (rule.kind) {
    case Kind::Whole:
    case Kind::Step:
        return std::to_string(wholeOf(value));
    case Kind::Choice:
        return std::string(std::get<bool>(value) ? rule.yes : rule.no);
    case Kind::Calibration: {
        // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
        // room. It writes no terminating zero, hence the string built from both ends.
        char text[64];
        const auto end =
            std::to_chars(text, text + sizeof text, std::get<double>(value)).ptr; // shortest that reads back
        return std::string(text, end);
    }
    case Kind::Colour: {
        const QRgb colour = std::get<QRgb>(value);
        // Room for "#", six digits and the terminating zero. Alpha is left out, so only an opaque
        // colour reads back as the same value.
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(colour), qGreen(colour), qBlue(colour));
        return text;
    }
    }
    return {};
}

QString rangeText(const WordRule &rule)
{
    using Kind = WordRule::Kind;
    switch (rule.kind) {
    case Kind::Whole:
        return QStringLiteral("%1 to %2").arg(rule.low).arg(rule.high);
    case Kind::Step:
        return QStringLiteral("one of ") + joinedSteps(rule.steps, {});
    case Kind::Choice:
        // The lengths are passed along because a string_view need not end in a zero.
        return QStringLiteral("%1 or %2")
            .arg(QLatin1String(rule.yes.data(), qsizetype(rule.yes.size())),
                 QLatin1String(rule.no.data(), qsizetype(rule.no.size())));
    case Kind::Calibration:
        return QStringLiteral("0 or a finite number of normal size");
    case Kind::Colour:
        return QStringLiteral("a colour #rrggbb");
    }
    return {};
}

QString helpRangeText(const WordRule &rule)
{
    if (rule.kind != WordRule::Kind::Step)
        return rangeText(rule);
    // Sorted in a copy, since the rule only views the constant tables and the divider table runs
    // from 1000 down to 1. The divider's help thus ends in "500 or 1000", while rangeText keeps
    // the table's order.
    std::vector<std::int32_t> steps(rule.steps.begin(), rule.steps.end());
    std::sort(steps.begin(), steps.end());
    return joinedSteps(steps, QStringLiteral(" or "));
}
