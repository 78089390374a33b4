// Snapshots: the window's F2 stores the fill beside the picture, and the renderer draws the same
// picture from it byte for byte, takes options over the stored values, and writes the samples as
// CSV.

#include "render_fixture.h"
#include "snapshot_sound.h"
#include "started_window.h"

#include <QCheckBox>
#include <QSlider>
#include <QToolButton>
#include <csignal>
#include <sys/resource.h>

namespace {

// A sound file as libsndfile reads it, with its comment.
struct StoredSound {
    Sound sound;
    // The snapshot's values as words of the form `key=value`, separated by single spaces. Empty
    // stands for a file without a comment, in both directions.
    std::string comment;
};

// A file that cannot be opened comes back as a default StoredSound with no samples, so a check of
// frames() sees 0 and not a crash.
StoredSound readStoredSound(const QString &path)
{
    StoredSound stored;
    // libsndfile wants the info cleared before it opens a file for reading.
    SF_INFO info{};
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return stored;
    stored.sound.channels = info.channels;
    stored.sound.rate = info.samplerate;
    // sf_readf_short counts in frames but fills frames times channels shorts, so the room must be
    // there first: 10000 stereo frames need 20000 shorts.
    stored.sound.samples.resize(std::size_t(info.frames * info.channels));
    sf_readf_short(file, stored.sound.samples.data(), info.frames);
    // Null when the file carries no comment. The text belongs to the open file, so it is copied
    // before sf_close.
    if (const char *comment = sf_get_string(file, SF_STR_COMMENT))
        stored.comment = comment;
    sf_close(file);
    return stored;
}

// The counterpart of readStoredSound, as 16-bit WAV. False when the file cannot be opened or fewer
// frames were written than the sound holds.
bool writeStoredSound(const QString &path, const StoredSound &stored)
{
    SF_INFO info{};
    info.samplerate = stored.sound.rate;
    info.channels = stored.sound.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    // Set ahead of the samples, so that the comment lands in the header. An empty one is left out
    // altogether, which makes a plain sound file.
    if (!stored.comment.empty())
        sf_set_string(file, SF_STR_COMMENT, stored.comment.c_str());
    const sf_count_t written = sf_writef_short(file, stored.sound.samples.data(), stored.sound.frames());
    // Closing completes the header and flushes the samples; the program that reads the file next
    // needs both.
    sf_close(file);
    return written == stored.sound.frames();
}

// `comment` with the value of `key` replaced (or added).
std::string withValue(std::string comment, const std::string &key, const std::string &value)
{
    // The leading space and the equals sign make this match a whole key and not the tail of a
    // longer one. It relies on something standing before the first value, which the snapshot mark
    // does.
    const std::string word = " " + key + "=";
    const auto at = comment.find(word);
    if (at == std::string::npos)
        return comment + word + value;
    // The search starts one past `at`, because `at` is itself a space. In "m timebase=500
    // trigger=on" the word is found at 1 and is 10 long, the next space is at 14, so 14 - 1 - 10 =
    // 3 characters from 11 on are replaced. For the last value there is no further space and the
    // end of the comment serves.
    const auto end = comment.find(' ', at + 1);
    return comment.replace(at + word.size(),
                           (end == std::string::npos ? comment.size() : end) - at - word.size(), value);
}

// How the window is set before its frames: its settings file and the controls the file does not keep.
struct WindowCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    // Written to osc.dat as it stands: ten lines, each ended by CR LF.
    QByteArray settings;
    int shift;
    bool channelB;
    bool waiting;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of WindowCase.
// Failures then show the case's name.
void PrintTo(const WindowCase &c, std::ostream *os)
{
    *os << c.name;
}

// clang-format off
const WindowCase WindowCases[] = {
    {"shipped",               "1000\r\n100\r\n100\r\n0\r\n0\r\n0\r\n44100\r\n 1.00000\r\n 1.00000\r\n100\r\n",    0,    true,  false},
    {"fastTriggeredShifted",  "100\r\n20\r\n50\r\n40\r\n-70\r\n1\r\n48000\r\n 0.33333\r\n 7.25000\r\n10\r\n",     37,   true,  false},
    {"slowChannelBOff",       "10000\r\n0100\r\n30\r\n-100\r\n100\r\n0\r\n22050\r\n 2.50000\r\n 0.00000\r\n10\r\n", -100, false, false},
    {"waitingTriggered",      "500\r\n10\r\n200\r\n-15\r\n25\r\n1\r\n96000\r\n 1.50000\r\n 1.50000\r\n10\r\n",    100,  true,  true},
    {"waitingChannelBOff",    "2000\r\n1000\r\n1\r\n0\r\n-40\r\n0\r\n192000\r\n 0.01000\r\n 9.00000\r\n10\r\n",   -55,  false, true},
    {"fiveMilliseconds",      "5000\r\n5\r\n2\r\n100\r\n-100\r\n1\r\n44100\r\n 3.00000\r\n 0.12345\r\n10\r\n",    -1,   true,  false},
    {"twoHundred",            "200\r\n500\r\n500\r\n3\r\n-3\r\n1\r\n22050\r\n 1.00000\r\n 1.00000\r\n10\r\n",     12,   false, false},
};
// clang-format on

class SnapshotWindowTest : public StartedWindowTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    // Feeds frames start .. start + 9999 of `sound`.
    void feedFrom(const Sound &sound, std::int64_t start)
    {
        // Sound::at checks no range, so `sound` must hold at least start + 10000 frames. The
        // largest start here is 20000, of 30000 frames.
        feedFill([&](std::size_t i, Channel channel) {
            return sound.at(start + std::int64_t(i), int(indexOf(channel)));
        });
    }
    void clickStart() { control<QToolButton>(*window, "startButton")->click(); }
};

