#include "key_map.h"

#include <QKeyEvent>

std::optional<WindowCommand> keyDownCommand(int key, bool entryFocused)
{
    for (const KeyDownBinding &binding : KeyDownMap) {
        if (binding.key == key && (binding.inEntries || !entryFocused))
            return binding.command;
    }
    return std::nullopt;
}

std::optional<WindowCommand> characterCommand(char16_t character, bool entryFocused)
{
    if (entryFocused)
        return std::nullopt;
    for (const CharacterBinding &binding : CharacterMap) {
        if (binding.character == character)
            return binding.command;
    }
    return std::nullopt;
}

char16_t typedCharacter(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return CharEnter;
    case Qt::Key_Escape:
        return CharEscape;
    default:
        break;
    }
    // With Ctrl or Alt held a key types no character to the window (Alt+S is a menu key, not an
    // "s"), although the toolkit reports the key's letter as its text.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return 0;
    const QString text = event->text();
    return text.isEmpty() ? char16_t(0) : text.front().unicode();
}
