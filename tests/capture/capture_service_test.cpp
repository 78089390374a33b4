// The capture service's contract over a fake device: fills, the held buffer, hand-backs, resets,
// operations on a closed service, and the failures reported on the way to an open device.
#include "capture_service.h"
#include "capture_test_support.h"
#include "fake_capture_device.h"
#include "qt_printers.h"
#include "ramp_frames.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using SampleLayout::FillBytes;
using SampleLayout::FillFrames;

class CaptureServiceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        service.reset();
        service.close();
        receiver.deliver();
    }

    // Opens the service: the device open, the buffer queued and input started.
    void open()
    {
        service.open(44100);
        ASSERT_TRUE(service.isOpen());
        ASSERT_TRUE(device.isOpen());
        device.calls.clear();
    }

    // Fills the buffer from the ramp at `first` and handles the announcement.
    void completeFill(std::uint32_t first)
    {
        device.feed(rampFrames(first, FillFrames));
        receiver.deliver();
    }

    static bool holds(SampleView buffer, std::size_t atFrame, const std::vector<std::uint8_t> &frames)
    {
        return std::memcmp(buffer.bytes().data() + atFrame * SampleLayout::FrameBytes, frames.data(),
                           frames.size()) == 0;
    }
    bool bufferHolds(std::size_t atFrame, const std::vector<std::uint8_t> &frames) const
    {
        return holds(service.buffer(), atFrame, frames);
    }

    static bool tailIsZero(SampleView buffer)
    {
        return std::all_of(buffer.bytes().begin() + FillBytes, buffer.bytes().end(),
                           [](std::uint8_t b) { return b == 0; });
    }
    bool tailIsZero() const { return tailIsZero(service.buffer()); }

    FakeCaptureDevice device;
    RecordingReporter reporter;
    CaptureService service{device, reporter};
    FillReceiver receiver{service};
};

TEST_F(CaptureServiceTest, AFillIsTheFirstTenThousandFramesVerbatimAndOnlyItsSignalShowsIt)
{
    open();
    // Two frames of extreme samples (A = -32768, B = 32767; A = -1, B = 1), then the ramp; more
    // than one fill's worth arrives, in chunks that split frames.
    std::vector<std::uint8_t> input{0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x01, 0x00};
    const auto ramp = rampFrames(2, FillFrames + 3000);
    input.insert(input.end(), ramp.begin(), ramp.end());
    device.feed(input);

    // The fill is gathered privately: the buffer changes only when the announcement is handled.
    // A view of the buffer is taken afresh after each announcement.
    const auto before = service.buffer().bytes();
    ASSERT_EQ(before.size(), SampleLayout::BufferBytes);
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(receiver.fills, 0);
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 1);
    const auto buffer = service.buffer().bytes();
    ASSERT_EQ(buffer.size(), SampleLayout::BufferBytes);
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + FillBytes, buffer.begin()));
    EXPECT_EQ(service.buffer().sample(0, Channel::A), -32768);
    EXPECT_EQ(service.buffer().sample(0, Channel::B), 32767);
    EXPECT_EQ(service.buffer().sample(1, Channel::A), -1);
    EXPECT_EQ(service.buffer().sample(1, Channel::B), 1);
    EXPECT_TRUE(tailIsZero());
    EXPECT_TRUE(reporter.failures.isEmpty()) << reporter.failures.join(", ").toStdString();
}

TEST_F(CaptureServiceTest, AHeldBufferKeepsItsFillAndTheNextFillBeginsAtTheHandBack)
{
    open();
    completeFill(0);
    const std::vector<std::uint8_t> first(service.buffer().bytes().begin(),
                                          service.buffer().bytes().begin() + FillBytes);

    // Held: input is drained and discarded, nothing is announced, the buffer keeps the fill.
    device.feed(rampFrames(20000, 3 * FillFrames));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 1);
    EXPECT_TRUE(bufferHolds(0, first));

    // Input that came before the hand-back but was not yet delivered is not part of the next fill.
    device.pending = rampFrames(50000, 700);
    service.handBack();
    completeFill(60000);
    EXPECT_EQ(receiver.fills, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(60000, FillFrames)));
    EXPECT_TRUE(tailIsZero());
}

TEST_F(CaptureServiceTest, HandingBackABufferTheDeviceHoldsChangesNothing)
{
    open();
    // A hand-back in the middle of a fill neither restarts nor splits it.
    device.feed(rampFrames(0, 4000));
    service.handBack();
    device.feed(rampFrames(4000, 6000));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 1);
    EXPECT_TRUE(bufferHolds(0, rampFrames(0, FillFrames)));

    // Handing back twice gives one fill and one announcement.
    service.handBack();
    service.handBack();
    device.feed(rampFrames(30000, 2 * FillFrames + 500));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(30000, FillFrames)));
}

