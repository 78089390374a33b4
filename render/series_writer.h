#pragma once
// The pictures of a series encoded on `jobs` threads, the calling one among them, while the next
// fills are read and drawn (the calling thread encodes when the workers fall behind), and
// written in the series' order: each picture appears whole (staged and renamed) or not at all, the
// first that fails ends the series, and no picture after it is written. The files are flushed to
// the disk together, once, when the series ends. A worker that finishes a picture before the ones
// before it leaves its file for the thread that writes those, and goes on to the next picture; at
// most twice `jobs` pictures are handed over and not yet written, so memory does not grow with the
// series.

#include "render_error.h"
#include "renderer.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class SeriesWriter {
public:
    // With one job every picture is encoded and written on the calling thread as it is added.
    SeriesWriter(PictureFormat format, int jobs);
    // Waits for the workers; pictures not yet written are dropped.
    ~SeriesWriter();
    SeriesWriter(const SeriesWriter &) = delete;
    SeriesWriter &operator=(const SeriesWriter &) = delete;

    // Hands over the picture on `screen` as the next of the series, to be written as `name`. With
    // workers, they take the screen's pixels, and the screen gets pixels of a picture already
    // written in exchange, to be drawn over whole; with one job the picture is written at once and
    // the screen left as it is. Waits while twice `jobs` pictures are handed over and not yet
    // written. Returns false once a picture has failed: nothing more is written.
    bool add(const QString &name, Screen &screen);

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
        QImage pixels;
    };
    // A picture encoded and waiting to be written, or its failure.
    struct Encoded {
        QString name;
        QByteArray bytes;
        std::optional<RenderError> failure;
    };

    void work();
    // Takes the oldest picture no worker has taken, if any, and encodes and writes it on the
    // calling thread. Returns whether there was one.
    bool encodeOneWaiting();
    // Encodes `picture`, then writes it and every encoded picture after it in turn, unless
    // another thread is writing or a picture before it is not encoded yet.
    void encodeAndWrite(Picture picture);
    // Writes the encoded pictures whose turn has come; `lock` holds the mutex.
    void writeInTurn(std::unique_lock<std::mutex> &lock);
    bool failed();
    void stop();

    const PictureFormat m_format;
    const std::size_t m_jobs;
    std::vector<std::thread> m_workers;

    std::mutex m_mutex;
    std::condition_variable m_workReady; // a picture waits for a worker, or the workers are to end
    std::condition_variable m_progress;  // a picture is written or has failed
    std::deque<Picture> m_waiting;
    std::map<std::int64_t, Encoded> m_encoded; // by number, until their turn
    std::vector<QImage> m_spare;               // pictures the workers are done with, to be filled again
    std::int64_t m_handedOver = 0;
    std::int64_t m_nextToWrite = 0;
    bool m_writing = false; // a thread is writing the pictures in turn
    bool m_closing = false;
    std::optional<RenderError> m_failure;
    std::set<QString> m_folders; // where pictures were written, to flush at the end
    std::atomic<std::int32_t> m_written{0};
};
