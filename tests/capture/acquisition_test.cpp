// The acquisition cycle over a fake capture device: the state table of the two sweep modes, the
// sample-rate box and the refresh entry.
#include "acquisition.h"
#include "capture_test_support.h"
#include "errors.h"
#include "fake_capture_device.h"
#include "scales.h"
#include "scard.h"
#include "scope_state.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The window as the cycle sees it: it hands each notification to TakeFill and MMOutOpen, and
// records what the cycle shows.
class TestWindow final : public QObject, public SweepView {
public:
    // Counts each notification handled, also one after which nothing is drawn. That lets filling()
    // tell a fill held in waiting sweep from input the device dropped.
    int notifications = 0;
    int framesDrawn = 0;
    std::vector<std::uint16_t> drawnRampNumbers; // the ramp number at SweepStart when each frame was drawn
    // Answers isActiveWindow(). In the state table it decides whether a switch from waiting to
    // continuous sweep hands a held buffer back (true) or leaves the cycle stalled (false).
    bool active = true;
    int modeShown = 0;
    QString caption;
    QString hint;
    bool startVisible = false;
    QString refreshText;
    int focusMoves = 0;

    bool event(QEvent *event) override
    {
        if (event->type() != MM_WIM_DATA)
            return QObject::event(event);
        ++notifications;
        TakeFill();
        MMOutOpen(*this);
        return true;
    }
    // Handles the posted fill notifications at once and without an event loop. Only this window's
    // MM_WIM_DATA events are sent, so until a test calls this, a completed fill stays unseen by
    // the cycle.
    void deliver() { QCoreApplication::sendPostedEvents(this, MM_WIM_DATA); }

    QObject *notificationTarget() override { return this; }
    FrameContext &frame() override { return m_frame; }
    int centreY() const override { return 152; }
    void frameDrawn() override
    {
        ++framesDrawn;
        drawnRampNumbers.push_back(rampNumberAt(CaptureBuffer.data(), std::size_t(Scope.SweepStart)));
    }
    void showSweepMode(const QString &newCaption, const QString &newHint, bool newStartVisible) override
    {
        ++modeShown;
        caption = newCaption;
        hint = newHint;
        startVisible = newStartVisible;
    }
    bool isActiveWindow() const override { return active; }
    void showRefresh(const QString &text) override { refreshText = text; }
    void focusChannelSwitch() override { ++focusMoves; }

private:
    Screen m_screen;
    // Must stay below m_screen: members are built in declaration order, and this initializer takes
    // the screen.
    FrameContext m_frame{m_screen, Scope, CaptureBuffer.data(), [] { return false; }};
};

class AcquisitionCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The buffer and Scope outlive a single test, so whatever a test depends on is set again
        // here. Without the clearing, a frame could be drawn from the ramp of an earlier test.
        CaptureBuffer.fill(0);
        Scope.TimeBase = 1000;
        applyTimeBaseScale(Scope);
        Scope.DividerA = 1000;
        Scope.DividerB = 1000;
        Scope.OffsetA = 0;
        Scope.OffsetB = 0;
        Scope.SyncOn = false;
        Scope.RefreshMs = 10;
        Scope.SampleRate = 44100;
        Scope.Continuous = true;
        // Goes with Continuous = true: the table expects a sweep start of 1000 in continuous sweep
        // and 2000 in waiting sweep. Change the two together.
        Scope.SweepStart = 1000;
        InstallCaptureDevice(&device);
    }
    void TearDown() override
    {
        // A reset can return a partly filled buffer and post a notification for it. The last step,
        // deliver(), takes that notification out of the queue; otherwise the next row of
        // StateTable, which runs on the same window, would count it as its own.
        ResetCapture();
        CloseCapture();
        InstallCaptureDevice(nullptr);
        window.deliver();
    }

    // A whole fill of ramp frames from `first`, handled as the main loop would.
    void fillEnds(std::uint32_t first)
    {
        device.feed(rampFrames(first, CaptureFillFrames));
        window.deliver();
    }

    // Whether the device holds the buffer: a fill's worth of input then gives a notification.
    bool filling()
    {
        // The probe changes the state it asks about: if the device holds the buffer, this fill is
        // consumed and may be drawn. Call it after the other expectations on the cycle.
        const int before = window.notifications;
        fillEnds(60000);
        return window.notifications > before;
    }

    // Declared before the window, so it is destroyed after it.
    FakeCaptureDevice device;
    TestWindow window;
};

