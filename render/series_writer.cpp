#include "series_writer.h"

#include "file_io.h"

#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(100);

// The folder a picture's file lands in: a link named by the series is followed, as the writer
// follows it.
QString folderOf(const QString &name)
{
    const QFileInfo info(name);
    return info.isSymLink() ? QFileInfo(info.symLinkTarget()).absolutePath() : info.absolutePath();
}

} // namespace

SeriesWriter::SeriesWriter(PictureFormat format, int jobs)
    : m_format(format), m_jobs(std::size_t(std::max(jobs, 1)))
{
    // The calling thread is one of the jobs: it draws, and encodes too when the workers fall behind
    // (see add), so that no more threads run than `jobs`.
    for (std::size_t i = 1; i < m_jobs; ++i)
        m_workers.emplace_back([this] { work(); });
}

SeriesWriter::~SeriesWriter()
{
    stop();
}

void SeriesWriter::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
        // Pictures no worker has taken yet are dropped; those taken are finished.
        m_waiting.clear();
    }
    m_workReady.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
}

bool SeriesWriter::add(const QString &name, Screen &screen)
{
    std::unique_lock lock(m_mutex);
    if (m_workers.empty()) {
        if (m_failure)
            return false;
        Picture next{m_handedOver++, name, screen.image()};
        lock.unlock();
        encodeAndWrite(std::move(next));
        lock.lock();
        return !m_failure;
    }
    const auto inHand = [this] { return std::size_t(m_handedOver - m_nextToWrite); };
    m_progress.wait(lock, [&] { return m_failure || inHand() < 2 * m_jobs; });
    if (m_failure)
        return false;
    // The screen draws on in a picture a worker has finished with, when there is one: the same
    // few buffers serve the whole series, and no picture is copied.
    const QImage &drawn = screen.image();
    QImage pixels;
    if (!m_spare.empty() && m_spare.back().size() == drawn.size() &&
        m_spare.back().format() == drawn.format()) {
        pixels = std::move(m_spare.back());
        m_spare.pop_back();
    }
    lock.unlock();
    if (pixels.isNull()) {
        pixels = QImage(drawn.size(), drawn.format());
        if (pixels.isNull())
            throw RenderError("cannot render " + quoted(name) + ": " + std::strerror(ENOMEM));
        pixels.setDotsPerMeterX(drawn.dotsPerMeterX());
        pixels.setDotsPerMeterY(drawn.dotsPerMeterY());
    }
    screen.exchangePixels(pixels);
    lock.lock();
    const std::int64_t number = m_handedOver++;
    m_waiting.push_back({number, name, std::move(pixels)});
    // More pictures wait than the workers have just been woken for: the oldest is encoded here.
    const bool behind = m_waiting.size() > 1;
    lock.unlock();
    m_workReady.notify_one();
    if (behind)
        encodeOneWaiting();
    return true;
}

bool SeriesWriter::encodeOneWaiting()
{
    Picture picture;
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiting.empty())
            return false;
        picture = std::move(m_waiting.front());
        m_waiting.pop_front();
    }
    encodeAndWrite(std::move(picture));
    return true;
}

void SeriesWriter::work()
{
    for (;;) {
        Picture picture;
        {
            std::unique_lock lock(m_mutex);
            m_workReady.wait(lock, [this] { return m_closing || !m_waiting.empty(); });
            if (m_waiting.empty())
                return;
            picture = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        encodeAndWrite(std::move(picture));
    }
}

void SeriesWriter::encodeAndWrite(Picture picture)
{
    Encoded encoded{picture.name, {}, {}};
    if (!failed()) { // after a failure nothing more is written: no need to encode
        try {
            encoded.bytes = encodePicture(picture.pixels, m_format);
        } catch (const RenderError &error) {
            encoded.failure = error;
        } catch (const std::exception &error) { // out of memory, above all
            encoded.failure = RenderError("cannot encode " + quoted(picture.name) + ": " + error.what());
        }
    }
    std::unique_lock lock(m_mutex);
    if (!m_workers.empty())
        m_spare.push_back(std::move(picture.pixels));
    m_encoded.emplace(picture.number, std::move(encoded));
    if (!m_writing)
        writeInTurn(lock);
}

void SeriesWriter::writeInTurn(std::unique_lock<std::mutex> &lock)
{
    m_writing = true;
    for (auto next = m_encoded.find(m_nextToWrite); next != m_encoded.end();
         next = m_encoded.find(m_nextToWrite)) {
        Encoded encoded = std::move(next->second);
        m_encoded.erase(next);
        if (!m_failure && !encoded.failure) {
            // The pictures before it are written: this thread alone writes, the lock is free.
            lock.unlock();
            QString folder;
            try {
                writePicture(encoded.name, encoded.bytes, Flush::Later);
                folder = folderOf(encoded.name);
            } catch (const RenderError &error) {
                encoded.failure = error;
            } catch (const std::exception &error) {
                encoded.failure = RenderError("cannot write " + quoted(encoded.name) + ": " + error.what());
            }
            lock.lock();
            if (!encoded.failure) {
                m_folders.insert(folder);
                ++m_written;
            }
        }
        if (encoded.failure && !m_failure)
            m_failure = encoded.failure;
        ++m_nextToWrite;
        m_progress.notify_all();
    }
    m_writing = false;
}

bool SeriesWriter::failed()
{
    const std::lock_guard lock(m_mutex);
    return m_failure.has_value();
}

void SeriesWriter::finish(const std::function<void()> &progress)
{
    while (encodeOneWaiting())
        progress();
    {
        std::unique_lock lock(m_mutex);
        while (
            !m_progress.wait_for(lock, ProgressInterval, [this] { return m_nextToWrite == m_handedOver; })) {
            lock.unlock();
            progress();
            lock.lock();
        }
    }
    stop();
    for (const QString &folder : m_folders)
        if (const int error = flushFileSystem(folder); error != 0 && !m_failure)
            m_failure = RenderError("cannot write " + quoted(folder) + ": " + std::strerror(error));
    m_folders.clear();
    if (m_failure)
        throw *m_failure;
}