TEST_F(CaptureServiceTest, AnEarlyHandBackCannotOverwriteAFillWhoseSignalWaits)
{
    open();
    device.feed(rampFrames(0, FillFrames));
    // The announcement is still in the queue when the buffer goes back and new input arrives.
    service.handBack();
    device.feed(rampFrames(40000, 6000));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 1);
    EXPECT_TRUE(bufferHolds(0, rampFrames(0, FillFrames)));

    device.feed(rampFrames(46000, 4000));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(40000, FillFrames)));
}

TEST_F(CaptureServiceTest, AResetReturnsTheQueuedBufferAtOnceWithTheFramesCapturedSoFar)
{
    open();
    completeFill(0);
    service.handBack();
    device.feed(rampFrames(20000, 3000));
    device.pending = rampFrames(23000, 1000); // captured, not yet delivered: still part of the fill
    service.reset();
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(20000, 4000)));
    // The older frames of the previous fill follow them.
    EXPECT_TRUE(bufferHolds(4000, rampFrames(4000, FillFrames - 4000)));
    EXPECT_TRUE(tailIsZero());

    // Input has ended: nothing more arrives, a second reset returns nothing, and the device stays
    // open until close.
    device.feed(rampFrames(24000, FillFrames));
    service.reset();
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(20000, 4000)));
    EXPECT_TRUE(service.isOpen());
    EXPECT_TRUE(device.isOpen());
    EXPECT_FALSE(device.calls.contains(QStringLiteral("close")));
}

// Whoever keeps a fill (the window keeps the one its frame on the screen was drawn from) finds it
// unchanged while later fills come: fills announced at once or after a wait, and a reset's
// partial fill, which lies over the fill before it in the buffer shown, never in a kept one. The
// service gathers into a few buffers, not into a new one for every fill.
TEST_F(CaptureServiceTest, AKeptFillStaysAsItWasWhileLaterFillsCome)
{
    open();
    completeFill(0);
    const std::shared_ptr<const SampleBuffer> first = service.sharedBuffer();
    ASSERT_EQ(first->data(), service.buffer().bytes().data());

    // A fill completes, and the next one is under way before its announcement is handled.
    service.handBack();
    device.feed(rampFrames(20000, FillFrames));
    service.handBack();
    device.feed(rampFrames(40000, 5000));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(20000, FillFrames)));
    const std::shared_ptr<const SampleBuffer> second = service.sharedBuffer();
    device.feed(rampFrames(45000, 5000));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 3);
    EXPECT_TRUE(bufferHolds(0, rampFrames(40000, FillFrames)));

    // Fill after fill, each shown whole with silence after it, in the same few buffers.
    std::set<const std::uint8_t *> buffersShown;
    std::uint32_t last = 0;
    for (int n = 0; n < 10; ++n) {
        last = 60000 + std::uint32_t(n) * 20000;
        service.handBack();
        completeFill(last);
        EXPECT_TRUE(bufferHolds(0, rampFrames(last, FillFrames))) << "fill " << n;
        EXPECT_TRUE(tailIsZero()) << "fill " << n;
        buffersShown.insert(service.buffer().bytes().data());
    }
    EXPECT_EQ(receiver.fills, 13);
    EXPECT_LE(buffersShown.size(), 3u);

    // A reset: the frames captured so far, then the older frames of the fill shown before.
    const std::shared_ptr<const SampleBuffer> beforeReset = service.sharedBuffer();
    service.handBack();
    device.feed(rampFrames(500000, 3000));
    service.reset();
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 14);
    EXPECT_TRUE(bufferHolds(0, rampFrames(500000, 3000)));
    EXPECT_TRUE(bufferHolds(3000, rampFrames(last + 3000, FillFrames - 3000)));
    EXPECT_TRUE(tailIsZero());

    // The kept fills, as they were announced.
    EXPECT_TRUE(holds(*first, 0, rampFrames(0, FillFrames)));
    EXPECT_TRUE(tailIsZero(*first));
    EXPECT_TRUE(holds(*second, 0, rampFrames(20000, FillFrames)));
    EXPECT_TRUE(tailIsZero(*second));
    EXPECT_TRUE(holds(*beforeReset, 0, rampFrames(last, FillFrames)));
    EXPECT_TRUE(tailIsZero(*beforeReset));
}

