#pragma once
// The pictures of a series drawn and encoded on `jobs` threads while the calling thread reads the
// next fills, and written in the series' order: each picture appears whole (staged and renamed)
// or not at all, the first that fails ends the series, and no picture after it is written. The
// files are flushed to the disk together, once, when the series ends. Each picture comes with the
// trace memory its frame starts from, so pictures are drawn in any order and at once, each thread
// on a screen of its own. The thread that finishes the picture due next writes it and those after
// it that are ready; at most twice `jobs` pictures are handed over and not yet written, so memory
// does not grow with the series.

#include "render_error.h"
#include "renderer.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class SeriesWriter {
public:
    // Draws a fill on a screen from the trace memory its frame starts with (SoundRenderer::drawFill).
    using Draw = std::function<void(Screen &screen, const SampleBuffer &fill, const TraceMemory &from)>;

    // `screen` is the calling thread's; each of the `jobs` threads draws on a twin of it. With one
    // job no thread is started: every picture is drawn, encoded and written on the calling thread
    // as it is added.
    SeriesWriter(PictureFormat format, int jobs, Screen &screen, Draw draw);
    // Waits for the threads; pictures not yet written are dropped.
    ~SeriesWriter();
    SeriesWriter(const SeriesWriter &) = delete;
    SeriesWriter &operator=(const SeriesWriter &) = delete;

    // Hands over `fill` as the next picture of the series, to be drawn from `from` and written as
    // `name`. With several jobs the series keeps the buffer and `fill` gets another in exchange,
    // whose bytes after the fill are silence, for the next fill to be read into; with one job the
    // picture is written at once and `fill` left as it is. Waits while twice `jobs` pictures are
    // handed over and not yet written. Returns false once a picture has failed: nothing more is
    // written.
    bool add(const QString &name, std::unique_ptr<SampleBuffer> &fill, const TraceMemory &from);

    // How many pictures are written.
    std::int32_t written() const { return m_written.load(); }

    // Waits until every picture handed over is written or one has failed, calling `progress`
    // about ten times a second meanwhile; then flushes the written files to the disk. Raises the
    // failure of the picture that failed, else a failure to flush.
    void finish(const std::function<void()> &progress);

private:
    struct Picture {
        std::int64_t number = 0; // in the order handed over
        QString name;
        std::unique_ptr<SampleBuffer> fill;
        TraceMemory from;
    };
    // A picture encoded and waiting to be written, or its failure.
    struct Encoded {
        QString name;
        QByteArray bytes;
        std::optional<RenderError> failure;
    };

    void work(Screen &screen);
    // Draws `fill` on `screen` from `from` and encodes it as picture `name`; after a failure of
    // the series nothing more is written, and nothing is drawn.
    Encoded drawAndEncode(const QString &name, const SampleBuffer &fill, const TraceMemory &from,
                          Screen &screen);
    // Puts picture `number` among those encoded and, unless another thread is writing, writes
    // every picture whose turn has come; `lock` holds the mutex.
    void writeWhenDue(std::int64_t number, Encoded encoded, std::unique_lock<std::mutex> &lock);
    // Where picture `number` waits, encoded, for its turn to be written.
    std::optional<Encoded> &encodedSlot(std::int64_t number);
    // The failure of picture `name` (of the series, when empty) that `error` caused: "cannot
    // `doing` 'name': reason". When even those words find no memory, only that memory ran out.
    RenderError failureOf(const char *doing, const QString &name, const std::exception &error) const noexcept;
    void stop();

    const PictureFormat m_format;
    Screen &m_screen;
    const Draw m_draw;
    std::vector<std::thread> m_workers;
    std::size_t m_inHandLimit = 0; // pictures handed over and not yet written, at most

    std::mutex m_mutex;
    std::condition_variable m_workReady; // a picture waits for a worker, or the workers are to end
    std::condition_variable m_progress;  // a picture is written or has failed
    std::deque<Picture> m_waiting;
    std::vector<std::optional<Encoded>> m_encoded; // by number (encodedSlot), until their turn
    std::int64_t m_handedOver = 0;
    std::int64_t m_nextToWrite = 0;
    bool m_writing = false; // a thread is writing the pictures in turn
    bool m_closing = false;
    std::optional<RenderError> m_failure;
    const RenderError m_outOfMemory; // made while there is memory, for when there is none
    std::set<QString> m_folders;     // where pictures were written, to flush at the end
    std::atomic<std::int32_t> m_written{0};
};
