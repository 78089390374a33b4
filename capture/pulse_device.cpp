#include "pulse_device.h"

#include "application_identity.h"
#include "pulse_loop.h"
#include "samples.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <glib.h>
#include <pulse/pulseaudio.h>
#include <utility>

namespace {

// The stream's name in mixers; fixed, so that the desktop can remember where the user routed it.
constexpr char StreamName[] = "Вход осциллографа";
// A measuring instrument records for analysis, not for a call or for music: no ducking, no
// corking by role.
constexpr char StreamRole[] = "production";
// The capture fragment: the server sends input a fragment at a time, and a fill is handed over
// within about one fragment of its last frame. Every fragment is a packet that the server sends and
// this program reads, so a longer one costs both sides less. The fragment is also the latency the
// stream asks for, which sets the server's own cycle:
//  - PipeWire's pulse server makes it the record node's latency, and PipeWire runs its whole graph
//    at the shortest cycle any node asks for (a power of two of frames up to its max-quantum,
//    LongestDefaultCycleFrames at the server's rate unless configured otherwise). The fragment is
//    that cycle: the graph runs with the scope exactly as it runs without it, and since input
//    comes once a cycle in any case, a fragment of one cycle hands it over as it comes.
//  - PulseAudio runs the source in blocks of the fragment and sends one packet a block; it has no
//    graph cycle of its own. The fragment is PulseAudio's own default fragment, PulseAudioFragmentUs,
//    which costs the server half of what 5 ms fragments cost it at 192000 Hz.
// Either is at most a fill, so that a fill is on screen within one fragment of its last frame at
// every rate. fragmentFrames makes the choice. One length for the whole fill: a switch between
// long and short fragments within a fill made fills later, not earlier.
// Batched delivery (nobody watches the fills come) takes a whole fill a fragment where that is
// longer, up to BatchedFragmentUs: at 192000 Hz a fifth of the packets on PipeWire (whose test
// server runs at the stream's rate, 2048 frames a cycle), half on PulseAudio, as many as a
// client that reads one fill at a time gets. The graph's cycle stays as it is: a latency above
// PipeWire's max-quantum is held to it. The bound keeps a fill's last frame at most 50 ms from
// the program, so the first fill of a run is written within a fill and a few hundred
// milliseconds of the start at every rate.
constexpr std::uint32_t LongestDefaultCycleFrames = 2048;
constexpr pa_usec_t PulseAudioFragmentUs = 25000;
constexpr pa_usec_t BatchedFragmentUs = 50000;
// The rate a server that does not say its own is taken to run at: PipeWire's and PulseAudio's
// usual one.
constexpr std::uint32_t UsualServerRate = 48000;
// Reading schedule. Each read of the connection costs a few system calls per packet and, when the
// program sleeps, a wake-up; reading many packets in one go costs the wake-up once. So while the
// sink gathers a fill, the connection is read in batches: the next batch is read when the rest of
// the fill can have come, less ReadAheadUs (one fragment, so that the fragment that completes the
// fill is read as it comes), and at least every LongestQuietUs, or once LongestQuietBytes of input
// can have come where that takes longer (below 81920 Hz): a fault is noticed within that time, and
// the socket never holds more input than that: left unread much longer, the server's packets fill
// the socket's buffer and the server holds input back, which makes fills late. The buffer fills
// by bytes, so at low rates a batch can wait longer (371 ms at 22050 Hz): a window at 22050 Hz
// measured about a quarter less processor time on PipeWire, and on PulseAudio with shared memory.
// While the sink gathers nothing (the buffer is held), what comes is read and dropped every
// IdleReadIntervalUs, which keeps the socket as short; a hand-back reads whatever is left at
// once, so the next fill still begins with input that comes after it.
constexpr gint64 LongestQuietUs = 100000;
constexpr std::uint64_t LongestQuietBytes = 32768;
constexpr gint64 IdleReadIntervalUs = 100000;
// The first input of a new stream is not the source's: PipeWire's pulse server runs its record
// stream for a cycle of its graph (a quantum: 64 to 2048 frames, as the clients ask) before the
// source's output reaches it, and sends that cycle's buffer as the stream's first input: zeros from
// a sink's monitor, older input again from a loopback source. PulseAudio sends the source's input
// from the first frame. The client cannot tell such input from the source's, so on PipeWire the
// device drops this much from the start of every stream it makes: the first fill after an open, a
// rate change or a fault begins that much later.
constexpr pa_usec_t StreamStartUs = 100000;
// How fast the device lets the arrival bound of flush run late (see PulseDevice::noteArrival), in
// microseconds a second: more than a sound card's clock runs slow against the system's (tens of
// parts a million), so the bound follows such a card; little enough that after a hold of a minute
// without a prompt read it is still good to a few milliseconds.
constexpr double ArrivalDriftUsPerS = 200;
// How long open and hasInput wait for the server's answer.
constexpr guint WaitLimitMs = 5000;
// How often the server is tried again while it is gone.
constexpr int ReconnectIntervalMs = 1000;

pa_sample_spec streamFormat(std::uint32_t rate)
{
    return pa_sample_spec{PA_SAMPLE_S16LE, rate, 2};
}

std::uint64_t framesIn(pa_usec_t us, std::uint32_t rate)
{
    return (std::uint64_t(us) * rate + 999999) / 1000000;
}

// The fragment, in frames of a stream at `rate` (see LongestDefaultCycleFrames), from a server that
// runs at `serverRate`.
std::uint32_t fragmentFrames(std::uint32_t rate, std::uint32_t serverRate, bool pipeWire,
                             PulseDevice::Delivery delivery)
{
    std::uint64_t frames = pipeWire ? (std::uint64_t(LongestDefaultCycleFrames) * rate + serverRate - 1) /
                                          std::max(serverRate, 1u)
                                    : framesIn(PulseAudioFragmentUs, rate);
    if (delivery == PulseDevice::Delivery::Batched)
        frames = std::max(
            frames, std::min<std::uint64_t>(SampleLayout::FillFrames, framesIn(BatchedFragmentUs, rate)));
    return std::uint32_t(std::min<std::uint64_t>(frames, SampleLayout::FillFrames));
}

void unrefOperation(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}

bool streamBroken(pa_stream *stream)
{
    return !stream || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
}

} // namespace