// The window draws three fills (in waiting sweep: two by Start, and a third that comes and is not
// drawn); F2 stores the frame on the screen with its fill, and the renderer draws that file again.
TEST_P(SnapshotWindowTest, F2StoresTheFillAndTheRendererDrawsThePictureAgain)
{
    const WindowCase &c = GetParam();
    // The settings must be in place before start(), as the window is to come up with them.
    write(QStringLiteral("osc.dat"), c.settings);
    const BoxesSeen boxes = start();
    ASSERT_EQ(boxes.count, 0) << boxes.text.toStdString();
    const Sound sound = testSignal(30000, settings().sampleRate);
    control<QSlider>(*window, "horizontalOffsetSlider")->setValue(c.shift);
    auto *channelB = control<QCheckBox>(*window, "channelBSwitch");
    // A click toggles the switch, so it is clicked just when its state differs from the one
    // wanted.
    if (channelB->isChecked() != c.channelB)
        channelB->click();
    // In both branches below the second fill is the last one drawn, so the snapshot must hold
    // frames 10000 to 19999, and neither the first fill nor the held third one.
    std::int64_t drawnStart = 10000;
    if (c.waiting) {
        control<QToolButton>(*window, "sweepModeButton")->click();
        feedFrom(sound, 0);
        clickStart();
        feedFrom(sound, 10000);
        clickStart();
        feedFrom(sound, 20000); // held, not drawn
    } else {
        feedFrom(sound, 0);
        feedFrom(sound, 10000);
    }
    // Taken before the controls are touched again, since this is the frame the stored picture has
    // to show.
    const QImage screen = window->screen().toRgb32();
    // What is changed after the frame was drawn is none of the stored frame's.
    control<QSlider>(*window, "horizontalOffsetSlider")->setValue(c.shift == 0 ? 50 : 0);
    press(Qt::Key_Left);

    ASSERT_EQ(answerBoxes([this] { press(Qt::Key_F2); }).count, 0);
    const QByteArray picture = read(QStringLiteral("data/1.gif"));
    ASSERT_FALSE(picture.isEmpty());
    // QImage's comparison takes the pixel format into account, so the decoded GIF is brought to
    // the format of the screen's copy first.
    EXPECT_EQ(QImage::fromData(picture).convertToFormat(QImage::Format_RGB32), screen);

    const StoredSound stored = readStoredSound(path(QStringLiteral("data/1.wav")));
    // An unreadable file has 0 frames and stops the test here, before its samples are compared.
    ASSERT_EQ(stored.sound.frames(), std::int64_t(SampleLayout::FillFrames));
    EXPECT_EQ(stored.sound.channels, 2);
    EXPECT_EQ(stored.sound.rate, settings().sampleRate);
    // Two interleaved samples a frame: frames 10000 to 19999 are elements 20000 to 39999.
    EXPECT_EQ(stored.sound.samples, std::vector<short>(sound.samples.begin() + drawnStart * 2,
                                                       sound.samples.begin() + (drawnStart + 10000) * 2));
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means the comment begins with the mark and a space.
    EXPECT_EQ(stored.comment.rfind("oscillograf-snapshot/1 ", 0), 0u) << stored.comment;

    // Started in the start folder, whose osc.dat the snapshot's own values take the place of.
    const ProgramRun result = runProgram(
        home.path(), {QStringLiteral("data/1.wav"), QStringLiteral("-o"), QStringLiteral("again.gif")});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.err.toStdString(), "");
    // Compared inside EXPECT_TRUE, so that a failure prints the message and not two binary files.
    EXPECT_TRUE(read(QStringLiteral("again.gif")) == picture) << "not the stored picture byte for byte";
}

