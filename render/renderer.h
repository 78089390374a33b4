#pragma once
// Oscillograms of a sound file drawn as the window draws a fill: the same screen preparation, the
// same frame set-up from settings and frame controls, and what one frame leaves carried to the
// next (each frame's traces start from the last samples of the one before).

#include "file_io.h"
#include "frame_controls.h"
#include "plotter.h"
#include "render_options.h"
#include "samples.h"
#include "scope_settings.h"
#include "screen.h"
#include "sound_file.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// What the renderer draws with: the settings file named in `options` (or osc.dat in the working
// folder when there is one, else the shipped settings), then each scale option in its place; the
// sample rate is `fileRate` unless --rate. The frame controls are the window's after start-up,
// with --sweep, --shift and --channel-b in their place. Raises RenderError when the settings file
// cannot be read whole.
struct RenderSetup {
    ScopeSettings settings;
    FrameControls controls;
    // What the first frame starts from.
    TraceMemory memory;
};
RenderSetup renderSetup(const RenderOptions &options, std::int32_t fileRate);

// The same for `file`. A stored snapshot's comment (snapshot_sound.h) takes the place of osc.dat
// and the shipped values, of the window's controls after start-up and of the file's rate, and
// gives the first frame the traces' start; the settings file named in `options` and the options
// still override each value. Any other comment changes nothing. Raises RenderError naming a
// snapshot value that does not read or is out of range.
RenderSetup renderSetup(const RenderOptions &options, const SoundFile &file);

class SoundRenderer {
public:
    // Draws from `file` with `setup`.
    SoundRenderer(SoundFile &file, const RenderSetup &setup);

    // Reads the fill that begins at frame `start` of the file and draws it. Returns how many of its
    // frames came from the file (the rest are silence). Raises RenderError when reading fails.
    std::int64_t renderFill(std::int64_t start);
    // The same in steps, for a series drawn on several threads: reads the fill into `buffer`
    // (whose bytes after the fill are silence); passFill takes the fills so read in their order and
    // tells what each starts from (what the fills before it left), which is known from the samples
    // alone; drawFill draws a fill on `screen` (this screen, or a twin of it) from that start. Fills
    // are drawn in any order, on several threads at once, each on a screen of its own.
    std::int64_t readFill(std::int64_t start, SampleBuffer &buffer);
    TraceMemory passFill(const SampleBuffer &buffer);
    void drawFill(Screen &screen, const SampleBuffer &buffer, TraceMemory from) const;

    const Screen &screen() const { return m_screen; }
    Screen &screen() { return m_screen; }
    // The fill renderFill read last: SampleLayout::FillFrames frames.
    SampleView fill() const
    {
        return std::span<const std::uint8_t>(m_buffer->data(), SampleLayout::FillBytes);
    }
    const TraceMemory &traceMemory() const { return m_memory; }

private:
    SoundFile &m_file;
    FrameSetup m_frame;
    Screen m_screen;
    TraceMemory m_memory;
    std::unique_ptr<SampleBuffer> m_buffer;
};

// The screen's picture as a file: GIF as the archive stores it, or PNG as an indexed picture of the
// colours it holds (png_picture.h). Raises RenderError when the encoder fails. Safe to call on
// several threads at once, each with its own picture.
enum class PictureFormat { Gif, Png };
QByteArray encodePicture(const QImage &picture, PictureFormat format);
QByteArray encodePicture(const Screen &screen, PictureFormat format);

// The name of picture `index` (1-based) of a series of `count`: the number, four digits or more,
// goes before the name's extension ("out.gif" -> "out-0001.gif").
QString seriesName(const QString &output, std::int32_t index, std::int32_t count);

// Writes `bytes` as the picture named `path` by writeOutput (file_io.h): a file whole or not at all,
// through the window's writer, a FIFO or a character device as a stream, anything else refused.
// Raises RenderError naming the path and the reason. With Flush::Later a file is not flushed to the
// disk until flushFileSystem (file_io.h), for a series flushed once at its end.
void writePicture(const QString &path, const QByteArray &bytes, Flush flush = Flush::BeforeNaming);
