#include "renderer.h"

#include "archive.h"
#include "detached_settings_view.h"
#include "errors.h"
#include "plotter.h"
#include "render_error.h"
#include "scales.h"
#include "screen_setup.h"
#include "settings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

namespace {

std::string quoted(const QString &path)
{
    return "'" + path.toStdString() + "'";
}

// The settings reader reads osc.dat in the working folder. It is run there for the working folder's
// own file, and for any other file in a private folder where osc.dat names that file; the working
// folder is restored afterwards, whatever happens.
class WorkingFolderGuard {
public:
    WorkingFolderGuard() : m_saved(QDir::currentPath()) {}
    ~WorkingFolderGuard() { QDir::setCurrent(m_saved); }
    WorkingFolderGuard(const WorkingFolderGuard &) = delete;
    WorkingFolderGuard &operator=(const WorkingFolderGuard &) = delete;

private:
    QString m_saved;
};

void readSettingsFile(const QString &path, ScopeState &scope)
{
    DetachedSettingsView controls(scope);
    const QString shownName = path.isEmpty() ? QStringLiteral("osc.dat") : path;
    const WorkingFolderGuard guard;
    std::optional<QTemporaryDir> folder;
    if (!path.isEmpty()) {
        folder.emplace();
        if (!folder->isValid())
            throw RenderError("cannot make a temporary folder: " + folder->errorString().toStdString());
        const QString target = QFileInfo(path).absoluteFilePath();
        if (!QFile::link(target, folder->filePath(QStringLiteral("osc.dat"))) ||
            !QDir::setCurrent(folder->path()))
            throw RenderError("cannot read settings file " + quoted(shownName));
    }
    try {
        readSettings(scope, controls);
    } catch (const ScopeError &error) {
        throw RenderError("settings file " + quoted(shownName) + ": " + error.message().toStdString());
    }
}

} // namespace

ScopeState defaultSettings()
{
    ScopeState scope;
    scope.timeBase = 1000;
    applyTimeBaseScale(scope);
    scope.dividerA = 100;
    scope.dividerB = 100;
    scope.offsetA = 0;
    scope.offsetB = 0;
    scope.triggerOn = false;
    scope.sampleRate = 44100;
    scope.calibrationA = 1.0;
    scope.calibrationB = 1.0;
    scope.refreshMs = 100;
    return scope;
}

ScopeState renderScope(const RenderOptions &options, std::int32_t fileRate)
{
    ScopeState scope;
    if (!options.settingsFile.isEmpty())
        readSettingsFile(options.settingsFile, scope);
    else if (QFileInfo::exists(QStringLiteral("osc.dat")))
        readSettingsFile(QString(), scope);
    else
        scope = defaultSettings();

    // What the window's start-up sets after reading the settings.
    scope.continuousSweep = true;
    scope.sweepStart = 1000;
    scope.offsetX = 0;
    setTraceColours(scope);

    scope.sampleRate = options.sampleRate.value_or(fileRate);
    if (options.timeBase) {
        scope.timeBase = *options.timeBase;
        applyTimeBaseScale(scope);
    }
    scope.dividerA = options.dividerA.value_or(scope.dividerA);
    scope.dividerB = options.dividerB.value_or(scope.dividerB);
    scope.offsetA = options.offsetA.value_or(scope.offsetA);
    scope.offsetB = options.offsetB.value_or(scope.offsetB);
    scope.offsetX = static_cast<std::int16_t>(options.shift.value_or(0));
    scope.triggerOn = options.trigger.value_or(scope.triggerOn);
    scope.calibrationA = options.calibrationA.value_or(scope.calibrationA);
    scope.calibrationB = options.calibrationB.value_or(scope.calibrationB);
    if (options.continuous) {
        // As the sweep-mode button sets them.
        scope.continuousSweep = *options.continuous;
        scope.sweepStart = scope.continuousSweep ? 1000 : 2000;
    }
    return scope;
}

SoundRenderer::SoundRenderer(SoundFile &file, const ScopeState &scope)
    : m_file(file), m_scope(scope),
      m_buffer(std::make_unique<std::array<std::uint8_t, SampleLayout::BufferBytes>>())
{
    m_buffer->fill(0);
    prepareScreen(m_screen);
}

std::int64_t SoundRenderer::renderFill(std::int64_t start)
{
    const std::int64_t got = m_file.readFill(start, *m_buffer);
    // The window's channel B switch is on after start-up.
    drawFrame(m_screen, m_scope, *m_buffer, sweepOf(m_scope, ScreenCentreY), true);
    return got;
}

PictureFormat pictureFormatOf(const QString &outputName)
{
    return outputName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? PictureFormat::Png
                                                                           : PictureFormat::Gif;
}

QByteArray encodePicture(const Screen &screen, PictureFormat format)
{
    if (format == PictureFormat::Gif) {
        try {
            return encodeArchiveGif(screen.image());
        } catch (const ScopeError &error) {
            throw RenderError("cannot encode the picture: " + error.message().toStdString());
        }
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (!screen.toRgb32().save(&out, "PNG"))
        throw RenderError("cannot encode the picture as PNG");
    return bytes;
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

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Never written in place: a folder where no temporary file can be made is an error, so that
    // a failure cannot leave part of a picture under the name.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw RenderError("cannot write " + quoted(path) + ": " + file.errorString().toStdString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw RenderError("cannot write " + quoted(path) + ": " + file.errorString().toStdString());
}
