#pragma once
// The capture service: the sound input, the one sample buffer and the operations that drive them.
// Everything runs on the user-interface thread; the service starts no thread.
//
// Contract:
//  1. open(rate) checks that there is sound input, opens the device for stereo signed 16-bit
//     frames at `rate`, queues the buffer and starts input. On success the device is filling.
//  2. A fill is SampleLayout::FillFrames frames (samples.h), frame 0 being the first frame captured
//     after the buffer was queued or handed back. When it ends the service emits fillCompleted()
//     through the event queue, once per fill. The fill is in buffer() from the moment that queued
//     emission is handled, just before the signal reaches its receivers, so while a new fill is
//     under way the buffer still shows the previous one. The bytes of buffer() after the fill are
//     never written and read as zero.
//  3. After a fill the buffer is held: the open device drains its input and discards it, and the
//     next fill begins when handBack() is called. handBack() while the buffer is queued, or with
//     no device open, does nothing: one fill, one signal.
//  4. reset() ends input and returns a queued buffer at once, with its signal; the buffer then
//     holds, at its start, the frames captured before the reset, and older frames after them. A
//     held buffer stays as it is. The device stays open (stopped) until close().
//  5. close() releases the device; a buffer still queued is dropped without a signal. Callers
//     reset first.
//  6. Every operation on a closed service does nothing and reports nothing.
//  7. A fill is what the device delivered without a break: when the device reports that its input
//     does not continue (a hole, dropped input, a suspended or moved source, a stream made again),
//     the fill under way is started again from the input that follows, and never announced with the
//     break inside it. fillRestarts() counts those restarts by cause; the logging category
//     "oscillograf.capture" (debug) names each one as it happens.
//  8. With back-to-back fills (setBackToBack), a fill begins with the frame after the last one
//     ended, not at a hand-back: the buffer is queued again as each fill completes, the device never
//     drains input for a held buffer, and handBack() does nothing. Where several fills complete
//     before their announcement is handled, the latest is announced, once: a receiver slower
//     than the fills misses some, and never sees one twice; a reset with nothing gathered since
//     the last fill announces nothing. fillContinues() tells whether the fill shown follows the
//     one announced before it without a frame between them. For a receiver that takes every
//     fill as it comes; the window holds its buffer for the refresh pause instead.
//
// The buffer is one of a few the service keeps, so that the input goes from the device straight
// into the bytes that buffer() shows, without being copied on the way: a fill is gathered in a
// buffer that nothing else holds, and its announcement shows that buffer. A view from buffer() is
// therefore good until the next announcement is handled; take a fresh one after each.
// sharedBuffer() is the same buffer for keeping: its bytes never change while anyone holds it, also
// after later fills (the service then gathers into another). Held buffers count against the few;
// holding one more makes the service keep one more, made once. Holders stay on the user-interface
// thread.
//
// Failures reach the user through the CaptureReporter, as boxes with a title and a text: no
// sound input at all ("нет звуковой платы" / "Error"), a device that does not open at the rate
// ("Не открывается зв. карта" / "Error"), a buffer that cannot be queued on an unopened device
// ("error" / "Ошибка подготовки буфера") and input that does not start ("error" / "Ошибка
// включения"). Each step runs whatever the one before gave, so without any input the user sees
// all four in a row and a refused rate gives the last three. A reporter may run a modal loop:
// queued fills go on being delivered meanwhile.

#include "capture_device.h"
#include "samples.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// Where the service's failures go. The window shows each as a message box.
class CaptureReporter {
public:
    virtual void reportCaptureFailure(const QString &title, const QString &text) = 0;

protected:
    ~CaptureReporter() = default;
};

class CaptureService : public QObject {
    Q_OBJECT

public:
    // The device and the reporter outlive the service.
    CaptureService(CaptureDevice &device, CaptureReporter &reporter, QObject *parent = nullptr);
    ~CaptureService() override;

    void open(int sampleRate);
    // Off at first; set before open (see 8 above).
    void setBackToBack(bool backToBack);
    void handBack();
    void reset();
    void close();

    bool isOpen() const { return m_open; }
    SampleView buffer() const { return *m_buffer; }
    // What buffer() shows, kept unchanged for as long as it is held.
    std::shared_ptr<const SampleBuffer> sharedBuffer() const { return m_buffer; }
    // How many fills were started again, by the cause of the break, since the service was made.
    using FillRestarts = std::array<int, InputBreakKinds>;
    const FillRestarts &fillRestarts() const;
    // Whether the fill buffer() shows began with the frame after the fill announced before it
    // ended: back to back, none missed, no break in the input between them (see 8 above).
    bool fillContinues() const { return m_fillContinues; }

signals:
    void fillCompleted();

private:
    class Collector;
    void deliverFill();

    CaptureDevice &m_device;
    CaptureReporter &m_reporter;
    std::unique_ptr<Collector> m_collector;
    // The last fill announced (silence before the first); never written while the service shows it.
    std::shared_ptr<const SampleBuffer> m_buffer;
    // The collector's count of completed fills as of the last announcement.
    std::uint64_t m_announced = 0;
    bool m_fillContinues = false;
    bool m_open = false;
    bool m_backToBack = false;
};
