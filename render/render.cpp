#include "render.h"

#include "application_identity.h"
#include "csv_output.h"
#include "file_io.h"
#include "render_error.h"
#include "render_options.h"
#include "renderer.h"
#include "series_writer.h"
#include "sound_file.h"
#include "tool_application.h"

#include <algorithm>
#include <alloca.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// The first frame of picture `index` (0-based) of the series.
std::int64_t fillStart(const RenderOptions &options, std::int32_t index, std::int32_t sampleRate)
{
    const double every = options.every.value_or(double(SampleLayout::FillFrames) / sampleRate);
    // A time far beyond any file's end is kept within range; its fill is silence all the same.
    const double frame = std::min((options.at + index * every) * sampleRate, 1e18);
    return static_cast<std::int64_t>(std::llrint(frame));
}

// The name of the output's picture `index` (0-based).
QString outputName(const RenderOptions &options, std::int32_t index)
{
    return options.frames > 1 ? seriesName(options.output, index + 1, options.frames) : options.output;
}

bool toStandardOutput(const RenderOptions &options)
{
    return isStandardOutput(options.output);
}

// The processors this process may run on.
int processorCount()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    return std::max(int(std::thread::hardware_concurrency()), 1);
}

// One line on a terminal telling how far a long series has come: shown once the series has taken
// a second, redrawn at most ten times a second, and cleared before any other message and at the
// end, so that the terminal keeps only the command's messages.
class SeriesProgress {
public:
    SeriesProgress(std::ostream &err, bool shown, std::int32_t total)
        : m_err(err), m_shown(shown), m_total(total), m_start(Clock::now())
    {
    }
    ~SeriesProgress() { clear(); }
    SeriesProgress(const SeriesProgress &) = delete;
    SeriesProgress &operator=(const SeriesProgress &) = delete;

    void update(std::int32_t done)
    {
        const Clock::time_point now = Clock::now();
        if (!m_shown || now - m_start < ShowAfter || now - m_drawn < Redraw)
            return;
        m_drawn = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        const double rate = done / seconds;
        char line[160];
        int length = std::snprintf(line, sizeof line, "%s: %d of %d pictures", ProgramName, done, m_total);
        if (rate > 0 && length > 0 && std::size_t(length) < sizeof line) {
            const long long left = std::llround((m_total - done) / rate);
            char time[32];
            if (left < 60)
                std::snprintf(time, sizeof time, "%lld s", left);
            else
                std::snprintf(time, sizeof time, "%lld min %02lld s", left / 60, left % 60);
            std::snprintf(line + length, sizeof line - std::size_t(length), ", %.*f a second, %s left",
                          rate < 10 ? 1 : 0, rate, time);
        }
        // Back to the line's start, the text, and the rest of an earlier, longer line erased.
        m_err << '\r' << line << EraseToEnd << std::flush;
        m_visible = true;
    }

