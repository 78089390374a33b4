#pragma once
// The scope's words: every value a frame is drawn with, by the key that names it outside the
// program ("timebase", "divider-a", "offset-b", "trigger" ...), with the values it may take, how
// its text reads and how it is written. The snapshot comment is written and read through this
// table, `--render`'s options that set a value read it through the same rules and their help
// names the ranges from it; a new front end that sets a value reads it here too.

#include "channel.h"
#include "colors.h"
#include "frame_controls.h"
#include "scope_settings.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Everything a frame is drawn with besides its samples.
struct FrameSource {
    ScopeSettings settings;
    FrameControls controls;
    // The previous frame's last corrected samples, from which the frame's traces start.
    PerChannel<std::int32_t> lastSamples{};

    bool operator==(const FrameSource &) const = default;
};

// The sample rates in hertz a user may ask for; a stored value may be any positive rate.
inline constexpr std::int32_t ChosenRateMax = 10000000;

// A word's value: a whole number (Whole, Step), a calibration, a choice or a colour.
using WordValue = std::variant<std::int32_t, double, bool, QRgb>;

struct ScopeWord;
struct NamedWord;

// A value a front end was given for one of the scope's words (see below).
struct GivenWord {
    const ScopeWord *word;
    Channel channel;
    WordValue value;

    bool operator==(const GivenWord &) const = default;
};

// What a front end sets over the settings and the frame controls: each value it was given, in the
// order given; a later value of the same word takes its place.
struct ScopeOverrides {
    std::vector<GivenWord> given;

    void set(const NamedWord &named, const WordValue &value);
    // The value given for the word `name` ("rate", "offset-a"); none when it was not given.
    std::optional<WordValue> valueOf(std::string_view name) const;
    bool operator==(const ScopeOverrides &) const = default;
};

// Puts each value `overrides` holds in its place, as the window's controls set it, in the order given.
void applyOverrides(const ScopeOverrides &overrides, ScopeSettings &settings, FrameControls &controls);

// What values a word may take.
struct WordRule {
    enum class Kind {
        Whole,       // a whole number from low to high
        Step,        // one of steps
        Choice,      // yes (true) or no (false)
        Calibration, // counts per millivolt: 0 for none, else a finite number of normal size (std::isnormal)
        Colour,      // #rrggbb
    };
    Kind kind = Kind::Whole;
    std::int32_t low = 0;
    std::int32_t high = 0;
    std::span<const std::int32_t> steps;
    std::string_view yes;
    std::string_view no;
};

// A channel's word is its key with the channel's suffix: "divider" of channel B is "divider-b".
struct ScopeWord {
    std::string_view key;
    bool perChannel = false;
    // What a value the program stored may be, and what a user may choose (the same or fewer: a
    // settings file may hold a divider that is no step, which a snapshot keeps).
    WordRule stored;
    WordRule chosen;
    WordValue (*get)(const FrameSource &source, Channel channel);
    void (*set)(FrameSource &source, Channel channel, const WordValue &value);
};

// The table, in the order the snapshot comment writes its words.
std::span<const ScopeWord> scopeWords();

// The word of `name` ("offset-a") and its channel; none for a name that is no word.
struct NamedWord {
    const ScopeWord *word;
    Channel channel;
};
std::optional<NamedWord> wordNamed(std::string_view name);

// The name of `word` for `channel`: the key, with the channel's suffix for a channel's word.
std::string wordName(const ScopeWord &word, Channel channel);

// How a value's text is read: as the program writes it (the snapshot comment: nothing around the
// value, no "+") or as a person types it (blanks around it and a "+" allowed, "." as the point).
enum class TextForm { Written, Typed };

// A value read, or why it was not: its text is no value of the kind, or it lies outside the rule
// (`range` names what the rule takes, "-100 to 100").
struct WordRead {
    enum class Fault { None, NotRead, OutOfRange };
    WordValue value;
    Fault fault = Fault::None;
    QString range;
};
WordRead readWordValue(const WordRule &rule, std::string_view text, TextForm form);

// The value's text as the snapshot comment writes it; a calibration has as many digits as give
// the same number back.
std::string writeWordValue(const WordRule &rule, const WordValue &value);

// What `rule` takes, as a refusal names it: "-100 to 100", "one of 100, 200, 500", "on or off".
QString rangeText(const WordRule &rule);
// The same as a help text lists it: "-100 to 100", steps from the smallest ("1, 2, 5 or 10").
QString helpRangeText(const WordRule &rule);