// The sweep mode, then who has the buffer: Filling means the device is gathering into it, Held
// that a completed fill waits for Start, Stalled that the sweep is continuous but nobody has
// handed the buffer back.
enum class From { ContinuousFilling, WaitingFilling, WaitingHeld, ContinuousStalled };
// The two mode button events make the same call and differ only in whether the window is active at
// that moment.
enum class Event { FillEnds, Start, ModeButtonActive, ModeButtonInactive, SampleRateChange };

// One transition of the table. The last two members are the state expected after the event, not
// the one before it.
struct Row {
    const char *name;
    From from;
    Event event;
    std::vector<std::uint16_t> drawn; // ramp numbers at SweepStart of the frames drawn
    bool continuous;
    bool filling;
};

// The fills that lead to each state: fill 1 (ramp from 10000) is drawn in continuous sweep; in
// waiting sweep fill 2 (ramp from 30000) ends and is held. A fill in the table's events starts at
// 50000.
TEST_F(AcquisitionCycle, StateTable)
{
    // A drawn number is the fill's first ramp number plus the sweep start: 50000 + 1000 = 51000 in
    // continuous sweep, 30000 + 2000 = 32000 in waiting sweep. With a rate change during a fill
    // that has gathered nothing yet, the buffer still shows fill 1, hence 10000 + 1000 = 11000.
    const Row rows[] = {
        {"continuous filling, fill ends: drawn, handed back",
         From::ContinuousFilling,
         Event::FillEnds,
         {51000},
         true,
         true},
        {"continuous filling, mode button: waiting",
         From::ContinuousFilling,
         Event::ModeButtonActive,
         {},
         false,
         true},
        {"continuous filling, Start: nothing", From::ContinuousFilling, Event::Start, {}, true, true},
        {"continuous filling, rate change: the reset's fill is drawn, the new device fills",
         From::ContinuousFilling,
         Event::SampleRateChange,
         {11000},
         true,
         true},
        {"waiting filling, fill ends: held, nothing drawn",
         From::WaitingFilling,
         Event::FillEnds,
         {},
         false,
         false},
        {"waiting filling, Start: the last completed fill is drawn",
         From::WaitingFilling,
         Event::Start,
         {12000},
         false,
         true},
        {"waiting filling, mode button: continuous",
         From::WaitingFilling,
         Event::ModeButtonActive,
         {},
         true,
         true},
        {"waiting held, Start: the held fill is drawn, a new fill begins",
         From::WaitingHeld,
         Event::Start,
         {32000},
         false,
         true},
        {"waiting held, mode button in the active window: continuous, handed back",
         From::WaitingHeld,
         Event::ModeButtonActive,
         {},
         true,
         true},
        {"waiting held, mode button in an inactive window: continuous, stalled",
         From::WaitingHeld,
         Event::ModeButtonInactive,
         {},
         true,
         false},
        {"waiting held, rate change: the new device fills",
         From::WaitingHeld,
         Event::SampleRateChange,
         {},
         false,
         true},
        {"continuous stalled, mode button: waiting, held",
         From::ContinuousStalled,
         Event::ModeButtonActive,
         {},
         false,
         false},
        {"continuous stalled, no fill can end", From::ContinuousStalled, Event::FillEnds, {}, true, false},
        {"continuous stalled, Start: nothing", From::ContinuousStalled, Event::Start, {}, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh device and window state.
        TearDown();
        SetUp();
        // Cleared after TearDown, whose delivery may itself have drawn a frame.
        window.framesDrawn = 0;
        window.drawnRampNumbers.clear();
        window.active = true;

        StartCapture(window);
        fillEnds(10000);
        // Each state is reached through the one before it. The mode button after fill 1 gives
        // waiting and filling, a second fill is then held, and a mode button press in an inactive
        // window turns that into continuous and stalled.
        if (row.from != From::ContinuousFilling) {
            SpeedButton11Click(window);
            if (row.from != From::WaitingFilling)
                fillEnds(30000);
            if (row.from == From::ContinuousStalled) {
                window.active = false;
                SpeedButton11Click(window);
            }
        }
        // Forgets what the way to the state produced, so that the expectations below see the
        // event's effects alone.
        window.framesDrawn = 0;
        window.drawnRampNumbers.clear();
        window.modeShown = 0;
        device.calls.clear();

        switch (row.event) {
        case Event::FillEnds:
            fillEnds(50000);
            break;
        case Event::Start:
            SpeedButton1Click(window);
            break;
        case Event::ModeButtonActive:
        case Event::ModeButtonInactive:
            window.active = row.event == Event::ModeButtonActive;
            SpeedButton11Click(window);
            break;
        case Event::SampleRateChange:
            ComboBox4Change(window, QStringLiteral("48000"));
            break;
        }
        // Needed for the rate change, where the reset's notification is still queued when
        // ComboBox4Change returns. After FillEnds the queue has already been handled.
        window.deliver();

        EXPECT_EQ(window.drawnRampNumbers, row.drawn);
        EXPECT_EQ(Scope.Continuous, row.continuous);
        EXPECT_EQ(Scope.SweepStart, row.continuous ? 1000 : 2000);
        if (row.event == Event::ModeButtonActive || row.event == Event::ModeButtonInactive) {
            EXPECT_EQ(window.modeShown, 1);
            EXPECT_EQ(window.caption, row.continuous ? QStringLiteral("Непрер") : QStringLiteral("Ждущ"));
            EXPECT_EQ(window.hint, row.continuous ? QStringLiteral("Перейти на ждущую")
                                                  : QStringLiteral("Перейти на непрерывную"));
            EXPECT_EQ(window.startVisible, !row.continuous);
        } else {
            EXPECT_EQ(window.modeShown, 0);
        }
        if (row.event == Event::SampleRateChange) {
            // The old device is stopped and closed before the new one opens. The second number is
            // bytes per second: 48000 frames of 4 bytes are 192000.
            EXPECT_EQ(device.callsWithoutFlush(),
                      QStringList({"stop", "close", "open 48000 192000", "start"}));
            EXPECT_EQ(Scope.SampleRate, 48000);
        }
        // Last in the row, because the probe feeds a fill of its own and would add to the frames
        // checked above.
        EXPECT_EQ(filling(), row.filling);
    }
}

TEST_F(AcquisitionCycle, FramesAreDrawnFromSweepStart)
{
    // Channel A is 8000 in frames 1000..1199 and 0 elsewhere: a frame from frame 1000 sees a span
    // of 8000, one from frame 2000 sees none.
    std::vector<std::uint8_t> fill(CaptureFillBytes, 0);
    for (std::size_t frame = 1000; frame < 1200; ++frame) {
        // A frame is 4 bytes with channel A first, low byte before high: 8000 is 0x1F40, stored as
        // 0x40, 0x1F. Channel B stays zero.
        fill[4 * frame] = 8000 & 0xFF;
        fill[4 * frame + 1] = 8000 >> 8;
    }
    StartCapture(window);
    device.feed(fill);
    window.deliver();
    ASSERT_EQ(window.framesDrawn, 1);
    EXPECT_EQ(Scope.SpanA, 8000);

    // No input is fed from here on. The mode button moves the sweep start to 2000 and Start draws
    // the same fill again, so the change of span comes from the start position alone.
    SpeedButton11Click(window);
    SpeedButton1Click(window);
    ASSERT_EQ(window.framesDrawn, 2);
    EXPECT_EQ(Scope.SpanA, 0);
}

TEST_F(AcquisitionCycle, WithoutADeviceNoFillEverComes)
{
    device.input = false;
    device.openResult = CaptureNoDevice;
    BoxWatcher boxes;
    StartCapture(window);
    // A failed open does not end the start-up reports. The NoInputDevice case of the capture
    // service test lists four failures for the same situation.
    EXPECT_EQ(boxes.boxes.size(), 4u);
    device.feed(rampFrames(0, 3 * CaptureFillFrames));
    window.deliver();
    // Repeats the attempt after a mode change, since neither sweep mode may produce a fill without
    // a device.
    SpeedButton11Click(window);
    device.feed(rampFrames(0, 3 * CaptureFillFrames));
    window.deliver();
    EXPECT_EQ(window.notifications, 0);
    EXPECT_EQ(window.framesDrawn, 0);
}

TEST_F(AcquisitionCycle, SampleRateTextsThatAreWholeNumbersRestartCapture)
{
    struct Case {
        const char *text;
        std::int32_t rate;
    };
    // Leading blanks and hexadecimal with $ or 0x are accepted: $BB80 is 48000 and 0x2EE00 is
    // 192000.
    const Case cases[] = {
        {"48000", 48000},    {" 22050", 22050}, {"$BB80", 48000},
        {"0x2EE00", 192000}, {"4", 4}, // a partly typed "44100": no range check, the device gets 4 Hz
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        StartCapture(window);
        device.calls.clear();
        ComboBox4Change(window, QString::fromUtf8(c.text));
        EXPECT_EQ(Scope.SampleRate, c.rate);
        EXPECT_EQ(device.callsWithoutFlush(),
                  QStringList(
                      {"stop", "close", QStringLiteral("open %1 %2").arg(c.rate).arg(c.rate * 4), "start"}));
        EXPECT_EQ(WaveFormat.samplesPerSec, std::uint32_t(c.rate));
        EXPECT_EQ(WaveFormat.avgBytesPerSec, std::uint32_t(c.rate) * 4);
        // Ends this case's capture and empties the queue, so that the next StartCapture begins
        // without a leftover notification.
        ResetCapture();
        CloseCapture();
        window.deliver();
    }
}

TEST_F(AcquisitionCycle, ASampleRateTextThatIsNoWholeNumberRaisesTheConversionErrorAndChangesNothing)
{
    // Near misses: a trailing blank (a leading one is accepted), letters O in place of zeros, no
    // digits at all, a fraction, and a number too large for 32 bits.
    const char *texts[] = {"48000 ", "441OO", "", "-", "48000.0", "9999999999"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        Scope.SampleRate = 44100;
        StartCapture(window);
        device.calls.clear();
        const QString qtext = QString::fromUtf8(text);
        std::optional<QString> message;
        try {
            ComboBox4Change(window, qtext);
        } catch (const ScopeError &error) {
            message = error.message();
        }
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(*message, QStringLiteral("'%1' is not a valid integer value").arg(qtext));
        EXPECT_EQ(Scope.SampleRate, 44100);
        // The text is converted before the device is touched. A failed conversion therefore leaves
        // capture running at the old rate, which the fill below confirms.
        EXPECT_TRUE(device.calls.isEmpty()) << device.calls.join(", ").toStdString();
        EXPECT_TRUE(filling());
        ResetCapture();
        CloseCapture();
        window.deliver();
    }
}

TEST_F(AcquisitionCycle, RefreshEntryOnEnter)
{
    struct Case {
        const char *text;
        std::int32_t refresh;
    };
    // Results are kept within 10..1000. A text that converts as a whole keeps its sign, so "-20"
    // is raised to 10; "-20ms" does not convert and gives 20, its sign dropped along with the
    // letters. Without any digits the result is 10.
    const Case cases[] = {
        {"5", 10},     {"2500", 1000}, {"abc", 10},    {"", 10},      {"250ms", 250},
        {"-20ms", 20}, {" 300", 300},  {"-20", 10},    {"$FF", 255},  {"1000", 1000},
        {"10", 10},    {"9", 10},      {"1001", 1000}, {"0x64", 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects 500, so an entry that was not taken over cannot pass unnoticed.
        Scope.RefreshMs = 500;
        window.focusMoves = 0;
        window.refreshText.clear();
        QChar key(13);
        Edit2KeyPress(window, QString::fromUtf8(c.text), key);
        // Enter is consumed by setting the key to zero; the test below expects other keys to come
        // back unchanged.
        EXPECT_EQ(key, QChar(0));
        EXPECT_EQ(Scope.RefreshMs, c.refresh);
        EXPECT_EQ(window.refreshText, QString::number(c.refresh));
        EXPECT_EQ(window.focusMoves, 1);
    }
}

TEST_F(AcquisitionCycle, RefreshEntryIgnoresOtherKeys)
{
    // Only character 13 commits the entry. Line feed (10) is in the list because it could be
    // mistaken for Enter.
    for (const QChar typed : {QChar('5'), QChar('a'), QChar(8), QChar(10), QChar(27)}) {
        SCOPED_TRACE(int(typed.unicode()));
        Scope.RefreshMs = 500;
        QChar key = typed;
        // "20" would be a valid entry, so a wrongly accepted key would show as a refresh of 20
        // instead of 500.
        Edit2KeyPress(window, QStringLiteral("20"), key);
        EXPECT_EQ(key, typed);
        EXPECT_EQ(Scope.RefreshMs, 500);
        EXPECT_TRUE(window.refreshText.isEmpty());
        EXPECT_EQ(window.focusMoves, 0);
    }
}

} // namespace