TEST_F(CaptureServiceTest, AResetOfAHeldBufferReturnsNothing)
{
    open();
    completeFill(0);
    service.reset();
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 1);
    EXPECT_TRUE(bufferHolds(0, rampFrames(0, FillFrames)));
}

TEST_F(CaptureServiceTest, AFillBeginsOnAFrameBoundaryWhateverTheDeviceSplit)
{
    open();
    completeFill(0);
    // While held, one frame and half of the next arrive; the other half comes after the hand-back.
    const auto split = rampFrames(100, 2);
    device.feed({split.begin(), split.begin() + 6});
    service.handBack();
    device.feed({split.begin() + 6, split.end()});
    device.feed(rampFrames(102, FillFrames));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(102, FillFrames)));

    // A device opened anew starts a stream of its own: a frame left split by the old one does not
    // shift the new one.
    device.feed({split.begin(), split.begin() + 6});
    service.reset();
    service.close();
    service.open(44100);
    completeFill(200);
    EXPECT_EQ(receiver.fills, 3);
    EXPECT_TRUE(bufferHolds(0, rampFrames(200, FillFrames)));
}

// A break in the device's input (a hole, dropped input, a suspended, moved or new stream): the fill
// under way starts again from the input after it, so no announced fill joins the two sides; the
// restart is counted by its cause. A break with nothing gathered, or while the buffer is held,
// restarts nothing.
TEST_F(CaptureServiceTest, AFillNeverHoldsABreakInTheInput)
{
    open();
    device.feed(rampFrames(0, 6000));
    device.breakInput(InputBreak::Hole);
    device.feed(rampFrames(9000, 7000));
    device.breakInput(InputBreak::Overflow);
    device.feed(rampFrames(20000, FillFrames + 10));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 1);
    EXPECT_TRUE(bufferHolds(0, rampFrames(20000, FillFrames)));

    // Held: a break changes nothing and is not a restart.
    device.breakInput(InputBreak::Suspended);
    service.handBack();
    // Nothing gathered since the hand-back: not a restart either.
    device.breakInput(InputBreak::Moved);
    completeFill(40000);
    EXPECT_EQ(receiver.fills, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(40000, FillFrames)));

    CaptureService::FillRestarts expected{};
    expected[std::size_t(InputBreak::Hole)] = 1;
    expected[std::size_t(InputBreak::Overflow)] = 1;
    EXPECT_EQ(service.fillRestarts(), expected);
}

// A stream made again begins on a frame boundary: half a frame left by the old stream does not
// shift the fill, and the fill starts again.
TEST_F(CaptureServiceTest, ANewStreamRealignsTheFill)
{
    open();
    const auto frames = rampFrames(0, 1000);
    device.feed({frames.begin(), frames.begin() + 1000 * 4 - 2});
    device.breakInput(InputBreak::NewStream);
    completeFill(5000);
    EXPECT_EQ(receiver.fills, 1);
    EXPECT_TRUE(bufferHolds(0, rampFrames(5000, FillFrames)));
    EXPECT_EQ(service.fillRestarts()[std::size_t(InputBreak::NewStream)], 1);
}

TEST_F(CaptureServiceTest, InputBeforeStartIsNotPartOfTheFirstFill)
{
    device.pending = rampFrames(9000, 500);
    open();
    completeFill(0);
    EXPECT_TRUE(bufferHolds(0, rampFrames(0, FillFrames)));
}

// Back to back, every frame of the input is in exactly one fill, in order, without a hand-back:
// input after a fill's last frame (in the same chunk, split frames included) begins the next one,
// and a hand-back neither drains the device nor skips what it still holds. Each fill but the first
// says it continues the one before.
TEST_F(CaptureServiceTest, BackToBackFillsLeaveNoFrameOut)
{
    service.setBackToBack(true);
    open();
    struct Taken {
        std::vector<std::uint8_t> bytes;
        bool continues;
    };
    std::vector<Taken> fills;
    receiver.onFill = [&] {
        fills.push_back({{service.buffer().bytes().begin(), service.buffer().bytes().begin() + FillBytes},
                         service.fillContinues()});
        service.handBack();
    };
    // The fills go with this test, also when it stops early.
    const std::unique_ptr<FillReceiver, void (*)(FillReceiver *)> forget(
        &receiver, [](FillReceiver *r) { r->onFill = nullptr; });
    // Five rounds of 7000 frames delivered and one more still in the device at the hand-back.
    for (std::uint32_t at = 0; at < 35005; at += 7001) {
        device.feed(rampFrames(at, 7000), 4093);
        device.pending = rampFrames(at + 7000, 1);
        receiver.deliver();
    }
    ASSERT_EQ(fills.size(), 3u);
    for (std::size_t i = 0; i < fills.size(); ++i) {
        EXPECT_EQ(fills[i].bytes, rampFrames(std::uint32_t(i * FillFrames), FillFrames)) << "fill " << i;
        EXPECT_EQ(fills[i].continues, i > 0) << "fill " << i;
    }
    EXPECT_FALSE(device.calls.contains(QStringLiteral("flush")));
    EXPECT_EQ(device.bytesWanted(), FillBytes - (35004 - 3 * FillFrames) * SampleLayout::FrameBytes);
}

