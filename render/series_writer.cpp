#include "series_writer.h"

#include "file_io.h"

#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(100);

// The folder a picture's file lands in: a link named by the series is followed, as the writer
// follows it.
QString folderOf(const QString &name)
{
    int error = 0;
    const QString target = followLinks(name, error);
    return QFileInfo(error == 0 ? target : name).absolutePath();
}

// Why an exception ended a picture, as the user is told: memory running out in the system's words.
std::string reasonOf(const std::exception &error)
{
    return dynamic_cast<const std::bad_alloc *>(&error) ? std::strerror(ENOMEM) : error.what();
}

} // namespace

SeriesWriter::SeriesWriter(PictureFormat format, int jobs, Screen &screen, Draw draw)
    : m_format(format), m_screen(screen), m_draw(std::move(draw)), m_outOfMemory(std::strerror(ENOMEM))
{
    // Each thread draws on a twin of the screen made here, where the screen's face was set up. A
    // thread or a twin the system cannot give leaves the series with the threads it has: fewer
    // only take longer, and with none the calling thread makes every picture.
    const int threads = jobs > 1 ? jobs : 0;
    try {
        for (int i = 0; i < threads; ++i)
            m_workers.emplace_back([this, twin = m_screen.twin()] { work(*twin); });
    } catch (const std::bad_alloc &) {
    } catch (const std::system_error &) {
    }
    // Room for every encoded picture the series can have at once, so that handing one over on a
    // worker thread never needs memory.
    m_inHandLimit = std::max<std::size_t>(2 * m_workers.size(), 1);
    try {
        m_encoded.resize(m_inHandLimit);
    } catch (...) {
        stop();
        throw;
    }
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
        m_waiting.clear(); // pictures no thread has taken yet are dropped; those taken are finished
    }
    m_workReady.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
}

bool SeriesWriter::add(const QString &name, std::unique_ptr<SampleBuffer> &fill, const TraceMemory &from)
{
    if (m_workers.empty()) { // the workers change only on the calling thread
        std::unique_lock lock(m_mutex);
        if (m_failure)
            return false;
        const std::int64_t number = m_handedOver++;
        lock.unlock();
        Encoded encoded = drawAndEncode(name, *fill, from, m_screen);
        lock.lock();
        writeWhenDue(number, std::move(encoded), lock);
        return !m_failure;
    }
    // The next fill is read into a buffer of its own; the one handed over goes once it is drawn.
    std::unique_ptr<SampleBuffer> next;
    try {
        next = std::make_unique<SampleBuffer>(); // all silence
    } catch (const std::bad_alloc &) {
        throw RenderError("cannot render " + quoted(name) + ": " + std::strerror(ENOMEM));
    }
    {
        std::unique_lock lock(m_mutex);
        m_progress.wait(
            lock, [this] { return m_failure || std::size_t(m_handedOver - m_nextToWrite) < m_inHandLimit; });
        if (m_failure)
            return false;
        std::swap(next, fill);
        // Counted once it waits: a picture counted is one the series will get to.
        m_waiting.push_back({m_handedOver, name, std::move(next), from});
        ++m_handedOver;
    }
    m_workReady.notify_one();
    return true;
}

void SeriesWriter::work(Screen &screen)
{
    // Whatever making a picture raises is that picture's failure, reported by the calling thread
    // (finish); no exception is left to end a worker, let alone the program, but the system failing
    // a lock, and that ends the series in the same way.
    try {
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
            Encoded encoded = drawAndEncode(picture.name, *picture.fill, picture.from, screen);
            picture.fill.reset();
            std::unique_lock lock(m_mutex);
            writeWhenDue(picture.number, std::move(encoded), lock);
        }
    } catch (const std::exception &error) {
        const RenderError failure = failureOf("render", QString(), error);
        try {
            const std::lock_guard lock(m_mutex);
            if (!m_failure)
                m_failure = failure;
        } catch (const std::exception &) {
        }
        m_progress.notify_all();
    }
}

SeriesWriter::Encoded SeriesWriter::drawAndEncode(const QString &name, const SampleBuffer &fill,
                                                  const TraceMemory &from, Screen &screen)
{
    Encoded encoded{name, {}, {}};
    {
        const std::lock_guard lock(m_mutex);
        if (m_failure)
            return encoded; // nothing more is written: no need to draw
    }
    try {
        m_draw(screen, fill, from);
    } catch (const std::exception &error) {
        encoded.failure = failureOf("draw", name, error);
        return encoded;
    }
    try {
        encoded.bytes = encodePicture(screen, m_format);
    } catch (const RenderError &error) {
        encoded.failure = error;
    } catch (const std::exception &error) {
        encoded.failure = failureOf("encode", name, error);
    }
    return encoded;
}

std::optional<SeriesWriter::Encoded> &SeriesWriter::encodedSlot(std::int64_t number)
{
    // The pictures encoded and not yet written are among the last m_inHandLimit handed over.
    return m_encoded[std::size_t(number) % m_encoded.size()];
}

void SeriesWriter::writeWhenDue(std::int64_t number, Encoded encoded, std::unique_lock<std::mutex> &lock)
{
    encodedSlot(number) = std::move(encoded);
    if (m_writing)
        return; // the thread writing takes this one in its turn
    m_writing = true;
    for (std::optional<Encoded> *next = &encodedSlot(m_nextToWrite); next->has_value();
         next = &encodedSlot(m_nextToWrite)) {
        Encoded due = std::move(**next);
        next->reset();
        if (!m_failure && !due.failure) {
            // The pictures before it are written: this thread alone writes, the lock is free.
            lock.unlock();
            QString folder;
            try {
                writePicture(due.name, due.bytes, Flush::Later);
                folder = folderOf(due.name);
            } catch (const RenderError &error) {
                due.failure = error;
            } catch (const std::exception &error) {
                due.failure = failureOf("write", due.name, error);
            }
            lock.lock();
            if (!due.failure) {
                ++m_written;
                try {
                    m_folders.insert(folder);
                } catch (const std::exception &error) {
                    // Written, but with no room to note where: the series cannot flush it later.
                    due.failure = failureOf("write", due.name, error);
                }
            }
        }
        if (due.failure && !m_failure)
            m_failure = due.failure;
        ++m_nextToWrite;
        m_progress.notify_all();
    }
    m_writing = false;
}

RenderError SeriesWriter::failureOf(const char *doing, const QString &name,
                                    const std::exception &error) const noexcept
{
    try {
        if (name.isEmpty())
            return RenderError(reasonOf(error));
        return RenderError(std::string("cannot ") + doing + " " + quoted(name) + ": " + reasonOf(error));
    } catch (const std::exception &) {
        return m_outOfMemory; // a copy needs no memory
    }
}

void SeriesWriter::finish(const std::function<void()> &progress)
{
    {
        std::unique_lock lock(m_mutex);
        while (!m_progress.wait_for(lock, ProgressInterval,
                                    [this] { return m_failure || m_nextToWrite == m_handedOver; })) {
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
