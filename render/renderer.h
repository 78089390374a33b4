#pragma once
// Oscillograms of a sound file drawn as the window draws a fill: the same screen preparation, the
// same plotter call with the scope record's values, and the record carried from one picture to
// the next (each frame's traces start from the last samples of the one before).

#include "render_options.h"
#include "sample_layout.h"
#include "scope_state.h"
#include "screen.h"
#include "sound_file.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

// The scope record the renderer draws with: the settings file named in `options` (or osc.dat in the
// working folder when there is one, else the shipped defaults) read as the window reads it at
// start-up, then each scale option in its place. The sample rate is `fileRate` unless --rate; the
// sweep is continuous unless --sweep waiting; the shift is 0 unless --shift; the trace colours are
// the window's. Raises RenderError when the settings file cannot be read.
ScopeState renderScope(const RenderOptions &options, std::int32_t fileRate);

// The shipped settings (assets/osc.dat), used when no settings file is found.
ScopeState defaultSettings();

class SoundRenderer {
public:
    // Draws from `file` with `scope`, whose SampleA and SampleB advance with each picture.
    SoundRenderer(SoundFile &file, const ScopeState &scope);

    // Reads the fill that begins at frame `start` of the file and draws it. Returns how many of its
    // frames came from the file (the rest are silence). Raises RenderError when reading fails.
    std::int64_t renderFill(std::int64_t start);

    const Screen &screen() const { return m_screen; }
    const ScopeState &scope() const { return m_scope; }

private:
    SoundFile &m_file;
    ScopeState m_scope;
    Screen m_screen;
    std::unique_ptr<std::array<std::uint8_t, SampleLayout::BufferBytes>> m_buffer;
};

// The screen's picture as a file: GIF as the archive stores it, or PNG.
enum class PictureFormat { Gif, Png };
PictureFormat pictureFormatOf(const QString &outputName);
QByteArray encodePicture(const Screen &screen, PictureFormat format);

// The name of picture `index` (1-based) of a series of `count`: the number, four digits or more,
// goes before the name's extension ("out.gif" -> "out-0001.gif").
QString seriesName(const QString &output, std::int32_t index, std::int32_t count);

// Writes `bytes` to `path` whole or not at all: they go to a temporary file beside it, which takes
// the name only when complete. Raises RenderError naming the path and the system's reason.
void writeWhole(const QString &path, const QByteArray &bytes);
