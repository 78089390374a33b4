/*
 * Turns key presses bound for the window's focused widget into signals through an application-wide
 * event filter.
 */
#include "key_preview.h"

#include "key_map.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

KeyPreview::KeyPreview(QWidget &window) : QObject(&window), m_window(window)
{
    // A filter on the window alone would miss events sent to its children.
    qApp->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        QWidget *target = m_window.focusWidget() ? m_window.focusWidget() : &m_window;
        if (watched == target) {
            const auto *key = static_cast<QKeyEvent *>(event);
            emit keyDown(key->key());
            // Ctrl+S emits keyDown alone, since typedCharacter returns 0 for it.
            if (const char16_t character = typedCharacter(key))
                emit characterTyped(character);
        }
    }
    return false;
}
