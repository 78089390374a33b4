#pragma once
// A plain receiver of the capture service's fillCompleted signal, for the capture tests.

#include "capture_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>

// Counts the fills announced by `service` and runs `onFill` on each, as the window's handler would.
class FillReceiver : public QObject {
public:
    explicit FillReceiver(CaptureService &service) : m_service(service)
    {
        connect(&service, &CaptureService::fillCompleted, this, [this] {
            ++fills;
            if (onFill)
                onFill();
        });
    }

    int fills = 0;
    std::function<void()> onFill;

    // Handles the announcements waiting in the queue, as the main loop would.
    void deliver() { QCoreApplication::sendPostedEvents(&m_service, QEvent::MetaCall); }

private:
    CaptureService &m_service;
};
