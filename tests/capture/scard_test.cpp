// The capture module's contract over a fake device: fills, the held buffer, hand-backs, resets,
// calls on a closed device, the format record, and the message boxes.
#include "capture_test_support.h"
#include "fake_capture_device.h"
#include "scard.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool bufferHolds(std::size_t atFrame, const std::vector<std::uint8_t> &frames)
{
    return std::memcmp(CaptureBuffer.data() + 4 * atFrame, frames.data(), frames.size()) == 0;
}

bool tailIsZero()
{
    return std::all_of(CaptureBuffer.begin() + CaptureFillBytes, CaptureBuffer.end(),
                       [](std::uint8_t b) { return b == 0; });
}

class CaptureContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        CaptureBuffer.fill(0);
        InstallCaptureDevice(&device);
        SetupCapture(2, 44100, 176400, 4, 16, 40000);
    }
    void TearDown() override
    {
        ResetCapture();
        CloseCapture();
        InstallCaptureDevice(nullptr);
        receiver.deliver();
    }

    // Opens the device with `receiver` as the target, the buffer queued and input started.
    void open()
    {
        OpenCapture(&receiver);
        ASSERT_EQ(WaveHandle, &device);
        device.calls.clear();
    }

    // Fills the buffer from the ramp at `first` and handles the notification.
    void completeFill(std::uint32_t first)
    {
        device.feed(rampFrames(first, CaptureFillFrames));
        receiver.deliver();
    }

    FakeCaptureDevice device;
    FillReceiver receiver;
};

TEST_F(CaptureContract, AFillIsTheFirstTenThousandFramesVerbatimAndOnlyItsNotificationShowsIt)
{
    open();
    // Two frames of extreme samples (A = -32768, B = 32767; A = -1, B = 1), then the ramp; more
    // than one fill's worth arrives, in chunks that split frames.
    std::vector<std::uint8_t> input{0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x01, 0x00};
    const auto ramp = rampFrames(2, CaptureFillFrames + 3000);
    input.insert(input.end(), ramp.begin(), ramp.end());
    device.feed(input);

    // The fill is gathered privately: the buffer changes only when the notification is handled.
    EXPECT_TRUE(
        std::all_of(CaptureBuffer.begin(), CaptureBuffer.end(), [](std::uint8_t b) { return b == 0; }));
    receiver.deliver();
    EXPECT_EQ(receiver.notifications, 1);
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + CaptureFillBytes, CaptureBuffer.begin()));
    EXPECT_EQ(sampleAt(CaptureBuffer.data(), 0, 0), -32768);
    EXPECT_EQ(sampleAt(CaptureBuffer.data(), 0, 1), 32767);
    EXPECT_EQ(sampleAt(CaptureBuffer.data(), 1, 0), -1);
    EXPECT_EQ(sampleAt(CaptureBuffer.data(), 1, 1), 1);
    EXPECT_TRUE(tailIsZero());
    EXPECT_EQ(WaveHeader.bytesRecorded, 40000u);
}

TEST_F(CaptureContract, AHeldBufferKeepsItsFillAndTheNextFillBeginsAtTheHandBack)
{
    open();
    completeFill(0);
    const std::vector<std::uint8_t> first(CaptureBuffer.begin(), CaptureBuffer.begin() + CaptureFillBytes);

    // Held: input is drained and discarded, nothing is notified, the buffer keeps the fill.
    device.feed(rampFrames(20000, 3 * CaptureFillFrames));
    receiver.deliver();
    TakeFill();
    EXPECT_EQ(receiver.notifications, 1);
    EXPECT_TRUE(bufferHolds(0, first));

    // Input that came before the hand-back but was not yet delivered is not part of the next fill.
    device.pending = rampFrames(50000, 700);
    RequeueBuffer();
    completeFill(60000);
    EXPECT_EQ(receiver.notifications, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(60000, CaptureFillFrames)));
    EXPECT_TRUE(tailIsZero());
}

