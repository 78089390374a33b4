#include "error_box.h"

#include "application_identity.h"
#include "keyboard_return.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

int boxWidthForTitle(const QString &title)
{
    // The window manager draws the title, usually in a bold face; the toolkit's title-bar font
    // in bold is the nearest measure the program has. The icon and up to three buttons share the
    // bar with it, each about a bar's height wide, and the frame adds its border on both sides.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QStyle *style = QApplication::style();
    const int button = style->pixelMetric(QStyle::PM_TitleBarHeight);
    const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    return QFontMetrics(font).horizontalAdvance(title) + 4 * button + 2 * frame;
}

void fitBoxToTitle(QMessageBox &box)
{
    // The box sizes itself from its layout when shown (its width is fixed then): a spacer across
    // the whole layout makes that width enough for the title without touching the text's layout.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QMargins margins = grid->contentsMargins();
    const int width = boxWidthForTitle(box.windowTitle()) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                  1, grid->columnCount());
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
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), errorBoxText(message),
                    QMessageBox::Ok, window);
    fitBoxToTitle(box);
    box.exec();
}
