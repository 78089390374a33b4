// The scope's words: each value read as the program writes it and as a person types it, its
// refusals and the ranges they name, the names of the channels' words, and the overrides put in
// place.

#include "scope_words.h"

#include <gtest/gtest.h>

namespace {

// Looks up a word for the tests by its full name. The channel that wordNamed also finds is
// dropped, so callers get the rules but not the side. An unknown name throws, so a misspelt table
// row ends the test with that name in the message instead of dereferencing an empty optional.
const ScopeWord &word(std::string_view name)
{
    const std::optional<NamedWord> named = wordNamed(name);
    if (!named)
        throw std::logic_error("no word " + std::string(name));
    return *named->word;
}

// Picks which of a word's two rules a row is read by, because they can disagree: divider-b takes
// 30 under Stored, but under Chosen it is refused with the list of steps.
enum class Rule { Stored, Chosen };
using Fault = WordRead::Fault;

struct ReadCase {
    const char *name;
    Rule rule;
    // The form matters apart from the rule: "+5" for offset-a is not read as Written but gives 5
    // as Typed.
    TextForm form;
    const char *text;
    Fault fault;
    // For NotRead this must be "", since the loop then expects an empty range. OutOfRange rows
    // give the exact refusal text.
    const char *result; // the value as the comment writes it, or the range a refusal names
};

constexpr TextForm Written = TextForm::Written;
constexpr TextForm Typed = TextForm::Typed;

// clang-format off
const ReadCase ReadCases[] = {
    {"offset-a",      Rule::Stored, Written, "-100",        Fault::None,       "-100"},
    {"offset-a",      Rule::Stored, Written, "101",         Fault::OutOfRange, "-100 to 100"},
    {"offset-a",      Rule::Stored, Written, "+5",          Fault::NotRead,    ""},
    {"offset-a",      Rule::Stored, Written, " 5",          Fault::NotRead,    ""},
    {"offset-a",      Rule::Stored, Written, "",            Fault::NotRead,    ""},
    {"offset-a",      Rule::Chosen, Typed,   "+5",          Fault::None,       "5"},
    {"offset-b",      Rule::Chosen, Typed,   " 7 ",         Fault::None,       "7"},
    {"offset-b",      Rule::Chosen, Typed,   "99999999999", Fault::NotRead,    ""},
    {"divider-b",     Rule::Stored, Written, "30",          Fault::None,       "30"},
    {"divider-b",     Rule::Chosen, Typed,   "30",          Fault::OutOfRange, "one of 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1"},
    {"divider-a",     Rule::Stored, Written, "99999999999", Fault::OutOfRange, "-2147483648 to 2147483647"},
    {"divider-a",     Rule::Stored, Written, "1e2",         Fault::NotRead,    ""},
    {"timebase",      Rule::Stored, Written, "300",         Fault::OutOfRange, "one of 100, 200, 500, 1000, 2000, 5000, 10000"},
    {"timebase",      Rule::Stored, Written, "99999999999", Fault::OutOfRange, "-2147483648 to 2147483647"},
    {"timebase",      Rule::Chosen, Typed,   "5000",        Fault::None,       "5000"},
    {"rate",          Rule::Stored, Written, "2147483647",  Fault::None,       "2147483647"},
    {"rate",          Rule::Chosen, Typed,   "10000001",    Fault::OutOfRange, "1 to 10000000"},
    {"rate",          Rule::Stored, Written, "0",           Fault::OutOfRange, "1 to 2147483647"},
    {"refresh",       Rule::Stored, Written, "1001",        Fault::OutOfRange, "10 to 1000"},
    {"last-a",        Rule::Stored, Written, "-32864",      Fault::None,       "-32864"},
    {"last-b",        Rule::Stored, Written, "32864",       Fault::OutOfRange, "-32864 to 32863"},
    {"trigger",       Rule::Stored, Written, "on",          Fault::None,       "on"},
    {"trigger",       Rule::Chosen, Typed,   " on",         Fault::NotRead,    ""},
    {"sweep",         Rule::Stored, Written, "waiting",     Fault::None,       "waiting"},
    {"sweep",         Rule::Chosen, Typed,   "single",      Fault::NotRead,    ""},
    {"colour-a",      Rule::Stored, Written, "#00FF7f",     Fault::None,       "#00ff7f"},
    {"colour-b",      Rule::Stored, Written, "#00ff0",      Fault::NotRead,    ""},
    {"calibration-a", Rule::Stored, Written, "0.1",         Fault::None,       "0.1"},
    {"calibration-a", Rule::Stored, Written, "1,5",         Fault::NotRead,    ""},
    {"calibration-b", Rule::Chosen, Typed,   " 2.5",        Fault::None,       "2.5"},
    {"calibration-b", Rule::Chosen, Typed,   "1e400",       Fault::NotRead,    ""},
    {"calibration-a", Rule::Stored, Written, "0",           Fault::None,       "0"},
    {"calibration-a", Rule::Chosen, Typed,   "0",           Fault::None,       "0"},
    {"calibration-b", Rule::Stored, Written, "-2.5",        Fault::None,       "-2.5"},
    {"calibration-a", Rule::Stored, Written, "nan",         Fault::OutOfRange, "0 or a finite number of normal size"},
    {"calibration-a", Rule::Stored, Written, "inf",         Fault::OutOfRange, "0 or a finite number of normal size"},
    {"calibration-b", Rule::Stored, Written, "-inf",        Fault::OutOfRange, "0 or a finite number of normal size"},
    {"calibration-a", Rule::Stored, Written, "1e-320",      Fault::OutOfRange, "0 or a finite number of normal size"},
    {"calibration-a", Rule::Chosen, Typed,   "nan",         Fault::OutOfRange, "0 or a finite number of normal size"},
    {"calibration-b", Rule::Chosen, Typed,   "-inf",        Fault::OutOfRange, "0 or a finite number of normal size"},
    {"calibration-b", Rule::Chosen, Typed,   "1e-320",      Fault::OutOfRange, "0 or a finite number of normal size"},
    {"calibration-a", Rule::Chosen, Typed,   "2.2250738585072014e-308", Fault::None, "2.2250738585072014e-308"},
};
// clang-format on

TEST(ScopeWords, ValuesReadByTheirRuleAndForm)
{
    for (const ReadCase &c : ReadCases) {
        // The rows share the same expectations, so the trace tells which one failed. The quotes
        // make leading and trailing spaces visible, as in ' 7 '.
        SCOPED_TRACE(testing::Message()
                     << c.name << " '" << c.text << "'" << (c.form == Typed ? " typed" : " written"));
        const ScopeWord &w = word(c.name);
        const WordRule &rule = c.rule == Rule::Stored ? w.stored : w.chosen;
        const WordRead read = readWordValue(rule, c.text, c.form);
        EXPECT_EQ(read.fault, c.fault);
        // An accepted value is compared through its written text, which also pins the normal form:
        // "#00FF7f" must come back as "#00ff7f" and "+5" as "5".
        if (c.fault == Fault::None)
            EXPECT_EQ(writeWordValue(rule, read.value), c.result);
        else
            EXPECT_EQ(read.range.toStdString(), c.result);
    }
}

TEST(ScopeWords, ChannelWordsAreNamedWithTheChannel)
{
    const std::optional<NamedWord> offsetB = wordNamed("offset-b");
    // ASSERT leaves the test here if the name is unknown, so the dereferences below never meet an
    // empty optional.
    ASSERT_TRUE(offsetB);
    // The key holds no channel suffix; wordName adds it from the channel it is given, so this one
    // word yields both offset-a and offset-b.
    EXPECT_EQ(offsetB->word->key, "offset");
    EXPECT_EQ(offsetB->channel, Channel::B);
    EXPECT_EQ(wordName(*offsetB->word, Channel::A), "offset-a");
    const std::optional<NamedWord> channelB = wordNamed("channel-b");
    ASSERT_TRUE(channelB);
    // Here "-b" belongs to the key itself. The word is not per channel, so wordName must not
    // append a second suffix.
    EXPECT_FALSE(channelB->word->perChannel);
    EXPECT_EQ(wordName(*channelB->word, Channel::B), "channel-b");
    // A per-channel word needs its suffix, a shared word such as timebase must not have one, and
    // only existing channels count.
    for (const char *name : {"offset", "timebase-a", "offset-c", "", "newer-key"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(wordNamed(name));
    }
}

TEST(ScopeWords, EveryWordReadsBackWhatItWrites)
{
    // The last pair holds the two ends of the range that the last-a and last-b rows accept.
    FrameSource source{shippedSettings(), StartUpFrameControls, {-32864, 32863}};
    // 30 is allowed by the stored rule alone, so this round trip would fail if it went through the
    // chosen rule.
    source.settings.channel(Channel::B).setDivider(30);
    // One third has no exact short decimal form, so the written text must carry enough digits to
    // give back the identical double.
    source.settings.channel(Channel::A).calibration = 1.0 / 3.0;
    source.controls.horizontalShift = -100;
    // Starts from zeroed members rather than a copy of source, so a value that a setter fails to
    // carry over can show up in the final comparison.
    FrameSource read{};
    int words = 0;
    for (const ScopeWord &w : scopeWords()) {
        for (const Channel channel : BothChannels) {
            // A shared word is visited once, with channel A, so it is not counted twice below.
            if (!w.perChannel && channel == Channel::B)
                continue;
            SCOPED_TRACE(wordName(w, channel));
            const std::string text = writeWordValue(w.stored, w.get(source, channel));
            const WordRead got = readWordValue(w.stored, text, TextForm::Written);
            // Stops before the value of a refused read could be passed to set.
            ASSERT_EQ(got.fault, Fault::None) << text;
            w.set(read, channel, got.value);
            ++words;
        }
    }
    // Counts names, not ScopeWord entries: offset, divider, calibration, colour and last for two
    // channels make 10, and timebase, rate, refresh, trigger, sweep, shift and channel-b make 7.
    // Adding a word means changing this number.
    EXPECT_EQ(words, 17);
    // Comparing the whole structure also catches a setter that writes to the wrong field or
    // channel.
    EXPECT_EQ(read, source);
}

TEST(ScopeWords, HelpListsStepsFromTheSmallest)
{
    // The help runs upwards and ends in "or", whereas the refusal for the same rule lists the
    // steps from 1000 down to 1.
    EXPECT_EQ(helpRangeText(word("divider-a").chosen),
              QStringLiteral("1, 2, 5, 10, 20, 50, 100, 200, 500 or 1000"));
    EXPECT_EQ(helpRangeText(word("timebase").chosen),
              QStringLiteral("100, 200, 500, 1000, 2000, 5000 or 10000"));
    EXPECT_EQ(helpRangeText(word("shift").chosen), QStringLiteral("-100 to 100"));
    EXPECT_EQ(helpRangeText(word("trigger").chosen), QStringLiteral("on or off"));
}

TEST(ScopeWords, OverridesTakeTheirPlaceAndLeaveTheRest)
{
    ScopeSettings settings = shippedSettings();
    FrameControls controls = StartUpFrameControls;
    // An empty set of overrides must leave both targets as they were.
    applyOverrides({}, settings, controls);
    EXPECT_EQ(settings, shippedSettings());
    EXPECT_EQ(controls, StartUpFrameControls);

    ScopeOverrides given;
    // Takes only names that wordNamed resolves, with a value of the type the word holds: int32_t,
    // double or bool.
    const auto give = [&given](std::string_view name, WordValue value) {
        given.set(*wordNamed(name), value);
    };
    give("timebase", std::int32_t(500));
    give("divider-b", std::int32_t(5));
    give("offset-a", std::int32_t(250)); // limited as the offset bar limits it
    give("calibration-b", 0.25);
    give("trigger", true);
    give("rate", std::int32_t(8000));
    give("shift", std::int32_t(-12));
    give("sweep", false);
    give("channel-b", false);
    give("timebase", std::int32_t(200)); // the later value counts
    EXPECT_EQ(given.valueOf("timebase"), WordValue(std::int32_t(200)));
    // Giving divider-b must not make divider-a look given. A word not given and a name that does
    // not exist both answer nullopt.
    EXPECT_EQ(given.valueOf("divider-a"), std::nullopt);
    EXPECT_EQ(given.valueOf("no-such-word"), std::nullopt);
    applyOverrides(given, settings, controls);

    // Built from the shipped settings, so the comparison also covers the fields no override named.
    ScopeSettings expected = shippedSettings();
    expected.timeBase = 200;
    expected.channel(Channel::B).setDivider(5);
    // The 250 given above ends up as 100, the upper end of the offset range.
    expected.channel(Channel::A).setOffset(100);
    expected.channel(Channel::B).calibration = 0.25;
    expected.triggerOn = true;
    expected.sampleRate = 8000;
    EXPECT_EQ(settings, expected);
    // A false sweep means Waiting, and the trace colours keep their start-up value. The extra
    // parentheses keep the macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ(controls, (FrameControls{SweepMode::Waiting, -12, false, StartUpFrameControls.traceColours}));
}

} // namespace
