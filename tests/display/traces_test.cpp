#include "plotter.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int CentreY = 152;
// As long as the capture buffer: a waiting sweep reads on past the fill.
constexpr std::size_t BufferBytes = 100001;

// A synthetic capture buffer: frames are set by absolute index, everything else is raw 0.
struct Buffer {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(BufferBytes, 0);
    void set(int frame, int channel, int raw)
    {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(raw));
        bytes[std::size_t(frame) * 4 + channel * 2] = v & 0xFF;
        bytes[std::size_t(frame) * 4 + channel * 2 + 1] = v >> 8;
    }
    // Sets the corrected value (raw + 96 for A, raw - 96 for B) of frames [from, to).
    void fill(int from, int to, int channel, int corrected)
    {
        for (int i = from; i < to; ++i)
            set(i, channel, channel == 0 ? corrected - 96 : corrected + 96);
    }
};

struct Plot : testing::Test {
    Screen screen;
    ScopeState scope;
    Buffer buffer;
    bool channelB = true;

    void SetUp() override
    {
        screen.setFontPointSize(12);
        scope.sampleRate = 44100;
        scope.timeBase = 1000;
        scope.scaleX = 1.0;
        scope.colorA = ScreenColor::Lime;
        scope.colorB = ScreenColor::Red;
        scope.calibrationA = 1.0;
        scope.calibrationB = 1.0;
    }
    void draw(int sampleStep, int sweepStart, int lastFrame, int dividerA = 1, int dividerB = 1)
    {
        drawFrame(screen, scope, buffer.bytes,
                  {sampleStep, sweepStart, lastFrame, dividerA, dividerB, CentreY}, channelB);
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
        scope.lastSampleA = scope.lastSampleB = 0;
        channelB = c.yA != c.yB; // where both lie on one row, A alone is checked
        draw(1, 1000, 2000, c.dividerA, c.dividerB);
        EXPECT_EQ(screen.pixel(200, c.yA), ScreenColor::Lime);
        if (channelB) {
            EXPECT_EQ(screen.pixel(200, c.yB), ScreenColor::Red);
        }
    }
    EXPECT_EQ(scope.lastSampleA, 96);
    EXPECT_EQ(scope.spanA, 0) << "all samples equal";
}

TEST_F(Plot, ExtremeRawSamplesAreCorrectedPerChannel)
{
    buffer.set(1010, 0, -32768);
    buffer.set(1010, 1, -32768);
    draw(1, 1000, 1010);
    EXPECT_EQ(scope.lastSampleA, -32672);
    EXPECT_EQ(scope.lastSampleB, -32864);
    EXPECT_EQ(scope.spanA, 32768);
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
        // SampleStep 1, ScaleX 0.5: x = 0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6 for k = 0..11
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
        // SampleStep -5, ScaleX 0.5: x = 0, 2, 5, 8, 10, 12, 15, 18
        {-5, 0.5, 1, 2},
        {-5, 0.5, 2, 5},
        {-5, 0.5, 3, 8},
        {-5, 0.5, 5, 12},
        {-5, 0.5, 7, 18},
        // SampleStep 10: ten frames share one x
        {10, 1.0, 10, 1},
        {10, 1.0, 15, -1},
        {10, 1.0, 19, -1},
        {10, 1.0, 20, 2},
        {10, 2.0, 30, 6},
        // SampleStep -5, ScaleX 0.2 (500 us/div): one pixel per frame, as at 1000 us/div
        {-5, 0.2, 40, 40},
        {1, 1.0, 40, 40},
    };
    channelB = false;
    scope.offsetX = 50;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.sampleStep << " scale " << c.scaleX << " k " << c.k);
        scope.scaleX = c.scaleX;
        buffer = Buffer();
        buffer.fill(1000, 2001, 0, 0);
        buffer.fill(1000 + c.k, 1001 + c.k, 0, 100);
        scope.lastSampleA = 0;
        draw(c.sampleStep, 1000, 2000);
        int peakY = 0;
        const int column = peakColumn(ScreenColor::Lime, &peakY);
        if (c.x < 0) {
            EXPECT_GT(peakY, CentreY - 60);
        } else {
            EXPECT_EQ(column, 50 + c.x);
            EXPECT_EQ(peakY, CentreY - 100);
        }
        EXPECT_EQ(scope.spanA, 100) << "every sample counts in the span";
    }
}

TEST_F(Plot, WithoutTriggerThePassEndsPastTheScreenWidth)
{
    scope.offsetX = -10;
    channelB = false;
    buffer.fill(1000, 2001, 0, 0);
    buffer.fill(1413, 1414, 0, 200); // k = 413: the last frame drawn
    draw(1, 1000, 2000);
    EXPECT_EQ(peakColumn(ScreenColor::Lime), 403);
    EXPECT_EQ(scope.spanA, 200);

    buffer.fill(1413, 1414, 0, 0);
    buffer.fill(1414, 1415, 0, 300); // k = 414 ends the pass: counted, not drawn
    draw(1, 1000, 2000);
    EXPECT_FALSE(anyPixel(ScreenColor::Lime, 0, 413, 32, CentreY - 60));
    EXPECT_EQ(scope.spanA, 300);

    buffer.fill(1414, 1415, 0, 0);
    buffer.fill(1415, 1416, 0, 300); // k = 415 is never examined
    draw(1, 1000, 2000);
    EXPECT_EQ(scope.spanA, 0);
}

