// Oscillograms of a long sound file: a minute of stereo 16-bit WAV at 44100 Hz, rendered fill
// after fill. Measured three ways: reading and drawing only, with the GIF encoding, and the whole
// command writing a numbered series of GIF files. And a stored snapshot drawn again from its file.
#include "render.h"
#include "renderer.h"
#include "snapshot_sound.h"
#include "sound_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <sndfile.h>
#include <sstream>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr std::int64_t Frames = 60LL * Rate;

// The long file, written once for all the benchmarks.
const QString &longFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString name = QDir(folder.path()).filePath(QStringLiteral("long.wav"));
        SF_INFO info{};
        info.samplerate = Rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *file = sf_open(name.toLocal8Bit().constData(), SFM_WRITE, &info);
        std::vector<short> block(2 * 4410);
        for (std::int64_t at = 0; at < Frames; at += 4410) {
            for (int i = 0; i < 4410; ++i) {
                const double t = double(at + i) / Rate;
                block[2 * i] = short(9000 * std::sin(2 * M_PI * 50 * t));
                block[2 * i + 1] = short(6000 * std::sin(2 * M_PI * 330 * t));
            }
            sf_writef_short(file, block.data(), 4410);
        }
        sf_close(file);
        return name;
    }();
    return path;
}

RenderSetup benchSetup()
{
    RenderOptions options;
    options.trigger = true;
    options.timeBase = 10000; // the most samples examined per frame
    return renderSetup(options, Rate);
}

void renderFills(benchmark::State &state, bool encode)
{
    SoundFile file(longFile());
    SoundRenderer renderer(file, benchSetup());
    std::int64_t start = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        renderer.renderFill(start);
        start = (start + std::int64_t(SampleLayout::FillFrames)) %
                (Frames - std::int64_t(SampleLayout::FillFrames));
        if (encode)
            bytes += encodePicture(renderer.screen(), PictureFormat::Gif).size();
        benchmark::DoNotOptimize(renderer.traceMemory().span[0]);
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (encode)
        state.counters["gif_bytes"] = double(bytes) / double(state.iterations());
}

} // namespace

void BM_RenderReadAndDraw(benchmark::State &state)
{
    renderFills(state, false);
}
BENCHMARK(BM_RenderReadAndDraw)->Unit(benchmark::kMicrosecond);

void BM_RenderReadDrawEncodeGif(benchmark::State &state)
{
    renderFills(state, true);
}
BENCHMARK(BM_RenderReadDrawEncodeGif)->Unit(benchmark::kMicrosecond);

// The command as run: 200 fills written as out-0001.gif ... out-0200.gif.
void BM_RenderCommandSeries(benchmark::State &state)
{
    QTemporaryDir out;
    const QString output = QDir(out.path()).filePath(QStringLiteral("out.gif"));
    const std::string input = longFile().toStdString();
    const std::string outputName = output.toStdString();
    const std::vector<std::string_view> args{input,        "-o",    outputName,  "--frames", "200",
                                             "--timebase", "10000", "--trigger", "on"};
    for (auto _ : state) {
        std::ostringstream sink;
        if (runRender(args, sink, sink) != 0)
            state.SkipWithError(sink.str().c_str());
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(200.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCommandSeries)->Unit(benchmark::kMillisecond);

// A snapshot as F2 stores it: one fill of sines at 44100 Hz, 1000 us/div, trigger on.
const QString &snapshotFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        std::vector<std::uint8_t> fill(SampleLayout::FillBytes);
        for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i) {
            const double t = double(i) / Rate;
            writeSample(fill, i, Channel::A, std::int16_t(8000 * std::sin(2 * M_PI * 50 * t)));
            writeSample(fill, i, Channel::B, std::int16_t(6000 * std::sin(2 * M_PI * 100 * t)));
        }
        FrameSource source{shippedSettings(), StartUpFrameControls, {-96, 96}};
        source.settings.triggerOn = true;
        const QString name = QDir(folder.path()).filePath(QStringLiteral("1.wav"));
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            file.write(encodeSnapshotSound({source, fill}));
        return name;
    }();
    return path;
}

// `--render 1.wav -o again.gif` without the writing: the file opened, its comment read, the fill
// drawn and encoded as the archive's GIF.
void BM_RedrawSnapshot(benchmark::State &state)
{
    const RenderOptions options;
    for (auto _ : state) {
        SoundFile file(snapshotFile());
        SoundRenderer renderer(file, renderSetup(options, file));
        renderer.renderFill(0);
        const QByteArray gif = encodePicture(renderer.screen(), PictureFormat::Gif);
        benchmark::DoNotOptimize(gif.data());
    }
}
BENCHMARK(BM_RedrawSnapshot)->Unit(benchmark::kMicrosecond);