TEST_F(CaptureContract, HandingBackABufferTheDeviceHoldsChangesNothing)
{
    open();
    // A hand-back in the middle of a fill neither restarts nor splits it.
    device.feed(rampFrames(0, 4000));
    RequeueBuffer();
    device.feed(rampFrames(4000, 6000));
    receiver.deliver();
    EXPECT_EQ(receiver.notifications, 1);
    EXPECT_TRUE(bufferHolds(0, rampFrames(0, CaptureFillFrames)));

    // Handing back twice gives one fill and one notification.
    RequeueBuffer();
    RequeueBuffer();
    device.feed(rampFrames(30000, 2 * CaptureFillFrames + 500));
    receiver.deliver();
    EXPECT_EQ(receiver.notifications, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(30000, CaptureFillFrames)));
}

TEST_F(CaptureContract, AnEarlyHandBackCannotOverwriteAFillWhoseNotificationWaits)
{
    open();
    device.feed(rampFrames(0, CaptureFillFrames));
    // The notification is still in the queue when the buffer goes back and new input arrives.
    RequeueBuffer();
    device.feed(rampFrames(40000, 6000));
    receiver.deliver();
    EXPECT_EQ(receiver.notifications, 1);
    EXPECT_TRUE(bufferHolds(0, rampFrames(0, CaptureFillFrames)));

    device.feed(rampFrames(46000, 4000));
    receiver.deliver();
    EXPECT_EQ(receiver.notifications, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(40000, CaptureFillFrames)));
}

TEST_F(CaptureContract, AResetReturnsTheQueuedBufferAtOnceWithTheFramesCapturedSoFar)
{
    open();
    completeFill(0);
    RequeueBuffer();
    device.feed(rampFrames(20000, 3000));
    device.pending = rampFrames(23000, 1000); // captured, not yet delivered: still part of the fill
    ResetCapture();
    receiver.deliver();
    EXPECT_EQ(receiver.notifications, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(20000, 4000)));
    // The older frames of the previous fill follow them.
    EXPECT_TRUE(bufferHolds(4000, rampFrames(4000, CaptureFillFrames - 4000)));
    EXPECT_TRUE(tailIsZero());
    EXPECT_EQ(WaveHeader.bytesRecorded, 16000u);

    // Input has ended: nothing more arrives, a second reset returns nothing.
    device.feed(rampFrames(24000, CaptureFillFrames));
    ResetCapture();
    receiver.deliver();
    EXPECT_EQ(receiver.notifications, 2);
    EXPECT_EQ(WaveHandle, &device);
}

TEST_F(CaptureContract, AResetOfAHeldBufferReturnsNothing)
{
    open();
    completeFill(0);
    ResetCapture();
    receiver.deliver();
    EXPECT_EQ(receiver.notifications, 1);
    EXPECT_TRUE(bufferHolds(0, rampFrames(0, CaptureFillFrames)));
}

TEST_F(CaptureContract, AFillBeginsOnAFrameBoundaryWhateverTheDeviceSplit)
{
    open();
    completeFill(0);
    // While held, one frame and half of the next arrive; the other half comes after the hand-back.
    const auto split = rampFrames(100, 2);
    device.feed({split.begin(), split.begin() + 6});
    RequeueBuffer();
    device.feed({split.begin() + 6, split.end()});
    device.feed(rampFrames(102, CaptureFillFrames));
    receiver.deliver();
    EXPECT_EQ(receiver.notifications, 2);
    EXPECT_TRUE(bufferHolds(0, rampFrames(102, CaptureFillFrames)));

    // A device opened anew starts a stream of its own: a frame left split by the old one does not
    // shift the new one.
    device.feed({split.begin(), split.begin() + 6});
    ResetCapture();
    CloseCapture();
    OpenCapture(&receiver);
    completeFill(200);
    EXPECT_EQ(receiver.notifications, 3);
    EXPECT_TRUE(bufferHolds(0, rampFrames(200, CaptureFillFrames)));
}