// Each callback gets the device as `self`; as a member of the device it reaches the device's state.
struct PulseDevice::LibraryCallbacks {
    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onStreamRead(pa_stream *stream, std::size_t bytes, void *self);
    static void onSubscription(pa_context *context, pa_subscription_event_type_t event, std::uint32_t index,
                               void *self);
    static void onOverflow(pa_stream *stream, void *self);
    static void onUnderflow(pa_stream *stream, void *self);
    static void onSuspended(pa_stream *stream, void *self);
    static void onMoved(pa_stream *stream, void *self);
    static void onRetiredStreamState(pa_stream *stream, void *self);
    static void onServerInfo(pa_context *context, const pa_server_info *info, void *self);
    // Asks the server about sources by `ask` (given the answer's callback and its data) and waits
    // for the answer; returns how many sources it named (0 when the server went away meanwhile).
    static int sourcesAnswered(PulseDevice &device,
                               const std::function<pa_operation *(pa_source_info_cb_t, void *)> &ask);
};

PulseDevice::PulseDevice(std::string sourceName, QObject *parent)
    : QObject(parent), m_sourceName(std::move(sourceName))
{
    m_reconnectTimer.setInterval(ReconnectIntervalMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &PulseDevice::reconnect);
    // Qt dispatches GLib's default context unless it was built or started without GLib
    // (QT_NO_GLIB); then the device's loop is run from a timer of Qt's loop, a little later than
    // its events.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const bool glibDispatched = !dispatcher || dispatcher->inherits("QEventDispatcherGlib");
    m_loop = std::make_unique<PulseLoop>(
        glibDispatched ? PulseLoop::Running::AttachedAndAlone : PulseLoop::Running::AloneOnly,
        [](void *owner) { return static_cast<PulseDevice *>(owner)->readNotBefore(); }, this);
    if (!glibDispatched) {
        m_loopPump.setInterval(2);
        connect(&m_loopPump, &QTimer::timeout, this, [this] { runPendingCallbacks(); });
        m_loopPump.start();
    }
}