    void clear()
    {
        if (m_visible)
            m_err << '\r' << EraseToEnd << std::flush;
        m_visible = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto ShowAfter = std::chrono::seconds(1);
    static constexpr auto Redraw = std::chrono::milliseconds(100);
    static constexpr const char *EraseToEnd = "\x1b[K";

    std::ostream &m_err;
    const bool m_shown;
    const std::int32_t m_total;
    const Clock::time_point m_start;
    Clock::time_point m_drawn{};
    bool m_visible = false;
};

// What the signal handler reaches: the write end of the pipe to the thread that ends the program
// (a handler has no other way to reach it), and whether the pipe is taken.
int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_signalPipeTaken{false};

// Async-signal-safe only: write and errno.
void onEndingSignal(int signal)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// While it lives, SIGINT, SIGTERM and SIGHUP end the program without leaving a staged file behind:
// the staged files are removed (abandonStagedFiles), the pictures already written stay, and the
// program ends as the signal would have ended it, so that whoever sent it sees it obeyed. The
// handler only passes the signal down a pipe; a thread of its own takes it from there, so that
// the clean-up does nothing a handler may not do and needs no other thread, whatever the others
// are waiting for (the input, a FIFO's reader). A signal the program was started ignoring stays
// ignored (nohup, a background job's SIGINT).
class EndOnSignal {
public:
    EndOnSignal()
    {
        if (g_signalPipeTaken.exchange(true))
            return; // another render in this process watches already
        if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) {
            g_signalPipeTaken = false;
            return;
        }
        // A handler never waits: a full pipe already holds a signal to end on.
        ::fcntl(g_signalPipe[1], F_SETFL, ::fcntl(g_signalPipe[1], F_GETFL) | O_NONBLOCK);
        try {
            m_watcher = std::thread([] { watch(); });
        } catch (const std::system_error &) {
            closePipe();
            return;
        }
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
            struct sigaction &previous = m_previous[i];
            m_handled[i] = ::sigaction(EndingSignals[i], nullptr, &previous) == 0 &&
                           previous.sa_handler != SIG_IGN &&
                           ::sigaction(EndingSignals[i], &action, nullptr) == 0;
        }
    }
    ~EndOnSignal()
    {
        if (!m_watcher.joinable())
            return;
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
            if (m_handled[i])
                ::sigaction(EndingSignals[i], &m_previous[i], nullptr);
        // A signal that came before lets the watcher end the program; else a zero ends the watch.
        const unsigned char stop = 0;
        while (::write(g_signalPipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_watcher.join();
        closePipe();
    }
    EndOnSignal(const EndOnSignal &) = delete;
    EndOnSignal &operator=(const EndOnSignal &) = delete;

private:
    static constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

    static void watch()
    {
        unsigned char signal = 0;
        ssize_t n;
        do {
            n = ::read(g_signalPipe[0], &signal, 1);
        } while (n < 0 && errno == EINTR);
        if (n != 1 || signal == 0)
            return;
        abandonStagedFiles();
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(signal);
        ::_exit(128 + signal); // only when the signal's own action did not end the program
    }

    static void closePipe()
    {
        for (int &fd : g_signalPipe) {
            ::close(fd);
            fd = -1;
        }
        g_signalPipeTaken = false;
    }

    std::thread m_watcher;
    struct sigaction m_previous[std::size(EndingSignals)]{};
    bool m_handled[std::size(EndingSignals)]{};
};

// The calling thread's stack grows as deeper calls need it, and its growth takes address space as
// any memory does: once a limit on the address space (ulimit -v) is reached, a call deeper than any
// before it, such as the unwinding of the exception that says memory ran out, would find no room
// and end the program. What the renderer needs (a megabyte, far more than its deepest calls) is
// taken at its start, while there is room; a stack keeps what it has taken. A smaller limit on
// the stack itself is kept to.
[[gnu::noinline]] void reserveStack()
{
    std::size_t bytes = std::size_t(1) << 20;
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
        bytes = std::min<std::size_t>(bytes, stack.rlim_cur / 4);
    volatile char *room = static_cast<volatile char *>(alloca(bytes));
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    for (std::size_t at = bytes; at >= page; at -= page) // from the top down, as a stack grows
        room[at - 1] = 0;
}

// Every picture's encoder takes and gives back the same few hundred kilobytes. Freed memory is
// kept for the next picture rather than handed back to the system at once (64 MB at most, far
// above what a series in hand holds): handing it back costs page faults and, with several threads,
// the processors' address caches at each picture.
void keepFreedMemory()
{
    constexpr int KeptBytes = 64 << 20;
    ::mallopt(M_TRIM_THRESHOLD, KeptBytes);
}

// Prints `lines` on the standard output at once.
void printLines(std::ostream &out, const std::string &lines)
{
    out.write(lines.data(), std::streamsize(lines.size()));
    out.flush();
    if (!out)
        throw RenderError("cannot write to the standard output");
}

void render(const RenderOptions &options, std::ostream &out, std::ostream &err, bool errIsTerminal)
{
    reserveStack();
    keepFreedMemory();
    SoundFile file(options.input);
    // With --measure alone nothing but the measurements is written.
    const bool pictures = !options.output.isEmpty();
    // Refused before anything is written: a picture written over the recording would lose it.
    if (pictures && !toStandardOutput(options))
        for (std::int32_t index = 0; index < options.frames; ++index)
            if (const QString name = outputName(options, index); file.isSameFile(name))
                throw RenderError("cannot write " + quoted(name) + ": it is the input file");
    // Looked at once the output is known not to be the input, which is the graver mistake.
    const std::optional<OutputFormat> outputFormat =
        pictures ? outputFormatOf(options.output) : std::optional(OutputFormat::Gif);
    if (!outputFormat)
        throw RenderError(unknownOutputFormat(options.output), RenderError::Usage);
    std::optional<EndOnSignal> endOnSignal; // nothing is staged for the standard output
    if (pictures && !toStandardOutput(options))
        endOnSignal.emplace();
    const auto app = offscreenApplication();
    const RenderSetup setup = renderSetup(options, file);
    SoundRenderer renderer(file, setup);
    const PictureFormat format = *outputFormat == OutputFormat::Png ? PictureFormat::Png : PictureFormat::Gif;
    const std::string inputName =
        options.input == QLatin1String("-") ? std::string("the standard input") : options.input.toStdString();
    const bool series = options.frames > 1;
    SeriesProgress progress(err, series && errIsTerminal && !options.quiet, options.frames);
    // A series of pictures in files is drawn and encoded on several threads: the fills are read
    // here and handed over. Anything else is drawn here, on the renderer's screen.
    const bool csv = *outputFormat == OutputFormat::Csv;
    const bool handedOver = pictures && series && !csv && !toStandardOutput(options);
    // No more jobs than pictures: each job has a screen of its own.
    // By default one job a processor, up to eight: the pictures are written one at a time, and more
    // jobs than that only wait for the writer, at a higher cost in processor time.
    constexpr int MostDefaultJobs = 8;
    const int jobs = handedOver ? std::min(options.jobs.value_or(std::min(processorCount(), MostDefaultJobs)),
                                           options.frames)
                                : 1;
    SeriesWriter writer(format, jobs, renderer.screen(),
                        [&](Screen &screen, const SampleBuffer &fill, const TraceMemory &from) {
                            renderer.drawFill(screen, fill, from);
                        });
    // Where the fills are read when they are handed over, or only measured.
    std::unique_ptr<SampleBuffer> fill =
        handedOver || !pictures ? std::make_unique<SampleBuffer>() : nullptr; // all silence
    // A failure (to read the input, above all) ends the series, but the pictures handed over
    // before it are written first; a picture that failed among them is the one reported.
    std::optional<RenderError> failure;
    try {
        for (std::int32_t index = 0; index < options.frames; ++index) {
            const std::int64_t start = fillStart(options, index, setup.settings.sampleRate);
            const std::int64_t got = fill ? renderer.readFill(start, *fill) : renderer.renderFill(start);
            if (got < std::int64_t(SampleLayout::FillFrames)) {
                progress.clear();
                err << ProgramName << ": " << inputName << ": " << got << " of " << SampleLayout::FillFrames
                    << " frames from frame " << start << ", the rest is silence\n";
            }
            const auto output = [&] {
                return csv ? fillCsv(renderer.fill(), setup.settings)
                           : encodePicture(renderer.screen(), format);
            };
            if (options.measure) {
                const SampleView read =
                    fill ? SampleView(std::span<const std::uint8_t>(fill->data(), SampleLayout::FillBytes))
                         : renderer.fill();
                printLines(out,
                           measurementLines(*options.measure, index == 0,
                                            double(start) / setup.settings.sampleRate, read, setup.settings));
            }
            if (!pictures) {
                progress.update(index + 1);
                continue;
            }
            if (handedOver) {
                if (!writer.add(outputName(options, index), fill, renderer.passFill(*fill)))
                    break;
            } else if (toStandardOutput(options)) {
                const QByteArray picture = output();
                out.write(picture.constData(), picture.size());
                out.flush();
                if (!out)
                    throw RenderError("cannot write to the standard output");
            } else {
                writePicture(outputName(options, index), output());
            }
            progress.update(writer.written());
        }
    } catch (const RenderError &error) {
        failure = error;
    } catch (const std::bad_alloc &) {
        failure = RenderError(std::strerror(ENOMEM));
    }
    writer.finish([&] { progress.update(writer.written()); });
    progress.clear();
    if (failure)
        throw *failure;
}

} // namespace

int runRender(std::span<const std::string_view> args, std::ostream &out, std::ostream &err,
              bool errIsTerminal)
{
    const QuietQt quiet;
    try {
        const RenderOptions options = parseRenderOptions(args);
        if (options.help) {
            out << renderUsage().toStdString();
            return 0;
        }
        render(options, out, err, errIsTerminal);
        return 0;
    } catch (const RenderError &error) {
        err << ProgramName << ": " << error.what() << '\n';
        return error.status();
    } catch (const std::bad_alloc &) {
        // Memory ran out where no picture or file was at stake: still one line and a failure.
        err << ProgramName << ": " << std::strerror(ENOMEM) << '\n';
        return RenderError::Failure;
    } catch (const std::exception &error) {
        // The system refusing what the program asked of it (a thread, a lock): one line as well.
        err << ProgramName << ": " << error.what() << '\n';
        return RenderError::Failure;
    }
}
