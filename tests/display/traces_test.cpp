#include "plotter.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int CentreY = 152;

// A synthetic capture buffer: frames are set by absolute index, everything else is raw 0.
struct Buffer {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(SampleLayout::BufferBytes, 0);
    void set(int frame, int channel, int raw)
    {
        writeSample(bytes, std::size_t(frame), Channel(channel), static_cast<std::int16_t>(raw));
    }
    // Sets the corrected value (raw + 96 for A, raw - 96 for B) of frames [from, to).
    void fill(int from, int to, int channel, int corrected)
    {
        for (int i = from; i < to; ++i)
            set(i, channel, corrected - VerticalCorrection[std::size_t(channel)]);
    }
};

struct Plot : testing::Test {
    Screen screen;
    FrameSetup setup;
    TraceMemory memory;
    Buffer buffer;

    void SetUp() override
    {
        screen.setFontPointSize(12);
        setup.sampleRate = 44100;
        setup.timeBase = 1000;
        setup.sweep.scaleX = 1.0;
        setup.centreY = CentreY;
        setup.channelBOn = true;
        setup.traces = {TraceLook{1, 0, 1.0, ScreenColor::Lime}, TraceLook{1, 0, 1.0, ScreenColor::Red}};
    }
    void draw(int sampleStep, int sweepStart, int lastFrame, int dividerA = 1, int dividerB = 1)
    {
        setup.sweep.sampleStep = sampleStep;
        setup.sweep.firstFrame = sweepStart;
        setup.sweep.lastFrame = lastFrame;
        setup.traces[0].divider = dividerA;
        setup.traces[1].divider = dividerB;
        drawFrame(screen, setup, buffer.bytes, memory);
    }
    // Screen x of the highest pixel of `colour` below the readout rows; -1 when there is none.
    int peakColumn(QRgb colour, int *peakY = nullptr) const
    {
        for (int y = 32; y < 268; ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (screen.pixel(x, y) == colour) {
                    if (peakY)
                        *peakY = y;
                    return x;
                }
        return -1;
    }
    bool anyPixel(QRgb colour, int x0, int x1, int y0 = 32, int y1 = 268) const
    {
        for (int y = y0; y < y1; ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, screen.width()); ++x)
                if (screen.pixel(x, y) == colour)
                    return true;
        return false;
    }
};

} // namespace

TEST_F(Plot, SilenceLiesAtTheCorrectedLevelOfEachChannel)
{
    struct Case {
        int dividerA, dividerB;
        int yA, yB;
    };
    const Case cases[] = {{1, 1, 56, 248}, {100, 100, 152, 152 + 0}, {1000, 2, 152, 200}, {0, 0, 56, 248}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dividerA << "/" << c.dividerB);
        memory.lastSample[0] = memory.lastSample[1] = 0;
        setup.channelBOn = c.yA != c.yB; // where both lie on one row, A alone is checked
        draw(1, 1000, 2000, c.dividerA, c.dividerB);
        EXPECT_EQ(screen.pixel(200, c.yA), ScreenColor::Lime);
        if (setup.channelBOn) {
            EXPECT_EQ(screen.pixel(200, c.yB), ScreenColor::Red);
        }
    }
    EXPECT_EQ(memory.lastSample[0], 96);
    EXPECT_EQ(memory.span[0], 0) << "all samples equal";
}

TEST_F(Plot, ExtremeRawSamplesAreCorrectedPerChannel)
{
    buffer.set(1010, 0, -32768);
    buffer.set(1010, 1, -32768);
    draw(1, 1000, 1010);
    EXPECT_EQ(memory.lastSample[0], -32672);
    EXPECT_EQ(memory.lastSample[1], -32864);
    EXPECT_EQ(memory.span[0], 32768);
}

