// Capture through a real sound server: a private PulseAudio server plays a known signal into a
// null sink whose monitor is the default input (scripts/sound-server/session.sh sets it up and passes the
// rate in OSC_PULSE_RATE). The capture service is driven with a plain receiver, and everything is
// judged by the captured content, never by the clock.
#include "capture_service.h"
#include "capture_test_support.h"
#include "fake_capture_device.h"
#include "pulse_device.h"
#include "qt_printers.h"
#include "ramp_frames.h"
#include "sound_sources.h"
#include "test_signals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

int rateUnderTest()
{
    bool ok = false;
    const int rate = qEnvironmentVariableIntValue("OSC_PULSE_RATE", &ok);
    return ok ? rate : 0;
}

// Frames of the test server's cycle, where it hands input on a cycle at a time (PipeWire in a
// virtual machine, see scripts/sound-server/start.sh); 0 where input comes as it is captured.
int serverCycleFrames()
{
    return qEnvironmentVariableIntValue("OSC_TEST_SERVER_CYCLE_FRAMES");
}

// How much earlier than a hand-back the first frame of the next fill may have been captured: the
// device tells when input was captured from when it came, to within a few milliseconds, and where
// the server hands input on a cycle at a time, to within a cycle.
int handBackSlackFrames(int rate)
{
    return 15 * rate / 1000 + serverCycleFrames();
}

// Runs the main loop for `ms` milliseconds.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the main loop until `done` holds or `ms` milliseconds have passed; whether it holds.
template <typename Done> bool runUntil(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        runFor(10);
    return done();
}

// Runs a program of the test session to its end and returns its standard output.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pactl(const QStringList &arguments)
{
    return run(QStringLiteral("pactl"), arguments);
}

// The `pactl list source-outputs` entries of the program's capture streams.
QStringList ourSourceOutputs()
{
    const QStringList entries = pactl({QStringLiteral("list"), QStringLiteral("source-outputs")})
                                    .split(QRegularExpression(QStringLiteral("\\n(?=Source Output #)")));
    QStringList ours;
    for (const QString &entry : entries)
        if (entry.contains(QStringLiteral("media.name = \"Вход осциллографа\"")))
            ours << entry;
    return ours;
}

// The entry of the program's capture stream; empty when there is none.
QString ourSourceOutput()
{
    const QStringList ours = ourSourceOutputs();
    return ours.isEmpty() ? QString() : ours.first();
}

// The name of the source the program's capture stream reads from; empty when there is none.
QString sourceOfOurStream()
{
    const QRegularExpressionMatch index =
        QRegularExpression(QStringLiteral("\\n\\s*Source: (\\d+)\\n")).match(ourSourceOutput());
    if (!index.hasMatch())
        return {};
    for (const QString &line :
         pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
             .split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 1 && fields[0] == index.captured(1))
            return fields[1];
    }
    return {};
}

using Fill = std::vector<std::uint8_t>;

using Fill = std::vector<std::uint8_t>;

using SampleLayout::FillBytes;
using SampleLayout::FillFrames;

// The test's player can run dry on a busy machine (seen with PipeWire's pulse server); the sink
// then plays silence in place of a stretch of the ramp, and a second client recording the sink
// sees the same silence at the same places: it is what the source carried. A captured sample is
// therefore judged either the ramp's sample at its place or silence (0); a sample missing, added
// or out of order shifts everything after it and is still found.
bool silentOrRamp(std::size_t frame, SampleView samples, std::uint16_t first)
{
    const auto expectedA = std::uint16_t(first + frame);
    const auto a = static_cast<std::uint16_t>(samples.sample(frame, Channel::A));
    const auto b = static_cast<std::uint16_t>(samples.sample(frame, Channel::B));
    return (a == expectedA || a == 0) && (b == std::uint16_t(~expectedA) || b == 0);
}

// The ramp number frame 0 of `fill` would have: found from its first frame that carries the ramp
// (not silence); empty when none does.
std::optional<std::uint16_t> rampStart(const Fill &fill, std::size_t frames = FillFrames)
{
    for (std::size_t k = 0; k < frames; ++k) {
        const std::uint16_t a = rampNumberAt(fill, k);
        const auto b = static_cast<std::uint16_t>(SampleView(fill).sample(k, Channel::B));
        if (a != 0 && b != 0 && b == std::uint16_t(~a))
            return std::uint16_t(a - k);
    }
    return std::nullopt;
}

