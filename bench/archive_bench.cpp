// Storing the live screen in the archive: a typical frame (1000 us/div, trigger on, both channels
// and readouts over sines) from the screen to a numbered GIF file, alone and with the sound file of
// its fill beside it, and the encodings alone.
// The archive lives in a temporary folder (TMPDIR chooses the disk); each stored picture is removed
// outside the timed part, so the folder stays as small as a real one.
#include "archive.h"
#include "gif_picture.h"
#include "snapshot_sound.h"
#include "typical_frame.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// A frame as the window shows it: 50 Hz on A, 100 Hz with some noise on B, 44100 Hz, divider 100.
const Screen &typicalFrame()
{
    static Screen screen;
    static bool drawn = false;
    if (!drawn) {
        drawTypicalFrame(screen, *typicalFill(true));
        drawn = true;
    }
    return screen;
}

// The archive's busy time shows nothing here.
struct NoBusyIndicator final : BusyIndicator {
    void begin() override {}
    void end() override {}
};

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

// The typical frame's fill and what drew it.
SnapshotSound typicalSound()
{
    static const std::unique_ptr<SampleBuffer> fill = typicalFill(true);
    return {{typicalSettings(), StartUpFrameControls, {}},
            std::span<const std::uint8_t>(fill->data(), SampleLayout::FillBytes)};
}

void BM_EncodeSnapshotSound(benchmark::State &state)
{
    const SnapshotSound sound = typicalSound();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray wav = encodeSnapshotSound(sound);
        bytes = wav.size();
        benchmark::DoNotOptimize(wav.data());
    }
    state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeSnapshotSound)->Unit(benchmark::kMicrosecond);

// F2: the picture, and with `withSound` its sound file too.
void storeFrames(benchmark::State &state, bool withSound)
{
    const QImage &image = typicalFrame().image();
    const SnapshotSound sound = typicalSound();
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
        NoBusyIndicator busy;
        const QString stored = storeInArchive(home.path(), image, busy, withSound ? &sound : nullptr);
        state.PauseTiming();
        const QString soundFile = stored.chopped(4) + QStringLiteral(".wav");
        bytes = QFile(stored).size() + QFile(soundFile).size();
        QFile::remove(stored);
        QFile::remove(soundFile);
        state.ResumeTiming();
    }
    QDir::setCurrent(previous);
    state.counters["file_bytes"] = double(bytes);
}

void BM_StoreInArchive(benchmark::State &state)
{
    storeFrames(state, false);
}
BENCHMARK(BM_StoreInArchive)->Unit(benchmark::kMicrosecond);

void BM_StoreInArchiveWithSound(benchmark::State &state)
{
    storeFrames(state, true);
}
BENCHMARK(BM_StoreInArchiveWithSound)->Unit(benchmark::kMicrosecond);

} // namespace