TEST_F(Plot, OnlyTheFirstSampleThatReachesANewXIsDrawn)
{
    // A spike on one frame shows on the screen only when that frame is drawn, at its own x.
    struct Case {
        int sampleStep;
        double scaleX;
        int k;
        int x; // -1: not drawn (an earlier frame holds this x)
    };
    const Case cases[] = {
        // sample step 1, scale 0.5: x = 0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6 for k = 0..11
        {1, 0.5, 1, -1},
        {1, 0.5, 2, 1},
        {1, 0.5, 3, 2},
        {1, 0.5, 4, -1},
        {1, 0.5, 5, -1},
        {1, 0.5, 6, 3},
        {1, 0.5, 7, 4},
        {1, 0.5, 8, -1},
        {1, 0.5, 9, -1},
        {1, 0.5, 10, 5},
        {1, 0.5, 11, 6},
        // sample step -5, scale 0.5: x = 0, 2, 5, 8, 10, 12, 15, 18
        {-5, 0.5, 1, 2},
        {-5, 0.5, 2, 5},
        {-5, 0.5, 3, 8},
        {-5, 0.5, 5, 12},
        {-5, 0.5, 7, 18},
        // sample step 10: ten frames share one x
        {10, 1.0, 10, 1},
        {10, 1.0, 15, -1},
        {10, 1.0, 19, -1},
        {10, 1.0, 20, 2},
        {10, 2.0, 30, 6},
        // sample step -5, scale 0.2 (500 us/div): one pixel per frame, as at 1000 us/div
        {-5, 0.2, 40, 40},
        {1, 1.0, 40, 40},
    };
    setup.channelBOn = false;
    setup.shift = 50;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.sampleStep << " scale " << c.scaleX << " k " << c.k);
        setup.sweep.scaleX = c.scaleX;
        buffer = Buffer();
        buffer.fill(1000, 2001, 0, 0);
        buffer.fill(1000 + c.k, 1001 + c.k, 0, 100);
        memory.lastSample[0] = 0;
        draw(c.sampleStep, 1000, 2000);
        int peakY = 0;
        const int column = peakColumn(ScreenColor::Lime, &peakY);
        if (c.x < 0) {
            EXPECT_GT(peakY, CentreY - 60);
        } else {
            EXPECT_EQ(column, 50 + c.x);
            EXPECT_EQ(peakY, CentreY - 100);
        }
        EXPECT_EQ(memory.span[0], 100) << "every sample counts in the span";
    }
}

TEST_F(Plot, WithoutTriggerThePassEndsPastTheScreenWidth)
{
    setup.shift = -10;
    setup.channelBOn = false;
    buffer.fill(1000, 2001, 0, 0);
    buffer.fill(1413, 1414, 0, 200); // k = 413: the last frame drawn
    draw(1, 1000, 2000);
    EXPECT_EQ(peakColumn(ScreenColor::Lime), 403);
    EXPECT_EQ(memory.span[0], 200);

    buffer.fill(1413, 1414, 0, 0);
    buffer.fill(1414, 1415, 0, 300); // k = 414 ends the pass: counted, not drawn
    draw(1, 1000, 2000);
    EXPECT_FALSE(anyPixel(ScreenColor::Lime, 0, 413, 32, CentreY - 60));
    EXPECT_EQ(memory.span[0], 300);

    buffer.fill(1414, 1415, 0, 0);
    buffer.fill(1415, 1416, 0, 300); // k = 415 is never examined
    draw(1, 1000, 2000);
    EXPECT_EQ(memory.span[0], 0);
}

TEST_F(Plot, TheTriggerFiresOnARisingEdgeThroughZeroOnly)
{
    // Corrected 5, 3, -2, -7, 0, 4, ...: armed at k = 2, not fired at k = 4 (0), fired at k = 5.
    setup.triggerOn = true;
    setup.shift = 40;
    setup.channelBOn = false;
    const int values[] = {5, 3, -2, -7, 0, 4};
    for (int k = 0; k < 6; ++k)
        buffer.fill(1000 + k, 1001 + k, 0, values[k]);
    buffer.fill(1006, 2001, 0, 4);
    buffer.fill(1025, 1026, 0, 150); // a spike 20 frames after the firing sample
    draw(1, 1000, 2000);
    EXPECT_EQ(peakColumn(ScreenColor::Lime), 40 + 20);
    EXPECT_FALSE(anyPixel(ScreenColor::Lime, 0, 40))
        << "nothing before the firing sample, which lies at the shift";
    EXPECT_TRUE(anyPixel(ScreenColor::Lime, 40, 41));
}

TEST_F(Plot, LeadingPositiveSamplesDoNotFireTheTrigger)
{
    setup.triggerOn = true;
    setup.channelBOn = false;
    buffer.fill(1000, 1100, 0, 50);
    buffer.fill(1100, 1110, 0, -50);
    buffer.fill(1110, 2001, 0, 50);
    buffer.fill(1130, 1131, 0, 150);
    draw(1, 1000, 2000);
    EXPECT_EQ(peakColumn(ScreenColor::Lime), 20) << "fired at k = 110, the spike at k = 130";
}

TEST_F(Plot, ChannelBIsShiftedByTheTriggerOrigin)
{
    setup.triggerOn = true;
    buffer.fill(1000, 1040, 0, -10);
    buffer.fill(1040, 2001, 0, 10); // fires at x = 40
    buffer.fill(1000, 2001, 1, 0);
    buffer.fill(1030, 1031, 1, 150); // before the origin: not drawn, but counted
    buffer.fill(1050, 1051, 1, 100);
    draw(1, 1000, 2000);
    int peakY = 0;
    EXPECT_EQ(peakColumn(ScreenColor::Red, &peakY), 10);
    EXPECT_EQ(peakY, CentreY - 100);
    EXPECT_FALSE(anyPixel(ScreenColor::Red, 0, 413, 0, CentreY - 100))
        << "the spike before the origin is not drawn";
    EXPECT_EQ(memory.span[1], 150);
}

