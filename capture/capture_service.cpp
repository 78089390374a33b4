#include "capture_service.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <algorithm>
#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(captureLog, "oscillograf.capture", QtWarningMsg)

using SampleLayout::FillBytes;
using SampleLayout::FrameBytes;

// Gathers the input of the open device into fills. Its state is the device's side of the one
// buffer: whether the buffer is queued, how much of the fill has come, and the last fill returned.
// The buffers themselves come from a small pool: a fill is gathered in place in one that nothing
// else holds, and completing it hands that buffer on as the last fill returned.
class CaptureService::Collector final : public CaptureSink {
public:
    explicit Collector(CaptureService &service) : m_service(service)
    {
        // Enough room for the buffers of the usual holders: the service, the window's last frame,
        // a fill whose announcement waits and the one under way.
        m_pool.reserve(4);
        m_completed = freeBuffer();
    }

    void captured(const std::uint8_t *data, std::size_t bytes) override;
    std::size_t bytesWanted() const override { return m_queued && m_started ? FillBytes - m_collected : 0; }
    void inputBroken(InputBreak why) override;
    // Returns the queued buffer with what has been gathered so far at its start, and announces it.
    void complete();
    void queue()
    {
        m_queued = true;
        m_collected = 0;
        // Queued from outside (an open, a hand-back): the fill does not continue the last one.
        m_continues = false;
        // Kept from a fill that never completed, or taken afresh: either way nothing else holds it.
        if (!m_collecting)
            m_collecting = freeBuffer();
    }
    // Closed: the next device's stream starts on a frame boundary.
    void reset()
    {
        m_queued = false;
        m_started = false;
        m_collected = 0;
        m_phase = 0;
    }

    bool queued() const { return m_queued; }
    void setBackToBack(bool backToBack) { m_backToBack = backToBack; }
    // Fills completed since the collector was made.
    std::uint64_t completions() const { return m_completions; }
    // Whether the last fill completed began with the frame after the one before it ended.
    bool completedContinues() const { return m_completedContinues; }
    void setStarted(bool started) { m_started = started; }
    bool started() const { return m_started; }
    const std::shared_ptr<const SampleBuffer> &completed() const { return m_completed; }
    const FillRestarts &restarts() const { return m_restarts; }

private:
    // A buffer that only the pool holds, made (zeroed) when every one is held elsewhere. Bytes past
    // the fill are never written, so they stay zero in every buffer.
    std::shared_ptr<SampleBuffer> freeBuffer();

    CaptureService &m_service;
    std::vector<std::shared_ptr<SampleBuffer>> m_pool;
    // Where the fill under way is gathered; nothing outside the collector holds it.
    std::shared_ptr<SampleBuffer> m_collecting;
    // The device's view of the buffer as of its last return: what buffer() shows once the
    // announcement is handled. A partial fill overwrites only its start.
    std::shared_ptr<const SampleBuffer> m_completed;
    std::size_t m_collected = 0;
    // Bytes received so far modulo the frame size: a fill always begins on a frame boundary, even
    // when the device splits a frame between two deliveries.
    std::size_t m_phase = 0;
    bool m_queued = false;
    bool m_started = false;
    // Queued again as each fill completes (see the contract's 8).
    bool m_backToBack = false;
    std::uint64_t m_completions = 0;
    // Whether the fill under way, and the last one completed, began with the frame after the fill
    // before it ended: queued again back to back, and no break in the input since.
    bool m_continues = false;
    bool m_completedContinues = false;
    FillRestarts m_restarts{};
};

std::shared_ptr<SampleBuffer> CaptureService::Collector::freeBuffer()
{
    // Everything runs on one thread, so a count of one cannot grow behind our back.
    for (const std::shared_ptr<SampleBuffer> &buffer : m_pool)
        if (buffer.use_count() == 1)
            return buffer;
    return m_pool.emplace_back(std::make_shared<SampleBuffer>());
}

void CaptureService::Collector::inputBroken(InputBreak why)
{
    if (why == InputBreak::NewStream)
        m_phase = 0;
    // Also at a fill's first frame: what follows does not continue the fill before.
    m_continues = false;
    if (!m_queued || !m_started || m_collected == 0)
        return;
    ++m_restarts[std::size_t(why)];
    qCDebug(captureLog, "fill started again after %zu of %zu frames: %s", m_collected / FrameBytes,
            SampleLayout::FillFrames, InputBreakNames[std::size_t(why)]);
    m_collected = 0;
}