// How many frames of `fill` have silence in the ramp's place (see silentOrRamp).
std::size_t silentFrames(const Fill &fill, std::size_t frames = FillFrames)
{
    const std::uint16_t first = rampStart(fill, frames).value_or(0);
    std::size_t silent = 0;
    for (std::size_t k = 0; k < frames; ++k) {
        const auto expectedA = std::uint16_t(first + k);
        const auto a = static_cast<std::uint16_t>(SampleView(fill).sample(k, Channel::A));
        const auto b = static_cast<std::uint16_t>(SampleView(fill).sample(k, Channel::B));
        if ((a == 0 && expectedA != 0) || (b == 0 && std::uint16_t(~expectedA) != 0))
            ++silent;
    }
    return silent;
}

// Empty when frames [0, frames) of `fill` are consecutive ramp frames (A counting up by one modulo
// 65536, B its inverse), silence standing in for some of them; otherwise where and how they are not.
std::string rampFault(const Fill &fill, std::size_t frames = FillFrames)
{
    const std::optional<std::uint16_t> first = rampStart(fill, frames);
    if (!first)
        return "no frame carries the ramp";
    for (std::size_t k = 0; k < frames; ++k) {
        if (!silentOrRamp(k, SampleView(fill), *first)) {
            std::ostringstream out;
            out << "frame " << k << ": A " << rampNumberAt(fill, k) << ", B "
                << static_cast<std::uint16_t>(SampleView(fill).sample(k, Channel::B)) << " is not the ramp's "
                << std::uint16_t(*first + k) << " (nor silence)";
            return out.str();
        }
    }
    return {};
}

// Frames between the last frame of one ramp fill and the first of the next, modulo 65536.
int rampGap(const Fill &earlier, const Fill &later)
{
    const auto last = std::uint16_t(rampStart(earlier).value_or(0) + FillFrames - 1);
    const std::uint16_t first = rampStart(later).value_or(0);
    return std::uint16_t(first - last - 1);
}

// From the second fill on, each fill is one unbroken stretch of the ramp; from the third on, the
// frames between it and the fill before number at least `minimumGap` (and at most `maximumGap`).
void expectRampFillsApart(const std::vector<Fill> &fills, int minimumGap, std::optional<int> maximumGap = {})
{
    std::size_t silent = 0;
    for (std::size_t i = 1; i < fills.size(); ++i) {
        SCOPED_TRACE("fill " + std::to_string(i));
        EXPECT_EQ(rampFault(fills[i]), "");
        silent += silentFrames(fills[i]);
        if (i >= 2) {
            const int gap = rampGap(fills[i - 1], fills[i]);
            EXPECT_GE(gap, minimumGap);
            if (maximumGap) {
                EXPECT_LE(gap, *maximumGap);
            }
        }
    }
    if (silent > 0)
        std::cout << "the player ran dry: " << silent << " frames of silence in the ramp's place\n";
    ::testing::Test::RecordProperty("player_silence_frames", int(silent));
}

// Whether `fill` holds a stretch of silence on both channels where the player ran dry (the test
// sines are silent on both channels at once for a frame at most).
bool hasPlayerSilence(const Fill &fill)
{
    constexpr std::size_t Stretch = 16;
    std::size_t run = 0;
    for (std::size_t k = 0; k < FillFrames; ++k) {
        const bool silent =
            SampleView(fill).sample(k, Channel::A) == 0 && SampleView(fill).sample(k, Channel::B) == 0;
        run = silent ? run + 1 : 0;
        if (run >= Stretch)
            return true;
    }
    return false;
}

struct ChannelMeasure {
    int minimum = 0;
    int maximum = 0;
    double frequency = 0; // from the rising zero crossings, in Hz
};