TEST_F(Plot, ChannelBSkipsSamplesBeforeTheOriginWithAHorizontalShift)
{
    setup.triggerOn = true;
    setup.shift = 30;
    buffer.fill(1000, 1040, 0, -10);
    buffer.fill(1040, 2001, 0, 10); // fires at x = 40
    buffer.fill(1000, 2001, 1, 0);
    buffer.fill(1020, 1021, 1, 150); // before the origin
    buffer.fill(1060, 1061, 1, 100); // 20 past the origin
    draw(1, 1000, 2000);
    int peakY = 0;
    EXPECT_EQ(peakColumn(ScreenColor::Red, &peakY), 30 + 20);
    EXPECT_EQ(peakY, CentreY - 100);
    EXPECT_FALSE(anyPixel(ScreenColor::Red, 0, 413, 0, CentreY - 100))
        << "the spike before the origin is not drawn";
    EXPECT_FALSE(anyPixel(ScreenColor::Red, 0, 30, 32, 268))
        << "channel B starts at the shift, not left of it";
    EXPECT_EQ(memory.span[1], 150);
}

TEST_F(Plot, EachTraceStartsFromItsLastSampleMirroredAboutTheCentre)
{
    // A frame's polyline starts from the previous frame's last sample drawn on the wrong side of
    // the centre line. Channel A takes its offset there as its trace does; channel B adds it where
    // its trace subtracts it. Each trace lies at the centre less its offset.
    const struct {
        Channel channel;
        QRgb colour;
        int startY;
    } cases[] = {
        {Channel::A, ScreenColor::Lime, CentreY - 10 + 40},
        {Channel::B, ScreenColor::Red, CentreY + 10 + 40},
    };
    for (const auto &c : cases) {
        const std::size_t i = indexOf(c.channel);
        SCOPED_TRACE(i == 0 ? "channel A" : "channel B");
        memory = TraceMemory();
        memory.lastSample[i] = 40;
        setup.traces[0].offset = setup.traces[1].offset = 0;
        setup.traces[i].offset = 10;
        setup.channelBOn = c.channel == Channel::B;
        buffer.fill(1000, 2001, 0, 0);
        buffer.fill(1000, 2001, 1, 0);
        draw(1, 1000, 2000);
        EXPECT_TRUE(anyPixel(c.colour, 0, 1, c.startY - 5, c.startY + 1)) << "from (0, " << c.startY << ")";
        EXPECT_FALSE(anyPixel(c.colour, 0, 1, c.startY + 1, 268)) << "not below the mirrored start";
        EXPECT_FALSE(anyPixel(c.colour, 0, 1, 32, CentreY - 10)) << "not above the trace";
    }
}

TEST_F(Plot, ANeverNegativeSignalDrawsNoTriggeredTraceButKeepsTheSpans)
{
    setup.triggerOn = true;
    buffer.fill(1000, 2001, 0, 10);
    buffer.fill(1050, 1060, 0, 0); // a corrected 0 arms nothing
    buffer.fill(1100, 1101, 0, 60);
    buffer.fill(1000, 2001, 1, 0);
    buffer.fill(1200, 1201, 1, 100);
    draw(1, 1000, 2000);
    EXPECT_FALSE(anyPixel(ScreenColor::Lime, 0, 413));
    EXPECT_EQ(memory.span[0], 60);
    EXPECT_EQ(peakColumn(ScreenColor::Red), 200) << "channel B is drawn untriggered";
}

TEST_F(Plot, WaitingSweepPastTheFillReadsZeroSamples)
{
    // sweep start 2000, sample step 10, scale 1.0: a trigger at x = 390 lets the pass run into
    // frames 10000 and beyond, which read raw 0 (A 96, B -96) and count in the spans.
    setup.triggerOn = true;
    buffer.fill(0, 5900, 0, -1000);
    buffer.fill(5900, 10000, 0, 1000);
    buffer.fill(0, 10000, 1, 5000 - 96);
    draw(10, 2000, 12000);
    EXPECT_EQ(memory.span[1], 5000);
    EXPECT_EQ(memory.lastSample[0], 96);
    EXPECT_EQ(memory.lastSample[1], -96);
}

TEST_F(Plot, EachFrameStartsFromTheLastSamplesOfThePreviousOne)
{
    // The start point mirrors the previous frame's last sample about the centre line, so a first
    // frame starts on the centre line and a later one from the carried sample.
    setup.channelBOn = false;
    buffer.fill(1000, 2001, 0, 0);
    draw(1, 1000, 2000);
    EXPECT_FALSE(anyPixel(ScreenColor::Lime, 0, 1, CentreY + 1, 268));

    buffer.fill(1414, 1415, 0, 100); // k = 414 ends the pass: the last sample examined
    draw(1, 1000, 2000);
    EXPECT_EQ(memory.lastSample[0], 100);
    draw(1, 1000, 2000);
    EXPECT_TRUE(anyPixel(ScreenColor::Lime, 0, 1, CentreY + 90, CentreY + 100)) << "from (0, 152 + 100)";
}

