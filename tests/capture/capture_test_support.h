#pragma once
// Helpers shared by the capture tests: a watcher that answers the capture module's message boxes,
// a plain receiver of the buffer-full notification, and ramp frames.

#include "scard.h"
#include "test_signals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

// One box as it was shown.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    bool hasOkButton = false;
    bool hasParent = false;
    bool applicationModal = false;
};

// Watches for modal message boxes while it lives: records each and presses its OK button (or
// closes it when it has none, so that no test hangs on a wrong box).
class BoxWatcher : public QObject {
public:
    BoxWatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::poll);
        m_timer.start(5);
    }

    std::vector<SeenBox> boxes;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        SeenBox seen;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttonCount = int(box->buttons().size());
        seen.hasOkButton = box->button(QMessageBox::Ok) != nullptr;
        seen.hasParent = box->parentWidget() != nullptr;
        seen.applicationModal = box->windowModality() == Qt::ApplicationModal;
        boxes.push_back(seen);
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->done(0);
    }

    QTimer m_timer;
};

// Receives the buffer-full notification as the window does: TakeFill first, then its own work.
class FillReceiver : public QObject {
public:
    int notifications = 0;
    std::function<void()> onFill;

    bool event(QEvent *event) override
    {
        if (event->type() != MM_WIM_DATA)
            return QObject::event(event);
        TakeFill();
        ++notifications;
        if (onFill)
            onFill();
        return true;
    }

    // Handles the notifications waiting in the queue, as the main loop would.
    void deliver() { QCoreApplication::sendPostedEvents(this, MM_WIM_DATA); }
};

// `count` ramp frames from frame number `first`, as the device delivers them.
inline std::vector<std::uint8_t> rampFrames(std::uint32_t first, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const auto a = static_cast<std::uint16_t>(testsignal::rampA(first + std::uint32_t(i)));
        const auto b = static_cast<std::uint16_t>(testsignal::rampB(first + std::uint32_t(i)));
        bytes[4 * i] = std::uint8_t(a & 0xFF);
        bytes[4 * i + 1] = std::uint8_t(a >> 8);
        bytes[4 * i + 2] = std::uint8_t(b & 0xFF);
        bytes[4 * i + 3] = std::uint8_t(b >> 8);
    }
    return bytes;
}

// The signed 16-bit sample of `channel` (0 = A, 1 = B) of frame `frame` in `buffer`.
inline std::int16_t sampleAt(const std::uint8_t *buffer, std::size_t frame, int channel)
{
    const std::size_t at = frame * 4 + std::size_t(channel) * 2;
    return static_cast<std::int16_t>(std::uint16_t(buffer[at] | (buffer[at + 1] << 8)));
}

// Channel A of a ramp frame read back as its frame number modulo 65536.
inline std::uint16_t rampNumberAt(const std::uint8_t *buffer, std::size_t frame)
{
    return static_cast<std::uint16_t>(sampleAt(buffer, frame, 0));
}