// Fills that complete before their announcement is handled are announced once, as the latest, which
// does not continue the fill announced before it; a break restarts only the fill under way, and
// one exactly between two fills still tells the next that it does not continue; a reset with
// nothing gathered announces nothing again.
TEST_F(CaptureServiceTest, BackToBackASlowReceiverMissesFillsAndNeverSeesOneTwice)
{
    service.setBackToBack(true);
    open();
    device.feed(rampFrames(0, 3 * FillFrames + 500));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 1);
    EXPECT_TRUE(bufferHolds(0, rampFrames(2 * FillFrames, FillFrames)));
    EXPECT_FALSE(service.fillContinues());

    device.breakInput(InputBreak::Hole);
    device.feed(rampFrames(50000, FillFrames));
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(50000, FillFrames)));
    EXPECT_FALSE(service.fillContinues());
    EXPECT_EQ(service.fillRestarts()[std::size_t(InputBreak::Hole)], 1);

    device.breakInput(InputBreak::Overflow); // at the fill's first frame: no restart
    completeFill(0);
    EXPECT_EQ(receiver.fills, 3);
    EXPECT_FALSE(service.fillContinues());
    EXPECT_EQ(service.fillRestarts()[std::size_t(InputBreak::Overflow)], 0);
    completeFill(FillFrames);
    EXPECT_EQ(receiver.fills, 4);
    EXPECT_TRUE(service.fillContinues());

    service.reset();
    receiver.deliver();
    EXPECT_EQ(receiver.fills, 4);
    EXPECT_TRUE(bufferHolds(0, rampFrames(FillFrames, FillFrames)));
}

// A device may read in batches while the fill is far from complete, so what the service asks for
// must be exactly the rest of the fill while it gathers and nothing while the buffer is held.
TEST_F(CaptureServiceTest, TheDeviceIsToldHowMuchOfTheFillIsStillToCome)
{
    EXPECT_EQ(device.bytesWanted(), 0u);
    open();
    EXPECT_EQ(device.bytesWanted(), FillBytes);

    // Odd chunks: the frame split between them still counts byte by byte.
    device.feed(rampFrames(0, 1000), 1001);
    EXPECT_EQ(device.bytesWanted(), FillBytes - 4000);
    device.feed(rampFrames(1000, FillFrames - 1001), 333);
    EXPECT_EQ(device.bytesWanted(), 4u);

    // The last frame completes the fill; held, nothing is wanted until the hand-back.
    device.feed(rampFrames(FillFrames - 1, 1));
    EXPECT_EQ(device.bytesWanted(), 0u);
    receiver.deliver();
    device.feed(rampFrames(20000, 5000));
    EXPECT_EQ(device.bytesWanted(), 0u);
    service.handBack();
    EXPECT_EQ(device.bytesWanted(), FillBytes);

    // A reset ends input: nothing more is wanted, also after a hand-back.
    device.feed(rampFrames(40000, 100));
    service.reset();
    EXPECT_EQ(device.bytesWanted(), 0u);
    receiver.deliver();
    service.handBack();
    EXPECT_EQ(device.bytesWanted(), 0u);
}

TEST_F(CaptureServiceTest, OperationsOnAClosedServiceDoNothingAndReportNothing)
{
    struct Step {
        const char *name;
        void (CaptureService::*call)();
    };
    const Step steps[] = {
        {"handBack", &CaptureService::handBack},
        {"reset", &CaptureService::reset},
        {"close", &CaptureService::close},
    };
    for (bool afterClose : {false, true}) {
        if (afterClose) {
            open();
            device.feed(rampFrames(0, 1000));
            service.close(); // a queued buffer is dropped without an announcement
        }
        const std::vector<std::uint8_t> before(service.buffer().bytes().begin(),
                                               service.buffer().bytes().end());
        device.calls.clear();
        for (const Step &step : steps) {
            SCOPED_TRACE(std::string(step.name) + (afterClose ? " after close" : " before any open"));
            (service.*step.call)();
            QCoreApplication::processEvents();
            receiver.deliver();
            EXPECT_TRUE(reporter.failures.isEmpty()) << reporter.failures.join(", ").toStdString();
            EXPECT_EQ(receiver.fills, 0);
            EXPECT_TRUE(device.calls.isEmpty()) << device.calls.join(", ").toStdString();
            EXPECT_FALSE(service.isOpen());
            EXPECT_FALSE(device.isOpen());
            EXPECT_TRUE(std::equal(before.begin(), before.end(), service.buffer().bytes().begin()));
        }
    }
}

