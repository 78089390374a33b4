// The settings value and the sample layout: what is limited where it is set, the shipped values,
// and reading and writing samples by frame and channel.

#include "samples.h"
#include "scope_settings.h"

#include <gtest/gtest.h>
#include <vector>

TEST(ScopeSettings, OffsetsAndTheRefreshPauseAreLimitedWhereTheyAreSet)
{
    struct Case {
        // One given value goes to both setters, which limit it differently: the offset to
        // -100..100, the pause to 10..1000. So 150 becomes offset 100 and pause 150.
        std::int32_t given, offset, refresh;
    };
    // clang-format off
    const Case cases[] = {
        {0,          0,    10},
        {1,          1,    10},
        {99,         99,   99},
        {150,        100,  150},
        {-150,       -100, 10},
        {5000,       100,  1000},
        {INT32_MIN,  -100, 10},
        {INT32_MAX,  100,  1000},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        ChannelSettings channel;
        channel.setOffset(c.given);
        EXPECT_EQ(channel.offset(), c.offset);
        ScopeSettings settings;
        settings.setRefreshMs(c.given);
        EXPECT_EQ(settings.refreshMs(), c.refresh);
    }
}

TEST(ScopeSettings, ASensitivityStepWritesTheDividersTextAnew)
{
    ChannelSettings channel;
    // Text and number are separate fields, and the text may carry a leading zero that the number
    // cannot hold. setDivider has to replace both, or the old 0100 would stay beside the new 50.
    channel.dividerText = QStringLiteral("0100");
    channel.divider = 100;
    channel.setDivider(50);
    EXPECT_EQ(channel.divider, 50);
    EXPECT_EQ(channel.dividerText, QStringLiteral("50"));
}

TEST(ScopeSettings, ANewValueIsAllZeroAndTheShippedOnesAreThoseOfAFreshStartFolder)
{
    const ScopeSettings none;
    EXPECT_EQ(none.timeBase, 0);
    // Zero is below the 10 that setRefreshMs allows: the limit acts in the setter, so a value that
    // has not been set yet may lie outside it.
    EXPECT_EQ(none.refreshMs(), 0);
    EXPECT_EQ(none.channel(Channel::B).divider, 0);
    EXPECT_EQ(none.channel(Channel::B).dividerText, QString());

    const ScopeSettings shipped = shippedSettings();
    EXPECT_EQ(shipped.timeBase, 1000);
    EXPECT_FALSE(shipped.triggerOn);
    EXPECT_EQ(shipped.sampleRate, 44100);
    EXPECT_EQ(shipped.refreshMs(), 100);
    for (const Channel channel : BothChannels) {
        SCOPED_TRACE(int(channel));
        EXPECT_EQ(shipped.channel(channel).divider, 100);
        EXPECT_EQ(shipped.channel(channel).dividerText, QStringLiteral("100"));
        EXPECT_EQ(shipped.channel(channel).offset(), 0);
        EXPECT_EQ(shipped.channel(channel).calibration, 1.0);
    }
}

TEST(Samples, FramesInterleaveTheChannelsLittleEndianChannelAFirst)
{
    // Three whole frames of four bytes and one byte over, 13 in all, so the view below has an
    // incomplete frame to leave out.
    std::vector<std::uint8_t> bytes(3 * SampleLayout::FrameBytes + 1, 0);
    // Frame 1 starts at byte 4, and channel B lies two bytes after A. -2 is 0xFFFE, stored low
    // byte first as FE FF.
    writeSample(bytes, 1, Channel::A, -2);
    writeSample(bytes, 1, Channel::B, 0x1234);
    writeSample(bytes, 2, Channel::B, -32768);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 0, 0, 0xFE, 0xFF, 0x34, 0x12, 0, 0, 0x00, 0x80, 0}));

    const SampleView view(bytes);
    EXPECT_EQ(view.frames(), 3u) << "a frame cut short is no frame";
    EXPECT_EQ(view.sample(1, Channel::A), -2);
    EXPECT_EQ(view.sample(1, Channel::B), 0x1234);
    // Read from the bytes 00 80, so this fails if the two are joined to 32768 without restoring
    // the sign.
    EXPECT_EQ(view.sample(2, Channel::B), -32768);
    EXPECT_EQ(view.sample(0, Channel::A), 0);
}
