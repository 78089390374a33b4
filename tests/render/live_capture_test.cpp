// `oscillograf --capture` run as a user runs it, against the private sound server of
// scripts/sound-server/session.sh (OSC_PULSE_RATE is its rate): the ramp's fills stored whole and
// drawn as `--render` draws them again, the sine's measurements, the ends by signal and by a
// closed pipe, and the failures as one line.

#include "measurements.h"
#include "start_folder_fixture.h"
#include "test_devices.h"
#include "test_signals.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <gtest/gtest.h>

#include <optional>
#include <sndfile.h>
#include <vector>

namespace {

struct CaptureRun {
    int status = -1; // -1 when the program did not end by itself
    QByteArray out;
    QByteArray err;
};

QString serverRate()
{
    return QString::fromLatin1(qgetenv("OSC_PULSE_RATE"));
}

// The program run in `folder` as `oscillograf COMMAND ARGS...` (--capture, --render).
CaptureRun runTool(const QString &folder, const char *command, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(OSC_PROGRAM), QStringList{QLatin1String(command)} + args);
    EXPECT_TRUE(process.waitForStarted(60000));
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

CaptureRun capture(const QString &folder, const QStringList &args)
{
    return runTool(folder, "--capture", args);
}

CaptureRun render(const QString &folder, const QStringList &args)
{
    return runTool(folder, "--render", args);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stereo samples of a WAV file, and its rate; empty when it does not read.
struct Samples {
    int rate = 0;
    std::vector<short> frames; // interleaved
};
Samples readWav(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    Samples samples{info.samplerate, std::vector<short>(std::size_t(info.frames) * 2)};
    if (info.channels != 2 || sf_readf_short(file, samples.frames.data(), info.frames) != info.frames)
        samples = {};
    sf_close(file);
    return samples;
}

class LiveCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(serverRate().isEmpty()) << "run inside scripts/sound-server/session.sh";
        ASSERT_TRUE(home.isValid());
    }
    QString path(const QString &name) const { return home.filePath(name); }

    TemporaryStartFolder home;
};

// Each stored fill is a stretch of the ramp without a gap, at the server's rate, each begins with
// the frame after the one before ended, and --render draws it again into the very bytes the capture
// drew: the snapshot's comment carries everything else.
TEST_F(LiveCaptureTest, RampFillsAreWholeAndRenderDrawsThemAgainByteForByte)
{
    std::optional<std::uint16_t> nextFirst;
    const CaptureRun run = capture(home.path(), {"--rate", serverRate(), "--frames", "3", "-o", "take.wav",
                                                 "-o", "shot.gif", "-o", "shot.png", "--trigger", "off"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    for (int index = 1; index <= 3; ++index) {
        const QString number = QStringLiteral("-%1").arg(index, 4, 10, QLatin1Char('0'));
        const Samples take = readWav(path("take" + number + ".wav"));
        ASSERT_EQ(take.frames.size(), 2 * SampleLayout::FillFrames) << "fill " << index;
        EXPECT_EQ(take.rate, serverRate().toInt());
        const auto first = static_cast<std::uint16_t>(take.frames[0]);
        std::size_t broken = 0;
        for (std::size_t frame = 0; frame < SampleLayout::FillFrames; ++frame) {
            const std::uint32_t expected = first + std::uint32_t(frame);
            broken += take.frames[2 * frame] != testsignal::rampA(expected) ||
                      take.frames[2 * frame + 1] != testsignal::rampB(expected);
        }
        EXPECT_EQ(broken, 0u) << "frames off the ramp in fill " << index;
        if (nextFirst) {
            EXPECT_EQ(first, *nextFirst) << "fill " << index << " does not follow the one before";
        }
        nextFirst = static_cast<std::uint16_t>(first + SampleLayout::FillFrames);
        for (const char *format : {"gif", "png"}) {
            const QString again = QStringLiteral("again%1.%2").arg(number, QLatin1String(format));
            const CaptureRun drawn = render(home.path(), {"take" + number + ".wav", "-o", again});
            ASSERT_EQ(drawn.status, 0) << drawn.err.toStdString();
            const QByteArray shot = contents(path("shot" + number + "." + format));
            EXPECT_FALSE(shot.isEmpty());
            EXPECT_EQ(shot, contents(path(again))) << format << " of fill " << index;
        }
    }
}

std::vector<QByteArray> lines(const QByteArray &text)
{
    std::vector<QByteArray> found;
    for (const QByteArray &line : text.split('\n'))
        if (!line.isEmpty())
            found.push_back(line);
    return found;
}

// The player's sines (1000 Hz at 12000 counts on A, 375 Hz at 24000 on B) measured in each fill:
// CSV under its header and JSON with the same keys.
TEST_F(LiveCaptureTest, SineMeasurementsInCsvAndJson)
{
    const double rate = serverRate().toDouble();
    const CaptureRun csv = capture(home.path(), {"--rate", serverRate(), "--measure", "--frames", "3"});
    ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    ASSERT_TRUE(csv.out.endsWith('\n'));
    const std::vector<QByteArray> rows = lines(csv.out);
    ASSERT_EQ(rows.size(), 4u) << csv.out.toStdString();
    EXPECT_EQ(rows[0].toStdString(), measurementCsvHeader());
    const QList<QByteArray> columns = rows[0].split(',');
    double lastTime = 0;
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const QList<QByteArray> fields = rows[row].split(',');
        ASSERT_EQ(fields.size(), columns.size());
        const auto field = [&](const char *name) { return fields[columns.indexOf(name)].toDouble(); };
        EXPECT_NEAR(field("a_frequency_hz"), testsignal::SineA.frequency, 1e-5 * testsignal::SineA.frequency);
        EXPECT_NEAR(field("b_frequency_hz"), testsignal::SineB.frequency, 1e-5 * testsignal::SineB.frequency);
        EXPECT_EQ(field("a_pp_counts"), 2 * testsignal::SineA.amplitude);
        EXPECT_EQ(field("b_pp_counts"), 2 * testsignal::SineB.amplitude);
        // Each fill follows the one before without a frame between them: it begins one fill's
        // length later.
        if (row > 1) {
            EXPECT_NEAR(field("time_s") - lastTime, SampleLayout::FillFrames / rate, 2e-6) << "fill " << row;
        }
        lastTime = field("time_s");
    }

    const CaptureRun json = capture(home.path(), {"--rate", serverRate(), "--measure=json", "--frames", "2"});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const std::vector<QByteArray> objects = lines(json.out);
    ASSERT_EQ(objects.size(), 2u);
    for (const QByteArray &line : objects) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        ASSERT_EQ(object.keys().size(), columns.size()) << line.toStdString();
        EXPECT_NEAR(object.value("a_frequency_hz").toDouble(), testsignal::SineA.frequency, 0.01);
        EXPECT_EQ(object.value("b_pp_counts").toInt(), 2 * testsignal::SineB.amplitude);
    }
}