void CaptureService::Collector::captured(const std::uint8_t *data, std::size_t bytes)
{
    if (!m_queued || !m_started) {
        // Held (or not yet started): the input is drained and discarded.
        m_phase = (m_phase + bytes) % FrameBytes;
        return;
    }
    while (bytes > 0) {
        if (m_collected == 0 && m_phase != 0) {
            const std::size_t skip = std::min(bytes, FrameBytes - m_phase);
            m_phase = (m_phase + skip) % FrameBytes;
            data += skip;
            bytes -= skip;
            continue;
        }
        const std::size_t take = std::min(bytes, FillBytes - m_collected);
        std::memcpy(m_collecting->data() + m_collected, data, take);
        m_collected += take;
        m_phase = (m_phase + take) % FrameBytes;
        data += take;
        bytes -= take;
        if (m_collected == FillBytes) {
            complete();
            if (m_backToBack) {
                // The next fill begins with the next frame.
                queue();
                m_continues = true;
                continue;
            }
            // What follows the fill arrives while the buffer is held.
            m_phase = (m_phase + bytes) % FrameBytes;
            return;
        }
    }
}

void CaptureService::Collector::complete()
{
    // Back to back, the previous fill was announced already: a reset with nothing gathered
    // announces nothing (see the contract's 8).
    if (m_backToBack && m_collected == 0) {
        m_queued = false;
        return;
    }
    m_completedContinues = m_continues;
    // A reset with nothing gathered returns the previous fill as it was.
    if (m_collected > 0) {
        // A partial fill, at a reset, lies over the previous one: the older frames follow it. The
        // one copy that is not the device's input, and rare.
        if (m_collected < FillBytes)
            std::memcpy(m_collecting->data() + m_collected, m_completed->data() + m_collected,
                        FillBytes - m_collected);
        m_completed = std::move(m_collecting);
    }
    m_queued = false;
    m_collected = 0;
    ++m_completions;
    // One small event per fill: the announcement travels through the event queue like any other
    // event, so a fill never interrupts a command, and a modal box's loop delivers it too.
    QMetaObject::invokeMethod(&m_service, &CaptureService::deliverFill, Qt::QueuedConnection);
}

CaptureService::CaptureService(CaptureDevice &device, CaptureReporter &reporter, QObject *parent)
    : QObject(parent), m_device(device), m_reporter(reporter),
      m_collector(std::make_unique<Collector>(*this)), m_buffer(m_collector->completed())
{
}

CaptureService::~CaptureService()
{
    close();
}

void CaptureService::open(int sampleRate)
{
    if (!m_device.hasInput())
        m_reporter.reportCaptureFailure(QStringLiteral("нет звуковой платы"), QStringLiteral("Error"));

    if (m_open)
        close();
    m_collector->reset();

    m_open = m_device.open(sampleRate, *m_collector) == DeviceResult::Ok;
    if (!m_open)
        m_reporter.reportCaptureFailure(QStringLiteral("Не открывается зв. карта"), QStringLiteral("Error"));

    // The buffer can be queued on an open device only. A box shown above may have let a fill's
    // handler call handBack() meanwhile, which changes nothing on a closed service.
    if (!m_open)
        m_reporter.reportCaptureFailure(QStringLiteral("error"), QStringLiteral("Ошибка подготовки буфера"));
    else
        m_collector->queue();

    // Start input. What the device captured before this moment is not part of the fill.
    bool started = false;
    if (m_open) {
        m_device.flush();
        started = m_device.start() == DeviceResult::Ok;
        m_collector->setStarted(started);
    }
    if (!started)
        m_reporter.reportCaptureFailure(QStringLiteral("error"), QStringLiteral("Ошибка включения"));
}

void CaptureService::setBackToBack(bool backToBack)
{
    m_backToBack = backToBack;
    m_collector->setBackToBack(backToBack);
}

void CaptureService::handBack()
{
    if (!m_open || m_backToBack || m_collector->queued())
        return;
    // Input that came while the buffer was held is drained first and discarded.
    m_device.flush();
    m_collector->queue();
}

void CaptureService::reset()
{
    if (!m_open)
        return;
    // The frames captured up to now still belong to the fill.
    if (m_collector->started())
        m_device.flush();
    m_device.stop();
    m_collector->setStarted(false);
    if (m_collector->queued())
        m_collector->complete();
}

void CaptureService::close()
{
    if (!m_open)
        return;
    // The service is closed before the device is: whatever runs during the device's close finds
    // nothing to act on.
    m_open = false;
    m_collector->reset();
    m_device.close();
}

const CaptureService::FillRestarts &CaptureService::fillRestarts() const
{
    return m_collector->restarts();
}

void CaptureService::deliverFill()
{
    // An announcement whose fill an earlier one already showed (back to back, see the contract's 8).
    if (m_backToBack && m_collector->completions() == m_announced)
        return;
    // A fill follows the last one announced when it is the next one completed and began with the
    // frame after that one ended.
    m_fillContinues = m_collector->completions() == m_announced + 1 && m_collector->completedContinues();
    m_announced = m_collector->completions();
    m_buffer = m_collector->completed();
    emit fillCompleted();
}