const QString NoSoundCard = QStringLiteral("нет звуковой платы / Error");
const QString DoesNotOpen = QStringLiteral("Не открывается зв. карта / Error");
const QString QueueFails = QStringLiteral("error / Ошибка подготовки буфера");
const QString StartFails = QStringLiteral("error / Ошибка включения");

// How the device answers an open at 44100 Hz, and what the service reports and asks of it.
struct OpenCase {
    const char *name;
    bool hasInput;
    DeviceResult openResult;
    DeviceResult startResult;
    QStringList failures;    // in the order reported
    QStringList deviceCalls; // without the flushes
};
void PrintTo(const OpenCase &c, std::ostream *out)
{
    *out << c.name;
}

class CaptureOpenTest : public CaptureServiceTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(CaptureOpenTest, EachFailedStepIsReportedAndTheServiceGoesOn)
{
    const OpenCase &c = GetParam();
    device.input = c.hasInput;
    device.openResult = c.openResult;
    device.startResult = c.startResult;

    service.open(44100);
    EXPECT_EQ(reporter.failures, c.failures);
    EXPECT_EQ(device.callsWithoutFlush(), c.deviceCalls);
    const bool opened = c.openResult == DeviceResult::Ok;
    EXPECT_EQ(service.isOpen(), opened);
    EXPECT_EQ(device.isOpen(), opened);

    // The program goes on: the later operations work, or do nothing and report nothing.
    service.handBack();
    service.reset();
    service.close();
    receiver.deliver();
    EXPECT_EQ(reporter.failures, c.failures);
    EXPECT_FALSE(service.isOpen());
    EXPECT_FALSE(device.isOpen());
}

// clang-format off
const OpenCase OpenCases[] = {
    {"NoInputDevice",      false, DeviceResult::NoDevice,  DeviceResult::Ok,     {NoSoundCard, DoesNotOpen, QueueFails, StartFails}, {"open 44100"}},
    {"RateRefused",        true,  DeviceResult::BadFormat, DeviceResult::Ok,     {DoesNotOpen, QueueFails, StartFails},              {"open 44100"}},
    {"OpenFails",          true,  DeviceResult::Failed,    DeviceResult::Ok,     {DoesNotOpen, QueueFails, StartFails},              {"open 44100"}},
    {"InputDoesNotStart",  true,  DeviceResult::Ok,        DeviceResult::Failed, {StartFails},                                       {"open 44100", "start"}},
    {"NoInputListedButOpens", false, DeviceResult::Ok,     DeviceResult::Ok,     {NoSoundCard},                                      {"open 44100", "start"}},
    {"AllWell",            true,  DeviceResult::Ok,        DeviceResult::Ok,     {},                                                 {"open 44100", "start"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Steps, CaptureOpenTest, ::testing::ValuesIn(OpenCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CaptureServiceTest, FillsAreDeliveredWhileAFailureIsShown)
{
    bool deliveredWhileShown = false;
    receiver.onFill = [&] {
        deliveredWhileShown = reporter.showing;
        // The window's handler hands the buffer back; on a service whose open failed this does nothing.
        service.handBack();
    };
    open();
    device.feed(rampFrames(0, 2000));
    // A restart at a rate the device refuses: the reset's announcement waits in the queue while
    // the failures of the new open are shown.
    service.reset();
    service.close();
    device.openResult = DeviceResult::BadFormat;
    device.calls.clear();
    service.open(4);

    EXPECT_EQ(reporter.failures, QStringList({DoesNotOpen, QueueFails, StartFails}));
    EXPECT_EQ(receiver.fills, 1);
    EXPECT_TRUE(deliveredWhileShown);
    EXPECT_TRUE(bufferHolds(0, rampFrames(0, 2000)));
    EXPECT_EQ(device.calls, QStringList{QStringLiteral("open 4")});
}

} // namespace
