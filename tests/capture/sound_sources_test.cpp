// The message for a --source NAME that the sound server does not list: it names the source and
// lists the ones there are, as --list-sources prints them.

#include "sound_sources.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The third field marks the default source. With one entry of each kind, the expected text shows
// both prefixes: two spaces before a plain source, an asterisk and a space before the default one.
const std::vector<SoundSource> TwoSources = {
    {"alsa_input.usb-mic", "USB microphone", false},
    {"alsa_output.pci.monitor", "Monitor of Built-in Audio", true},
};

struct UnknownSourceCase {
    const char *title;
    std::string name;
    std::vector<SoundSource> sources;
    // Stays empty for a name that is in the list, default or not. Otherwise it holds the whole
    // text, tabs and closing newline included, since the test compares it exactly.
    std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the case type. It prints the title where a failed case would otherwise show as raw bytes.
void PrintTo(const UnknownSourceCase &c, std::ostream *out)
{
    *out << c.title;
}

class UnknownSource : public testing::TestWithParam<UnknownSourceCase> {};

TEST_P(UnknownSource, NamesTheSourceAndListsTheOnesThereAre)
{
    EXPECT_EQ(unknownSourceMessage(GetParam().name, GetParam().sources), GetParam().message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, UnknownSource, testing::Values(
    UnknownSourceCase{"a_listed_source",   "alsa_input.usb-mic", TwoSources, ""},
    UnknownSourceCase{"the_default_source", "alsa_output.pci.monitor", TwoSources, ""},
    UnknownSourceCase{"a_wrong_name",      "usb-mic", TwoSources, "There is no sound source 'usb-mic'. The sound server's sources (* the default one):\n  alsa_input.usb-mic\tUSB microphone\n* alsa_output.pci.monitor\tMonitor of Built-in Audio\n"},
    UnknownSourceCase{"names_are_exact",   "ALSA_INPUT.USB-MIC", TwoSources, "There is no sound source 'ALSA_INPUT.USB-MIC'. The sound server's sources (* the default one):\n  alsa_input.usb-mic\tUSB microphone\n* alsa_output.pci.monitor\tMonitor of Built-in Audio\n"},
    UnknownSourceCase{"no_sources_at_all", "mic", {}, "There is no sound source 'mic', and the sound server lists none.\n"}),
    [](const testing::TestParamInfo<UnknownSourceCase> &info) { return std::string(info.param.title); });
// clang-format on

} // namespace
