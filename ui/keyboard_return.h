#pragma once
// Gives the keyboard back to a window when a modal box or dialog over it has closed. The platform
// may leave the closed box as its active window for a while, or no window at all, and the next
// key would then go to the box's controls or nowhere instead of through the window's key
// preview. The window is activated again, so its control that had the focus gets it back, just as
// before the box opened.

#include <QPointer>
#include <QWidget>

class KeyboardReturn {
public:
    // `widget`: any widget of the window to return to (none: nothing is done). When its window is
    // hidden (a dialog that has closed), the nearest shown window it belongs to is used.
    explicit KeyboardReturn(QWidget *widget) : m_window(widget ? widget->window() : nullptr) {}
    ~KeyboardReturn()
    {
        QWidget *window = shownWindow(m_window);
        if (!window)
            return;
        window->activateWindow();
        if (QWidget *focused = window->focusWidget())
            focused->setFocus(Qt::ActiveWindowFocusReason);
    }
    KeyboardReturn(const KeyboardReturn &) = delete;
    KeyboardReturn &operator=(const KeyboardReturn &) = delete;

    // `window` itself when it is shown, else the nearest shown window that it belongs to.
    static QWidget *shownWindow(QWidget *window)
    {
        while (window && !window->isVisible())
            window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        return window;
    }

private:
    QPointer<QWidget> m_window;
};
