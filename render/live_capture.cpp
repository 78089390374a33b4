#include "live_capture.h"

#include "application_identity.h"
#include "capture_service.h"
#include "csv_output.h"
#include "errors.h"
#include "plotter.h"
#include "pulse_device.h"
#include "render_error.h"
#include "render_options.h"
#include "renderer.h"
#include "screen_setup.h"
#include "settings.h"
#include "snapshot_sound.h"
#include "sound_sources.h"
#include "tool_application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>

namespace {

// The settings the capture draws and measures with: the settings file named by --settings, else
// osc.dat in the working folder when there is one (as the window started there reads it), else
// the shipped settings; each option in its place. The rate is the settings' unless --rate.
RenderSetup liveSetup(const RenderOptions &options)
{
    const QString path = !options.settingsFile.isEmpty()                ? options.settingsFile
                         : QFileInfo::exists(QStringLiteral("osc.dat")) ? QStringLiteral("osc.dat")
                                                                        : QString();
    std::int32_t rate = shippedSettings().sampleRate;
    if (!path.isEmpty()) {
        const SettingsRead read = readSettings(path);
        if (read.error)
            throw RenderError("settings file " + quoted(path) + ": " + read.error->message().toStdString());
        rate = read.settings.sampleRate;
    }
    RenderOptions fromFile = options;
    if (options.settingsFile.isEmpty() && !path.isEmpty())
        fromFile.settingsFile = path;
    return renderSetup(fromFile, rate);
}

// The sound server's failures, kept as the first one's box title: the capture says it in one line.
class FirstFailure final : public CaptureReporter {
public:
    void reportCaptureFailure(const QString &title, const QString &) override
    {
        if (!m_title)
            m_title = title;
    }
    const std::optional<QString> &title() const { return m_title; }

private:
    std::optional<QString> m_title;
};

// The sources, as one line names them: "a, b (default), c".
std::string sourceList(const std::vector<SoundSource> &sources)
{
    std::string text;
    for (const SoundSource &source : sources) {
        if (!text.empty())
            text += ", ";
        text += source.name + (source.isDefault ? " (default)" : "");
    }
    return text;
}

// What the server has for the capture: no server, no source at all, or no source of the name
// asked for. Looked at before the device opens when a source is named (the device would wait for
// it), else only when the device did not open, to say why.
void checkServer(const std::string &sourceName)
{
    std::vector<SoundSource> sources;
    if (!listSoundSources(sources))
        throw RenderError("no sound server answers");
    if (sources.empty())
        throw RenderError("the sound server has no source to capture");
    if (!sourceName.empty() && std::none_of(sources.begin(), sources.end(),
                                            [&](const SoundSource &s) { return s.name == sourceName; }))
        throw RenderError("no source '" + sourceName + "': the sources are " + sourceList(sources));
}

// The handler of SIGINT, SIGTERM and SIGHUP passes the signal down a pipe to the event loop, which
// ends the run between two fills: an output under way is written whole first. A signal the
// program was started ignoring stays ignored. A closed pipe on the standard output is seen as a
// failed write (SIGPIPE is ignored while the capture runs).
int g_interruptPipe[2] = {-1, -1};

void onInterrupt(int signal)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_interruptPipe[1], &byte, 1);
    errno = savedErrno;
}

