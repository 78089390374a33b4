// The acquisition cycle over the capture service and a fake device: the state table of the two
// sweep modes, and commands given during the refresh pause.
#include "acquisition_cycle.h"
#include "capture_service.h"
#include "fake_capture_device.h"
#include "qt_printers.h"
#include "ramp_frames.h"
#include "screen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using SampleLayout::FillBytes;
using SampleLayout::FillFrames;

class AcquisitionCycleTest : public ::testing::Test {
protected:
    AcquisitionCycleTest()
    {
        settings.timeBase = 1000;
        settings.channel(Channel::A).divider = 1000;
        settings.channel(Channel::B).divider = 1000;
        settings.setRefreshMs(10);
        settings.sampleRate = 44100;
        controls = StartUpFrameControls;
        controls.channelBOn = false;
        // As the window does: every completed fill goes to the cycle.
        QObject::connect(&capture, &CaptureService::fillCompleted, &capture, [this] {
            ++fills;
            cycle.drawCompletedFill();
        });
        // Each frame drawn: the ramp number the buffer holds at the sweep's first frame.
        QObject::connect(&cycle, &AcquisitionCycle::frameDrawn, &cycle, [this] {
            drawnRampNumbers.push_back(
                rampNumberAt(capture.buffer(), std::size_t(sweepStart(controls.sweepMode))));
        });
        QObject::connect(&cycle, &AcquisitionCycle::sweepModeChanged, &cycle,
                         [this](SweepMode mode) { modesShown.push_back(mode); });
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

    // The mode button, in the active window unless `active` says otherwise.
    void modeButton() { cycle.toggleSweepMode(active); }
    // A new rate typed into the box: the window takes it into the settings and restarts capture.
    void sampleRateChange(std::int32_t rate)
    {
        settings.sampleRate = rate;
        cycle.restartCapture();
    }

    ScopeSettings settings;
    FrameControls controls;
    FakeCaptureDevice device;
    RecordingReporter reporter;
    CaptureService capture{device, reporter};
    Screen screen;
    AcquisitionCycle cycle{settings, controls, capture, screen};
    bool active = true;
    int fills = 0;
    std::vector<std::uint16_t> drawnRampNumbers;
    std::vector<SweepMode> modesShown;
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
        modeButton();
        if (row.from != From::WaitingFilling)
            fillEnds(30000);
        if (row.from == From::ContinuousStalled) {
            active = false;
            modeButton();
        }
    }
    drawnRampNumbers.clear();
    modesShown.clear();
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
        active = row.event == Event::ModeButtonActive;
        modeButton();
        break;
    case Event::SampleRateChange:
        sampleRateChange(48000);
        break;
    }
    deliver();
    pauseEnds();

    EXPECT_EQ(drawnRampNumbers, row.drawn);
    const SweepMode mode = row.continuous ? SweepMode::Continuous : SweepMode::Waiting;
    EXPECT_EQ(controls.sweepMode, mode);
    if (row.event == Event::ModeButtonActive || row.event == Event::ModeButtonInactive) {
        EXPECT_EQ(modesShown, std::vector<SweepMode>{mode});
    } else {
        EXPECT_TRUE(modesShown.empty());
    }
    if (row.event == Event::SampleRateChange) {
        EXPECT_EQ(device.callsWithoutFlush(), QStringList({"stop", "close", "open 48000", "start"}));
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
    ASSERT_EQ(drawnRampNumbers, std::vector<std::uint16_t>({11000}));
    ASSERT_TRUE(cycle.isPausing());
    drawnRampNumbers.clear();

    for (const Step step : row.steps) {
        switch (step) {
        case Step::FillEnds:
            fillEnds(50000);
            break;
        case Step::Start:
            cycle.startSingleSweep();
            break;
        case Step::ModeButton:
            modeButton();
            break;
        case Step::SampleRateChange:
            sampleRateChange(48000);
            deliver();
            break;
        }
    }
    EXPECT_EQ(drawnRampNumbers, row.drawn);
    EXPECT_EQ(controls.sweepMode, row.continuous ? SweepMode::Continuous : SweepMode::Waiting);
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
    for (std::size_t frame = 1000; frame < 1200; ++frame)
        writeSample(fill, frame, Channel::A, 8000);
    cycle.startCapture();
    device.feed(fill);
    deliver();
    ASSERT_EQ(drawnRampNumbers.size(), 1u);
    EXPECT_EQ(cycle.traceMemory().span[0], 8000);

    modeButton();
    cycle.startSingleSweep();
    ASSERT_EQ(drawnRampNumbers.size(), 2u);
    EXPECT_EQ(cycle.traceMemory().span[0], 0);
}

// F2 stores the fill the frame on the screen was drawn from, with what drew it, however many fills
// came after it: in waiting sweep a fill that ends after a Start is held and not drawn, and a
// capture restarted at another rate brings another.
TEST_F(AcquisitionCycleTest, TheFrameOnTheScreenKeepsItsFillWhileLaterFillsCome)
{
    EXPECT_FALSE(cycle.lastFrameSound());
    cycle.startCapture();
    fillEnds(10000);
    pauseEnds();
    modeButton();
    fillEnds(30000);
    cycle.startSingleSweep();
    const ScopeSettings drawnWith = settings;
    const FrameControls drawnBy = controls;
    pauseEnds();
    fillEnds(50000);
    sampleRateChange(48000);
    fillEnds(70000);
    ASSERT_EQ(fills, 4);
    ASSERT_EQ(drawnRampNumbers, std::vector<std::uint16_t>({11000, 32000}));
    ASSERT_EQ(rampNumberAt(capture.buffer(), 0), std::uint16_t(70000));

    const std::optional<SnapshotSound> sound = cycle.lastFrameSound();
    ASSERT_TRUE(sound);
    const std::vector<std::uint8_t> drawnFill = rampFrames(30000, FillFrames);
    ASSERT_EQ(sound->fill.size(), FillBytes);
    EXPECT_TRUE(std::equal(sound->fill.begin(), sound->fill.end(), drawnFill.begin()));
    EXPECT_EQ(sound->source.settings, drawnWith);
    EXPECT_EQ(sound->source.controls, drawnBy);
}

// Start-up sets the sweep mode before capture starts: the mode is shown and the buffer stays where
// it is, where the mode button in the active window would hand a held fill's buffer back.
TEST_F(AcquisitionCycleTest, ASetSweepModeIsShownAndHandsNothingBack)
{
    cycle.startCapture();
    fillEnds(10000);
    pauseEnds();
    modeButton();
    fillEnds(30000);
    modesShown.clear();

    cycle.setSweepMode(SweepMode::Continuous);
    EXPECT_EQ(controls.sweepMode, SweepMode::Continuous);
    EXPECT_EQ(modesShown, std::vector<SweepMode>{SweepMode::Continuous});
    EXPECT_FALSE(filling());
}

TEST_F(AcquisitionCycleTest, WithoutADeviceNoFillEverComes)
{
    device.input = false;
    device.openResult = DeviceResult::NoDevice;
    cycle.startCapture();
    EXPECT_EQ(reporter.failures.size(), 4);
    device.feed(rampFrames(0, 3 * FillFrames));
    deliver();
    modeButton();
    device.feed(rampFrames(0, 3 * FillFrames));
    deliver();
    EXPECT_EQ(fills, 0);
    EXPECT_TRUE(drawnRampNumbers.empty());
}

} // namespace
