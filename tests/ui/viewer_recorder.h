#pragma once
// Records the pages handed to the desktop's viewer instead of opening them, while it lives.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

class ViewerRecorder : public QObject {
    Q_OBJECT
public:
    ViewerRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~ViewerRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
};
