// Capture through a real sound server: a private PulseAudio server plays a known signal into a
// null sink whose monitor is the default input (scripts/pulse-session.sh sets it up and passes the
// rate in OSC_PULSE_RATE). The capture service is driven with a plain receiver, and everything is
// judged by the captured content, never by the clock.
#include "capture_service.h"
#include "capture_test_support.h"
#include "fake_capture_device.h"
#include "qt_printers.h"
#include "ramp_frames.h"
#include "sound_device.h"
#include "test_signals.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace {

int rateUnderTest()
{
    bool ok = false;
    const int rate = qEnvironmentVariableIntValue("OSC_PULSE_RATE", &ok);
    return ok ? rate : 0;
}

// Runs the main loop for `ms` milliseconds.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

using Fill = std::vector<std::uint8_t>;

constexpr std::size_t FillFrames = CaptureService::FillFrames;
constexpr std::size_t FillBytes = CaptureService::FillBytes;

// Empty when frames [0, frames) of `fill` are consecutive ramp frames (A counting up by one modulo
// 65536, B its inverse); otherwise where and how they are not.
std::string rampFault(const Fill &fill, std::size_t frames = FillFrames)
{
    for (std::size_t k = 0; k < frames; ++k) {
        const std::uint16_t a = rampNumberAt(fill.data(), k);
        const auto b = static_cast<std::uint16_t>(sampleAt(fill.data(), k, 1));
        if (b != std::uint16_t(~a)) {
            std::ostringstream out;
            out << "frame " << k << ": A " << a << ", B " << b << " is not its inverse";
            return out.str();
        }
        if (k > 0 && a != std::uint16_t(rampNumberAt(fill.data(), k - 1) + 1)) {
            std::ostringstream out;
            out << "frame " << k << ": A " << a << " does not follow " << rampNumberAt(fill.data(), k - 1);
            return out.str();
        }
    }
    return {};
}

// Frames between the last frame of one ramp fill and the first of the next, modulo 65536.
int rampGap(const Fill &earlier, const Fill &later)
{
    const std::uint16_t last = rampNumberAt(earlier.data(), FillFrames - 1);
    const std::uint16_t first = rampNumberAt(later.data(), 0);
    return std::uint16_t(first - last - 1);
}

struct ChannelMeasure {
    int minimum = 0;
    int maximum = 0;
    double frequency = 0; // from the rising zero crossings, in Hz
};

ChannelMeasure measure(const Fill &fill, int channel, int rate)
{
    ChannelMeasure m;
    m.minimum = m.maximum = sampleAt(fill.data(), 0, channel);
    double firstCrossing = -1;
    double lastCrossing = -1;
    int crossings = 0;
    for (std::size_t k = 1; k < FillFrames; ++k) {
        const int previous = sampleAt(fill.data(), k - 1, channel);
        const int sample = sampleAt(fill.data(), k, channel);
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
        ASSERT_GT(m_rate, 0) << "OSC_PULSE_RATE is not set: run this through scripts/pulse-session.sh";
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
        return Fill(m_service.buffer().begin(), m_service.buffer().begin() + FillBytes);
    }

    // Opens the service at `rate` and gathers `count` fills, pausing `pauseMs` before each
    // hand-back as the acquisition cycle does. The buffer is held afterwards.
    std::vector<Fill> captureFills(int rate, int count, int pauseMs)
    {
        std::vector<Fill> fills;
        QEventLoop loop;
        m_receiver.onFill = [&] {
            fills.push_back(currentFill());
            if (int(fills.size()) >= count) {
                loop.quit();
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
    SoundDevice m_device;
    RecordingReporter m_reporter;
    CaptureService m_service{m_device, m_reporter};
    FillReceiver m_receiver{m_service};
};

TEST_F(SoundServerCapture, RampIsBitExactGapFreeAndInOrder)
{
    // The pause before each hand-back spans about 8000 frames at every rate (at least 40 ms): input
    // that came during it must not open the next fill. A gap that reached a whole turn of the ramp
    // (65536 frames) would be read modulo it; the pause keeps the gap far below that.
    const int pauseMs = std::max(40, 8000 * 1000 / m_rate);
    const int pauseFrames = int(std::lround(double(pauseMs) * m_rate / 1000.0));
    const std::vector<Fill> fills = captureFills(m_rate, 6, pauseMs);
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_TRUE(m_reporter.failures.isEmpty()) << m_reporter.failures.join(", ").toStdString();

    // The first fill may still carry the server's start; from the second on, every fill is one
    // unbroken stretch of the ramp, and each begins after the pause.
    for (std::size_t i = 1; i < fills.size(); ++i) {
        SCOPED_TRACE("fill " + std::to_string(i));
        EXPECT_EQ(rampFault(fills[i]), "");
        if (i >= 2) {
            const int gap = rampGap(fills[i - 1], fills[i]);
            EXPECT_GE(gap, pauseFrames / 2) << "pause of " << pauseFrames << " frames";
        }
    }
    EXPECT_TRUE(std::all_of(m_service.buffer().begin() + FillBytes, m_service.buffer().end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST_F(SoundServerCapture, SinesKeepTheirLevelAndFrequency)
{
    const std::vector<Fill> fills = captureFills(m_rate, 4, 20);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_TRUE(m_reporter.failures.isEmpty()) << m_reporter.failures.join(", ").toStdString();
    struct Expected {
        const char *name;
        int channel;
        testsignal::Sine sine;
    };
    const Expected channels[] = {{"A", 0, testsignal::SineA}, {"B", 1, testsignal::SineB}};
    for (std::size_t i = 1; i < fills.size(); ++i) {
        for (const Expected &e : channels) {
            SCOPED_TRACE("fill " + std::to_string(i) + ", channel " + e.name);
            const ChannelMeasure m = measure(fills[i], e.channel, m_rate);
            // The samples pass unchanged: the peaks are the amplitude within rounding.
            EXPECT_NEAR(m.maximum, e.sine.amplitude, 2);
            EXPECT_NEAR(m.minimum, -e.sine.amplitude, 2);
            // The rate is right when the captured sine has the frequency the player was given.
            EXPECT_NEAR(m.frequency, e.sine.frequency, e.sine.frequency * 0.005);
        }
    }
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
        while (kept < FillFrames && std::equal(returned.end() - 4 * std::ptrdiff_t(kept + 1),
                                               returned.end() - 4 * std::ptrdiff_t(kept),
                                               previous.end() - 4 * std::ptrdiff_t(kept + 1)))
            ++kept;
        const std::size_t fresh = FillFrames - kept;
        m_service.close();
        if (fresh == 0)
            continue;
        judged = true;
        EXPECT_LT(fresh, FillFrames);
        EXPECT_EQ(rampFault(returned, fresh), "");
        EXPECT_NE(rampNumberAt(returned.data(), 0), rampNumberAt(previous.data(), 0));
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

TEST(NoSoundServer, FourFailuresAndTheProgramStaysUp)
{
    SoundDevice device;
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