PulseDevice::~PulseDevice()
{
    close();
    dropContext();
}

void PulseDevice::runPendingCallbacks()
{
    m_loop->runPending();
}

template <typename Done> bool PulseDevice::waitFor(Done done)
{
    const gint64 deadline = g_get_monotonic_time() + gint64(WaitLimitMs) * 1000;
    while (!done()) {
        const gint64 leftUs = deadline - g_get_monotonic_time();
        if (leftUs <= 0)
            break;
        m_loop->runAlone(int((leftUs + 999) / 1000));
    }
    return done();
}

bool PulseDevice::connectContext()
{
    dropContext();
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, ApplicationTitle);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, DesktopEntryId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, DesktopEntryId);
    m_context = pa_context_new_with_proplist(m_loop->api(), ApplicationTitle, properties);
    pa_proplist_free(properties);
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, &LibraryCallbacks::onContextState, this);
    pa_context_set_subscribe_callback(m_context, &LibraryCallbacks::onSubscription, this);
    // No PA_CONTEXT_NOFAIL: without a server the context must fail at once (the user is told
    // there is no sound input); a server that comes back later is found by the reconnect timer.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        dropContext();
        return false;
    }
    m_contextState = ContextState::Connecting;
    return true;
}

void PulseDevice::dropContext()
{
    dropStream();
    // Streams still waiting for the server's answer go with the connection.
    for (pa_stream *stream : m_retiring) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
    }
    m_retiring.clear();
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_contextState = ContextState::Disconnected;
}

bool PulseDevice::createStream()
{
    dropStream();
    if (m_contextState != ContextState::Ready)
        return false;
    const pa_sample_spec format = streamFormat(m_rate);
    pa_channel_map channels;
    pa_channel_map_init_stereo(&channels);
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, StreamRole);
    m_stream = pa_stream_new_with_proplist(m_context, StreamName, &format, &channels, properties);
    pa_proplist_free(properties);
    if (!m_stream)
        return false;
    pa_stream_set_state_callback(m_stream, &LibraryCallbacks::onStreamState, this);
    pa_stream_set_read_callback(m_stream, &LibraryCallbacks::onStreamRead, this);
    pa_stream_set_overflow_callback(m_stream, &LibraryCallbacks::onOverflow, this);
    pa_stream_set_underflow_callback(m_stream, &LibraryCallbacks::onUnderflow, this);
    pa_stream_set_suspended_callback(m_stream, &LibraryCallbacks::onSuspended, this);
    pa_stream_set_moved_callback(m_stream, &LibraryCallbacks::onMoved, this);
    m_skipBytes = 0;
    m_streamStartLeft = m_serverIsPipeWire ? pa_usec_to_bytes(StreamStartUs, &format) : 0;
    m_readBytes = 0;
    m_arrivalKnown = false;

    pa_buffer_attr buffering;
    buffering.maxlength = std::uint32_t(-1);
    buffering.tlength = std::uint32_t(-1);
    buffering.prebuf = std::uint32_t(-1);
    buffering.minreq = std::uint32_t(-1);
    m_fragmentFrames = fragmentFrames(m_rate, m_serverRate != 0 ? m_serverRate : UsualServerRate,
                                      m_serverIsPipeWire, m_delivery);
    buffering.fragsize = m_fragmentFrames * std::uint32_t(pa_frame_size(&format));
    // The server sets the source's latency from the fragment size (see LongestDefaultCycleFrames),
    // so that input is not held back in the source for longer than one fragment. Timing updates
    // give the input's age.
    // A source chosen by name is the one captured: the stream is not moved elsewhere when that
    // source goes (PulseAudio would move it to another source, PipeWire's session manager to a
    // stand-in sink's monitor); it fails, the user is told, and the device waits for the source to
    // come back. Without a name, the server and the mixers decide where the stream goes.
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                   PA_STREAM_AUTO_TIMING_UPDATE);
    if (!m_sourceName.empty())
        flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
    // No source name: libpulse takes PULSE_SOURCE, then the server's default source.
    const char *source = m_sourceName.empty() ? nullptr : m_sourceName.c_str();
    if (pa_stream_connect_record(m_stream, source, &buffering, flags) < 0) {
        dropStream();
        return false;
    }
    return true;
}

