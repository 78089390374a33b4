// The live screen between a completed fill and the pixels in the window:
//  - painting one frame into the window's backing store (the live-screen control, shown
//    offscreen), as process processor time over all threads, with the allocations it makes;
//  - the same paint from a 32-bit and from an 8-bit indexed picture, and expanding 8-bit indices
//    through a colour table into a 32-bit picture: what each way of keeping the screen costs;
//  - fill end to frame on screen: the last input of a fill reaches the capture service, the fill
//    is delivered through the event loop, drawn and painted;
//  - a whole fill's way through the capture service as a 192 kHz stream delivers it, in 5 ms
//    packets, to the view the plotter draws from, alone and with the acquisition cycle drawing it:
//    the time and the allocations per fill.
#include "acquisition_cycle.h"
#include "allocation_counter.h"
#include "capture_service.h"
#include "fake_capture_device.h"
#include "screen.h"
#include "screen_view.h"
#include "typical_frame.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// The screen with a typical frame on it.
Screen &typicalScreen()
{
    static Screen screen;
    static bool drawn = false;
    if (!drawn) {
        drawTypicalFrame(screen, *typicalFill());
        drawn = true;
    }
    return screen;
}

void BM_PaintLiveScreen(benchmark::State &state)
{
    ScreenView view(typicalScreen());
    view.resize(413, 300);
    view.show();
    QCoreApplication::processEvents();
    view.showFrame(); // the first paint makes the backing store
    long allocations = 0;
    std::int64_t paints = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        view.showFrame();
        allocations += allocationCount() - before;
        ++paints;
    }
    state.counters["allocs_per_paint"] = double(allocations) / double(paints ? paints : 1);
}
BENCHMARK(BM_PaintLiveScreen)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// Paints a picture as the live-screen control paints the screen.
class PictureView : public QWidget {
public:
    explicit PictureView(const QImage &picture) : m_picture(picture)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.drawImage(event->rect().topLeft(), m_picture, event->rect());
    }

private:
    const QImage &m_picture;
};