ChannelMeasure measure(const Fill &fill, int channel, int rate)
{
    ChannelMeasure m;
    m.minimum = m.maximum = SampleView(fill).sample(0, Channel(channel));
    double firstCrossing = -1;
    double lastCrossing = -1;
    int crossings = 0;
    for (std::size_t k = 1; k < FillFrames; ++k) {
        const int previous = SampleView(fill).sample(k - 1, Channel(channel));
        const int sample = SampleView(fill).sample(k, Channel(channel));
        m.minimum = std::min(m.minimum, sample);
        m.maximum = std::max(m.maximum, sample);
        if (previous < 0 && sample >= 0) {
            const double at = double(k - 1) + double(-previous) / double(sample - previous);
            if (crossings == 0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    if (crossings >= 2)
        m.frequency = double(crossings - 1) / (lastCrossing - firstCrossing) * rate;
    return m;
}

class SoundServerCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_rate = rateUnderTest();
        ASSERT_GT(m_rate, 0) << "OSC_PULSE_RATE is not set: run this through scripts/sound-server/session.sh";
        // The source whose content the server passes on unchanged (see scripts/sound-server/start.sh);
        // empty: the default source.
        m_device.setSourceName(qEnvironmentVariable("OSC_TEST_CAPTURE_SOURCE").toStdString());
    }
    void TearDown() override
    {
        m_receiver.onFill = nullptr;
        m_service.reset();
        m_service.close();
        m_receiver.deliver();
    }

    double fillMs() const { return 1000.0 * double(FillFrames) / m_rate; }

    Fill currentFill() const
    {
        return Fill(m_service.buffer().bytes().begin(), m_service.buffer().bytes().begin() + FillBytes);
    }

    // How the pause before a hand-back passes: asleep (nothing runs meanwhile) or in the event
    // loop, as the window's refresh pause does (the device goes on reading and dropping input).
    enum class Pause { Asleep, InTheLoop };

    // Opens the service at `rate` and gathers `count` fills, pausing `pauseMs` before each
    // hand-back as the acquisition cycle does. The buffer is held afterwards.
    std::vector<Fill> captureFills(int rate, int count, int pauseMs, Pause pause = Pause::Asleep)
    {
        std::vector<Fill> fills;
        QEventLoop loop;
        m_receiver.onFill = [&] {
            fills.push_back(currentFill());
            if (int(fills.size()) >= count) {
                loop.quit();
                return;
            }
            if (pause == Pause::InTheLoop) {
                QTimer::singleShot(pauseMs, &m_service, &CaptureService::handBack);
                return;
            }
            QThread::msleep(static_cast<unsigned long>(pauseMs));
            m_service.handBack();
        };
        m_service.open(rate);
        if (m_service.isOpen()) {
            // Generous: four times the time the fills need, and then some.
            const double needMs = count * (1000.0 * double(FillFrames) / rate + pauseMs);
            QTimer::singleShot(int(4 * needMs) + 20000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        m_receiver.onFill = nullptr;
        return fills;
    }

    int m_rate = 0;
    // The service is reset and closed before the device goes.
    PulseDevice m_device;
    RecordingReporter m_reporter;
    CaptureService m_service{m_device, m_reporter};
    FillReceiver m_receiver{m_service};
};

TEST_F(SoundServerCapture, RampIsBitExactGapFreeAndInOrder)
{
    // The pause before each hand-back spans about 8000 frames at every rate (at least 40 ms): input
    // that came during it must not open the next fill. A gap that reached a whole turn of the ramp
    // (65536 frames) would be read modulo it; the pause keeps the gap far below that. It is at least
    // twice what a fill may begin before the hand-back.
    const int pauseMs =
        std::max({40, 8000 * 1000 / m_rate, 2 * handBackSlackFrames(m_rate) * 1000 / m_rate + 1});
    const int pauseFrames = int(std::lround(double(pauseMs) * m_rate / 1000.0));
    const std::vector<Fill> fills = captureFills(m_rate, 6, pauseMs);
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_TRUE(m_reporter.failures.isEmpty()) << m_reporter.failures.join(", ").toStdString();

    // The first fill may still carry the server's start; from the second on, every fill is one
    // unbroken stretch of the ramp, and each begins after the pause.
    expectRampFillsApart(fills, pauseFrames / 2);
    EXPECT_TRUE(std::all_of(m_service.buffer().bytes().begin() + FillBytes, m_service.buffer().bytes().end(),
                            [](std::uint8_t b) { return b == 0; }));
}

// The first fill after an open is the ramp from its first frame: not the silence PipeWire's pulse
// server sends as a new stream's first input (one cycle of its graph), nor input from before the open.
TEST_F(SoundServerCapture, TheFirstFillAfterAnOpenHoldsNoSilenceFromTheStreamsStart)
{
    for (int open = 1; open <= 4; ++open) {
        SCOPED_TRACE("open " + std::to_string(open));
        const std::vector<Fill> fills = captureFills(m_rate, 1, 0);
        m_service.reset();
        m_service.close();
        m_receiver.deliver();
        ASSERT_EQ(fills.size(), 1u);
        const SampleView first(fills[0]);
        EXPECT_FALSE(first.sample(0, Channel::A) == 0 && first.sample(0, Channel::B) == 0);
        EXPECT_EQ(rampFault(fills[0]), "");
    }
}

// PipeWire runs its whole graph at the shortest cycle any of its nodes asks for, and its pulse
// server makes a record stream's fragment that node's latency. The stream asks for no shorter cycle
// than PipeWire's longest default one (2048 frames), so that the desktop's sound runs as it would
// without the scope.
TEST_F(SoundServerCapture, TheStreamLeavesPipeWiresCycleAsItIs)
{
    if (!pactl({QStringLiteral("info")}).contains(QStringLiteral("PipeWire")))
        GTEST_SKIP() << "PulseAudio runs no graph cycle";
    ASSERT_EQ(captureFills(m_rate, 1, 0).size(), 1u);
    const QString entry = ourSourceOutput();
    const QRegularExpressionMatch latency =
        QRegularExpression(QStringLiteral("node\\.latency = \"(\\d+)/(\\d+)\"")).match(entry);
    ASSERT_TRUE(latency.hasMatch()) << entry.toStdString();
    EXPECT_GE(latency.captured(1).toDouble() / latency.captured(2).toDouble(), 2048.0 / m_rate)
        << latency.captured(0).toStdString();
}

// A long pause spent in the event loop: the device reads the input that comes meanwhile in
// batches and drops it, and the next fill still begins after the hand-back, gap-free.
TEST_F(SoundServerCapture, AHoldSpentInTheEventLoopStillStartsTheNextFillAtTheHandBack)
{
    // Longer than the device's reads while it holds (every 100 ms), shorter than half a turn of
    // the ramp (65536 frames), so that the gap reads true.
    const int pauseMs = std::min(350, 30000 * 1000 / m_rate);
    const int pauseFrames = int(std::lround(double(pauseMs) * m_rate / 1000.0));
    const int slackFrames = handBackSlackFrames(m_rate);
    const std::vector<Fill> fills = captureFills(m_rate, 4, pauseMs, Pause::InTheLoop);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_TRUE(m_reporter.failures.isEmpty()) << m_reporter.failures.join(", ").toStdString();
    // Input read and held back during the pause would open the fill with frames up to 100 ms old;
    // what arrives after the hand-back is at most a few milliseconds, or a server's cycle, old.
    expectRampFillsApart(fills, pauseFrames - slackFrames, pauseFrames * 3 / 2);
}

TEST_F(SoundServerCapture, SinesKeepTheirLevelAndFrequency)
{
    const std::vector<Fill> fills = captureFills(m_rate, 6, 20);
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_TRUE(m_reporter.failures.isEmpty()) << m_reporter.failures.join(", ").toStdString();
    struct Expected {
        const char *name;
        int channel;
        testsignal::Sine sine;
    };
    const Expected channels[] = {{"A", 0, testsignal::SineA}, {"B", 1, testsignal::SineB}};
    // Fills where the player ran dry show its silence, not the capture: they are left out.
    int judged = 0;
    for (std::size_t i = 1; i < fills.size(); ++i) {
        if (hasPlayerSilence(fills[i]))
            continue;
        ++judged;
        for (const Expected &e : channels) {
            SCOPED_TRACE("fill " + std::to_string(i) + ", channel " + e.name);
            const ChannelMeasure m = measure(fills[i], e.channel, m_rate);
            // The samples pass unchanged: the peaks are the amplitude within rounding.
            EXPECT_NEAR(m.maximum, e.sine.amplitude, 2);
            EXPECT_NEAR(m.minimum, -e.sine.amplitude, 2);
            // The rate is right when the captured sine has the frequency the player was given.
            EXPECT_NEAR(m.frequency, e.sine.frequency, e.sine.frequency * 0.001);
        }
    }
    EXPECT_GE(judged, 2) << "the player ran dry in most fills";
}

TEST_F(SoundServerCapture, ResetReturnsTheFramesCapturedSoFar)
{
    // A reset about 40% into a fill: the buffer comes back at once holding the new frames at its
    // start and the previous fill's frames after them. Should the fill end before the reset, or
    // no frame have come yet, the attempt says nothing and is made again.
    bool judged = false;
    for (int attempt = 0; attempt < 5 && !judged; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const std::vector<Fill> fills = captureFills(m_rate, 2, 0);
        ASSERT_EQ(fills.size(), 2u);
        const Fill &previous = fills[1];
        ASSERT_EQ(rampFault(previous), "");

        const int before = m_receiver.fills;
        m_service.handBack();
        runFor(int(0.4 * fillMs()));
        if (m_receiver.fills != before) {
            m_service.reset();
            m_service.close();
            m_receiver.deliver();
            continue;
        }
        m_service.reset();
        m_receiver.deliver();
        ASSERT_EQ(m_receiver.fills, before + 1);

        const Fill returned = currentFill();
        std::size_t kept = 0; // trailing frames equal to the previous fill's
        constexpr auto frame = std::ptrdiff_t(SampleLayout::FrameBytes);
        while (kept < FillFrames && std::equal(returned.end() - frame * std::ptrdiff_t(kept + 1),
                                               returned.end() - frame * std::ptrdiff_t(kept),
                                               previous.end() - frame * std::ptrdiff_t(kept + 1)))
            ++kept;
        const std::size_t fresh = FillFrames - kept;
        m_service.close();
        if (fresh == 0)
            continue;
        judged = true;
        EXPECT_LT(fresh, FillFrames);
        EXPECT_EQ(rampFault(returned, fresh), "");
        EXPECT_NE(rampStart(returned, fresh), rampStart(previous));
    }
    EXPECT_TRUE(judged) << "no attempt caught a fill under way";
}

TEST_F(SoundServerCapture, RefusedRatesReportTheLastThreeFailuresAndTheNextRestartCaptures)
{
    // 0 is no rate at all; 400000 lies above the highest rate the server takes (384000).
    for (const int refused : {0, 400000}) {
        SCOPED_TRACE(refused);
        m_reporter.failures.clear();
        m_service.open(refused);
        EXPECT_EQ(m_reporter.failures, QStringList({QStringLiteral("Не открывается зв. карта / Error"),
                                                    QStringLiteral("error / Ошибка подготовки буфера"),
                                                    QStringLiteral("error / Ошибка включения")}));
        EXPECT_FALSE(m_service.isOpen());
        m_service.reset();
        m_service.close();
    }
    m_reporter.failures.clear();
    const std::vector<Fill> fills = captureFills(m_rate, 2, 0);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_TRUE(m_reporter.failures.isEmpty()) << m_reporter.failures.join(", ").toStdString();
    EXPECT_EQ(rampFault(fills[1]), "");
}

// Sources other than the default one. A second null sink that nothing plays into gives a source
// of silence (its monitor), where the default source gives the ramp.
class SoundServerSources : public SoundServerCapture {
protected:
    void SetUp() override
    {
        SoundServerCapture::SetUp();
        // These tests are about how the device picks its source.
        m_device.setSourceName({});
        m_quietModule = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                               QStringLiteral("sink_name=osc_quiet"), QStringLiteral("rate=%1").arg(m_rate),
                               QStringLiteral("format=s16le"), QStringLiteral("channels=2")})
                            .trimmed();
        ASSERT_FALSE(m_quietModule.isEmpty());
    }
    void TearDown() override
    {
        SoundServerCapture::TearDown();
        qunsetenv("PULSE_SOURCE");
        pactl({QStringLiteral("set-default-source"), QStringLiteral("osc_input")});
        if (!m_quietModule.isEmpty())
            pactl({QStringLiteral("unload-module"), m_quietModule});
    }

    // Captures from whatever source the device picks and checks that it was the quiet one.
    void expectTheQuietSourceCaptured()
    {
        const std::vector<Fill> fills = captureFills(m_rate, 2, 0);
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(sourceOfOurStream(), QStringLiteral("osc_quiet.monitor"));
        EXPECT_TRUE(std::all_of(fills[1].begin(), fills[1].end(), [](std::uint8_t b) { return b == 0; }));
        EXPECT_TRUE(m_reporter.failures.isEmpty()) << m_reporter.failures.join(", ").toStdString();
    }

    QString m_quietModule;
};

TEST_F(SoundServerSources, AMonitorAsTheDefaultSourceIsCapturedBitExact)
{
    pactl({QStringLiteral("set-default-source"), QStringLiteral("osc_sink.monitor")});
    const std::vector<Fill> fills = captureFills(m_rate, 3, 0);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(sourceOfOurStream(), QStringLiteral("osc_sink.monitor"));
    for (std::size_t i = 1; i < fills.size(); ++i) {
        SCOPED_TRACE("fill " + std::to_string(i));
        EXPECT_EQ(rampFault(fills[i]), "");
    }
}

TEST_F(SoundServerSources, ASourceChosenByNameIsCapturedInsteadOfTheDefault)
{
    m_device.setSourceName("osc_quiet.monitor");
    expectTheQuietSourceCaptured();
}

// A source named before it is there (the program has told the user so) is waited for: the service
// opens without a failure and without inputLost, nothing is captured meanwhile, and once the source
// appears its input is captured.
TEST_F(SoundServerSources, ASourceNamedBeforeItIsThereIsWaitedForWithoutFailures)
{
    QSignalSpy lost(&m_device, &PulseDevice::inputLost);
    QSignalSpy restored(&m_device, &PulseDevice::inputRestored);
    m_device.setSourceName("osc_later.monitor");
    m_receiver.onFill = [this] { m_service.handBack(); };
    m_service.open(m_rate);
    EXPECT_TRUE(m_reporter.failures.isEmpty()) << m_reporter.failures.join(", ").toStdString();
    EXPECT_TRUE(m_service.isOpen());
    runFor(1500); // longer than the device takes to try again after a fault
    EXPECT_EQ(m_receiver.fills, 0);
    EXPECT_FALSE(m_device.inputFlowing());
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(sourceOfOurStream(), QString()) << "captures from another source than the one named";

    const QString module =
        pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
               QStringLiteral("sink_name=osc_later"), QStringLiteral("rate=%1").arg(m_rate),
               QStringLiteral("format=s16le"), QStringLiteral("channels=2")})
            .trimmed();
    ASSERT_FALSE(module.isEmpty());
    EXPECT_TRUE(runUntil([this] { return m_receiver.fills >= 2; }, 20000)) << m_receiver.fills << " fills";
    EXPECT_EQ(sourceOfOurStream(), QStringLiteral("osc_later.monitor"));
    EXPECT_TRUE(m_device.inputFlowing());
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(restored.count(), 1);
    EXPECT_TRUE(m_reporter.failures.isEmpty()) << m_reporter.failures.join(", ").toStdString();
    m_service.reset();
    m_service.close();
    pactl({QStringLiteral("unload-module"), module});
}

