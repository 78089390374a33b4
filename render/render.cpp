#include "render.h"

#include "application_identity.h"
#include "csv_output.h"
#include "render_error.h"
#include "render_options.h"
#include "renderer.h"
#include "sound_file.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Qt's own notes (a missing runtime folder, a substituted font) are not the command's to show: its
// standard error holds only its own lines, and Qt's only when something fails.
void keepQtQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s: %s\n", ProgramName, message.toLocal8Bit().constData());
}

class QuietQt {
public:
    QuietQt() : m_previous(qInstallMessageHandler(keepQtQuiet)) {}
    ~QuietQt() { qInstallMessageHandler(m_previous); }
    QuietQt(const QuietQt &) = delete;
    QuietQt &operator=(const QuietQt &) = delete;

private:
    QtMessageHandler m_previous;
};

// The screen draws its readouts with the system's fonts, which need a GUI application. Without a
// display the offscreen platform gives the same fonts and the same glyphs.
std::unique_ptr<QGuiApplication> guiApplication()
{
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            throw RenderError("the renderer needs a GUI application for its fonts");
        return nullptr;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static std::string name = ProgramName;
    static char *argv[] = {name.data(), nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// The first frame of picture `index` (0-based) of the series.
std::int64_t fillStart(const RenderOptions &options, std::int32_t index, std::int32_t sampleRate)
{
    const double every = options.every.value_or(double(SampleLayout::FillFrames) / sampleRate);
    // A time far beyond any file's end is kept within range; its fill is silence all the same.
    const double frame = std::min((options.at + index * every) * sampleRate, 1e18);
    return static_cast<std::int64_t>(std::llrint(frame));
}

// The name of the output's picture `index` (0-based).
QString outputName(const RenderOptions &options, std::int32_t index)
{
    return options.frames > 1 ? seriesName(options.output, index + 1, options.frames) : options.output;
}

bool toStandardOutput(const RenderOptions &options)
{
    return isStandardOutput(options.output);
}

void render(const RenderOptions &options, std::ostream &out, std::ostream &err)
{
    SoundFile file(options.input);
    // Refused before anything is written: a picture written over the recording would lose it.
    if (!toStandardOutput(options))
        for (std::int32_t index = 0; index < options.frames; ++index)
            if (const QString name = outputName(options, index); file.isSameFile(name))
                throw RenderError("cannot write " + quoted(name) + ": it is the input file");
    const auto app = guiApplication();
    const RenderSetup setup = renderSetup(options, file);
    SoundRenderer renderer(file, setup);
    const PictureFormat format = pictureFormatOf(options.output);
    const std::string inputName =
        options.input == QLatin1String("-") ? std::string("the standard input") : options.input.toStdString();
    for (std::int32_t index = 0; index < options.frames; ++index) {
        const std::int64_t start = fillStart(options, index, setup.settings.sampleRate);
        const std::int64_t got = renderer.renderFill(start);
        if (got < std::int64_t(SampleLayout::FillFrames)) {
            err << ProgramName << ": " << inputName << ": " << got << " of " << SampleLayout::FillFrames
                << " frames from frame " << start << ", the rest is silence\n";
        }
        const QByteArray picture = isCsvOutput(options.output) ? fillCsv(renderer.fill(), setup.settings)
                                                               : encodePicture(renderer.screen(), format);
        if (toStandardOutput(options)) {
            out.write(picture.constData(), picture.size());
            out.flush();
            if (!out)
                throw RenderError("cannot write to the standard output");
        } else {
            writePicture(outputName(options, index), picture);
        }
    }
}

} // namespace

int runRender(std::span<const std::string_view> args, std::ostream &out, std::ostream &err)
{
    const QuietQt quiet;
    try {
        const RenderOptions options = parseRenderOptions(args);
        if (options.help) {
            out << renderUsage().toStdString();
            return 0;
        }
        render(options, out, err);
        return 0;
    } catch (const RenderError &error) {
        err << ProgramName << ": " << error.what() << '\n';
        return error.status();
    }
}