class Interrupts {
public:
    Interrupts()
    {
        if (::pipe2(g_interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw RenderError(std::string("cannot watch for interrupts: ") + std::strerror(errno));
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            m_handled[i] = ::sigaction(Signals[i], nullptr, &m_previous[i]) == 0 &&
                           m_previous[i].sa_handler != SIG_IGN &&
                           ::sigaction(Signals[i], &action, nullptr) == 0;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &m_previousPipe);
    }
    ~Interrupts()
    {
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            if (m_handled[i])
                ::sigaction(Signals[i], &m_previous[i], nullptr);
        ::sigaction(SIGPIPE, &m_previousPipe, nullptr);
        for (int &fd : g_interruptPipe) {
            ::close(fd);
            fd = -1;
        }
    }
    Interrupts(const Interrupts &) = delete;
    Interrupts &operator=(const Interrupts &) = delete;

    int readEnd() const { return g_interruptPipe[0]; }

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_previous[std::size(Signals)]{};
    struct sigaction m_previousPipe {};
    bool m_handled[std::size(Signals)]{};
};

using Clock = std::chrono::steady_clock;

// One output of each fill and the format it takes.
struct Output {
    QString name;
    OutputFormat format;
    bool standard;
};

// The outputs of `options`, each with its format; raises a usage error for a name of no format.
std::vector<Output> outputsOf(const RenderOptions &options)
{
    std::vector<Output> outputs;
    for (const QString &name : options.outputs) {
        const std::optional<OutputFormat> format = outputFormatOf(name, true);
        if (!format)
            throw RenderError(unknownOutputFormat(name, true), RenderError::Usage);
        outputs.push_back({name, *format, isStandardOutput(name, true)});
    }
    return outputs;
}

// The run: the service's fills drawn, written and measured one after the other; the next fill is
// asked for once the last is out, at once or --every seconds after the one before began.
class LiveCapture {
public:
    LiveCapture(const RenderOptions &options, std::vector<Output> outputs, std::ostream &out,
                std::ostream &err)
        : m_options(options), m_out(out), m_err(err), m_outputs(std::move(outputs)),
          m_setup(liveSetup(options)), m_frame(frameSetup(m_setup.settings, m_setup.controls)),
          m_memory(m_setup.memory), m_device(options.source.toStdString()), m_service(m_device, m_failures)
    {
        for (const Output &output : m_outputs)
            m_draws = m_draws || output.format != OutputFormat::Csv;
        if (m_draws)
            prepareScreen(m_screen); // loads the readouts' font: only for pictures
        // Nobody watches the fills come: input reaches the program in longer packets, and without
        // --every each fill begins with the frame after the last one, so a series or a log of
        // measurements leaves no input out while each fill is written before the next is whole.
        m_device.setDelivery(PulseDevice::Delivery::Batched);
        m_service.setBackToBack(!options.every);
        m_handBack.setSingleShot(true);
        m_handBack.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_handBack, &QTimer::timeout, [this] { handBack(); });
        m_patience.setSingleShot(true);
        QObject::connect(&m_patience, &QTimer::timeout, [this] { end(RenderError(noFillFor())); });
        QObject::connect(&m_service, &CaptureService::fillCompleted, [this] { takeFill(); });
        QObject::connect(&m_device, &PulseDevice::inputLost, [this](PulseDevice::Fault fault) {
            m_err << ProgramName << ": "
                  << (fault == PulseDevice::Fault::ServerGone ? "the sound server went away"
                                                              : "the source went away")
                  << "; waiting for it to come back\n"
                  << std::flush;
        });
    }

    // Captures until the fills asked for are written, an interrupt, or a failure; returns the
    // exit status.
    int run(const Interrupts &interrupts)
    {
        QSocketNotifier interrupted(interrupts.readEnd(), QSocketNotifier::Read);
        QObject::connect(&interrupted, &QSocketNotifier::activated, [this] { end(std::nullopt); });
        const std::int32_t rate = m_setup.settings.sampleRate;
        m_service.open(rate);
        if (const std::optional<QString> &title = m_failures.title()) {
            m_service.close();
            checkServer(m_device.sourceName());
            if (*title == QStringLiteral("Не открывается зв. карта"))
                throw RenderError("the source does not capture at " + std::to_string(rate) + " Hz");
            throw RenderError("the sound input did not start");
        }
        m_fillAsked = Clock::now();
        waitForFill();
        QCoreApplication::exec();
        m_service.reset();
        m_service.close();
        if (m_failure)
            throw *m_failure;
        return 0;
    }

private:
    std::string noFillFor() const
    {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", *m_options.timeout);
        return std::string("no fill came within ") + seconds + " s";
    }

    void waitForFill()
    {
        if (m_options.timeout)
            m_patience.start(std::chrono::milliseconds(std::llround(*m_options.timeout * 1000)));
    }

