#include "error_box.h"

#include "keyboard_return.h"

#include <QApplication>
#include <QMessageBox>

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

namespace {

// The window the box belongs to: the active one (for a dialog that has just closed, the window
// it belongs to), or, while the platform has given the keyboard to no window, the one window
// that is shown.
QWidget *ownerWindow()
{
    if (QWidget *active = KeyboardReturn::shownWindow(QApplication::activeWindow()))
        return active;
    QWidget *shown = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() == Qt::Window) {
            if (shown)
                return nullptr;
            shown = widget;
        }
    }
    return shown;
}

} // namespace

void showErrorBox(const QString &message)
{
    QWidget *window = ownerWindow();
    const KeyboardReturn keyboard(window);
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, errorBoxText(message), QMessageBox::Ok, window);
    box.exec();
}