void PulseDevice::dropStream()
{
    if (!m_stream)
        return;
    pa_stream *stream = std::exchange(m_stream, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        // The client library cannot disconnect a stream the server has not acknowledged yet, and
        // let go now, the server would make it all the same: a second, orphaned record stream
        // that lives as long as the connection. It is kept until the server answers, then
        // disconnected (onRetiredStreamState).
        pa_stream_set_state_callback(stream, &LibraryCallbacks::onRetiredStreamState, this);
        m_retiring.push_back(stream);
        return;
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

bool PulseDevice::streamUnderWay() const
{
    return m_stream && PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
}

void PulseDevice::breakInput(InputBreak why)
{
    // The stream's position no longer tells the time of its input (see noteArrival).
    m_arrivalKnown = false;
    if (m_open && m_running && m_sink)
        m_sink->inputBroken(why);
}

bool PulseDevice::hasInput()
{
    if (m_contextState == ContextState::Disconnected)
        connectContext();
    waitFor([this] { return m_contextState != ContextState::Connecting; });
    if (m_contextState != ContextState::Ready)
        return false;
    // A source chosen by name may come later: open waits for it.
    if (!m_sourceName.empty())
        return true;

    return LibraryCallbacks::sourcesAnswered(*this, [this](pa_source_info_cb_t answer, void *query) {
               return pa_context_get_source_info_list(m_context, answer, query);
           }) > 0;
}

bool PulseDevice::sourceListed()
{
    // A name the server does not know ends the answer at once, naming none.
    return LibraryCallbacks::sourcesAnswered(*this, [this](pa_source_info_cb_t answer, void *query) {
               return pa_context_get_source_info_by_name(m_context, m_sourceName.c_str(), answer, query);
           }) > 0;
}

int PulseDevice::LibraryCallbacks::sourcesAnswered(
    PulseDevice &device, const std::function<pa_operation *(pa_source_info_cb_t, void *)> &ask)
{
    struct Query {
        int sources = 0;
        bool done = false;
    } query;
    pa_operation *operation = ask(
        [](pa_context *, const pa_source_info *info, int eol, void *data) {
            auto *q = static_cast<Query *>(data);
            if (eol != 0)
                q->done = true;
            else if (info)
                ++q->sources;
        },
        &query);
    if (!operation)
        return 0;
    device.waitFor([&] { return query.done || device.m_contextState != ContextState::Ready; });
    // The operation may outlive this call when the server goes away meanwhile: its callback
    // must not find `query` gone.
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return query.sources;
}

DeviceResult PulseDevice::open(int sampleRate, CaptureSink &sink)
{
    close();
    const pa_sample_spec format = streamFormat(sampleRate > 0 ? std::uint32_t(sampleRate) : 0);
    if (!pa_sample_spec_valid(&format))
        return DeviceResult::BadFormat;

    if (m_contextState == ContextState::Disconnected)
        connectContext();
    waitFor([this] { return m_contextState != ContextState::Connecting; });
    // The server's rate sets the fragment (see LongestDefaultCycleFrames).
    waitFor([this] { return m_serverRate != 0 || m_contextState != ContextState::Ready; });
    if (m_contextState != ContextState::Ready)
        return DeviceResult::NoDevice;

    m_rate = std::uint32_t(sampleRate);
    m_lastReadUs = 0;
    if (m_sourceName.empty() || sourceListed()) {
        if (!createStream())
            return DeviceResult::Failed;
        // Input that comes before open returns is dropped (m_open is still false).
        waitFor([this] { return !m_stream || pa_stream_get_state(m_stream) != PA_STREAM_CREATING; });
        if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            dropStream();
            return DeviceResult::NoDevice;
        }
    } else {
        // Waited for as a source that went away, without inputLost: the program has said before
        // it opens that the source is not there.
        m_lost = true;
        m_reconnectTimer.start();
    }
    m_sink = &sink;
    m_open = true;
    m_running = true;
    return DeviceResult::Ok;
}

DeviceResult PulseDevice::start()
{
    if (!m_open)
        return DeviceResult::Failed;
    // A device that waits for its source (m_lost) starts capturing when the source's input flows.
    return m_running && (m_lost || !streamBroken(m_stream)) ? DeviceResult::Ok : DeviceResult::Failed;
}

void PulseDevice::flush()
{
    // Whatever the server has sent so far, read from the connection too, not only what the
    // client library has already taken in: a fill must not begin with input from before now.
    runPendingCallbacks();
    // A stream that is not ready has nothing readable (the library answers -1).
    if (m_stream) {
        const std::size_t readable = pa_stream_readable_size(m_stream);
        if (readable != std::size_t(-1))
            deliver(readable);
    }
    // What the source captured before now but the server has not sent yet is still on its way,
    // and is skipped as it comes, so that input gathered after a flush was captured after it. How
    // much, the arrival bound says (see noteArrival): the frames the source can have captured by
    // now, less those read. It counts a PipeWire cycle under way, which the server's timing
    // reports leave out, and it holds after a pause in which nothing read the connection, after
    // which the client library's latency estimate from those reports comes out up to hundreds of
    // milliseconds short, or negative. Until the bound is known (a new stream, a break) that
    // estimate is all there is. Whole frames only, so the frames' byte phase goes on.
    m_skipBytes = 0;
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    const pa_sample_spec format = streamFormat(m_rate);
    const std::size_t frameBytes = pa_frame_size(&format);
    if (m_arrivalKnown) {
        const double capturedBytes =
            (double(g_get_monotonic_time()) - arrivalOffsetUs(g_get_monotonic_time())) * bytesPerUs();
        if (capturedBytes > double(m_readBytes)) {
            const auto ahead =
                std::size_t(std::ceil((capturedBytes - double(m_readBytes)) / double(frameBytes)));
            m_skipBytes = ahead * frameBytes;
        }
        return;
    }
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) == 0 && !negative)
        m_skipBytes = pa_usec_to_bytes(latency, &format);
}

