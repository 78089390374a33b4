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
    : m_format(format), m_jobs(std::size_t(std::max(jobs, 1))), m_screen(screen), m_draw(std::move(draw)),
      m_outOfMemory(std::strerror(ENOMEM))
{
    // The calling thread is one of the jobs: it reads, and draws and encodes too when the others
    // fall behind (see add), so that no more threads run than `jobs`. Each of the others draws on
    // a twin of the screen made here, where the screen's face was set up. A thread or a twin the
    // system cannot give leaves the series with the jobs it has: fewer jobs only take longer.
    try {
        for (std::size_t i = 1; i < m_jobs; ++i)
            m_workers.emplace_back([this, twin = m_screen.twin()] { work(*twin); });
    } catch (const std::bad_alloc &) {
    } catch (const std::system_error &) {
    }
    m_jobs = m_workers.size() + 1;
    // Room for every fill buffer and every encoded picture the series can have at once, so that
    // handing one over on a worker thread never needs memory.
    try {
        m_spareFills.reserve(2 * m_jobs + 1);
        m_encoded.resize(2 * m_jobs);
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
        // Pictures no thread has taken yet are dropped; those taken are finished. They are the
        // last handed over, so every picture taken still gets its turn to be drawn.
        m_waiting.clear();
    }
    m_workReady.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
}

bool SeriesWriter::add(const QString &name, std::unique_ptr<SampleBuffer> &fill)
{
    std::unique_lock lock(m_mutex);
    if (m_workers.empty()) {
        if (m_failure)
            return false;
        const std::int64_t number = m_handedOver++;
        lock.unlock();
        Encoded encoded = drawAndEncode(number, name, *fill, m_screen);
        lock.lock();
        writeWhenDue(number, std::move(encoded), lock);
        return !m_failure;
    }
    const auto inHand = [this] { return std::size_t(m_handedOver - m_nextToWrite); };
    m_progress.wait(lock, [&] { return m_failure || inHand() < 2 * m_jobs; });
    if (m_failure)
        return false;
    // The next fill is read into a buffer already drawn from, when there is one: the same few
    // buffers serve the whole series.
    std::unique_ptr<SampleBuffer> next;
    if (!m_spareFills.empty()) {
        next = std::move(m_spareFills.back());
        m_spareFills.pop_back();
    }
    lock.unlock();
    if (!next) {
        try {
            next = std::make_unique<SampleBuffer>(); // all silence
        } catch (const std::bad_alloc &) {
            throw RenderError("cannot render " + quoted(name) + ": " + std::strerror(ENOMEM));
        }
    }
    std::swap(next, fill);
    lock.lock();
    // Counted once it waits: a picture counted is one the series will get to.
    m_waiting.push_back({m_handedOver, name, std::move(next)});
    ++m_handedOver;
    // More pictures wait than the workers have just been woken for: the oldest is made here.
    const bool behind = m_waiting.size() > 1;
    lock.unlock();
    m_workReady.notify_one();
    if (behind)
        makeOneWaiting();
    return true;
}

bool SeriesWriter::makeOneWaiting()
{
    Picture picture;
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiting.empty())
            return false;
        picture = std::move(m_waiting.front());
        m_waiting.pop_front();
    }
    make(std::move(picture), m_screen);
    return true;
}

void SeriesWriter::work(Screen &screen)
{
    // Whatever making a picture raises is that picture's failure, reported by the calling thread
    // (make); no exception is left to end a worker, let alone the program, but the system failing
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
            make(std::move(picture), screen);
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

void SeriesWriter::make(Picture picture, Screen &screen)
{
    Encoded encoded = drawAndEncode(picture.number, picture.name, *picture.fill, screen);
    std::unique_lock lock(m_mutex);
    m_spareFills.push_back(std::move(picture.fill));
    writeWhenDue(picture.number, std::move(encoded), lock);
}

SeriesWriter::Encoded SeriesWriter::drawAndEncode(std::int64_t number, const QString &name,
                                                  const SampleBuffer &fill, Screen &screen)
{
    // Pictures are taken in the order handed over, each by a thread that draws it in its turn, so
    // the turn comes. It passes to the next picture however this one's drawing ends.
    {
        std::unique_lock lock(m_mutex);
        m_drawn.wait(lock, [&] { return m_nextToDraw == number; });
    }
    struct PassTurn {
        SeriesWriter &writer;
        ~PassTurn()
        {
            {
                const std::lock_guard lock(writer.m_mutex);
                ++writer.m_nextToDraw;
            }
            writer.m_drawn.notify_all();
        }
    };
    Encoded encoded{name, {}, {}};
    bool drawn = false;
    {
        const PassTurn pass{*this};
        if (!failed()) { // after a failure nothing more is written: no need to draw
            try {
                m_draw(screen, fill);
                drawn = true;
            } catch (const std::exception &error) {
                encoded.failure = failureOf("draw", name, error);
            }
        }
    }
    if (drawn) {
        try {
            encoded.bytes = encodePicture(screen, m_format);
        } catch (const RenderError &error) {
            encoded.failure = error;
        } catch (const std::exception &error) {
            encoded.failure = failureOf("encode", name, error);
        }
    }
    return encoded;
}

std::optional<SeriesWriter::Encoded> &SeriesWriter::encodedSlot(std::int64_t number)
{
    // The pictures encoded and not yet written are among the last 2 * jobs handed over.
    return m_encoded[std::size_t(number) % m_encoded.size()];
}

void SeriesWriter::writeWhenDue(std::int64_t number, Encoded encoded, std::unique_lock<std::mutex> &lock)
{
    encodedSlot(number) = std::move(encoded);
    if (!m_writing)
        writeInTurn(lock);
}

void SeriesWriter::writeInTurn(std::unique_lock<std::mutex> &lock)
{
    m_writing = true;
    for (std::optional<Encoded> *next = &encodedSlot(m_nextToWrite); next->has_value();
         next = &encodedSlot(m_nextToWrite)) {
        Encoded encoded = std::move(**next);
        next->reset();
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
                encoded.failure = failureOf("write", encoded.name, error);
            }
            lock.lock();
            if (!encoded.failure) {
                ++m_written;
                try {
                    m_folders.insert(folder);
                } catch (const std::exception &error) {
                    // Written, but with no room to note where: the series cannot flush it later.
                    encoded.failure = failureOf("write", encoded.name, error);
                }
            }
        }
        if (encoded.failure && !m_failure)
            m_failure = encoded.failure;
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

bool SeriesWriter::failed()
{
    const std::lock_guard lock(m_mutex);
    return m_failure.has_value();
}

void SeriesWriter::finish(const std::function<void()> &progress)
{
    while (makeOneWaiting())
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
