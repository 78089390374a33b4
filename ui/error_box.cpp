#include "error_box.h"

#include <QApplication>
#include <QMessageBox>

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, errorBoxText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