void expectWholePictures(const QString &folder)
{
    const QStringList pictures = QDir(folder).entryList({"run-*.gif"});
    EXPECT_GE(pictures.size(), 2);
    for (const QString &picture : pictures) {
        const QByteArray bytes = contents(QDir(folder).filePath(picture));
        EXPECT_TRUE(bytes.startsWith("GIF8") && bytes.endsWith(";")) << picture.toStdString();
        QFile::remove(QDir(folder).filePath(picture));
    }
    EXPECT_TRUE(QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "a staged file was left behind";
}

// A run without end (--frames 0) ends at an interrupt with status 0, every line it printed whole
// and every picture it wrote whole.
TEST_F(LiveCaptureTest, AnEndlessRunEndsCleanlyOnASignal)
{
    const QList<QByteArray> columns = QByteArray::fromStdString(measurementCsvHeader()).split(',');
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QProcess process;
        process.setWorkingDirectory(home.path());
        process.start(QStringLiteral(OSC_PROGRAM),
                      {"--capture", "--rate", serverRate(), "--frames", "0", "--measure", "-o", "run.gif"});
        ASSERT_TRUE(process.waitForStarted(60000));
        QByteArray out;
        while (lines(out).size() < 3 && process.state() == QProcess::Running)
            if (process.waitForReadyRead(30000))
                out += process.readAllStandardOutput();
        ASSERT_GE(lines(out).size(), 3u) << process.readAllStandardError().toStdString();
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(process.readAllStandardError().isEmpty());
        out += process.readAllStandardOutput();
        EXPECT_TRUE(out.endsWith('\n'));
        for (const QByteArray &line : lines(out))
            EXPECT_EQ(line.split(',').size(), columns.size()) << line.toStdString();
        expectWholePictures(home.path());
    }
}

// A reader that goes away (`| head`) ends the run as an interrupt does: status 0, nothing said.
TEST_F(LiveCaptureTest, AnEndlessRunEndsWhenItsReaderGoesAway)
{
    QProcess shell;
    shell.setWorkingDirectory(home.path());
    shell.start(
        QStringLiteral("bash"),
        {"-c", "set -o pipefail; \"$0\" --capture --rate \"$1\" --frames 0 --measure -o run.gif | head -n 3",
         QStringLiteral(OSC_PROGRAM), serverRate()});
    ASSERT_TRUE(shell.waitForStarted(60000));
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_TRUE(shell.readAllStandardError().isEmpty());
    EXPECT_EQ(lines(shell.readAllStandardOutput()).size(), 3u);
    expectWholePictures(home.path());
}

