// The acquisition cycle over the capture service and a fake device: the state table of the two
// sweep modes, commands given during the refresh pause, the sample-rate box and the refresh entry.
#include "acquisition_cycle.h"
#include "capture_service.h"
#include "errors.h"
#include "fake_capture_device.h"
#include "qt_printers.h"
#include "ramp_frames.h"
#include "scales.h"
#include "scope_state.h"
#include "screen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t FillFrames = CaptureService::FillFrames;
constexpr std::size_t FillBytes = CaptureService::FillBytes;

// The window as the cycle sees it: it records what the cycle shows and, for each frame drawn, the
// ramp number the buffer holds at the sweep's first frame.
class TestWindow final : public SweepView {
public:
    TestWindow(const ScopeState &scope, const CaptureService &capture) : m_scope(scope), m_capture(capture) {}

    int framesDrawn = 0;
    std::vector<std::uint16_t> drawnRampNumbers;
    bool active = true;
    int modeShown = 0;
    bool shownContinuous = false;
    QString refreshText;
    int focusMoves = 0;

    Screen &scopeScreen() override { return m_screen; }
    bool channelBOn() const override { return false; }
    int traceCentre() const override { return 152; }
    void frameDrawn() override
    {
        ++framesDrawn;
        drawnRampNumbers.push_back(rampNumberAt(m_capture.buffer().data(), std::size_t(m_scope.sweepStart)));
    }
    void showSweepMode(bool continuous) override
    {
        ++modeShown;
        shownContinuous = continuous;
    }
    bool isActive() const override { return active; }
    void showRefresh(const QString &text) override { refreshText = text; }
    void focusChannelSwitch() override { ++focusMoves; }

private:
    const ScopeState &m_scope;
    const CaptureService &m_capture;
    Screen m_screen;
};

class AcquisitionCycleTest : public ::testing::Test {
protected:
    AcquisitionCycleTest()
    {
        scope.timeBase = 1000;
        applyTimeBaseScale(scope);
        scope.dividerA = 1000;
        scope.dividerB = 1000;
        scope.refreshMs = 10;
        scope.sampleRate = 44100;
        scope.continuousSweep = true;
        scope.sweepStart = 1000;
        // As the window does: every completed fill goes to the cycle.
        QObject::connect(&capture, &CaptureService::fillCompleted, &capture, [this] {
            ++fills;
            cycle.drawCompletedFill();
        });
    }
    void TearDown() override
    {
        capture.reset();
        capture.close();
        deliver();
    }

    // Handles the fills announced so far, as the main loop would.
    void deliver() { QCoreApplication::sendPostedEvents(&capture, QEvent::MetaCall); }

    // A whole fill of ramp frames from `first`, handled as the main loop would.
    void fillEnds(std::uint32_t first)
    {
        device.feed(rampFrames(first, FillFrames));
        deliver();
    }

    // Runs the event loop until the refresh pause under way has ended (and handed the buffer back).
    // Its timer fires only in the event loop, so until this is called a pause is still under way.
    void pauseEnds()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !cycle.isPausing(); }, 5000));
    }

    // Whether the device holds the buffer: a fill's worth of input then completes a fill.
    bool filling()
    {
        const int before = fills;
        fillEnds(60000);
        return fills > before;
    }

    ScopeState scope;
    FakeCaptureDevice device;
    RecordingReporter reporter;
    CaptureService capture{device, reporter};
    TestWindow window{scope, capture};
    AcquisitionCycle cycle{scope, capture, window};
    int fills = 0;
};

enum class From { ContinuousFilling, WaitingFilling, WaitingHeld, ContinuousStalled };
enum class Event { FillEnds, Start, ModeButtonActive, ModeButtonInactive, SampleRateChange };

// The fills that lead to each state: fill 1 (ramp from 10000) is drawn in continuous sweep; in
// waiting sweep fill 2 (ramp from 30000) ends and is held. A fill in the table's events starts at
// 50000.
struct Transition {
    const char *name;
    From from;
    Event event;
    std::vector<std::uint16_t> drawn; // ramp numbers at sweepStart of the frames drawn
    bool continuous;                  // the sweep mode afterwards
    bool filling;                     // whether a fill can end afterwards
};
void PrintTo(const Transition &t, std::ostream *out)
{
    *out << t.name;
}

