#pragma once
// A capture device driven by the test: it opens and starts as told, records the calls it gets,
// and delivers the input the test feeds it, as a running sound stream would between open and stop.

#include "scard.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <vector>

class FakeCaptureDevice final : public CaptureDevice {
public:
    bool input = true;                   // what hasInput answers
    std::int32_t openResult = CaptureOk; // what open answers
    std::int32_t startResult = CaptureOk;
    std::vector<std::uint8_t> pending; // input captured but not yet delivered: goes out at flush
    QStringList calls;                 // "open <rate> <byte rate>", "start", "flush", "stop", "close"

    bool hasInput() override { return input; }

    std::int32_t open(const WaveFormatRecord &format, CaptureSink &sink) override
    {
        calls << QStringLiteral("open %1 %2").arg(format.samplesPerSec).arg(format.avgBytesPerSec);
        if (openResult != CaptureOk)
            return openResult;
        m_sink = &sink;
        m_running = true;
        return CaptureOk;
    }
    std::int32_t start() override
    {
        calls << QStringLiteral("start");
        return m_sink ? startResult : CaptureNotOpen;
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
    std::int32_t stop() override
    {
        calls << QStringLiteral("stop");
        m_running = false;
        return m_sink ? CaptureOk : CaptureNotOpen;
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

    bool isOpen() const { return m_sink != nullptr; }

    // The calls without the flushes, which the module makes wherever pending input may matter.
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