TEST_F(Plot, ChannelBSwitchedOffKeepsItsSpanAndSample)
{
    buffer.fill(1000, 2001, 1, 0);
    buffer.fill(1100, 1101, 1, 70);
    draw(1, 1000, 2000);
    ASSERT_EQ(memory.span[1], 70);
    const int sampleB = memory.lastSample[1];

    setup.channelBOn = false;
    buffer.fill(1100, 1101, 1, 500);
    buffer.fill(2000, 2001, 1, 33);
    draw(1, 1000, 2000);
    EXPECT_EQ(memory.span[1], 70);
    EXPECT_EQ(memory.lastSample[1], sampleB);
    EXPECT_FALSE(anyPixel(ScreenColor::Red, 0, 413, 0, 300)) << "no trace and no readout";
}

TEST_F(Plot, ReadoutsSitInTheirCornersOnABlackCell)
{
    buffer.fill(1000, 2001, 0, -10);
    buffer.fill(1000, 2001, 1, 0);
    draw(1, 1000, 2000);
    EXPECT_TRUE(anyPixel(ScreenColor::Lime, 10, 140, 10, 30));
    EXPECT_TRUE(anyPixel(ScreenColor::Red, 10, 140, 270, 290));
    for (int y = 12; y < 26; ++y) // the grid line at x = 30 is hidden by the text's cell
        EXPECT_NE(screen.pixel(30, y), ScreenColor::Gray) << y;
}

TEST(FrameSetup, TheTimebaseAndTheSweepModeDecideWhichFramesAreExamined)
{
    struct Case {
        std::int32_t timeBase;
        SweepMode mode;
        Sweep sweep;
    };
    // clang-format off
    const Case cases[] = {
        {100,   SweepMode::Continuous, {-5, 1.0, 1000, 2000}},
        {500,   SweepMode::Waiting,    {-5, 0.2, 2000, 3000}},
        {1000,  SweepMode::Continuous, {1,  1.0, 1000, 2000}},
        {5000,  SweepMode::Waiting,    {10, 2.0, 2000, 12000}},
        {10000, SweepMode::Continuous, {10, 1.0, 1000, 11000}},
        {0,     SweepMode::Continuous, {0,  0.0, 1000, 1000}}, // before any settings: one frame, at x = 0
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timeBase);
        const Sweep sweep = sweepFor(c.timeBase, c.mode);
        EXPECT_EQ(sweep.sampleStep, c.sweep.sampleStep);
        EXPECT_EQ(sweep.scaleX, c.sweep.scaleX);
        EXPECT_EQ(sweep.firstFrame, c.sweep.firstFrame);
        EXPECT_EQ(sweep.lastFrame, c.sweep.lastFrame);
    }
}

TEST(FrameSetup, EachTraceTakesItsChannelsSettingsAndColour)
{
    ScopeSettings settings = shippedSettings();
    settings.timeBase = 2000;
    settings.sampleRate = 96000;
    settings.triggerOn = true;
    settings.channel(Channel::A).setDivider(20);
    settings.channel(Channel::B).divider = 30;
    settings.channel(Channel::A).setOffset(-40);
    settings.channel(Channel::B).setOffset(150);
    settings.channel(Channel::B).calibration = 2.5;
    FrameControls controls = StartUpFrameControls;
    controls.horizontalShift = -7;
    controls.channelBOn = false;

    const FrameSetup setup = frameSetup(settings, controls);
    EXPECT_EQ(setup.sampleRate, 96000);
    EXPECT_EQ(setup.timeBase, 2000);
    EXPECT_EQ(setup.sweep.scaleX, 0.5);
    EXPECT_EQ(setup.centreY, 152);
    EXPECT_EQ(setup.shift, -7);
    EXPECT_TRUE(setup.triggerOn);
    EXPECT_FALSE(setup.channelBOn);
    EXPECT_EQ(setup.traces[0].divider, 20);
    EXPECT_EQ(setup.traces[1].divider, 30);
    EXPECT_EQ(setup.traces[0].offset, -40);
    EXPECT_EQ(setup.traces[1].offset, 100);
    EXPECT_EQ(setup.traces[0].calibration, 1.0);
    EXPECT_EQ(setup.traces[1].calibration, 2.5);
    EXPECT_EQ(setup.traces[0].colour, ScreenColor::Lime);
    EXPECT_EQ(setup.traces[1].colour, ScreenColor::Red);
}