INSTANTIATE_TEST_SUITE_P(Settings, SnapshotWindowTest, ::testing::ValuesIn(WindowCases),
                         [](const auto &info) { return std::string(info.param.name); });

class SnapshotWindowStates : public StartedWindowTest {};

// Each F2 stores the frame then on the screen with its own fill.
TEST_F(SnapshotWindowStates, EachSnapshotIsItsOwnFrame)
{
    ASSERT_EQ(start().count, 0);
    const Sound sound = testSignal(20000);
    // The two fills share no frame: 0 to 9999 go to snapshot 1, and 10000 to 19999 to snapshot 2.
    for (const std::int64_t first : {0, 10000}) {
        feedFill([&](std::size_t i, Channel channel) {
            return sound.at(first + std::int64_t(i), int(indexOf(channel)));
        });
        press(Qt::Key_F2);
    }
    for (const char *number : {"1", "2"}) {
        // Both rounds write again.gif, so it is compared before the next round replaces it.
        const ProgramRun result =
            runProgram(home.path(), {QStringLiteral("data/%1.wav").arg(QLatin1String(number)),
                                     QStringLiteral("-o"), QStringLiteral("again.gif")});
        ASSERT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_TRUE(read(QStringLiteral("again.gif")) ==
                    read(QStringLiteral("data/%1.gif").arg(QLatin1String(number))))
            << number;
    }
    // Without this, two equal pictures would let the comparisons above pass even if the snapshots
    // had been mixed up.
    EXPECT_NE(read(QStringLiteral("data/1.gif")), read(QStringLiteral("data/2.gif")));
}

// Before the first frame the screen shows no fill: the picture is stored alone.
TEST_F(SnapshotWindowStates, F2BeforeAnyFrameStoresThePictureAlone)
{
    ASSERT_EQ(start().count, 0);
    ASSERT_EQ(answerBoxes([this] { press(Qt::Key_F2); }).count, 0);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("data/1.gif"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("data/1.wav"))));
}