TEST_F(SoundServerSources, PulseSourceIsHonoured)
{
    // Read when the device first talks to the server, as every client of the server does.
    qputenv("PULSE_SOURCE", "osc_quiet.monitor");
    expectTheQuietSourceCaptured();
}

TEST_F(SoundServerSources, MixersSeeTheProgramsNameIdIconAndStream)
{
    ASSERT_EQ(captureFills(m_rate, 1, 0).size(), 1u);
    const QString entry = ourSourceOutput();
    ASSERT_FALSE(entry.isEmpty());
    for (const char *property :
         {"application.name = \"Осциллограф\"", "application.id = \"io.github.osc_scope.Osc\"",
          "application.icon_name = \"io.github.osc_scope.Osc\"", "media.role = \"production\""})
        EXPECT_TRUE(entry.contains(QString::fromUtf8(property))) << property << " in\n"
                                                                 << entry.toStdString();
}

TEST_F(SoundServerSources, TheListNamesEverySourceAndMarksTheDefault)
{
    std::vector<SoundSource> sources;
    ASSERT_TRUE(listSoundSources(sources));
    const auto find = [&](const char *name) {
        return std::find_if(sources.begin(), sources.end(),
                            [&](const SoundSource &s) { return s.name == name; });
    };
    ASSERT_NE(find("osc_input"), sources.end());
    ASSERT_NE(find("osc_sink.monitor"), sources.end());
    ASSERT_NE(find("osc_quiet.monitor"), sources.end());
    EXPECT_TRUE(find("osc_input")->isDefault);
    EXPECT_EQ(std::count_if(sources.begin(), sources.end(), [](const SoundSource &s) { return s.isDefault; }),
              1);
    EXPECT_FALSE(find("osc_sink.monitor")->description.empty());

    std::ostringstream printed;
    ASSERT_TRUE(printSoundSources(printed));
    const std::string text = "\n" + printed.str();
    EXPECT_NE(text.find("\n* osc_input\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  osc_sink.monitor\t"), std::string::npos) << text;
}

