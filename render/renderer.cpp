/*
 * Turns options and an opened sound file into drawing state, then fills into pictures and pictures
 * into files. A renderSetup result seeds a SoundRenderer, whose trace memory links one frame to
 * the next. renderFill reads, draws and advances that memory in one call; a threaded series splits
 * this into readFill, passFill in fill order, and drawFill. Failures to read settings, encode or
 * write surface as RenderError, with the file named where there is one.
 */
#include "renderer.h"

#include "errors.h"
#include "file_io.h"
#include "gif_picture.h"
#include "png_picture.h"
#include "render_error.h"
#include "screen_setup.h"
#include "settings.h"
#include "snapshot_sound.h"

#include <QFileInfo>
#include <algorithm>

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

// Later sources win: shipped values, snapshot comment, settings file, then options. A settings
// file replaces only the settings, so a snapshot's controls and last samples survive it. With a
// null `file` no comment is looked at.
RenderSetup renderSetup(const RenderOptions &options, std::int32_t fileRate, const SoundFile *file)
{
    FrameSource source{shippedSettings(), StartUpFrameControls, {}};
    // Set before the comment is read, so that a snapshot's own rate can replace it.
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
    // Comes last, or the line above would undo a rate given as an option.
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

// Keeps a reference to `file`, which must outlive the renderer; the setup's memory is copied.
SoundRenderer::SoundRenderer(SoundFile &file, const RenderSetup &setup)
    : m_file(file), m_frame(frameSetup(setup.settings, setup.controls)), m_memory(setup.memory),
      m_buffer(std::make_unique<SampleBuffer>())
{
    // readFill writes only the first FillBytes, so any bytes beyond them keep this silence.
    m_buffer->fill(0);
    prepareScreen(m_screen);
}

std::int64_t SoundRenderer::renderFill(std::int64_t start)
{
    const std::int64_t got = readFill(start, *m_buffer);
    drawFrame(m_screen, m_frame, *m_buffer, m_memory);
    return got;
}

std::int64_t SoundRenderer::readFill(std::int64_t start, SampleBuffer &buffer)
{
    return m_file.readFill(start, buffer);
}

// The start is copied before passFrame moves m_memory on, so each fill must pass exactly once.
TraceMemory SoundRenderer::passFill(const SampleBuffer &buffer)
{
    const TraceMemory from = m_memory;
    passFrame(m_screen.width(), m_frame, buffer, m_memory);
    return from;
}

// `from` is a copy and m_memory stays untouched, which lets fills be drawn out of order.
void SoundRenderer::drawFill(Screen &screen, const SampleBuffer &buffer, TraceMemory from) const
{
    drawFrame(screen, m_frame, buffer, from);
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
    // This encoder reports failure by empty bytes, the GIF one by an exception.
    const QByteArray bytes = encodePng(picture);
    if (bytes.isEmpty())
        throw RenderError("cannot encode the picture as PNG");
    return bytes;
}

QByteArray encodePicture(const Screen &screen, PictureFormat format)
{
    return encodePicture(screen.image(), format);
}

// With "out.gif", index 7 and count 12, the width is max(4, 2) = 4; four characters (".gif") are
// chopped, giving "out-0007.gif". A count of 20000 widens it to "out-00007.gif", so names still
// sort in order.
QString seriesName(const QString &output, std::int32_t index, std::int32_t count)
{
    const int digits = std::max<int>(4, int(QString::number(count).size()));
    const QString number = QStringLiteral("-%1").arg(index, digits, 10, QLatin1Char('0'));
    if (const std::optional<QString> extension = extensionOf(output))
        return output.chopped(extension->size() + 1) + number + QLatin1Char('.') + *extension;
    return output + number;
}

void writePicture(const QString &path, const QByteArray &bytes, Flush flush)
{
    if (const auto reason = writeOutput(path, bytes, flush))
        throw RenderError("cannot write " + quoted(path) + ": " + *reason);
}
