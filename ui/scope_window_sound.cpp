// What the window tells the user about the sound input: the capture service's failure boxes, and
// the box that says input was lost and closes by itself when it returns.

#include "application_identity.h"
#include "error_box.h"
#include "keyboard_return.h"
#include "scope_window.h"

#include <QMessageBox>

// The capture service's boxes: a title, a text, one OK button, no icon and no owner window; the
// operation waits until the user closes the box while the event loop goes on.
void ScopeWindow::reportCaptureFailure(const QString &title, const QString &text)
{
    const KeyboardReturn keyboard(this);
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    fitBoxToTitle(box);
    box.exec();
}

void ScopeWindow::showInputLost(bool serverGone)
{
    if (!m_inputLostBox) {
        m_inputLostBox = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(ApplicationTitle), QString(),
                                         QMessageBox::Ok, this);
        m_inputLostBox->setObjectName(QStringLiteral("inputLostBox"));
        m_inputLostBox->setWindowModality(Qt::NonModal);
    }
    m_inputLostBox->setText(serverGone
                                ? QStringLiteral("Нет связи со звуковым сервером. Захват возобновится сам, "
                                                 "когда сервер вернётся.")
                                : QStringLiteral("Источник звука пропал. Захват возобновится сам, когда "
                                                 "он появится снова."));
    m_inputLostBox->show();
}

void ScopeWindow::clearInputLost()
{
    if (m_inputLostBox)
        m_inputLostBox->hide();
}