// Faults while capturing: the server killed and started again, the source unloaded and loaded
// again. The device says so once and then delivers the ramp again without being reopened.
class SoundServerFaults : public SoundServerCapture {
protected:
    void SetUp() override
    {
        SoundServerCapture::SetUp();
        m_dir = qEnvironmentVariable("OSC_PULSE_DIR");
        ASSERT_FALSE(m_dir.isEmpty()) << "run this through scripts/sound-server/session.sh";
    }

    // Opens capture and hands every fill back at once; the fills gather in m_fills.
    void startCapturing()
    {
        m_receiver.onFill = [this] {
            m_fills.push_back(currentFill());
            m_service.handBack();
        };
        m_service.open(m_rate);
        ASSERT_TRUE(m_service.isOpen());
        ASSERT_TRUE(runUntil([this] { return m_fills.size() >= 2; }, 20000));
    }

    // After a fault has been reported: input comes back by itself, as the ramp again. (The last
    // fills are judged: the first after the player came back may still hold the silence before it.)
    void expectCaptureResumes(const QSignalSpy &lost, const QSignalSpy &restored)
    {
        const std::size_t before = m_fills.size();
        ASSERT_TRUE(runUntil([&] { return restored.count() > 0 && m_fills.size() >= before + 5; }, 30000))
            << restored.count() << " restorations, " << m_fills.size() - before << " fills";
        runFor(200);
        EXPECT_EQ(lost.count(), 1);
        EXPECT_EQ(restored.count(), 1);
        EXPECT_TRUE(m_device.inputFlowing());
        EXPECT_EQ(rampFault(m_fills[m_fills.size() - 2]), "");
        EXPECT_EQ(rampFault(m_fills.back()), "");
        EXPECT_TRUE(m_reporter.failures.isEmpty()) << m_reporter.failures.join(", ").toStdString();
    }

