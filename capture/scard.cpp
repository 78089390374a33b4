#include "scard.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <array>
#include <cstring>

const QEvent::Type MM_WIM_DATA = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {

constexpr std::size_t FrameBytes = 4;

// Gathers the input of the open device into fills. Its state is the device's side of the one
// buffer: whether the buffer is queued, how much of the fill has come, and the last fill returned.
class FillCollector final : public CaptureSink {
public:
    void captured(const std::uint8_t *data, std::size_t bytes) override;
    // Returns the queued buffer with what has been gathered so far at its start, and notifies.
    void complete();
    void queue()
    {
        m_queued = true;
        m_collected = 0;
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
    void setStarted(bool started) { m_started = started; }
    bool started() const { return m_started; }
    void setTarget(QObject *target) { m_target = target; }
    void setFillBytes(std::size_t bytes) { m_fillBytes = bytes; }
    const std::array<std::uint8_t, CaptureFillBytes> &completed() const { return m_completed; }

private:
    std::array<std::uint8_t, CaptureFillBytes> m_collecting{};
    // The device's view of the one buffer as of its last return: what CaptureBuffer shows once the
    // notification is handled. A partial fill overwrites only its start.
    std::array<std::uint8_t, CaptureFillBytes> m_completed{};
    std::size_t m_collected = 0;
    std::size_t m_fillBytes = CaptureFillBytes;
    // Bytes received so far modulo the frame size: a fill always begins on a frame boundary, even
    // when the device splits a frame between two deliveries.
    std::size_t m_phase = 0;
    bool m_queued = false;
    bool m_started = false;
    QPointer<QObject> m_target;
};

WaveFormatRecord waveFormat{};
WaveHeaderRecord waveHeader{};
CaptureDevice *waveHandle = nullptr;
std::int32_t waveStatus = CaptureOk;
CaptureDevice *installedDevice = nullptr;
FillCollector collector;

void FillCollector::captured(const std::uint8_t *data, std::size_t bytes)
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
        const std::size_t take = std::min(bytes, m_fillBytes - m_collected);
        std::memcpy(m_collecting.data() + m_collected, data, take);
        m_collected += take;
        m_phase = (m_phase + take) % FrameBytes;
        data += take;
        bytes -= take;
        if (m_collected == m_fillBytes) {
            complete();
            // What follows the fill arrives while the buffer is held.
            m_phase = (m_phase + bytes) % FrameBytes;
            return;
        }
    }
}

void FillCollector::complete()
{
    std::memcpy(m_completed.data(), m_collecting.data(), m_collected);
    waveHeader.bytesRecorded = static_cast<std::uint32_t>(m_collected);
    waveHeader.flags = WaveHeaderDone;
    m_queued = false;
    m_collected = 0;
    // One small event per fill: the notification travels through the main loop's queue like any
    // other window message.
    if (m_target)
        QCoreApplication::postEvent(m_target, new QEvent(MM_WIM_DATA));
}

// The capture module's boxes: a title, a text, one OK button, no icon and no owner window; the
// operation waits until the user closes it while the main loop goes on dispatching.
void showCaptureBox(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.exec();
}

} // namespace

const WaveFormatRecord &WaveFormat = waveFormat;
const WaveHeaderRecord &WaveHeader = waveHeader;
CaptureDevice *const &WaveHandle = waveHandle;
const std::int32_t &WaveStatus = waveStatus;

void InstallCaptureDevice(CaptureDevice *device)
{
    if (waveHandle)
        CloseCapture();
    installedDevice = device;
}

void SetupCapture(std::uint8_t channels, std::uint32_t samplesPerSec, std::uint32_t avgBytesPerSec,
                  std::uint8_t blockAlign, std::uint8_t bitsPerSample, std::uint32_t bufferLength)
{
    if (!installedDevice || !installedDevice->hasInput())
        showCaptureBox(QStringLiteral("нет звуковой платы"), QStringLiteral("Error"));

    waveFormat.formatTag = WaveFormatPcm;
    waveFormat.channels = channels;
    waveFormat.samplesPerSec = samplesPerSec;
    waveFormat.avgBytesPerSec = avgBytesPerSec;
    waveFormat.blockAlign = blockAlign;
    waveFormat.bitsPerSample = bitsPerSample;

    waveHeader = WaveHeaderRecord{};
    waveHeader.data = CaptureBuffer.data();
    waveHeader.bufferLength = bufferLength;
    waveHeader.bytesRecorded = bufferLength;

    // Only the first 40000 bytes of the buffer are ever filled, in whole frames.
    collector.setFillBytes(std::min<std::size_t>(bufferLength, CaptureFillBytes) / FrameBytes * FrameBytes);
}

void OpenCapture(QObject *window)
{
    if (waveHandle)
        CloseCapture();
    collector.reset();
    collector.setTarget(window);

    // 1. Open the device for the format.
    waveStatus = installedDevice ? installedDevice->open(waveFormat, collector) : CaptureNoDevice;
    if (waveStatus == CaptureOk) {
        waveHandle = installedDevice;
    } else {
        waveHandle = nullptr;
        showCaptureBox(QStringLiteral("Не открывается зв. карта"), QStringLiteral("Error"));
    }

    // 2. Prepare the buffer: possible on an open device only. A box of step 1 may have let a
    // notification run RequeueBuffer meanwhile, which changes nothing on a closed device.
    waveStatus = waveHandle ? CaptureOk : CaptureNotOpen;
    if (waveStatus != CaptureOk)
        showCaptureBox(QStringLiteral("error"), QStringLiteral("Ошибка подготовки буфера"));

    // 3. Queue the buffer.
    if (waveHandle) {
        collector.queue();
        waveHeader.flags = WaveHeaderInQueue;
        waveStatus = CaptureOk;
    } else {
        waveStatus = CaptureNotOpen;
    }

    // 4. Unprepare: refused while the buffer is queued, so it stays queued.
    waveStatus = !waveHandle ? CaptureNotOpen : collector.queued() ? CaptureStillQueued : CaptureOk;

    // 5. Start input. What the device captured before this moment is not part of the fill.
    if (waveHandle) {
        waveHandle->flush();
        waveStatus = waveHandle->start();
        collector.setStarted(waveStatus == CaptureOk);
    } else {
        waveStatus = CaptureNotOpen;
    }
    if (waveStatus != CaptureOk)
        showCaptureBox(QStringLiteral("error"), QStringLiteral("Ошибка включения"));
}

void RequeueBuffer()
{
    if (!waveHandle || collector.queued())
        return;
    // Input that came while the buffer was held is drained first and discarded.
    waveHandle->flush();
    collector.queue();
    waveHeader.flags = WaveHeaderInQueue;
}

void ResetCapture()
{
    if (!waveHandle) {
        waveStatus = CaptureNotOpen;
        return;
    }
    // The frames captured up to now still belong to the fill.
    if (collector.started())
        waveHandle->flush();
    waveStatus = waveHandle->stop();
    collector.setStarted(false);
    if (collector.queued())
        collector.complete();
}

void CloseCapture()
{
    if (!waveHandle) {
        waveStatus = CaptureNotOpen;
        return;
    }
    // The module is closed before the device is: whatever runs during the device's close finds
    // no device to act on.
    CaptureDevice *device = waveHandle;
    waveHandle = nullptr;
    collector.reset();
    waveHeader.flags = 0;
    device->close();
    waveStatus = CaptureOk;
}

void TakeFill()
{
    std::memcpy(CaptureBuffer.data(), collector.completed().data(), CaptureFillBytes);
}
