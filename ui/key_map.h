#pragma once
// The window's keys as data: the key-down map (key -> command) and the character map (typed
// character -> command). A key of the key-down map acts whatever control has the focus, or only
// outside the two entries; a typed character acts only outside them. Neither map looks at the
// modifiers, except that with Ctrl or Alt held a key types no character (typedCharacter).

#include "window_command.h"

#include <Qt>
#include <optional>

class QKeyEvent;

constexpr char16_t CharEnter = 13;
constexpr char16_t CharEscape = 27;

struct KeyDownBinding {
    int key; // a Qt::Key
    WindowCommand command;
    bool inEntries; // also acts while an entry has the focus
};

// clang-format off
inline constexpr KeyDownBinding KeyDownMap[] = {
    {Qt::Key_F1,    WindowCommand::ShowHelp,            true},
    {Qt::Key_F2,    WindowCommand::StoreScreen,         true},
    {Qt::Key_F3,    WindowCommand::OpenFromArchive,     true},
    {Qt::Key_Left,  WindowCommand::StepTimeBaseDown,    false},
    {Qt::Key_Right, WindowCommand::StepTimeBaseUp,      false},
    {Qt::Key_Up,    WindowCommand::StepSensitivityUp,   false},
    {Qt::Key_Down,  WindowCommand::StepSensitivityDown, false},
};
// clang-format on

struct CharacterBinding {
    char16_t character;
    WindowCommand command;
};

// Only the Latin letters: a Cyrillic layout's letter on the same key toggles nothing.
// clang-format off
inline constexpr CharacterBinding CharacterMap[] = {
    {u's',        WindowCommand::ToggleTrigger},
    {u'S',        WindowCommand::ToggleTrigger},
    {CharEscape,  WindowCommand::ReturnToLive},
    {u'0',        WindowCommand::ZeroBothOffsets},
};
// clang-format on

// The command of a key that went down, if any, with or without an entry holding the focus.
std::optional<WindowCommand> keyDownCommand(int key, bool entryFocused);
// The command of a typed character, if any.
std::optional<WindowCommand> characterCommand(char16_t character, bool entryFocused);

// The character a key press types, 0 when it types none. Enter and Esc are taken from the key
// itself, since not every platform sends their control characters as text.
char16_t typedCharacter(const QKeyEvent *event);
