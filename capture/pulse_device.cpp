#include "pulse_device.h"

#include "application_identity.h"
#include "glib_context_bridge.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <algorithm>
#include <glib.h>
#include <pulse/glib-mainloop.h>
#include <pulse/pulseaudio.h>

namespace {

// The stream's name in mixers; fixed, so that the desktop can remember where the user routed it.
constexpr char StreamName[] = "Вход осциллографа";
// A measuring instrument records for analysis, not for a call or for music: no ducking, no
// corking by role.
constexpr char StreamRole[] = "production";
// The server delivers input in fragments of this length. A fill is handed over within about one
// fragment of its last frame. The program does not wake for every fragment (see below), so short
// fragments cost little more than long ones.
constexpr pa_usec_t FragmentUs = 5000;
// Reading schedule. Each read of the connection costs a few system calls per packet and, when the
// program sleeps, a wake-up; reading many packets in one go costs the wake-up once. So while the
// sink gathers a fill, the connection is read in batches: the next batch is read when the rest of
// the fill can have come, less ReadAheadUs (one fragment, so that the fragment that completes the
// fill is read as it comes), and at least every LongestQuietUs: a fault is noticed within that
// time, and the socket never holds more input than that. (Left unread for 200 ms, the server's
// packets filled the socket's buffer at 44.1 and 48 kHz, the server held input back, and fills
// came up to 30 ms late; at 100 ms they come as early as when every packet is read at once.)
// While the sink gathers nothing (the buffer is held), what comes is read and dropped every
// IdleReadIntervalUs, which keeps the socket as short; a hand-back reads whatever is left at
// once, so the next fill still begins with input that comes after it.
constexpr gint64 ReadAheadUs = 5000;
constexpr gint64 LongestQuietUs = 100000;
constexpr gint64 IdleReadIntervalUs = 100000;
// How long open and hasInput wait for the server's answer.
constexpr guint WaitLimitMs = 5000;
// How often the server is tried again while it is gone.
constexpr int ReconnectIntervalMs = 1000;

pa_sample_spec streamFormat(std::uint32_t rate)
{
    return pa_sample_spec{PA_SAMPLE_S16LE, rate, 2};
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
};

PulseDevice::PulseDevice(std::string sourceName, QObject *parent)
    : QObject(parent), m_sourceName(std::move(sourceName)), m_glibContext(g_main_context_new())
{
    // The device's context belongs to the user-interface thread for the device's life.
    g_main_context_acquire(m_glibContext);
    m_mainloop = pa_glib_mainloop_new(m_glibContext);
    m_reconnectTimer.setInterval(ReconnectIntervalMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &PulseDevice::reconnect);
    // Qt dispatches GLib's default context unless it was built or started without GLib
    // (QT_NO_GLIB); then the device's context is run from a timer of Qt's loop, a little later
    // than its events.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && !dispatcher->inherits("QEventDispatcherGlib")) {
        m_glibPump.setInterval(2);
        connect(&m_glibPump, &QTimer::timeout, this, [this] { runPendingCallbacks(); });
        m_glibPump.start();
    } else {
        m_bridge = std::make_unique<GlibContextBridge>(
            m_glibContext, [](void *owner) { return static_cast<PulseDevice *>(owner)->readNotBefore(); },
            this);
    }
}

PulseDevice::~PulseDevice()
{
    close();
    dropContext();
    pa_glib_mainloop_free(m_mainloop);
    m_bridge.reset();
    g_main_context_release(m_glibContext);
    g_main_context_unref(m_glibContext);
}

void PulseDevice::runPendingCallbacks()
{
    while (g_main_context_iteration(m_glibContext, FALSE)) {
    }
}

template <typename Done> bool PulseDevice::waitFor(Done done)
{
    if (done())
        return true;
    bool timedOut = false;
    GSource *timer = g_timeout_source_new(WaitLimitMs);
    g_source_set_callback(
        timer,
        [](gpointer flag) -> gboolean {
            *static_cast<bool *>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut, nullptr);
    g_source_attach(timer, m_glibContext);
    while (!done() && !timedOut)
        g_main_context_iteration(m_glibContext, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    return done();
}

bool PulseDevice::connectContext()
{
    dropContext();
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, ApplicationTitle);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, DesktopEntryId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, DesktopEntryId);
    m_context =
        pa_context_new_with_proplist(pa_glib_mainloop_get_api(m_mainloop), ApplicationTitle, properties);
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

    pa_buffer_attr buffering;
    buffering.maxlength = std::uint32_t(-1);
    buffering.tlength = std::uint32_t(-1);
    buffering.prebuf = std::uint32_t(-1);
    buffering.minreq = std::uint32_t(-1);
    buffering.fragsize = std::uint32_t(pa_usec_to_bytes(FragmentUs, &format));
    // The server sets the source's latency from the fragment size, so that input is not held back
    // in the source for longer than one fragment. Timing updates give the input's age.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE);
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
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

bool PulseDevice::hasInput()
{
    if (m_contextState == ContextState::Disconnected)
        connectContext();
    waitFor([this] { return m_contextState != ContextState::Connecting; });
    if (m_contextState != ContextState::Ready)
        return false;

    struct Query {
        int sources = 0;
        bool done = false;
    } query;
    pa_operation *operation = pa_context_get_source_info_list(
        m_context,
        [](pa_context *, const pa_source_info *info, int eol, void *data) {
            auto *q = static_cast<Query *>(data);
            if (eol != 0)
                q->done = true;
            else if (info)
                ++q->sources;
        },
        &query);
    if (!operation)
        return false;
    waitFor([&] { return query.done || m_contextState != ContextState::Ready; });
    // The operation may outlive this call when the server goes away meanwhile: its callback
    // must not find `query` gone.
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return query.sources > 0;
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
    if (m_contextState != ContextState::Ready)
        return DeviceResult::NoDevice;

    m_rate = std::uint32_t(sampleRate);
    m_lastReadUs = 0;
    if (!createStream())
        return DeviceResult::Failed;
    // Input that comes before open returns is dropped (m_open is still false).
    waitFor([this] { return !m_stream || pa_stream_get_state(m_stream) != PA_STREAM_CREATING; });
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        dropStream();
        return DeviceResult::NoDevice;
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
    return m_running && !streamBroken(m_stream) ? DeviceResult::Ok : DeviceResult::Failed;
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
    return m_lastReadUs + std::min(wantedUs - ReadAheadUs, LongestQuietUs);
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
    while (readable > 0) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (no data) carries no frames to deliver.
        if (data && m_open && m_running && m_sink)
            m_sink->captured(static_cast<const std::uint8_t *>(data), bytes);
        pa_stream_drop(m_stream);
        readable -= std::min(bytes, readable);
    }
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
        if (streamBroken(m_stream))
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
        if (device->m_open && device->m_running)
            device->reportRestored();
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
    if (mayHelp && device->m_open && device->m_running && device->m_lost &&
        device->m_contextState == ContextState::Ready)
        device->createStream();
}