// A disk that fills up between the picture and its sound: the picture is stored, the box says
// which file failed, and no part of the sound file is left.
TEST_F(SnapshotWindowStates, WhenOnlyTheSoundFileCannotBeWrittenTheBoxSaysSo)
{
    ASSERT_EQ(start().count, 0);
    const Sound sound = testSignal(10000);
    feedFill(
        [&](std::size_t i, Channel channel) { return sound.at(std::int64_t(i), int(indexOf(channel))); });
    // Writing past the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // the write fails with EFBIG instead, and that is the error the box must report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A copy, so that the hard limit stays as it was and the soft one can be raised again
    // afterwards.
    rlimit lowered = saved;
    lowered.rlim_cur = 30000; // a picture fits, its 40 kB of sound does not
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    // The limit holds for the whole process, so just the key press runs under it, and it is lifted
    // before the results are looked at.
    const BoxesSeen boxes = answerBoxes([this] { press(Qt::Key_F2); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Put back after the limit is lifted; the other way round, a write over the limit could still
    // end the test process.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.text,
              QStringLiteral("1.gif is stored without its sound file 1.wav: I/O error %1.").arg(EFBIG));
    EXPECT_EQ(QImage(path(QStringLiteral("data/1.gif"))).convertToFormat(QImage::Format_RGB32),
              window->screen().toRgb32());
    // Hidden files are listed too, so a partly written sound under a temporary name would show up
    // here.
    EXPECT_EQ(QDir(path(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({"1.gif", "num.txt"}));
}

// A snapshot made by hand: the test signal's fill at 1000 frames with a comment of unusual values.
class SnapshotRenderTest : public RenderTest {
protected:
    // These values have to differ from those in OverrideCases: an option that repeats the
    // snapshot's own value would leave the picture unchanged and fail that test.
    void SetUp() override
    {
        RenderTest::SetUp();
        const Sound sound = testSignal(10000, 48000);
        FrameSource source{shippedSettings(), StartUpFrameControls, {-400, 1200}};
        // The same rate as the sound above; the file carries it in its header and the settings
        // carry it for the comment.
        source.settings.sampleRate = 48000;
        source.settings.timeBase = 500;
        source.settings.channel(Channel::A).setDivider(20);
        source.settings.channel(Channel::B).setDivider(50);
        source.settings.channel(Channel::A).setOffset(30);
        // Two thirds has no finite decimal form, so the CSV test's exact comparison holds only if
        // the comment keeps the value at full precision.
        source.settings.channel(Channel::A).calibration = 2.0 / 3.0;
        source.settings.channel(Channel::B).calibration = 4.0;
        source.settings.triggerOn = true;
        source.controls.horizontalShift = -20;
        snapshot = {sound, snapshotComment(source)};
        // A fatal failure in SetUp keeps the test's body from running without its file.
        ASSERT_TRUE(writeStoredSound(path(QStringLiteral("snap.wav")), snapshot));
    }

    // The picture of the snapshot with `args`, or of a copy whose comment is `comment`.
    QByteArray pictureOf(const QStringList &args)
    {
        // Removed first, so that a run that writes nothing cannot pass with the picture of an
        // earlier call.
        QFile::remove(path(QStringLiteral("out.gif")));
        const RunResult result = run(
            QStringList{QStringLiteral("snap.wav"), QStringLiteral("-o"), QStringLiteral("out.gif")} + args);
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot stand in
        // a function that returns one.
        EXPECT_EQ(result.status, 0) << result.err;
        return fileBytes(path(QStringLiteral("out.gif")));
    }
    QByteArray pictureWithComment(const std::string &comment)
    {
        // Changed as a copy, so `snapshot` goes on matching snap.wav for later calls in the same
        // test.
        StoredSound copy = snapshot;
        copy.comment = comment;
        EXPECT_TRUE(writeStoredSound(path(QStringLiteral("copy.wav")), copy));
        QFile::remove(path(QStringLiteral("copy.gif")));
        const RunResult result =
            run({QStringLiteral("copy.wav"), QStringLiteral("-o"), QStringLiteral("copy.gif")});
        EXPECT_EQ(result.status, 0) << result.err;
        return fileBytes(path(QStringLiteral("copy.gif")));
    }

    // What snap.wav holds; the tests make their variants from it.
    StoredSound snapshot;
};

// One way to say the same thing twice: `option` with `value` on the command line must give the
// picture that `key` with `stored` gives in the comment.
struct OverrideCase {
    const char *option;
    const char *value;
    const char *key;
    const char *stored; // the value as the comment holds it
};

// clang-format off
const OverrideCase OverrideCases[] = {
    {"--timebase",      "100",     "timebase",      "100"},
    {"--divider-a",     "5",       "divider-a",     "5"},
    {"--divider-b",     "1000",    "divider-b",     "1000"},
    {"--offset-a",      "-100",    "offset-a",      "-100"},
    {"--offset-b",      "77",      "offset-b",      "77"},
    {"--shift",         "100",     "shift",         "100"},
    {"--trigger",       "off",     "trigger",       "off"},
    {"--calibration-a", "0.25",    "calibration-a", "0.25"},
    {"--calibration-b", "1000",    "calibration-b", "1000"},
    {"--sweep",         "waiting", "sweep",         "waiting"},
    {"--channel-b",     "off",     "channel-b",     "off"},
    {"--rate",          "8000",    "rate",          "8000"},
};
// clang-format on

TEST_F(SnapshotRenderTest, AnOptionChangesExactlyTheValueItNames)
{
    const QByteArray own = pictureOf({});
    ASSERT_FALSE(own.isEmpty());
    // Shows that rewriting the file with the same comment changes nothing, so any difference below
    // comes from the value replaced.
    EXPECT_EQ(pictureWithComment(snapshot.comment), own);
    for (const OverrideCase &c : OverrideCases) {
        SCOPED_TRACE(c.option);
        const QByteArray overridden = pictureOf({QLatin1String(c.option), QLatin1String(c.value)});
        // The option must be visible in the picture, or the equality that follows would also hold
        // for an option that is ignored. For the first case, 100 stands against the snapshot's
        // 500.
        EXPECT_NE(overridden, own);
        EXPECT_EQ(overridden, pictureWithComment(withValue(snapshot.comment, c.key, c.stored)));
    }
}

TEST_F(SnapshotRenderTest, ASettingsFileOverridesTheTenSettingsButNotTheRateOrTheControls)
{
    // The seventh line, the rate 11025, has no entry in the list below: the expected picture keeps
    // the snapshot's 48000. The sixth line, 0, is the comment's trigger=off.
    const QByteArray lines = "100\r\n1\r\n2\r\n-5\r\n5\r\n0\r\n11025\r\n 9.00000\r\n 8.00000\r\n500\r\n";
    QFile file(path(QStringLiteral("other.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines);
    // Closed before the program runs, so that the lines are on disk when it reads them.
    file.close();
    std::string comment = snapshot.comment;
    for (const auto &[key, value] : {std::pair{"timebase", "100"},
                                     {"divider-a", "1"},
                                     {"divider-b", "2"},
                                     {"offset-a", "-5"},
                                     {"offset-b", "5"},
                                     {"trigger", "off"},
                                     {"calibration-a", "9"},
                                     {"calibration-b", "8"},
                                     {"refresh", "500"}})
        comment = withValue(comment, key, value);
    EXPECT_EQ(pictureOf({QStringLiteral("--settings"), QStringLiteral("other.dat")}),
              pictureWithComment(comment));
}

TEST_F(SnapshotRenderTest, ASettingsFileInTheFolderGivesWayToTheSnapshotsOwnValues)
{
    const QByteArray own = pictureOf({});
    ASSERT_FALSE(own.isEmpty());
    // Both pictures are taken while the folder has no osc.dat, to be compared with those drawn
    // once it is there.
    const QByteArray plain = pictureWithComment("");
    QFile file(path(QStringLiteral("osc.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("100\r\n1\r\n2\r\n-5\r\n5\r\n0\r\n11025\r\n 9.00000\r\n 8.00000\r\n500\r\n");
    file.close();
    EXPECT_EQ(pictureOf({}), own);
    // The counter-check: the same file does change a sound without a comment, so the equality
    // above is not down to a file that has no effect.
    EXPECT_NE(pictureWithComment(""), plain) << "the file is read for a sound without a snapshot's comment";
}

TEST_F(SnapshotRenderTest, AForeignCommentIsPassedOverAndAMissingValueTakesTheDefault)
{
    StoredSound plain = snapshot;
    plain.comment.clear();
    ASSERT_TRUE(writeStoredSound(path(QStringLiteral("plain.wav")), plain));
    ASSERT_EQ(run({QStringLiteral("plain.wav"), QStringLiteral("-o"), QStringLiteral("plain.gif")}).status,
              0);
    // Read into memory now, because plain.gif is written again below with options.
    const QByteArray plainPicture = fileBytes(path(QStringLiteral("plain.gif")));
    EXPECT_EQ(pictureWithComment("Recorded on a field trip, 3 km from the transmitter"), plainPicture);
    // Another number after the slash makes the comment a foreign one, so its timebase=100 must
    // have no effect.
    EXPECT_EQ(pictureWithComment("oscillograf-snapshot/9 timebase=100"), plainPicture);
    EXPECT_EQ(pictureWithComment(std::string(SnapshotMark)), plainPicture) << "no values: the defaults";
    // A snapshot comment that holds some values only: the others are the defaults.
    ASSERT_EQ(run({QStringLiteral("plain.wav"), QStringLiteral("-o"), QStringLiteral("plain.gif"),
                   QStringLiteral("--timebase"), QStringLiteral("500"), QStringLiteral("--trigger"),
                   QStringLiteral("on"), QStringLiteral("--divider-a"), QStringLiteral("20")})
                  .status,
              0);
    // The plain sound with the same three values given as options serves as the reference; the
    // values left out of the comment must fall to the same defaults.
    EXPECT_EQ(pictureWithComment(std::string(SnapshotMark) + " timebase=500 trigger=on divider-a=20"),
              fileBytes(path(QStringLiteral("plain.gif"))));
}

TEST_F(SnapshotRenderTest, AValueOutOfRangeIsAnErrorNamingIt)
{
    // The calibrations are texts a number parser may well accept: nan, inf, and 1e-320, which lies
    // below the smallest normal double of about 2.2e-308. They must be refused all the same.
    for (const auto &[key, value] : {std::pair{"offset-b", "250"},
                                     {"timebase", "300"},
                                     {"sweep", "sometimes"},
                                     {"last-a", "x"},
                                     {"calibration-a", "nan"},
                                     {"calibration-b", "inf"},
                                     {"calibration-a", "1e-320"}}) {
        SCOPED_TRACE(key);
        StoredSound bad = snapshot;
        bad.comment = withValue(bad.comment, key, value);
        ASSERT_TRUE(writeStoredSound(path(QStringLiteral("bad.wav")), bad));
        const RunResult result =
            run({QStringLiteral("bad.wav"), QStringLiteral("-o"), QStringLiteral("bad.gif")});
        EXPECT_EQ(result.status, 1);
        // Just the start of the message is compared, up to the key and value; the wording after
        // them is left open.
        EXPECT_EQ(
            result.err.rfind("oscillograf: 'bad.wav': snapshot value " + std::string(key) + "=" + value, 0),
            0u)
            << result.err;
        // One newline means one line of error, with nothing else reported beside it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("bad.gif"))));
    }
}

// The CSV's lines split into their fields.
std::vector<QList<QByteArray>> csvRows(const QByteArray &text)
{
    // Splitting keeps empty fields, which the check for missing millivolts needs. A text that ends
    // in a newline gives one more, empty row at the end, so callers that count rows cut it off
    // first.
    std::vector<QList<QByteArray>> rows;
    for (const QByteArray &line : text.split('\n'))
        rows.push_back(line.split(','));
    return rows;
}

TEST_F(SnapshotRenderTest, CsvHoldsTheFillsSamplesInMillivoltsAndCounts)
{
    const RunResult result =
        run({QStringLiteral("snap.wav"), QStringLiteral("-o"), QStringLiteral("fill.csv")});
    ASSERT_EQ(result.status, 0) << result.err;
    const QByteArray text = fileBytes(path(QStringLiteral("fill.csv")));
    ASSERT_TRUE(text.endsWith('\n'));
    const std::vector<QList<QByteArray>> rows = csvRows(text.chopped(1));
    // One header line and one line for each frame of the fill.
    ASSERT_EQ(rows.size(), SampleLayout::FillFrames + 1);
    EXPECT_EQ(rows[0].join(','), "time_s,a_mv,b_mv,a_counts,b_counts");
    // Must agree with the calibrations SetUp puts in the snapshot.
    const PerChannel<double> calibrations{2.0 / 3.0, 4.0};
    for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i) {
        // Row 0 is the header, so frame i is in row i + 1; the messages say i + 2, as a file's
        // lines count from 1.
        const QList<QByteArray> &row = rows[i + 1];
        ASSERT_EQ(row.size(), 5) << "line " << i + 2;
        // Seconds from the start of the fill with nine decimals: frame 1 at 48000 a second is
        // 0.000020833.
        EXPECT_EQ(row[0], QByteArray::number(double(i) / 48000, 'f', 9)) << "line " << i + 2;
        for (const Channel channel : BothChannels) {
            const short sample = snapshot.sound.at(std::int64_t(i), int(indexOf(channel)));
            ASSERT_EQ(row[3 + int(indexOf(channel))].toInt(), sample) << "line " << i + 2;
            bool ok = false;
            // Millivolts are counts divided by the calibration: B's first sample, -7000, over 4
            // gives -1750. The comparison is exact, so the CSV must write enough digits to give
            // the same double back.
            EXPECT_EQ(row[1 + int(indexOf(channel))].toDouble(&ok), sample / calibrations[indexOf(channel)]);
            EXPECT_TRUE(ok);
        }
    }

    // The same text to the standard output; an uncalibrated channel has no millivolts.
    const RunResult toOut = run({QStringLiteral("snap.wav"), QStringLiteral("-o"), QStringLiteral("-.csv")});
    ASSERT_EQ(toOut.status, 0) << toOut.err;
    EXPECT_TRUE(QByteArray::fromStdString(toOut.out) == text);
    // The name "-.csv" stands for CSV on the standard output and must not become a file.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("-.csv"))));
    StoredSound uncalibrated = snapshot;
    // A calibration of 0 would mean a division by zero, so the field is to stay empty while the
    // counts are still written.
    uncalibrated.comment = withValue(snapshot.comment, "calibration-b", "0");
    ASSERT_TRUE(writeStoredSound(path(QStringLiteral("copy.wav")), uncalibrated));
    const RunResult zero = run({QStringLiteral("copy.wav"), QStringLiteral("-o"), QStringLiteral("-.csv")});
    ASSERT_EQ(zero.status, 0) << zero.err;
    const std::vector<QList<QByteArray>> zeroRows = csvRows(QByteArray::fromStdString(zero.out));
    EXPECT_EQ(zeroRows[1][2], "");
    EXPECT_EQ(zeroRows[1][4].toInt(), snapshot.sound.at(0, 1));
}

TEST_F(SnapshotRenderTest, CsvThatCannotBeWrittenLeavesNothingBehind)
{
    const RunResult missing =
        run({QStringLiteral("snap.wav"), QStringLiteral("-o"), QStringLiteral("no/such/folder/fill.csv")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "oscillograf: cannot write 'no/such/folder/fill.csv': No such file or directory\n");

    // An older file under the output's name, with known contents, shows whether a failed write
    // touches what was there.
    QFile kept(path(QStringLiteral("fill.csv")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept\n");
    kept.close();
    // As in the window's test, the signal is ignored so that the write fails with an error and the
    // process lives on.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 4096; // a full disk for the CSV's half megabyte
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    // In the test process, which holds the lowered limit and ignores the signal.
    const RunResult full = runCommand(
        {path(QStringLiteral("snap.wav")), QStringLiteral("-o"), path(QStringLiteral("fill.csv"))});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored once the limit is lifted, for the same reason as in the window's test.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(full.status, 1);
    // The message repeats the path as it was given, here the full one; "File too large" is the
    // system's text for EFBIG.
    EXPECT_EQ(full.err, "oscillograf: cannot write '" + path(QStringLiteral("fill.csv")).toStdString() +
                            "': File too large\n");
    EXPECT_EQ(fileBytes(path(QStringLiteral("fill.csv"))), "kept\n");
    EXPECT_EQ(files(), QStringList({"fill.csv", "snap.wav"})) << "no staged file left";
}

} // namespace
