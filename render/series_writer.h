#pragma once
// The pictures of a series drawn and encoded on `jobs` threads, the calling one among them, while
// the next fills are read (the calling thread draws and encodes too when the others fall behind),
// and written in the series' order: each picture appears whole (staged and renamed) or not at all,
// the first that fails ends the series, and no picture after it is written. The files are flushed
// to the disk together, once, when the series ends. Fills are drawn one at a time in their order,
// since each frame carries on from the one before; each thread draws on a screen of its own and
// encodes what it drew, so a picture's pixels never pass between processors. A thread that
// finishes a picture before the ones before it leaves its file for the thread that writes those,
// and goes on to the next picture; at most twice `jobs` pictures are handed over and not yet
// written, so memory does not grow with the series.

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
    // Draws a fill on a screen (SoundRenderer::drawFill).
    using Draw = std::function<void(Screen &screen, const SampleBuffer &fill)>;

    // `screen` is the calling thread's; every other thread draws on a twin of it. With one job
    // every picture is drawn, encoded and written on the calling thread as it is added.
    SeriesWriter(PictureFormat format, int jobs, Screen &screen, Draw draw);
    // Waits for the threads; pictures not yet written are dropped.
    ~SeriesWriter();
    SeriesWriter(const SeriesWriter &) = delete;
    SeriesWriter &operator=(const SeriesWriter &) = delete;

    // Hands over `fill` as the next picture of the series, to be drawn and written as `name`. With
    // several jobs the series keeps the buffer and `fill` gets another in exchange, whose bytes
    // after the fill are silence, for the next fill to be read into; with one job the picture is
    // written at once and `fill` left as it is. Waits while twice `jobs` pictures are handed over
    // and not yet written. Returns false once a picture has failed: nothing more is written.
    bool add(const QString &name, std::unique_ptr<SampleBuffer> &fill);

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
    };
    // A picture encoded and waiting to be written, or its failure.
    struct Encoded {
        QString name;
        QByteArray bytes;
        std::optional<RenderError> failure;
    };

    void work(Screen &screen);
    // Takes the oldest picture no worker has taken, if any, and makes it on the calling thread.
    // Returns whether there was one.
    bool makeOneWaiting();
    // Draws, encodes and writes a picture handed over, and keeps its fill buffer for another.
    void make(Picture picture, Screen &screen);
    // Draws `fill` on `screen` when the picture's turn to be drawn comes, then encodes it.
    Encoded drawAndEncode(std::int64_t number, const QString &name, const SampleBuffer &fill, Screen &screen);
    // Writes `encoded` and every encoded picture after it in turn, unless another thread is
    // writing or a picture before it is not encoded yet; `lock` holds the mutex.
    void writeWhenDue(std::int64_t number, Encoded encoded, std::unique_lock<std::mutex> &lock);
    // Writes the encoded pictures whose turn has come; `lock` holds the mutex.
    void writeInTurn(std::unique_lock<std::mutex> &lock);
    // Where picture `number` waits, encoded, for its turn to be written.
    std::optional<Encoded> &encodedSlot(std::int64_t number);
    // The failure of picture `name` (of the series, when empty) that `error` caused: "cannot
    // `doing` 'name': reason". When even those words find no memory, only that memory ran out.
    RenderError failureOf(const char *doing, const QString &name, const std::exception &error) const noexcept;
    bool failed();
    void stop();

    const PictureFormat m_format;
    std::size_t m_jobs; // the threads that make pictures, the calling one among them
    Screen &m_screen;
    const Draw m_draw;
    std::vector<std::thread> m_workers;

    std::mutex m_mutex;
    std::condition_variable m_workReady; // a picture waits for a worker, or the workers are to end
    std::condition_variable m_drawn;     // a picture is drawn: the next one's turn
    std::condition_variable m_progress;  // a picture is written or has failed
    std::deque<Picture> m_waiting;
    std::vector<std::optional<Encoded>> m_encoded;           // by number (encodedSlot), until their turn
    std::vector<std::unique_ptr<SampleBuffer>> m_spareFills; // drawn, to be read into again
    std::int64_t m_handedOver = 0;
    std::int64_t m_nextToDraw = 0;
    std::int64_t m_nextToWrite = 0;
    bool m_writing = false; // a thread is writing the pictures in turn
    bool m_closing = false;
    std::optional<RenderError> m_failure;
    const RenderError m_outOfMemory; // made while there is memory, for when there is none
    std::set<QString> m_folders;     // where pictures were written, to flush at the end
    std::atomic<std::int32_t> m_written{0};
};