TEST_F(CaptureContract, InputBeforeStartIsNotPartOfTheFirstFill)
{
    device.pending = rampFrames(9000, 500);
    open();
    completeFill(0);
    EXPECT_TRUE(bufferHolds(0, rampFrames(0, CaptureFillFrames)));
}

TEST_F(CaptureContract, CallsOnAClosedDeviceDoNothingAndShowNothing)
{
    struct Step {
        const char *name;
        void (*call)();
        bool setsNotOpen;
    };
    const Step steps[] = {
        {"RequeueBuffer", RequeueBuffer, false},
        {"ResetCapture", ResetCapture, true},
        {"CloseCapture", CloseCapture, true},
    };
    for (bool afterClose : {false, true}) {
        if (afterClose) {
            open();
            device.feed(rampFrames(0, 1000));
            CloseCapture(); // a queued buffer is dropped without a notification
        }
        const auto before = std::vector<std::uint8_t>(CaptureBuffer.begin(), CaptureBuffer.end());
        device.calls.clear();
        for (const Step &step : steps) {
            SCOPED_TRACE(std::string(step.name) + (afterClose ? " after CloseCapture" : " before any open"));
            BoxWatcher boxes;
            step.call();
            QCoreApplication::processEvents();
            receiver.deliver();
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_EQ(receiver.notifications, 0);
            EXPECT_TRUE(device.calls.isEmpty()) << device.calls.join(", ").toStdString();
            EXPECT_EQ(WaveHandle, nullptr);
            if (step.setsNotOpen) {
                EXPECT_EQ(WaveStatus, CaptureNotOpen);
            }
            EXPECT_TRUE(std::equal(before.begin(), before.end(), CaptureBuffer.begin()));
        }
    }
}

TEST(CaptureFormat, TheRecordIsSixteenBytesInFieldOrderAndASecondSetupChangesOnlyTheRate)
{
    FakeCaptureDevice device;
    InstallCaptureDevice(&device);
    SetupCapture(2, 44100, 176400, 4, 16, 40000);
    const std::array<std::uint8_t, 16> expected{0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00,
                                                0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00};
    EXPECT_EQ(std::memcmp(&WaveFormat, expected.data(), expected.size()), 0);
    EXPECT_EQ(WaveHeader.data, CaptureBuffer.data());
    EXPECT_EQ(WaveHeader.bufferLength, 40000u);
    EXPECT_EQ(WaveHeader.bytesRecorded, 40000u);
    EXPECT_EQ(WaveHeader.user, 0u);
    EXPECT_EQ(WaveHeader.flags, 0u);
    EXPECT_EQ(WaveHeader.loops, 0u);

    FillReceiver receiver;
    OpenCapture(&receiver);
    EXPECT_EQ(device.calls.first(), QStringLiteral("open 44100 176400"));
    EXPECT_NE(WaveHeader.flags, 0u);
    ResetCapture();
    CloseCapture();
    receiver.deliver();

    SetupCapture(2, 48000, 192000, 4, 16, 40000);
    auto changed = expected;
    changed[4] = 0x80; // 48000 = 0x0000BB80
    changed[5] = 0xBB;
    changed[8] = 0x00; // 192000 = 0x0002EE00
    changed[9] = 0xEE;
    EXPECT_EQ(std::memcmp(&WaveFormat, changed.data(), changed.size()), 0);
    EXPECT_EQ(WaveHeader.data, CaptureBuffer.data());
    EXPECT_EQ(WaveHeader.bufferLength, 40000u);
    EXPECT_EQ(WaveHeader.bytesRecorded, 40000u);
    EXPECT_EQ(WaveHeader.flags, 0u);
    InstallCaptureDevice(nullptr);
}