    static QString moduleIndex(const QString &name)
    {
        for (const QString &line :
             pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
                 .split(QLatin1Char('\n')))
            if (line.section(QLatin1Char('\t'), 1, 1) == name)
                return line.section(QLatin1Char('\t'), 0, 0);
        return QString();
    }

    // Unloads the null sink and the input remapped from its monitor: every source of the server
    // goes, so the server has nowhere to move the stream to.
    static void unplugTheSink()
    {
        for (const char *module : {"module-remap-source", "module-null-sink"}) {
            const QString index = moduleIndex(QString::fromLatin1(module));
            if (!index.isEmpty())
                pactl({QStringLiteral("unload-module"), index});
        }
    }

    QString script(const char *name) const
    {
        return QStringLiteral(OSC_SOURCE_DIR "/scripts/sound-server/") + QLatin1String(name);
    }

    QString m_dir;
    std::vector<Fill> m_fills;
};

TEST_F(SoundServerFaults, TheServerKilledAndStartedAgain)
{
    QSignalSpy lost(&m_device, &PulseDevice::inputLost);
    QSignalSpy restored(&m_device, &PulseDevice::inputRestored);
    startCapturing();
    ASSERT_TRUE(m_device.inputFlowing());

    QFile pidFile(m_dir + QStringLiteral("/server.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    run(QStringLiteral("kill"), {QStringLiteral("-KILL"), QString::fromLatin1(pidFile.readAll()).trimmed()});
    ASSERT_TRUE(runUntil([&] { return lost.count() > 0; }, 10000));
    EXPECT_EQ(lost.at(0).at(0).value<PulseDevice::Fault>(), PulseDevice::Fault::ServerGone);
    EXPECT_FALSE(m_device.inputFlowing());

    // The player and the generator went with the server: all three start again.
    const QString rate = QString::number(m_rate);
    run(QStringLiteral("bash"), {script("stop.sh"), m_dir});
    run(QStringLiteral("bash"), {script("start.sh"), m_dir, rate});
    run(QStringLiteral("bash"),
        {script("play.sh"), m_dir, rate, QStringLiteral(OSC_SIGNAL_GENERATOR), QStringLiteral("ramp")});
    expectCaptureResumes(lost, restored);
}

TEST_F(SoundServerFaults, TheSourceUnloadedAndLoadedAgain)
{
    // The null sink goes, and with it every source of the server (its monitor and the input
    // remapped from it): the server has nowhere to move the stream to. When the sink comes back,
    // its monitor appears before the source the device waits for.
    QSignalSpy lost(&m_device, &PulseDevice::inputLost);
    QSignalSpy restored(&m_device, &PulseDevice::inputRestored);
    // PipeWire's test server makes its sink in its own configuration, not as a module.
    if (moduleIndex(QStringLiteral("module-null-sink")).isEmpty())
        GTEST_SKIP() << "the server's sink is not a module that can be unloaded";
    m_device.setSourceName("osc_input");
    startCapturing();

    unplugTheSink();
    ASSERT_TRUE(runUntil([&] { return lost.count() > 0; }, 10000));
    EXPECT_EQ(lost.at(0).at(0).value<PulseDevice::Fault>(), PulseDevice::Fault::SourceGone);
    // The device waits for its source: nothing comes meanwhile, and nothing is said again.
    const std::size_t whileGone = m_fills.size();
    runFor(1500);
    EXPECT_LE(m_fills.size(), whileGone + 1); // the fill under way may have been completed
    EXPECT_EQ(lost.count(), 1);

    const QString rate = QString::number(m_rate);
    pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
           QStringLiteral("sink_name=osc_sink"), QStringLiteral("format=s16le"),
           QStringLiteral("rate=") + rate, QStringLiteral("channels=2"),
           QStringLiteral("channel_map=front-left,front-right")});
    runFor(300);
    EXPECT_EQ(restored.count(), 0) << "captures from another source than the one chosen";
    pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
           QStringLiteral("source_name=osc_input"), QStringLiteral("master=osc_sink.monitor"),
           QStringLiteral("channels=2"), QStringLiteral("channel_map=front-left,front-right"),
           QStringLiteral("master_channel_map=front-left,front-right"), QStringLiteral("remix=no")});
    // The player's stream went with its sink.
    run(QStringLiteral("bash"),
        {script("play.sh"), m_dir, rate, QStringLiteral(OSC_SIGNAL_GENERATOR), QStringLiteral("ramp")});
    expectCaptureResumes(lost, restored);
    EXPECT_EQ(sourceOfOurStream(), QStringLiteral("osc_input"));
}

