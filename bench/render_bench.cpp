// Oscillograms of a long sound file: a minute of stereo 16-bit WAV at 44100 Hz, rendered fill
// after fill. Measured three ways: reading and drawing only, with the GIF or PNG encoding, and the
// whole command writing a numbered series of 200 GIF or PNG files with 1, 2, 4, 8 and 15 jobs and
// with one a processor (processor time of the whole process, and wall time). The PNG encoder's
// compression settings are measured on their own, with the size of the file each makes. And a
// stored snapshot drawn again from its file.
#include "png_picture.h"
#include "render.h"
#include "renderer.h"
#include "snapshot_sound.h"
#include "sound_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <optional>
#include <png.h>
#include <sndfile.h>
#include <sstream>
#include <vector>
#include <zlib.h>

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
    options.set(*wordNamed("trigger"), true);
    options.set(*wordNamed("timebase"), std::int32_t(10000)); // the most samples examined per frame
    return renderSetup(options, Rate);
}

void renderFills(benchmark::State &state, std::optional<PictureFormat> encode)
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
            bytes += encodePicture(renderer.screen(), *encode).size();
        benchmark::DoNotOptimize(renderer.traceMemory().span[0]);
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (encode)
        state.counters["file_bytes"] = double(bytes) / double(state.iterations());
}

} // namespace

void BM_RenderReadAndDraw(benchmark::State &state)
{
    renderFills(state, std::nullopt);
}
BENCHMARK(BM_RenderReadAndDraw)->Unit(benchmark::kMicrosecond);

void BM_RenderReadDrawEncodeGif(benchmark::State &state)
{
    renderFills(state, PictureFormat::Gif);
}
BENCHMARK(BM_RenderReadDrawEncodeGif)->Unit(benchmark::kMicrosecond);

void BM_RenderReadDrawEncodePng(benchmark::State &state)
{
    renderFills(state, PictureFormat::Png);
}
BENCHMARK(BM_RenderReadDrawEncodePng)->Unit(benchmark::kMicrosecond);

// One screen encoded as PNG with zlib level range(0), strategy range(1) and libpng's row filters
// (range(2): 0 none, 1 all), for the choice of the renderer's settings.
void BM_EncodePngCompression(benchmark::State &state)
{
    SoundFile file(longFile());
    SoundRenderer renderer(file, renderSetup(RenderOptions{}, Rate)); // the shipped settings
    renderer.renderFill(Rate);
    const PngCompression compression{int(state.range(0)), int(state.range(1)),
                                     state.range(2) ? PNG_ALL_FILTERS : PNG_FILTER_NONE};
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray png = encodePng(renderer.screen().image(), compression);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_EncodePngCompression)
    ->ArgNames({"level", "strategy", "filters"})
    ->ArgsProduct({{1, 3, 6, 9}, {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The command as run: 200 fills written as out-0001 ... out-0200, GIF (range(0) 0) or PNG (1),
// with range(1) jobs (0: the default, one a processor).
void BM_RenderCommandSeries(benchmark::State &state)
{
    QTemporaryDir out;
    const QString output =
        QDir(out.path()).filePath(state.range(0) ? QStringLiteral("out.png") : QStringLiteral("out.gif"));
    const std::string input = longFile().toStdString();
    const std::string outputName = output.toStdString();
    std::vector<std::string_view> args{input,        "-o",    outputName,  "--frames", "200",
                                       "--timebase", "10000", "--trigger", "on"};
    const std::string jobs = std::to_string(state.range(1));
    if (state.range(1) > 0)
        args.insert(args.end(), {"--jobs", jobs});
    for (auto _ : state) {
        std::ostringstream sink;
        if (runRender(args, sink, sink) != 0)
            state.SkipWithError(sink.str().c_str());
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(200.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCommandSeries)
    ->ArgNames({"png", "jobs"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8, 15, 0}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