double PulseDevice::bytesPerUs() const
{
    const pa_sample_spec format = streamFormat(m_rate);
    return double(pa_bytes_per_second(&format)) / 1e6;
}

double PulseDevice::arrivalOffsetUs(std::int64_t nowUs) const
{
    return m_arrivalOffsetUs + ArrivalDriftUsPerS * double(nowUs - m_arrivalAtUs) / 1e6;
}

void PulseDevice::noteArrival(std::int64_t nowUs)
{
    // Input read at nowUs was captured before then. Taken over the whole stream, the stream
    // position read and the time it was read bound when every frame was captured: frame position
    // p not later than offset + p / rate, where offset is the least of (read time - position
    // read) over all reads. The read whose input came soonest after the server had it sets it; a
    // read that came late (a batch, a pause) only gives a larger one. The bound runs late slowly
    // (ArrivalDriftUsPerS), after a source whose clock is slower than the system's.
    const double offsetUs = double(nowUs) - double(m_readBytes) / bytesPerUs();
    if (!m_arrivalKnown || offsetUs <= arrivalOffsetUs(nowUs)) {
        m_arrivalOffsetUs = offsetUs;
        m_arrivalAtUs = nowUs;
        m_arrivalKnown = true;
    }
}

DeviceResult PulseDevice::stop()
{
    if (!m_open)
        return DeviceResult::Failed;
    m_running = false;
    m_reconnectTimer.stop();
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY)
        unrefOperation(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    return DeviceResult::Ok;
}

