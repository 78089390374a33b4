// The sound file stored beside an archived picture: its comment line written and read back, foreign
// and faulty comments, and the WAV file as libsndfile reads it.

#include "errors.h"
#include "samples.h"
#include "snapshot_sound.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <vector>

namespace {

// A source unlike the shipped values in every field.
FrameSource unusualSource()
{
    FrameSource source{shippedSettings(), StartUpFrameControls, {}};
    ScopeSettings &s = source.settings;
    s.timeBase = 200;
    // setDivider sets the number and its text together, while the next line changes only the
    // number of B and leaves the shipped text beside it. EveryValueReadsBackExactly has to allow
    // for that difference.
    s.channel(Channel::A).setDivider(5);
    s.channel(Channel::B).divider = 30; // a settings file may hold a divider that is no step
    s.channel(Channel::A).setOffset(-100);
    s.channel(Channel::B).setOffset(37);
    s.triggerOn = true;
    s.sampleRate = 22050;
    s.channel(Channel::A).calibration = 1.0 / 3.0; // no short decimal holds it
    s.channel(Channel::B).calibration = 0.0;
    s.setRefreshMs(10);
    // The shift of -100 is the lowest that a comment may hold, just as the refresh of 10 above is
    // the lowest allowed.
    source.controls = {SweepMode::Waiting, -100, false, {ScreenColor::Black, ScreenColor::Black}};
    source.lastSamples = {-32672, 32671};
    return source;
}

TEST(SnapshotComment, ShippedValuesReadAsTheManPageShowsThem)
{
    FrameSource source{shippedSettings(), StartUpFrameControls, {-96, 96}};
    EXPECT_EQ(snapshotComment(source),
              "oscillograf-snapshot/1 timebase=1000 divider-a=100 divider-b=100 offset-a=0 offset-b=0 "
              "trigger=off rate=44100 calibration-a=1 calibration-b=1 refresh=100 shift=0 channel-b=on "
              "sweep=continuous last-a=-96 last-b=96 colour-a=#00ff00 colour-b=#ff0000");
}

TEST(SnapshotComment, EveryValueReadsBackExactly)
{
    // The value read into starts from the shipped settings, which differ from the written ones, so
    // a key left out by the writer or passed over by the reader shows up as a shipped value.
    const FrameSource written = unusualSource();
    FrameSource read{shippedSettings(), StartUpFrameControls, {}};
    ASSERT_TRUE(readSnapshotComment(snapshotComment(written), read));
    // The divider text is the number, as a sensitivity step writes it.
    FrameSource expected = written;
    expected.settings.channel(Channel::B).setDivider(30);
    EXPECT_EQ(read, expected);
    // Equality is exact on purpose. A calibration written with six digits would come back as
    // 0.333333 and fail.
    EXPECT_EQ(read.settings.channel(Channel::A).calibration, 1.0 / 3.0);
}

TEST(SnapshotComment, ValuesItDoesNotHoldKeepWhatTheSourceHad)
{
    FrameSource read = unusualSource();
    // Leading blanks, a tab, double blanks and the line feed at the end all only separate words.
    // The unknown key newer-key is passed over without an error, unlike a known key with a faulty
    // value.
    ASSERT_TRUE(readSnapshotComment("  oscillograf-snapshot/1\tshift=12  newer-key=5 timebase=5000\n", read));
    FrameSource expected = unusualSource();
    expected.controls.horizontalShift = 12;
    expected.settings.timeBase = 5000;
    EXPECT_EQ(read, expected);
}

// A foreign comment gives false and no exception. The mark must be the whole first word: "/10" and
// "/1x" begin with the right characters and are still refused, and so is a right mark after
// another word.
TEST(SnapshotComment, ForeignCommentsAreNotOurs)
{
    for (const char *comment :
         {"", "   ", "recorded with arecord", "oscillograf-snapshot/2 timebase=100",
          "oscillograf-snapshot/10 timebase=100", "oscillograf-snapshot/1x timebase=100",
          "see oscillograf-snapshot/1 timebase=100"}) {
        SCOPED_TRACE(comment);
        FrameSource read = unusualSource();
        EXPECT_FALSE(readSnapshotComment(comment, read));
        EXPECT_EQ(read, unusualSource());
    }
}

// A comment is held to stricter rules than the settings file. There an offset of 150 is limited to
// 100 and a time base of 300 falls back to 1000, while here a value out of range is an error that
// names the word and the values allowed.
struct FaultCase {
    const char *word;
    const char *message;
};

// clang-format off
const FaultCase FaultCases[] = {
    {"offset-a=250",          "snapshot value offset-a=250 is out of range (-100 to 100)"},
    {"offset-b=-101",         "snapshot value offset-b=-101 is out of range (-100 to 100)"},
    {"shift=101",             "snapshot value shift=101 is out of range (-100 to 100)"},
    {"refresh=5",             "snapshot value refresh=5 is out of range (10 to 1000)"},
    {"rate=0",                "snapshot value rate=0 is out of range (1 to 2147483647)"},
    {"timebase=300",          "snapshot value timebase=300 is out of range (one of 100, 200, 500, 1000, 2000, 5000, 10000)"},
    {"last-a=32864",          "snapshot value last-a=32864 is out of range (-32864 to 32863)"},
    {"divider-a=99999999999", "snapshot value divider-a=99999999999 is out of range (-2147483648 to 2147483647)"},
    {"divider-b=1e2",         "snapshot value divider-b=1e2 is not a whole number"},
    {"offset-a=",             "snapshot value offset-a= is not a whole number"},
    {"timebase",              "snapshot value timebase is not a whole number"},
    {"rate=+44100",           "snapshot value rate=+44100 is not a whole number"},
    {"calibration-a=1,5",     "snapshot value calibration-a=1,5 is not a number"},
    {"calibration-a=nan",     "snapshot value calibration-a=nan is out of range (0 or a finite number of normal size)"},
    {"calibration-b=inf",     "snapshot value calibration-b=inf is out of range (0 or a finite number of normal size)"},
    {"calibration-a=-inf",    "snapshot value calibration-a=-inf is out of range (0 or a finite number of normal size)"},
    {"calibration-b=1e-320",  "snapshot value calibration-b=1e-320 is out of range (0 or a finite number of normal size)"},
    {"trigger=1",             "snapshot value trigger=1 is not on or off"},
    {"channel-b=yes",         "snapshot value channel-b=yes is not on or off"},
    {"sweep=single",          "snapshot value sweep=single is not continuous or waiting"},
    {"colour-b=red",          "snapshot value colour-b=red is not a colour #rrggbb"},
    {"colour-a=#00ff0g",      "snapshot value colour-a=#00ff0g is not a colour #rrggbb"},
};
// clang-format on

TEST(SnapshotComment, AFaultyValueIsNamedAndNothingIsTaken)
{
    for (const FaultCase &c : FaultCases) {
        SCOPED_TRACE(c.word);
        FrameSource read = unusualSource();
        // The faulty word stands between two good ones. The source has a shift of -100 and a time
        // base of 200, so taking either shift=5 or timebase=100 would show in the comparison after
        // the error.
        const std::string comment = std::string(SnapshotMark) + " shift=5 " + c.word + " timebase=100";
        try {
            readSnapshotComment(comment, read);
            // Reached only when no error was raised. It records the failure without ending the
            // loop, so the remaining words are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const ScopeError &error) {
            EXPECT_EQ(error.message().toStdString(), c.message);
        }
        EXPECT_EQ(read, unusualSource());
    }
}

// A fill whose every sample differs from its neighbours and spans the 16-bit range.
std::vector<std::uint8_t> distinctFill()
{
    std::vector<std::uint8_t> fill(SampleLayout::FillBytes);
    for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i) {
        writeSample(fill, i, Channel::A, std::int16_t(std::lround(32767 * std::sin(i * 0.01))));
        // Frame 0 gives -32768, frame 1 gives -32762, and so on in steps of 6. The sum is made in
        // 32 bits and fits 16 bits up to frame 10922, which gives 32764. The other channel carries
        // a sine, so swapped channels would be noticed.
        writeSample(fill, i, Channel::B, std::int16_t(-32768 + std::int32_t(i * 6)));
    }
    return fill;
}