// A source unplugged and plugged in again, three times, each time as soon as the device has said
// it is gone: the server announces the new source and then the default source set back to it,
// while the device is still making its stream again. Every cycle ends with the one stream capturing.
// (The source is a sink's monitor of its own; what it carries is not looked at.)
TEST_F(SoundServerFaults, ASourceUnpluggedAndPluggedAgainThreeTimesLeavesOneStream)
{
    const auto plugIn = [this] {
        return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                      QStringLiteral("sink_name=osc_plug"), QStringLiteral("rate=%1").arg(m_rate),
                      QStringLiteral("format=s16le"), QStringLiteral("channels=2")})
            .trimmed();
    };
    QString module = plugIn();
    ASSERT_FALSE(module.isEmpty());
    // Chosen as the default too: when it comes back, the server makes it the default again, and
    // announces that right after the new source.
    pactl({QStringLiteral("set-default-source"), QStringLiteral("osc_plug.monitor")});
    QSignalSpy lost(&m_device, &PulseDevice::inputLost);
    QSignalSpy restored(&m_device, &PulseDevice::inputRestored);
    m_device.setSourceName("osc_plug.monitor");
    startCapturing();
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        pactl({QStringLiteral("unload-module"), module});
        ASSERT_TRUE(runUntil([&] { return lost.count() == cycle; }, 10000));
        module = plugIn();
        ASSERT_FALSE(module.isEmpty());
        ASSERT_TRUE(runUntil([&] { return restored.count() == cycle; }, 10000));
    }
    const std::size_t before = m_fills.size();
    ASSERT_TRUE(runUntil([&] { return m_fills.size() >= before + 2; }, 10000));
    // Time for a stream the server was still making to appear.
    runFor(500);
    EXPECT_EQ(ourSourceOutputs().size(), 1) << ourSourceOutputs().join('\n').toStdString();
    EXPECT_EQ(lost.count(), 3);
    EXPECT_EQ(restored.count(), 3);
    EXPECT_TRUE(m_device.inputFlowing());
    m_service.reset();
    m_service.close();
    pactl({QStringLiteral("unload-module"), module});
    pactl({QStringLiteral("set-default-source"), QStringLiteral("osc_input")});
}

TEST(NoSoundServer, FourFailuresAndTheProgramStaysUp)
{
    PulseDevice device;
    RecordingReporter reporter;
    CaptureService service(device, reporter);
    FillReceiver receiver(service);
    service.open(44100);
    EXPECT_EQ(reporter.failures, QStringList({QStringLiteral("нет звуковой платы / Error"),
                                              QStringLiteral("Не открывается зв. карта / Error"),
                                              QStringLiteral("error / Ошибка подготовки буфера"),
                                              QStringLiteral("error / Ошибка включения")}));
    EXPECT_FALSE(service.isOpen());

    // The program goes on: the main loop runs, later operations report nothing, no fill ever comes.
    service.handBack();
    runFor(300);
    service.reset();
    service.close();
    runFor(100);
    EXPECT_EQ(reporter.failures.size(), 4);
    EXPECT_EQ(receiver.fills, 0);
}

} // namespace
