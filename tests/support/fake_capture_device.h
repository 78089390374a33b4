#pragma once
// Test doubles under the capture service. FakeCaptureDevice opens and starts as told, records the
// calls it gets, and delivers the input the test feeds it, as a running sound stream would between
// open and stop. RecordingReporter keeps the failures the service reports instead of showing boxes.

#include "capture_device.h"
#include "capture_service.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

class FakeCaptureDevice final : public CaptureDevice {
public:
    bool input = true;                           // what hasInput answers
    DeviceResult openResult = DeviceResult::Ok;  // what open answers
    DeviceResult startResult = DeviceResult::Ok; // what start answers on an open device
    std::vector<std::uint8_t> pending;           // input captured but not yet delivered: goes out at flush
    QStringList calls;                           // "open <rate>", "start", "flush", "stop", "close"

    bool hasInput() override { return input; }

    DeviceResult open(int sampleRate, CaptureSink &sink) override
    {
        calls << QStringLiteral("open %1").arg(sampleRate);
        if (openResult != DeviceResult::Ok)
            return openResult;
        m_sink = &sink;
        m_running = true;
        return DeviceResult::Ok;
    }
    DeviceResult start() override
    {
        calls << QStringLiteral("start");
        return m_sink ? startResult : DeviceResult::Failed;
    }
    void flush() override
    {
        calls << QStringLiteral("flush");
        if (!m_sink || !m_running || pending.empty())
            return;
        const std::vector<std::uint8_t> bytes = std::move(pending);
        pending.clear();
        m_sink->captured(bytes.data(), bytes.size());
    }
    DeviceResult stop() override
    {
        calls << QStringLiteral("stop");
        m_running = false;
        return m_sink ? DeviceResult::Ok : DeviceResult::Failed;
    }
    void close() override
    {
        calls << QStringLiteral("close");
        m_sink = nullptr;
        m_running = false;
    }

    // Delivers the pending input and then `bytes`, in chunks of `chunk` bytes (an odd size splits
    // frames between chunks); nothing while closed or stopped.
    void feed(const std::vector<std::uint8_t> &bytes, std::size_t chunk = 4093)
    {
        if (m_sink && m_running && !pending.empty()) {
            const std::vector<std::uint8_t> older = std::move(pending);
            pending.clear();
            m_sink->captured(older.data(), older.size());
        }
        for (std::size_t at = 0; at < bytes.size() && m_sink && m_running; at += chunk)
            m_sink->captured(bytes.data() + at, std::min(chunk, bytes.size() - at));
    }

    // Tells the sink that the input that follows does not continue what came before; nothing while
    // closed or stopped.
    void breakInput(InputBreak why)
    {
        if (m_sink && m_running)
            m_sink->inputBroken(why);
    }

    bool isOpen() const { return m_sink != nullptr; }
    // What the sink asks for now, as a device sees it; 0 while closed.
    std::size_t bytesWanted() const { return m_sink ? m_sink->bytesWanted() : 0; }

    // The calls without the flushes, which the service makes wherever pending input may matter.
    QStringList callsWithoutFlush() const
    {
        QStringList result;
        for (const QString &call : calls)
            if (call != QStringLiteral("flush"))
                result << call;
        return result;
    }

private:
    CaptureSink *m_sink = nullptr;
    bool m_running = false;
};

// Records each failure as "<title> / <text>". Like the window's message box, it runs the event
// loop while a failure is "shown" (so queued fills are delivered meanwhile), and `showing` tells a
// receiver whether it is being called from inside that loop.
class RecordingReporter final : public CaptureReporter {
public:
    QStringList failures;
    bool showing = false;

    void reportCaptureFailure(const QString &title, const QString &text) override
    {
        failures << title + QStringLiteral(" / ") + text;
        showing = true;
        QCoreApplication::processEvents();
        showing = false;
    }
};