class SweepStateTest : public AcquisitionCycleTest, public ::testing::WithParamInterface<Transition> {};

TEST_P(SweepStateTest, DrawsAndFillsAsTheTableSays)
{
    const Transition &row = GetParam();
    cycle.startCapture();
    fillEnds(10000);
    pauseEnds();
    if (row.from != From::ContinuousFilling) {
        cycle.toggleSweepMode();
        if (row.from != From::WaitingFilling)
            fillEnds(30000);
        if (row.from == From::ContinuousStalled) {
            window.active = false;
            cycle.toggleSweepMode();
        }
    }
    window.framesDrawn = 0;
    window.drawnRampNumbers.clear();
    window.modeShown = 0;
    device.calls.clear();

    switch (row.event) {
    case Event::FillEnds:
        fillEnds(50000);
        break;
    case Event::Start:
        cycle.startSingleSweep();
        break;
    case Event::ModeButtonActive:
    case Event::ModeButtonInactive:
        window.active = row.event == Event::ModeButtonActive;
        cycle.toggleSweepMode();
        break;
    case Event::SampleRateChange:
        cycle.changeSampleRate(QStringLiteral("48000"));
        break;
    }
    deliver();
    pauseEnds();

    EXPECT_EQ(window.drawnRampNumbers, row.drawn);
    EXPECT_EQ(scope.continuousSweep, row.continuous);
    EXPECT_EQ(scope.sweepStart, row.continuous ? 1000 : 2000);
    if (row.event == Event::ModeButtonActive || row.event == Event::ModeButtonInactive) {
        EXPECT_EQ(window.modeShown, 1);
        EXPECT_EQ(window.shownContinuous, row.continuous);
    } else {
        EXPECT_EQ(window.modeShown, 0);
    }
    if (row.event == Event::SampleRateChange) {
        EXPECT_EQ(device.callsWithoutFlush(), QStringList({"stop", "close", "open 48000", "start"}));
        EXPECT_EQ(scope.sampleRate, 48000);
    }
    EXPECT_EQ(filling(), row.filling);
    EXPECT_TRUE(reporter.failures.isEmpty()) << reporter.failures.join(", ").toStdString();
}

