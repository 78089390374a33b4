// The box about a named source that is not there: Russian, as the window's other boxes, with the
// sources there are listed as --list-sources prints them.

#include "qt_printers.h"
#include "unknown_source.h"

#include <gtest/gtest.h>

namespace {

TEST(UnknownSourceBox, SaysTheSourceIsNotThereAndListsTheSourcesThereAre)
{
    const std::vector<SoundSource> sources = {{"alsa_input.usb", "USB-микрофон", false},
                                              {"alsa_output.pci.monitor", "Monitor of Built-in Audio", true}};
    EXPECT_EQ(unknownSourceBoxText("usb-mic", sources),
              QStringLiteral("Источника звука «usb-mic» нет. Захват начнётся сам, когда он появится.\n\n"
                             "Источники звукового сервера (* — по умолчанию):\n"
                             "  alsa_input.usb\tUSB-микрофон\n"
                             "* alsa_output.pci.monitor\tMonitor of Built-in Audio"));
}

TEST(UnknownSourceBox, ASourcelessServerIsSaidToListNone)
{
    EXPECT_EQ(unknownSourceBoxText("usb-mic", {}),
              QStringLiteral("Источника звука «usb-mic» нет, и звуковой сервер не знает ни одного источника. "
                             "Захват начнётся сам, когда он появится."));
}

} // namespace