struct ExpectedBox {
    const char *title;
    const char *text;
};
constexpr ExpectedBox NoSoundCard{"нет звуковой платы", "Error"};
constexpr ExpectedBox DoesNotOpen{"Не открывается зв. карта", "Error"};
constexpr ExpectedBox PrepareFails{"error", "Ошибка подготовки буфера"};
constexpr ExpectedBox StartFails{"error", "Ошибка включения"};

struct BoxCase {
    const char *name;
    bool installDevice;
    bool hasInput;
    std::int32_t openResult;
    std::int32_t startResult;
    std::vector<ExpectedBox> boxes;
};

TEST(CaptureBoxes, EachFailedStepShowsItsBoxAndTheOperationGoesOn)
{
    const BoxCase cases[] = {
        {"no device installed",
         false,
         false,
         CaptureOk,
         CaptureOk,
         {NoSoundCard, DoesNotOpen, PrepareFails, StartFails}},
        {"no input device",
         true,
         false,
         CaptureNoDevice,
         CaptureOk,
         {NoSoundCard, DoesNotOpen, PrepareFails, StartFails}},
        {"rate refused", true, true, CaptureBadFormat, CaptureOk, {DoesNotOpen, PrepareFails, StartFails}},
        {"input does not start", true, true, CaptureOk, CaptureFailed, {StartFails}},
        {"all well", true, true, CaptureOk, CaptureOk, {}},
    };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCaptureDevice device;
        device.input = c.hasInput;
        device.openResult = c.openResult;
        device.startResult = c.startResult;
        InstallCaptureDevice(c.installDevice ? &device : nullptr);
        FillReceiver receiver;
        BoxWatcher watcher;

        SetupCapture(2, 44100, 176400, 4, 16, 40000);
        OpenCapture(&receiver);

        ASSERT_EQ(watcher.boxes.size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            SCOPED_TRACE(i);
            const SeenBox &box = watcher.boxes[i];
            EXPECT_EQ(box.title, QString::fromUtf8(c.boxes[i].title));
            EXPECT_EQ(box.text, QString::fromUtf8(c.boxes[i].text));
            EXPECT_EQ(box.icon, QMessageBox::NoIcon);
            EXPECT_EQ(box.buttonCount, 1);
            EXPECT_TRUE(box.hasOkButton);
            EXPECT_FALSE(box.hasParent);
            EXPECT_TRUE(box.applicationModal);
        }
        const bool opened = c.installDevice && c.openResult == CaptureOk;
        EXPECT_EQ(WaveHandle, opened ? &device : nullptr);

        // The program goes on: the later operations work, or do nothing and show nothing.
        RequeueBuffer();
        ResetCapture();
        CloseCapture();
        receiver.deliver();
        EXPECT_EQ(watcher.boxes.size(), c.boxes.size());
        EXPECT_EQ(WaveHandle, nullptr);
        InstallCaptureDevice(nullptr);
    }
}

TEST(CaptureBoxes, NotificationsAreHandledWhileABoxIsOpen)
{
    FakeCaptureDevice device;
    InstallCaptureDevice(&device);
    FillReceiver receiver;
    bool handledUnderABox = false;
    receiver.onFill = [&] { handledUnderABox = QApplication::activeModalWidget() != nullptr; };

    SetupCapture(2, 44100, 176400, 4, 16, 40000);
    OpenCapture(&receiver);
    device.feed(rampFrames(0, 2000));
    // A restart at a rate the device refuses: the reset's notification waits in the queue while
    // the boxes of the failed open are shown.
    ResetCapture();
    CloseCapture();
    device.openResult = CaptureBadFormat;
    BoxWatcher watcher;
    SetupCapture(2, 4, 16, 4, 16, 40000);
    OpenCapture(&receiver);

    EXPECT_EQ(watcher.boxes.size(), 3u);
    EXPECT_EQ(receiver.notifications, 1);
    EXPECT_TRUE(handledUnderABox);
    InstallCaptureDevice(nullptr);
}

} // namespace