void PulseDevice::close()
{
    // Nothing here runs the main loop: the stream is let go and the server told so in passing.
    m_open = false;
    m_running = false;
    m_lost = false;
    m_sink = nullptr;
    m_reconnectTimer.stop();
    dropStream();
}

bool PulseDevice::inputFlowing() const
{
    return m_open && m_running && !m_lost && !streamBroken(m_stream);
}

std::int64_t PulseDevice::pendingInputAgeUs() const
{
    if (streamBroken(m_stream))
        return -1;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) < 0)
        return -1;
    return negative ? -std::int64_t(latency) : std::int64_t(latency);
}

std::int64_t PulseDevice::readNotBefore() const
{
    if (!m_open || !m_running || m_lost || !m_sink || m_lastReadUs == 0)
        return 0;
    const std::size_t wanted = m_sink->bytesWanted();
    if (wanted == 0)
        return m_lastReadUs + IdleReadIntervalUs;
    const pa_sample_spec format = streamFormat(m_rate);
    const auto wantedUs = gint64(pa_bytes_to_usec(wanted, &format));
    const auto fragmentUs =
        gint64(pa_bytes_to_usec(std::uint64_t(m_fragmentFrames) * pa_frame_size(&format), &format));
    const gint64 quietUs = std::max(LongestQuietUs, gint64(pa_bytes_to_usec(LongestQuietBytes, &format)));
    return m_lastReadUs + std::min(wantedUs - fragmentUs, quietUs);
}

void PulseDevice::deliver(std::size_t readable)
{
    m_lastReadUs = g_get_monotonic_time();
    // Every call into the client library asks the system for the process id (fork detection), so
    // the device takes what the library says is readable in as few calls as it can: one peek and
    // one drop per chunk, no peek to find that nothing is left, no question about the stream's state
    // (a stream that is not ready refuses the peek).
    if (!m_stream)
        return;
    bool read = false;
    while (readable > 0) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            break;
        // Input captured before the last flush is skipped (see flush); a hole counts as input.
        std::size_t skip = std::min(bytes, m_skipBytes);
        m_skipBytes -= skip;
        // So is the start of a new stream (see StreamStartUs).
        const std::size_t start = std::min(bytes - skip, m_streamStartLeft);
        m_streamStartLeft -= start;
        skip += start;
        if (!data) {
            // A hole: the server moved the stream on without data (input it dropped). A fill
            // must not join what came before it to what comes after.
            if (skip < bytes)
                breakInput(InputBreak::Hole);
        } else if (skip < bytes && m_open && m_running && m_sink) {
            m_sink->captured(static_cast<const std::uint8_t *>(data) + skip, bytes - skip);
        }
        pa_stream_drop(m_stream);
        m_readBytes += bytes;
        readable -= std::min(bytes, readable);
        read = true;
    }
    if (read)
        noteArrival(m_lastReadUs);
}

void PulseDevice::reportLost(Fault fault)
{
    if (!m_lost) {
        m_lost = true;
        QMetaObject::invokeMethod(
            this, [this, fault] { emit inputLost(fault); }, Qt::QueuedConnection);
    }
    m_reconnectTimer.start();
}

void PulseDevice::reportRestored()
{
    m_reconnectTimer.stop();
    if (m_lost) {
        m_lost = false;
        QMetaObject::invokeMethod(
            this, [this] { emit inputRestored(); }, Qt::QueuedConnection);
    }
}