TEST(SnapshotSoundFile, HoldsTheFillAsSixteenBitStereoWithItsComment)
{
    const std::vector<std::uint8_t> fill = distinctFill();
    const FrameSource source = unusualSource();
    const QByteArray wav = encodeSnapshotSound({source, fill});

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray name = folder.filePath(QStringLiteral("1.wav")).toLocal8Bit();
    {
        // The block ends with fclose, which has to come before libsndfile opens the file by name,
        // because buffered bytes might not be on disk until then.
        FILE *out = std::fopen(name.constData(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(wav.constData(), 1, std::size_t(wav.size()), out), std::size_t(wav.size()));
        std::fclose(out);
    }
    // libsndfile expects the format field to be zero when it opens a file for reading, and fills
    // in the structure itself.
    SF_INFO info{};
    SNDFILE *file = sf_open(name.constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.channels, 2);
    // The rate of the source and not the shipped 44100, so a fixed rate in the header would be
    // caught.
    EXPECT_EQ(info.samplerate, 22050);
    EXPECT_EQ(info.frames, sf_count_t(SampleLayout::FillFrames));
    // The string belongs to the open file, so it is compared before sf_close.
    const char *comment = sf_get_string(file, SF_STR_COMMENT);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(std::string(comment), snapshotComment(source));
    // Room for one frame more than the fill, two samples each. The read below asks for that extra
    // frame and must still return only the fill's count, which shows that the file holds no
    // further frames.
    std::vector<short> samples(SampleLayout::FillFrames * 2 + 2);
    EXPECT_EQ(sf_readf_short(file, samples.data(), sf_count_t(SampleLayout::FillFrames + 1)),
              sf_count_t(SampleLayout::FillFrames));
    sf_close(file);
    // The samples read are interleaved, so frame i has its channels at i * 2 and i * 2 + 1, and
    // indexOf picks between them.
    const SampleView view(fill);
    for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i)
        for (const Channel channel : BothChannels)
            ASSERT_EQ(samples[i * 2 + indexOf(channel)], view.sample(i, channel)) << "frame " << i;
}

TEST(SnapshotSoundFile, ARateNoSoundFileHoldsIsRefused)
{
    const std::vector<std::uint8_t> fill = distinctFill();
    FrameSource source = unusualSource();
    // Only the rate is at fault here; the fill is the one that encodes without an error in the
    // test above.
    source.settings.sampleRate = 0;
    try {
        encodeSnapshotSound({source, fill});
        ADD_FAILURE() << "encoded";
    } catch (const ScopeError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Sound file: sample rate 0 Hz"));
    }
}

} // namespace
