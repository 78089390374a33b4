// The key map's tables on their own: a key or character bound twice would act only by its first
// binding, and an entry with the focus leaves only the function keys acting.

#include "key_map.h"

#include <QKeyEvent>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <set>

namespace {

// Works through insert(), whose second member is false when the value is already in the set, so
// each repeated binding is reported by its own code and the loop still checks the rest.
TEST(KeyMapTable, EachKeyAndCharacterIsBoundOnce)
{
    std::set<int> keys;
    for (const KeyDownBinding &binding : KeyDownMap)
        EXPECT_TRUE(keys.insert(binding.key).second) << "key " << binding.key << " bound twice";
    // A separate set, since the two tables may share numbers: Qt::Key_0 has the same value as the
    // character '0', and that would not be a double binding.
    std::set<char16_t> characters;
    for (const CharacterBinding &binding : CharacterMap)
        EXPECT_TRUE(characters.insert(binding.character).second)
            << "character " << int(binding.character) << " bound twice";
}

// One row of the look-up table. Either key or character is set and the other is 0; the same key
// often appears twice, with and without a focused entry, as Left does: StepTimeBaseDown without,
// no command with.
struct LookUp {
    const char *name;
    int key;            // a Qt::Key, or 0 for a typed character
    char16_t character; // the typed character, or 0 for a key
    bool entryFocused;
    // std::nullopt where nothing may act, either because nothing is bound, as for F4, or because
    // the entry keeps the key for itself.
    std::optional<WindowCommand> command;
};
void PrintTo(const LookUp &l, std::ostream *out)
{
    *out << l.name;
}

class KeyMapLookUpTest : public ::testing::TestWithParam<LookUp> {};

TEST_P(KeyMapLookUpTest, GivesTheBoundCommandOrNone)
{
    const LookUp &l = GetParam();
    // A non-zero key decides which table is asked, so a row with both set would never test its
    // character.
    const std::optional<WindowCommand> command =
        l.key != 0 ? keyDownCommand(l.key, l.entryFocused) : characterCommand(l.character, l.entryFocused);
    // Two optionals are equal when both are empty or both hold the same command, so an unexpected
    // command fails just as a missing one does.
    EXPECT_EQ(command, l.command);
}

using Command = WindowCommand;

// clang-format off
const LookUp LookUps[] = {
    {"F1",               Qt::Key_F1,    0,          false, Command::ShowHelp},
    {"F1InAnEntry",      Qt::Key_F1,    0,          true,  Command::ShowHelp},
    {"F2InAnEntry",      Qt::Key_F2,    0,          true,  Command::StoreScreen},
    {"F3InAnEntry",      Qt::Key_F3,    0,          true,  Command::OpenFromArchive},
    {"Left",             Qt::Key_Left,  0,          false, Command::StepTimeBaseDown},
    {"LeftInAnEntry",    Qt::Key_Left,  0,          true,  std::nullopt},
    {"Down",             Qt::Key_Down,  0,          false, Command::StepSensitivityDown},
    {"DownInAnEntry",    Qt::Key_Down,  0,          true,  std::nullopt},
    {"F4",               Qt::Key_F4,    0,          false, std::nullopt},
    {"s",                0,             u's',       false, Command::ToggleTrigger},
    {"sInAnEntry",       0,             u's',       true,  std::nullopt},
    {"CyrillicEs",       0,             u'с',       false, std::nullopt},
    {"Esc",              0,             CharEscape, false, Command::ReturnToLive},
    {"EscInAnEntry",     0,             CharEscape, true,  std::nullopt},
    {"Zero",             0,             u'0',       false, Command::ZeroBothOffsets},
    {"Enter",            0,             CharEnter,  false, std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, KeyMapLookUpTest, ::testing::ValuesIn(LookUps),
                         [](const auto &info) { return std::string(info.param.name); });

// What a key press types: Enter and Esc from the key itself, nothing with Ctrl or Alt held.
struct Typed {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The text the event carries, which may disagree with the expected character: Ctrl+S carries
    // "s" and must still give 0, while Return carries nothing and must give CharEnter.
    const char *text;
    char16_t character;
};
void PrintTo(const Typed &t, std::ostream *out)
{
    *out << t.name;
}

class TypedCharacterTest : public ::testing::TestWithParam<Typed> {};

TEST_P(TypedCharacterTest, IsTheKeysCharacterOrNone)
{
    const Typed &t = GetParam();
    // The event is built by hand and passed straight to the function, so no window, focus or
    // keyboard layout affects the result.
    const QKeyEvent event(QEvent::KeyPress, t.key, t.modifiers, QString::fromUtf8(t.text));
    // Compared as int, so that a failure prints character codes as plain numbers, 0 meaning that
    // nothing was typed.
    EXPECT_EQ(int(typedCharacter(&event)), int(t.character));
}

// clang-format off
const Typed TypedCases[] = {
    {"EnterWithoutText",  Qt::Key_Return, Qt::NoModifier,      "",  CharEnter},
    {"KeypadEnter",       Qt::Key_Enter,  Qt::KeypadModifier,  "",  CharEnter},
    {"EscWithoutText",    Qt::Key_Escape, Qt::NoModifier,      "",  CharEscape},
    {"Letter",            Qt::Key_S,      Qt::NoModifier,      "s", u's'},
    {"ShiftedLetter",     Qt::Key_S,      Qt::ShiftModifier,   "S", u'S'},
    {"CtrlLetter",        Qt::Key_S,      Qt::ControlModifier, "s", 0},
    {"AltDigit",          Qt::Key_0,      Qt::AltModifier,     "0", 0},
    {"ArrowTypesNothing", Qt::Key_Left,   Qt::NoModifier,      "",  0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, TypedCharacterTest, ::testing::ValuesIn(TypedCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
