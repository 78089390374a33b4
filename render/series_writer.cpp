#include "series_writer.h"

#include "file_io.h"

#include <QFileInfo>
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
    if (m_jobs > 1)
        for (std::size_t i = 0; i < m_jobs; ++i)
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
        // Those waiting come after every picture a worker holds, so no worker waits for them.
        m_waiting.clear();
    }
    m_changed.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
}

bool SeriesWriter::add(const QString &name, const QImage &picture)
{
    std::unique_lock lock(m_mutex);
    if (m_workers.empty()) {
        if (m_failure)
            return false;
        Picture next{m_handedOver++, name, picture};
        lock.unlock();
        encodeAndWrite(std::move(next));
        lock.lock();
        return !m_failure;
    }
    m_changed.wait(lock, [this] { return m_failure || m_waiting.size() < m_jobs; });
    if (m_failure)
        return false;
    m_waiting.push_back({m_handedOver++, name, picture.copy()});
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void SeriesWriter::work()
{
    for (;;) {
        Picture picture;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_closing || !m_waiting.empty(); });
            if (m_waiting.empty())
                return;
            picture = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        m_changed.notify_all(); // room for the next picture
        encodeAndWrite(std::move(picture));
    }
}

void SeriesWriter::encodeAndWrite(Picture picture)
{
    std::optional<RenderError> failure;
    QByteArray bytes;
    if (!failed()) { // after a failure nothing more is written: no need to encode
        try {
            bytes = encodePicture(picture.pixels, m_format);
        } catch (const RenderError &error) {
            failure = error;
        } catch (const std::exception &error) { // out of memory, above all
            failure = RenderError("cannot encode " + quoted(picture.name) + ": " + error.what());
        }
    }
    picture.pixels = QImage(); // its memory is free while it waits for its turn

    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_nextToWrite == picture.number; });
    if (!m_failure && !failure) {
        // The pictures before it are written, the ones after wait: this thread alone writes.
        lock.unlock();
        QString folder;
        try {
            writePicture(picture.name, bytes, Flush::Later);
            folder = folderOf(picture.name);
        } catch (const RenderError &error) {
            failure = error;
        } catch (const std::exception &error) {
            failure = RenderError("cannot write " + quoted(picture.name) + ": " + error.what());
        }
        lock.lock();
        if (!failure) {
            m_folders.insert(folder);
            ++m_written;
        }
    }
    if (failure && !m_failure)
        m_failure = failure;
    ++m_nextToWrite;
    lock.unlock();
    m_changed.notify_all();
}

bool SeriesWriter::failed()
{
    const std::lock_guard lock(m_mutex);
    return m_failure.has_value();
}

void SeriesWriter::finish(const std::function<void()> &progress)
{
    {
        std::unique_lock lock(m_mutex);
        while (
            !m_changed.wait_for(lock, ProgressInterval, [this] { return m_nextToWrite == m_handedOver; })) {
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