TEST_F(Plot, TheTriggerFiresOnARisingEdgeThroughZeroOnly)
{
    // Corrected 5, 3, -2, -7, 0, 4, ...: armed at k = 2, not fired at k = 4 (0), fired at k = 5.
    scope.triggerOn = true;
    scope.offsetX = 40;
    channelB = false;
    const int values[] = {5, 3, -2, -7, 0, 4};
    for (int k = 0; k < 6; ++k)
        buffer.fill(1000 + k, 1001 + k, 0, values[k]);
    buffer.fill(1006, 2001, 0, 4);
    buffer.fill(1025, 1026, 0, 150); // a spike 20 frames after the firing sample
    draw(1, 1000, 2000);
    EXPECT_EQ(peakColumn(ScreenColor::Lime), 40 + 20);
    EXPECT_FALSE(anyPixel(ScreenColor::Lime, 0, 40))
        << "nothing before the firing sample, which lies at OffsetX";
    EXPECT_TRUE(anyPixel(ScreenColor::Lime, 40, 41));
}

TEST_F(Plot, LeadingPositiveSamplesDoNotFireTheTrigger)
{
    scope.triggerOn = true;
    channelB = false;
    buffer.fill(1000, 1100, 0, 50);
    buffer.fill(1100, 1110, 0, -50);
    buffer.fill(1110, 2001, 0, 50);
    buffer.fill(1130, 1131, 0, 150);
    draw(1, 1000, 2000);
    EXPECT_EQ(peakColumn(ScreenColor::Lime), 20) << "fired at k = 110, the spike at k = 130";
}

TEST_F(Plot, ChannelBIsShiftedByTheTriggerOrigin)
{
    scope.triggerOn = true;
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
    EXPECT_EQ(scope.spanB, 150);
}

TEST_F(Plot, ChannelBSkipsSamplesBeforeTheOriginWithAHorizontalShift)
{
    scope.triggerOn = true;
    scope.offsetX = 30;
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
    EXPECT_EQ(scope.spanB, 150);
}

TEST_F(Plot, ChannelBStartsFromItsLastSampleMirroredAboutTheCentre)
{
    // Both channels start a frame from the previous frame's last sample drawn on the wrong side of
    // the centre line; channel B adds its offset where its trace subtracts it.
    scope.lastSampleB = 40;
    scope.offsetB = 10;
    buffer.fill(1000, 2001, 0, 0);
    buffer.fill(1000, 2001, 1, 0); // the trace lies at CentreY - OffsetB
    draw(1, 1000, 2000);
    EXPECT_TRUE(anyPixel(ScreenColor::Red, 0, 1, CentreY + 10 + 40 - 5, CentreY + 10 + 40 + 1))
        << "from (0, 152 + 10 + 40)";
    EXPECT_FALSE(anyPixel(ScreenColor::Red, 0, 1, CentreY + 10 + 40 + 1, 268))
        << "not below the mirrored start";
    EXPECT_FALSE(anyPixel(ScreenColor::Red, 0, 1, 32, CentreY - 10)) << "not above the trace";
}

TEST_F(Plot, ANeverNegativeSignalDrawsNoTriggeredTraceButKeepsTheSpans)
{
    scope.triggerOn = true;
    buffer.fill(1000, 2001, 0, 10);
    buffer.fill(1100, 1101, 0, 60);
    buffer.fill(1000, 2001, 1, 0);
    buffer.fill(1200, 1201, 1, 100);
    draw(1, 1000, 2000);
    EXPECT_FALSE(anyPixel(ScreenColor::Lime, 0, 413));
    EXPECT_EQ(scope.spanA, 50);
    EXPECT_EQ(peakColumn(ScreenColor::Red), 200) << "channel B is drawn untriggered";
}

TEST_F(Plot, WaitingSweepPastTheFillReadsZeroSamples)
{
    // sweep start 2000, sample step 10, scale 1.0: a trigger at x = 390 lets the pass run into
    // frames 10000 and beyond, which read raw 0 (A 96, B -96) and count in the spans.
    scope.triggerOn = true;
    buffer.fill(0, 5900, 0, -1000);
    buffer.fill(5900, 10000, 0, 1000);
    buffer.fill(0, 10000, 1, 5000 - 96);
    draw(10, 2000, 12000);
    EXPECT_EQ(scope.spanB, 5000);
    EXPECT_EQ(scope.lastSampleA, 96);
    EXPECT_EQ(scope.lastSampleB, -96);
}

TEST_F(Plot, EachFrameStartsFromTheLastSamplesOfThePreviousOne)
{
    // The start point mirrors the previous frame's last sample about the centre line, so a first
    // frame starts on the centre line and a later one from the carried sample.
    channelB = false;
    buffer.fill(1000, 2001, 0, 0);
    draw(1, 1000, 2000);
    EXPECT_FALSE(anyPixel(ScreenColor::Lime, 0, 1, CentreY + 1, 268));

    buffer.fill(1414, 1415, 0, 100); // k = 414 ends the pass: the last sample examined
    draw(1, 1000, 2000);
    EXPECT_EQ(scope.lastSampleA, 100);
    draw(1, 1000, 2000);
    EXPECT_TRUE(anyPixel(ScreenColor::Lime, 0, 1, CentreY + 90, CentreY + 100)) << "from (0, 152 + 100)";
}

TEST_F(Plot, ChannelBSwitchedOffKeepsItsSpanAndSample)
{
    buffer.fill(1000, 2001, 1, 0);
    buffer.fill(1100, 1101, 1, 70);
    draw(1, 1000, 2000);
    ASSERT_EQ(scope.spanB, 70);
    const int sampleB = scope.lastSampleB;

    channelB = false;
    buffer.fill(1100, 1101, 1, 500);
    buffer.fill(2000, 2001, 1, 33);
    draw(1, 1000, 2000);
    EXPECT_EQ(scope.spanB, 70);
    EXPECT_EQ(scope.lastSampleB, sampleB);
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
