#include "renderer.h"

#include "errors.h"
#include "file_io.h"
#include "gif_picture.h"
#include "png_picture.h"
#include "render_error.h"
#include "screen_setup.h"
#include "settings.h"
#include "snapshot_sound.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SettingsFileName = QStringLiteral("osc.dat");

ScopeSettings settingsFile(const QString &path)
{
    const SettingsRead read = readSettings(path);
    if (read.error)
        throw RenderError("settings file " + quoted(path) + ": " + read.error->message().toStdString());
    return read.settings;
}

} // namespace

namespace {

RenderSetup renderSetup(const RenderOptions &options, std::int32_t fileRate, const SoundFile *file)
{
    FrameSource source{shippedSettings(), StartUpFrameControls, {}};
    source.settings.sampleRate = fileRate;
    bool snapshot = false;
    try {
        snapshot = file && readSnapshotComment(file->comment(), source);
    } catch (const ScopeError &error) {
        throw RenderError(file->shownName() + ": " + error.message().toStdString());
    }
    RenderSetup setup{source.settings, source.controls, {source.lastSamples, {}}};
    ScopeSettings &settings = setup.settings;
    if (!options.settingsFile.isEmpty())
        settings = settingsFile(options.settingsFile);
    else if (!snapshot && QFileInfo::exists(SettingsFileName))
        settings = settingsFile(SettingsFileName);

    // The rate is the file's or the snapshot's, whatever the settings file holds.
    settings.sampleRate = source.settings.sampleRate;
    applyOverrides(options, settings, setup.controls);
    return setup;
}

} // namespace

RenderSetup renderSetup(const RenderOptions &options, std::int32_t fileRate)
{
    return renderSetup(options, fileRate, nullptr);
}

RenderSetup renderSetup(const RenderOptions &options, const SoundFile &file)
{
    return renderSetup(options, file.sampleRate(), &file);
}

SoundRenderer::SoundRenderer(SoundFile &file, const RenderSetup &setup)
    : m_file(file), m_frame(frameSetup(setup.settings, setup.controls)), m_memory(setup.memory),
      m_buffer(std::make_unique<SampleBuffer>())
{
    m_buffer->fill(0);
    prepareScreen(m_screen);
}

std::int64_t SoundRenderer::renderFill(std::int64_t start)
{
    const std::int64_t got = readFill(start, *m_buffer);
    drawFill(m_screen, *m_buffer);
    return got;
}

std::int64_t SoundRenderer::readFill(std::int64_t start, SampleBuffer &buffer)
{
    return m_file.readFill(start, buffer);
}

void SoundRenderer::drawFill(Screen &screen, const SampleBuffer &buffer)
{
    drawFrame(screen, m_frame, buffer, m_memory);
}

QByteArray encodePicture(const QImage &picture, PictureFormat format)
{
    if (format == PictureFormat::Gif) {
        try {
            return encodeArchiveGif(picture);
        } catch (const ScopeError &error) {
            throw RenderError("cannot encode the picture: " + error.message().toStdString());
        }
    }
    const QByteArray bytes = encodePng(picture);
    if (bytes.isEmpty())
        throw RenderError("cannot encode the picture as PNG");
    return bytes;
}

QByteArray encodePicture(const Screen &screen, PictureFormat format)
{
    return encodePicture(screen.image(), format);
}

QString seriesName(const QString &output, std::int32_t index, std::int32_t count)
{
    const int digits = std::max<int>(4, int(QString::number(count).size()));
    const QString number = QStringLiteral("-%1").arg(index, digits, 10, QLatin1Char('0'));
    const qsizetype slash = output.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = output.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the file's name (".out") is no extension.
    if (dot > slash + 1)
        return output.left(dot) + number + output.mid(dot);
    return output + number;
}

void writePicture(const QString &path, const QByteArray &bytes, Flush flush)
{
    const auto failure = [&path](const char *reason) {
        return RenderError("cannot write " + quoted(path) + ": " + reason);
    };
    // The links are followed here as the file writer follows them, by the same rule.
    int error = 0;
    const QByteArray target = QFile::encodeName(followLinks(path, error));
    if (error != 0)
        throw failure(std::strerror(error));
    struct stat st;
    if (::stat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            throw failure(std::strerror(EISDIR));
        if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
            throw failure("not a file, a FIFO or a character device");
        // A stream's reader takes the picture as it comes; the FIFO or device itself stays. The
        // open of a FIFO waits for its reader, as any writer to it does. The target is no link:
        // one put in its place meanwhile is not followed, and what is opened is looked at again.
        int fd;
        do {
            fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            throw failure(std::strerror(errno));
        const bool stream = ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
        error = stream ? writeAll(fd, bytes) : 0;
        if (::close(fd) != 0 && errno != EINTR && error == 0)
            error = errno;
        if (!stream)
            throw failure("not a file, a FIFO or a character device");
        if (error != 0)
            throw failure(std::strerror(error));
        return;
    }
    if (const auto fault = writeFileWhole(path, bytes, flush))
        throw failure(std::strerror(fault->error));
}