// clang-format off
const Transition Transitions[] = {
    // continuous filling: a fill is drawn and handed back; Start does nothing; a rate change draws the reset's fill
    {"ContinuousFillingFillEnds",         From::ContinuousFilling, Event::FillEnds,           {51000}, true,  true},
    {"ContinuousFillingModeButton",       From::ContinuousFilling, Event::ModeButtonActive,   {},      false, true},
    {"ContinuousFillingStart",            From::ContinuousFilling, Event::Start,              {},      true,  true},
    {"ContinuousFillingSampleRateChange", From::ContinuousFilling, Event::SampleRateChange,   {11000}, true,  true},
    // waiting filling: a fill ends held; Start draws the last completed fill
    {"WaitingFillingFillEnds",            From::WaitingFilling,    Event::FillEnds,           {},      false, false},
    {"WaitingFillingStart",               From::WaitingFilling,    Event::Start,              {12000}, false, true},
    {"WaitingFillingModeButton",          From::WaitingFilling,    Event::ModeButtonActive,   {},      true,  true},
    // waiting held: Start draws the held fill and a new fill begins; the mode button hands back only in the active window
    {"WaitingHeldStart",                  From::WaitingHeld,       Event::Start,              {32000}, false, true},
    {"WaitingHeldModeButtonActive",       From::WaitingHeld,       Event::ModeButtonActive,   {},      true,  true},
    {"WaitingHeldModeButtonInactive",     From::WaitingHeld,       Event::ModeButtonInactive, {},      true,  false},
    {"WaitingHeldSampleRateChange",       From::WaitingHeld,       Event::SampleRateChange,   {},      false, true},
    // continuous stalled: no fill can end until the buffer goes back
    {"ContinuousStalledModeButton",       From::ContinuousStalled, Event::ModeButtonActive,   {},      false, false},
    {"ContinuousStalledFillEnds",         From::ContinuousStalled, Event::FillEnds,           {},      true,  false},
    {"ContinuousStalledStart",            From::ContinuousStalled, Event::Start,              {},      true,  false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Transitions, SweepStateTest, ::testing::ValuesIn(Transitions),
                         [](const auto &info) { return std::string(info.param.name); });

// Commands given during the refresh pause that follows a frame of continuous sweep (fill 1, ramp
// from 10000, drawn from frame 1000). Each acts at once; the buffer goes back only when the pause
// ends, once, and only to the capture that is open. FillEnds feeds a fill's worth of input (ramp
// from 50000): it completes a fill only if the device holds the buffer at that moment.
enum class Step { FillEnds, Start, ModeButton, SampleRateChange };

struct DuringPause {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::uint16_t> drawn; // ramp numbers at sweepStart of the frames drawn by the steps
    bool continuous;                  // the sweep mode afterwards
    bool filling;                     // whether a fill can end once the pause is over
};
void PrintTo(const DuringPause &p, std::ostream *out)
{
    *out << p.name;
}

class DuringPauseTest : public AcquisitionCycleTest, public ::testing::WithParamInterface<DuringPause> {};

TEST_P(DuringPauseTest, CommandsActAtOnceAndTheBufferGoesBackWhenThePauseEnds)
{
    const DuringPause &row = GetParam();
    cycle.startCapture();
    fillEnds(10000);
    ASSERT_EQ(window.drawnRampNumbers, std::vector<std::uint16_t>({11000}));
    ASSERT_TRUE(cycle.isPausing());
    window.drawnRampNumbers.clear();

    for (const Step step : row.steps) {
        switch (step) {
        case Step::FillEnds:
            fillEnds(50000);
            break;
        case Step::Start:
            cycle.startSingleSweep();
            break;
        case Step::ModeButton:
            cycle.toggleSweepMode();
            break;
        case Step::SampleRateChange:
            cycle.changeSampleRate(QStringLiteral("48000"));
            deliver();
            break;
        }
    }
    EXPECT_EQ(window.drawnRampNumbers, row.drawn);
    EXPECT_EQ(scope.continuousSweep, row.continuous);
    pauseEnds();
    EXPECT_EQ(filling(), row.filling);
    EXPECT_TRUE(reporter.failures.isEmpty()) << reporter.failures.join(", ").toStdString();
}

// clang-format off
const DuringPause PauseCases[] = {
    // the buffer is held for the whole pause: input then completes no fill
    {"InputIsDiscarded",             {Step::FillEnds},                                                 {},             true,  true},
    // the mode button: the hand-back stays at the end of the pause, whichever mode is left
    {"ModeButton",                   {Step::ModeButton, Step::FillEnds},                               {},             false, true},
    {"ModeButtonTwice",              {Step::ModeButton, Step::ModeButton, Step::FillEnds},             {},             true,  true},
    // Start draws the last completed fill at once; pressed again, it draws again; one hand-back at the end
    {"Start",                        {Step::ModeButton, Step::Start, Step::FillEnds},                  {12000},        false, true},
    {"StartTwice",                   {Step::ModeButton, Step::Start, Step::Start, Step::FillEnds},     {12000, 12000}, false, true},
    // a rate change gives the buffer to the new device at once; no hand-back is left over
    {"SampleRateChange",             {Step::SampleRateChange, Step::FillEnds},                         {51000},        true,  true},
    {"WaitingSampleRateChange",      {Step::ModeButton, Step::SampleRateChange, Step::FillEnds},       {},             false, false},
    // Start while the device holds the buffer: the fill that ends during its pause stays held
    {"StartWhileFillingThenFillEnds", {Step::ModeButton, Step::SampleRateChange, Step::Start, Step::FillEnds}, {12000}, false, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Commands, DuringPauseTest, ::testing::ValuesIn(PauseCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AcquisitionCycleTest, FramesAreDrawnFromSweepStart)
{
    // Channel A is 8000 in frames 1000..1199 and 0 elsewhere: a frame from frame 1000 sees a span
    // of 8000, one from frame 2000 sees none.
    std::vector<std::uint8_t> fill(FillBytes, 0);
    for (std::size_t frame = 1000; frame < 1200; ++frame) {
        fill[4 * frame] = 8000 & 0xFF;
        fill[4 * frame + 1] = 8000 >> 8;
    }
    cycle.startCapture();
    device.feed(fill);
    deliver();
    ASSERT_EQ(window.framesDrawn, 1);
    EXPECT_EQ(scope.spanA, 8000);

    cycle.toggleSweepMode();
    cycle.startSingleSweep();
    ASSERT_EQ(window.framesDrawn, 2);
    EXPECT_EQ(scope.spanA, 0);
}

TEST_F(AcquisitionCycleTest, WithoutADeviceNoFillEverComes)
{
    device.input = false;
    device.openResult = DeviceResult::NoDevice;
    cycle.startCapture();
    EXPECT_EQ(reporter.failures.size(), 4);
    device.feed(rampFrames(0, 3 * FillFrames));
    deliver();
    cycle.toggleSweepMode();
    device.feed(rampFrames(0, 3 * FillFrames));
    deliver();
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(window.framesDrawn, 0);
}

// A text of the sample-rate box that is a whole number, and the rate it gives.
struct RateText {
    const char *text;
    std::int32_t rate;
};
void PrintTo(const RateText &r, std::ostream *out)
{
    *out << '"' << r.text << "\" -> " << r.rate;
}

class SampleRateTextTest : public AcquisitionCycleTest, public ::testing::WithParamInterface<RateText> {};

TEST_P(SampleRateTextTest, AWholeNumberRestartsCaptureAtThatRate)
{
    const RateText &c = GetParam();
    cycle.startCapture();
    device.calls.clear();
    cycle.changeSampleRate(QString::fromUtf8(c.text));
    EXPECT_EQ(scope.sampleRate, c.rate);
    EXPECT_EQ(device.callsWithoutFlush(),
              QStringList({"stop", "close", QStringLiteral("open %1").arg(c.rate), "start"}));
}

// clang-format off
const RateText WholeNumbers[] = {
    {"48000", 48000},
    {" 22050", 22050},
    {"$BB80", 48000},
    {"0x2EE00", 192000},
    {"4", 4}, // a partly typed "44100": no range check, the device gets 4 Hz
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(WholeNumbers, SampleRateTextTest, ::testing::ValuesIn(WholeNumbers));

class BadSampleRateTextTest : public AcquisitionCycleTest,
                              public ::testing::WithParamInterface<const char *> {};

TEST_P(BadSampleRateTextTest, RaisesTheConversionErrorAndChangesNothing)
{
    cycle.startCapture();
    device.calls.clear();
    const QString text = QString::fromUtf8(GetParam());
    std::optional<QString> message;
    try {
        cycle.changeSampleRate(text);
    } catch (const ScopeError &error) {
        message = error.message();
    }
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, QStringLiteral("'%1' is not a valid integer value").arg(text));
    EXPECT_EQ(scope.sampleRate, 44100);
    EXPECT_TRUE(device.calls.isEmpty()) << device.calls.join(", ").toStdString();
    EXPECT_TRUE(filling());
}

INSTANTIATE_TEST_SUITE_P(NotWholeNumbers, BadSampleRateTextTest,
                         ::testing::Values("48000 ", "441OO", "", "-", "48000.0", "9999999999"));

// A text of the refresh entry and the pause it gives.
struct RefreshText {
    const char *text;
    std::int32_t refreshMs;
};
void PrintTo(const RefreshText &r, std::ostream *out)
{
    *out << '"' << r.text << "\" -> " << r.refreshMs << " ms";
}

class RefreshTextTest : public AcquisitionCycleTest, public ::testing::WithParamInterface<RefreshText> {};

TEST_P(RefreshTextTest, IsReadLimitedShownAndTheFocusMovesOn)
{
    const RefreshText &c = GetParam();
    scope.refreshMs = 500;
    cycle.applyRefreshText(QString::fromUtf8(c.text));
    EXPECT_EQ(scope.refreshMs, c.refreshMs);
    EXPECT_EQ(window.refreshText, QString::number(c.refreshMs));
    EXPECT_EQ(window.focusMoves, 1);
}

// clang-format off
const RefreshText RefreshTexts[] = {
    {"5", 10},
    {"2500", 1000},
    {"abc", 10},
    {"", 10},
    {"250ms", 250},
    {"-20ms", 20},
    {" 300", 300},
    {"-20", 10},
    {"$FF", 255},
    {"1000", 1000},
    {"10", 10},
    {"9", 10},
    {"1001", 1000},
    {"0x64", 100},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Entries, RefreshTextTest, ::testing::ValuesIn(RefreshTexts));

} // namespace