QString serverScript(const char *name)
{
    return QStringLiteral(OSC_SOURCE_DIR "/scripts/sound-server/") + QLatin1String(name);
}

void runScript(const char *name, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("bash"), QStringList{serverScript(name)} + args);
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << name;
}

// The sound server killed (as a crash ends it) under way.
void killServer(const QString &dir)
{
    QFile pid(dir + QStringLiteral("/server.pid"));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    ASSERT_EQ(::kill(pid_t(pid.readAll().trimmed().toLongLong()), SIGKILL), 0);
}

// The server and its player started again after the server was killed.
void restartServer(const QString &dir)
{
    runScript("stop.sh", {dir});
    runScript("start.sh", {dir, serverRate()});
    runScript("play.sh", {dir, serverRate(), QStringLiteral(OSC_SIGNAL_GENERATOR), "sine", serverRate()});
}

// A sound server that goes away under an endless run is said once, and the run goes on when the
// server is back; gone for longer than --timeout, the run ends with status 1 and says why.
TEST_F(LiveCaptureTest, AGoneServerIsSaidOnceAndWaitedForUntilTheTimeout)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("OSC_PULSE_DIR"));
    ASSERT_FALSE(dir.isEmpty());
    const QByteArray gone = "oscillograf: the sound server went away; waiting for it to come back\n";
    for (const bool comesBack : {true, false}) {
        SCOPED_TRACE(comesBack ? "back" : "gone for good");
        QProcess process;
        process.setWorkingDirectory(home.path());
        QStringList args{"--capture", "--rate", serverRate(), "--frames", "0", "--measure"};
        if (!comesBack)
            args << "--timeout"
                 << "3";
        process.start(QStringLiteral(OSC_PROGRAM), args);
        ASSERT_TRUE(process.waitForStarted(60000));
        QByteArray out;
        const auto readLines = [&](std::size_t count) {
            while (lines(out).size() < count && process.state() == QProcess::Running)
                if (process.waitForReadyRead(30000))
                    out += process.readAllStandardOutput();
            return lines(out).size();
        };
        ASSERT_GE(readLines(2), 2u);
        killServer(dir);
        if (comesBack) {
            restartServer(dir);
            const std::size_t before = lines(out).size();
            EXPECT_GE(readLines(before + 2), before + 2) << "the fills did not come again";
            ::kill(pid_t(process.processId()), SIGINT);
        }
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), comesBack ? 0 : 1);
        EXPECT_EQ(process.readAllStandardError(),
                  comesBack ? gone : gone + "oscillograf: no fill came within 3 s\n");
        out += process.readAllStandardOutput();
        EXPECT_TRUE(out.endsWith('\n'));
        if (!comesBack)
            restartServer(dir); // for the tests after this one
    }
}

// Each failure is one line beginning with the program's name, never a box, with status 1; an
// output that cannot be written leaves the file it would have replaced as it was.
TEST_F(LiveCaptureTest, FailuresAreOneLine)
{
    struct Case {
        QStringList args;
        const char *says;
    };
    const Case cases[] = {
        {{"--source", "no-such-source", "--measure"},
         "oscillograf: no source 'no-such-source': the sources are "},
        {{"--rate", "500000", "--measure"}, "oscillograf: the source does not capture at 500000 Hz"},
        {{"-o", "no/such/folder/x.gif"}, "oscillograf: cannot write 'no/such/folder/x.gif': "},
    };
    for (const Case &c : cases) {
        const CaptureRun run = capture(home.path(), c.args);
        EXPECT_EQ(run.status, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(c.says)) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }

    // A disk too small for the snapshot: the file of that name stays as it was.
    const QString small = path("small");
    OwnFileSystem disk(small, 16 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason();
    ASSERT_TRUE(home.write("small/keep.wav", "the user's own"));
    const CaptureRun run = capture(home.path(), {"--rate", serverRate(), "-o", "small/keep.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith("oscillograf: cannot write 'small/keep.wav': ")) << run.err.toStdString();
    EXPECT_EQ(contents(path("small/keep.wav")), QByteArray("the user's own"));
}

} // namespace

namespace {

// Without a sound server the capture says so in one line, before anything else.
TEST(LiveCaptureWithoutServer, SaysSoInOneLine)
{
    TemporaryStartFolder home;
    ASSERT_TRUE(home.isValid());
    const CaptureRun run = capture(home.path(), {"--measure"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QByteArray("oscillograf: no sound server answers\n"));
    EXPECT_TRUE(run.out.isEmpty());
}

} // namespace