    void end(std::optional<RenderError> failure)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_failure = std::move(failure);
        m_handBack.stop();
        m_patience.stop();
        QCoreApplication::exit(0);
    }

    void takeFill()
    {
        if (m_ended)
            return;
        m_patience.stop();
        const auto now = std::chrono::system_clock::now();
        const std::shared_ptr<const SampleBuffer> buffer = m_service.sharedBuffer();
        const SampleView fill = std::span<const std::uint8_t>(buffer->data(), SampleLayout::FillBytes);
        try {
            const FrameSource source{m_setup.settings, m_setup.controls, m_memory.lastSample};
            if (m_draws)
                drawFrame(m_screen, m_frame, *buffer, m_memory);
            for (const Output &output : m_outputs)
                write(output, encode(output.format, source, fill));
            if (m_options.measure)
                measure(fill, startOf(fill, now));
        } catch (const RenderError &error) {
            end(error);
            return;
        } catch (const std::bad_alloc &) {
            end(RenderError(std::strerror(ENOMEM)));
            return;
        }
        ++m_taken;
        if (m_options.frames != 0 && m_taken >= m_options.frames) {
            end(std::nullopt);
            return;
        }
        // The next fill begins --every seconds after this one was asked for, or at once.
        const Clock::time_point due = m_options.every
                                          ? m_fillAsked + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(*m_options.every))
                                          : Clock::now();
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        if (wait.count() > 0)
            m_handBack.start(wait);
        else
            handBack();
    }

    // A live fill's time is when its first frame was captured, in seconds since the epoch: the
    // moment it was announced less its length, which is late by up to a packet of the server's.
    // A fill that follows the last one measured without a frame between them begins where that
    // one ended, unless the announcement has drifted from that by more than StartDriftLimitS (the
    // card's clock against the system's).
    double startOf(SampleView fill, std::chrono::system_clock::time_point announced)
    {
        constexpr double StartDriftLimitS = 0.25;
        const double length = double(fill.frames()) / m_setup.settings.sampleRate;
        const double estimate = std::chrono::duration<double>(announced.time_since_epoch()).count() - length;
        const bool follows = m_lastStart && m_service.fillContinues() &&
                             std::abs(estimate - (*m_lastStart + length)) <= StartDriftLimitS;
        const double start = follows ? *m_lastStart + length : estimate;
        m_lastStart = start;
        return start;
    }

    void handBack()
    {
        m_fillAsked = Clock::now();
        m_service.handBack();
        waitForFill();
    }

    QByteArray encode(OutputFormat format, const FrameSource &source, SampleView fill)
    {
        switch (format) {
        case OutputFormat::Gif:
            return encodePicture(m_screen, PictureFormat::Gif);
        case OutputFormat::Png:
            return encodePicture(m_screen, PictureFormat::Png);
        case OutputFormat::Csv:
            return fillCsv(fill, m_setup.settings);
        case OutputFormat::Wav:
            try {
                return encodeSnapshotSound({source, fill.bytes()});
            } catch (const ScopeError &error) {
                throw RenderError("cannot make the snapshot: " + error.message().toStdString());
            }
        }
        return {};
    }

    // The name of output `name` for the fill taken now: the name itself for a single fill, the
    // series' numbered name otherwise (for a series without end, four digits or more).
    QString nameOf(const QString &name) const
    {
        if (m_options.frames == 1)
            return name;
        return seriesName(name, m_taken + 1, m_options.frames == 0 ? m_taken + 1 : m_options.frames);
    }

    void write(const Output &output, const QByteArray &bytes)
    {
        if (!output.standard) {
            writePicture(nameOf(output.name), bytes);
            return;
        }
        m_out.write(bytes.constData(), bytes.size());
        m_out.flush();
        if (!m_out)
            end(std::nullopt); // the reader went away: that ends the run as an interrupt does
    }

    void measure(SampleView fill, double start)
    {
        const std::string lines =
            measurementLines(*m_options.measure, m_taken == 0, start, fill, m_setup.settings);
        // Each line whole and at once, so that a reader of a pipe sees every fill as it comes.
        m_out.write(lines.data(), std::streamsize(lines.size()));
        m_out.flush();
        if (!m_out)
            end(std::nullopt);
    }

    const RenderOptions &m_options;
    std::ostream &m_out;
    std::ostream &m_err;
    std::vector<Output> m_outputs;
    RenderSetup m_setup;
    FrameSetup m_frame;
    TraceMemory m_memory;
    Screen m_screen;
    bool m_draws = false;
    FirstFailure m_failures;
    PulseDevice m_device;
    CaptureService m_service;
    QTimer m_handBack;
    QTimer m_patience;
    Clock::time_point m_fillAsked;
    std::int32_t m_taken = 0;
    // The time of the last fill measured (startOf).
    std::optional<double> m_lastStart;
    bool m_ended = false;
    std::optional<RenderError> m_failure;
};

} // namespace

int runCapture(std::span<const std::string_view> args, std::ostream &out, std::ostream &err)
{
    const QuietQt quiet;
    int status = 0;
    try {
        const RenderOptions options = parseCaptureOptions(args);
        if (options.help) {
            out << captureUsage().toStdString();
        } else {
            std::vector<Output> outputs = outputsOf(options);
            const Interrupts interrupts;
            const auto app = offscreenApplication();
            if (!options.source.isEmpty())
                checkServer(options.source.toStdString());
            LiveCapture capture(options, std::move(outputs), out, err);
            status = capture.run(interrupts);
        }
    } catch (const RenderError &error) {
        err << ProgramName << ": " << error.what() << '\n';
        status = error.status();
    } catch (const std::bad_alloc &) {
        err << ProgramName << ": " << std::strerror(ENOMEM) << '\n';
        status = RenderError::Failure;
    } catch (const std::exception &error) {
        err << ProgramName << ": " << error.what() << '\n';
        status = RenderError::Failure;
    }
    return status;
}
