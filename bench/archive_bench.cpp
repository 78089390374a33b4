// Storing the live screen in the archive: a typical frame (1000 us/div, trigger on, both channels
// and readouts over sines) from the screen to a numbered GIF file, and the encoding alone.
// The archive lives in a temporary folder (TMPDIR chooses the disk); each stored picture is removed
// outside the timed part, so the folder stays as small as a real one.
#include "archive.h"
#include "typical_frame.h"
#include <array>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// A capture buffer's worth of samples, as the window draws from.
std::array<std::uint8_t, 100001> samples{};
constexpr int FillFrames = 10000;

void setSample(int frame, int channel, int value)
{
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    samples[std::size_t(frame) * 4 + channel * 2] = v & 0xFF;
    samples[std::size_t(frame) * 4 + channel * 2 + 1] = v >> 8;
}

// A frame as the window shows it: 50 Hz on A, 100 Hz with some noise on B, 44100 Hz, divider 100.
const Screen &typicalFrame()
{
    static Screen screen;
    static bool drawn = false;
    if (!drawn) {
        std::uint32_t noise = 12345;
        for (int i = 0; i < int(FillFrames); ++i) {
            noise = noise * 1103515245u + 12345u;
            const double t = i / 44100.0;
            setSample(i, 0, int(8000 * std::sin(2 * M_PI * 50 * t)));
            setSample(i, 1, int(6000 * std::sin(2 * M_PI * 100 * t)) + int((noise >> 16) % 400) - 200);
        }
        drawTypicalFrame(screen, samples);
        drawn = true;
    }
    return screen;
}

void BM_EncodeArchiveGif(benchmark::State &state)
{
    const QImage &image = typicalFrame().image();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray gif = encodeArchiveGif(image);
        bytes = gif.size();
        benchmark::DoNotOptimize(gif.data());
    }
    state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeArchiveGif)->Unit(benchmark::kMicrosecond);

void BM_StoreInArchive(benchmark::State &state)
{
    const QImage &image = typicalFrame().image();
    QTemporaryDir home;
    if (!home.isValid() || !QDir(home.path()).mkdir(QStringLiteral("data"))) {
        state.SkipWithError("no temporary archive folder");
        return;
    }
    QFile counter(home.filePath(QStringLiteral("data/num.txt")));
    if (!counter.open(QIODevice::WriteOnly) || counter.write("0\r\n") != 3) {
        state.SkipWithError("no counter file");
        return;
    }
    counter.close();
    const QString previous = QDir::currentPath();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString stored = storeInArchive(home.path(), image);
        state.PauseTiming();
        bytes = QFile(stored).size();
        QFile::remove(stored);
        state.ResumeTiming();
    }
    QDir::setCurrent(previous);
    state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_StoreInArchive)->Unit(benchmark::kMicrosecond);

} // namespace