// The typical frame as an 8-bit indexed picture, the other way the screen could keep its pixels.
QImage indexedFrame()
{
    return typicalScreen().image().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

// Argument 0: a 32-bit picture; 1: an 8-bit indexed one (converted on every paint).
void BM_PaintPicture(benchmark::State &state)
{
    const QImage picture = state.range(0) == 0 ? typicalScreen().image() : indexedFrame();
    PictureView view(picture);
    view.resize(413, 300);
    view.show();
    QCoreApplication::processEvents();
    view.repaint();
    for (auto _ : state)
        view.repaint();
    state.SetLabel(state.range(0) == 0 ? "rgb32" : "indexed8");
}
BENCHMARK(BM_PaintPicture)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Expanding 8-bit indices into a kept 32-bit picture through a 256-entry table, once per frame.
void BM_ExpandIndexedFrame(benchmark::State &state)
{
    const QImage indexed = indexedFrame();
    std::array<QRgb, 256> table{};
    const QList<QRgb> colours = indexed.colorTable();
    std::copy_n(colours.begin(), std::min<qsizetype>(colours.size(), 256), table.begin());
    QImage expanded(indexed.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        for (int y = 0; y < indexed.height(); ++y) {
            const uchar *from = indexed.constScanLine(y);
            auto *to = reinterpret_cast<QRgb *>(expanded.scanLine(y));
            for (int x = 0; x < indexed.width(); ++x)
                to[x] = table[from[x]];
        }
        benchmark::DoNotOptimize(expanded.constBits());
    }
}
BENCHMARK(BM_ExpandIndexedFrame)->Unit(benchmark::kMicrosecond);

// The window's live screen as the acquisition cycle draws on it: a live-screen control over a
// screen, shown.
class LiveWindow {
public:
    LiveWindow() : m_view(screen)
    {
        screen.setFontPointSize(12);
        m_view.resize(413, 300);
        m_view.show();
    }
    // A frame has been drawn: shown at once, as the window does.
    void frameDrawn()
    {
        m_view.showFrame();
        shown = std::chrono::steady_clock::now();
        drawn = true;
    }

    Screen screen;
    std::chrono::steady_clock::time_point shown{};
    bool drawn = false;

private:
    ScreenView m_view;
};

// From the last bytes of a fill reaching the capture service to the frame painted in the window,
// through the event loop as in the program, with the allocations on the way (the fill's queued
// announcement, the frame, its paint, the refresh pause's timer); the pause itself is not timed.
void BM_FillEndToScreen(benchmark::State &state)
{
    FakeCaptureDevice device;
    RecordingReporter reporter;
    CaptureService capture(device, reporter);
    const ScopeSettings settings = typicalSettings();
    FrameControls controls = StartUpFrameControls;
    LiveWindow window;
    AcquisitionCycle cycle(settings, controls, capture, window.screen);
    QObject::connect(&capture, &CaptureService::fillCompleted, &cycle, &AcquisitionCycle::drawCompletedFill);
    QObject::connect(&cycle, &AcquisitionCycle::frameDrawn, &cycle, [&window] { window.frameDrawn(); });
    const std::unique_ptr<SampleBuffer> buffer = typicalFill();
    // The fill's last frame arrives on its own.
    const auto lastFrame =
        buffer->begin() + std::ptrdiff_t(SampleLayout::FillBytes - SampleLayout::FrameBytes);
    const std::vector<std::uint8_t> head(buffer->begin(), lastFrame);
    const std::vector<std::uint8_t> tail(lastFrame, lastFrame + std::ptrdiff_t(SampleLayout::FrameBytes));
    cycle.startCapture();
    QCoreApplication::processEvents();
    long allocations = 0;
    for (auto _ : state) {
        device.feed(head);
        window.drawn = false;
        const long before = allocationCount();
        const auto fillEnd = std::chrono::steady_clock::now();
        device.feed(tail);
        while (!window.drawn)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(std::chrono::duration<double>(window.shown - fillEnd).count());
        allocations += allocationCount() - before;
        while (cycle.isPausing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["allocs_per_fill"] = double(allocations) / double(state.iterations());
    capture.reset();
    capture.close();
}
BENCHMARK(BM_FillEndToScreen)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

// One fill as a stream at 192 kHz hands it over: packets of 5 ms.
constexpr std::size_t PacketBytes = 192000 / 200 * SampleLayout::FrameBytes;

// The typical fill as the device delivers it.
std::vector<std::uint8_t> typicalInput()
{
    const std::unique_ptr<SampleBuffer> buffer = typicalFill();
    return {buffer->begin(), buffer->begin() + std::ptrdiff_t(SampleLayout::FillBytes)};
}

// A fill through the capture service alone: its packets gathered, the fill completed, its queued
// announcement handled, and the receiver taking a fresh view of the buffer, reading it at both ends
// of the fill and handing the buffer back.
void BM_FillThroughService(benchmark::State &state)
{
    FakeCaptureDevice device;
    RecordingReporter reporter;
    CaptureService capture(device, reporter);
    std::int64_t read = 0;
    int fills = 0;
    QObject::connect(&capture, &CaptureService::fillCompleted, &capture, [&] {
        const SampleView samples = capture.buffer();
        read += samples.sample(0, Channel::A) + samples.sample(SampleLayout::FillFrames - 1, Channel::B);
        ++fills;
        capture.handBack();
    });
    const std::vector<std::uint8_t> input = typicalInput();
    capture.open(192000);
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        device.feed(input, PacketBytes);
        QCoreApplication::sendPostedEvents();
        allocations += allocationCount() - before;
    }
    benchmark::DoNotOptimize(read);
    if (fills != state.iterations())
        state.SkipWithError("a fill was not delivered");
    state.counters["allocs_per_fill"] = double(allocations) / double(state.iterations());
    capture.reset();
    capture.close();
}
BENCHMARK(BM_FillThroughService)->Unit(benchmark::kMicrosecond);

// The same with the acquisition cycle in continuous sweep drawing each fill on a screen (not
// shown) and keeping what the frame was drawn from; the buffer goes back at once instead of after
// the refresh pause.
void BM_FillThroughCycle(benchmark::State &state)
{
    FakeCaptureDevice device;
    RecordingReporter reporter;
    CaptureService capture(device, reporter);
    const ScopeSettings settings = typicalSettings();
    FrameControls controls = StartUpFrameControls;
    Screen screen;
    AcquisitionCycle cycle(settings, controls, capture, screen);
    QObject::connect(&capture, &CaptureService::fillCompleted, &cycle, &AcquisitionCycle::drawCompletedFill);
    int frames = 0;
    QObject::connect(&cycle, &AcquisitionCycle::frameDrawn, &cycle, [&frames] { ++frames; });
    const std::vector<std::uint8_t> input = typicalInput();
    cycle.startCapture();
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        device.feed(input, PacketBytes);
        QCoreApplication::sendPostedEvents();
        capture.handBack();
        allocations += allocationCount() - before;
    }
    if (frames != state.iterations())
        state.SkipWithError("a fill was not drawn");
    state.counters["allocs_per_fill"] = double(allocations) / double(state.iterations());
    capture.reset();
    capture.close();
}
BENCHMARK(BM_FillThroughCycle)->Unit(benchmark::kMicrosecond);

} // namespace