void PulseDevice::reconnect()
{
    if (!m_open || !m_running) {
        m_reconnectTimer.stop();
        return;
    }
    switch (m_contextState) {
    case ContextState::Disconnected:
        connectContext(); // the stream follows once the context is ready
        break;
    case ContextState::Connecting:
        break;
    case ContextState::Ready:
        if (!streamUnderWay())
            createStream();
        break;
    }
}

void PulseDevice::LibraryCallbacks::onContextState(pa_context *context, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        device->m_contextState = ContextState::Ready;
        device->m_serverRate = 0;
        unrefOperation(pa_context_get_server_info(context, &LibraryCallbacks::onServerInfo, self));
        unrefOperation(pa_context_subscribe(
            context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr));
        // Back after a fault: the stream is made again.
        if (device->m_open && device->m_running && device->m_lost)
            device->createStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // The context itself goes at the next connection attempt, outside its own callback.
        device->m_contextState = ContextState::Disconnected;
        device->dropStream();
        if (device->m_open && device->m_running)
            device->reportLost(Fault::ServerGone);
        break;
    default:
        break;
    }
}

void PulseDevice::LibraryCallbacks::onStreamState(pa_stream *stream, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        if (device->m_open && device->m_running) {
            // A stream made again after a fault: its input does not continue the old stream's.
            device->breakInput(InputBreak::NewStream);
            device->reportRestored();
        }
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // The stream is released at the next attempt, outside its own callback.
        if (device->m_open && device->m_running)
            device->reportLost(device->m_contextState == ContextState::Ready ? Fault::SourceGone
                                                                             : Fault::ServerGone);
        break;
    default:
        break;
    }
}

void PulseDevice::LibraryCallbacks::onStreamRead(pa_stream *, std::size_t readable, void *self)
{
    static_cast<PulseDevice *>(self)->deliver(readable);
}

void PulseDevice::LibraryCallbacks::onSubscription(pa_context *, pa_subscription_event_type_t event,
                                                   std::uint32_t, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A new source, or a new default one, may be what the lost stream waits for.
    const bool mayHelp = (facility == PA_SUBSCRIPTION_EVENT_SOURCE && type == PA_SUBSCRIPTION_EVENT_NEW) ||
                         facility == PA_SUBSCRIPTION_EVENT_SERVER;
    // A stream already being made is waited for: making another would only replace it.
    if (mayHelp && device->m_open && device->m_running && device->m_lost &&
        device->m_contextState == ContextState::Ready && !device->streamUnderWay())
        device->createStream();
}

void PulseDevice::LibraryCallbacks::onOverflow(pa_stream *, void *self)
{
    static_cast<PulseDevice *>(self)->breakInput(InputBreak::Overflow);
}

void PulseDevice::LibraryCallbacks::onUnderflow(pa_stream *, void *self)
{
    static_cast<PulseDevice *>(self)->breakInput(InputBreak::Underflow);
}

void PulseDevice::LibraryCallbacks::onSuspended(pa_stream *, void *self)
{
    // Suspended or resumed alike: the source's input stopped in between.
    static_cast<PulseDevice *>(self)->breakInput(InputBreak::Suspended);
}

void PulseDevice::LibraryCallbacks::onMoved(pa_stream *, void *self)
{
    static_cast<PulseDevice *>(self)->breakInput(InputBreak::Moved);
}

void PulseDevice::LibraryCallbacks::onServerInfo(pa_context *, const pa_server_info *info, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    device->m_serverRate = info && info->sample_spec.rate > 0 ? info->sample_spec.rate : UsualServerRate;
    // PipeWire's pulse server calls itself "PulseAudio (on PipeWire 1.2.3)".
    device->m_serverIsPipeWire = info && info->server_name && std::strstr(info->server_name, "PipeWire");
}

void PulseDevice::LibraryCallbacks::onRetiredStreamState(pa_stream *stream, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // The server made it after all: it is ended at once, and goes when the server confirms.
        pa_stream_disconnect(stream);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // The client library holds its own reference while it calls this.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        std::erase(device->m_retiring, stream);
        pa_stream_unref(stream);
        break;
    default:
        break;
    }
}
