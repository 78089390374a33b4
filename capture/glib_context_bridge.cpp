#include "glib_context_bridge.h"

#include <algorithm>
#include <glib.h>

namespace {

// Packets read in one batch at most: input never comes faster than it is read, but a batch ends.
constexpr int BatchLimit = 256;

// Every change to a context's polled set wakes that context at once (GLib writes to its wake-up
// descriptor), and the sound server's client library changes its set around every read of the
// connection. The bridge keeps those changes from costing turns of the outer loop: it never polls
// the inner context's wake-up descriptor (the inner context is changed on this thread only, and the
// outer loop queries it again before it next sleeps), and it changes the events of the descriptors
// it already polls in place, which GLib reads afresh on every turn, instead of registering them
// anew.
constexpr gint BridgeFdLimit = 16;
// The bridge's source: GLib allocates the bridge's state behind the source's own fields.
struct ContextBridge {
    GSource source;
    GMainContext *inner;
    GlibContextBridge::ReadNotBefore readNotBefore;
    void *owner;
    bool quiet; // input waits, as of the last prepare
    gint innerWakeUpFd;
    gint priority;
    gint fdCount;
    bool checked;
    GPollFD polled[BridgeFdLimit];  // what the outer context polls
    GPollFD queried[BridgeFdLimit]; // what the inner context asked for, with the outcome of the poll
};

// The descriptor a fresh context polls on its own: its wake-up descriptor.
gint wakeUpDescriptor(GMainContext *context)
{
    gint priority = 0;
    gint timeout = 0;
    GPollFD fds[BridgeFdLimit];
    g_main_context_prepare(context, &priority);
    const gint count = g_main_context_query(context, G_MAXINT, &timeout, fds, BridgeFdLimit);
    return count == 1 ? fds[0].fd : -1;
}

gboolean bridgePrepare(GSource *source, gint *timeout)
{
    auto *bridge = reinterpret_cast<ContextBridge *>(source);
    const gboolean ready = g_main_context_prepare(bridge->inner, &bridge->priority);
    const gint count = std::min<gint>(
        g_main_context_query(bridge->inner, bridge->priority, timeout, bridge->queried, BridgeFdLimit),
        BridgeFdLimit);
    // The client library's adapter gives its timers' timeouts in whole milliseconds rounded down: a
    // timer due in less than a millisecond would make the loop poll without sleeping until then.
    if (!ready && *timeout == 0)
        *timeout = 1;
    const gint64 now = g_get_monotonic_time();
    const gint64 notBefore = bridge->readNotBefore(bridge->owner);
    bridge->quiet = notBefore > now;
    if (bridge->quiet) {
        const gint untilRead = gint((notBefore - now + 999) / 1000);
        *timeout = *timeout < 0 ? untilRead : std::min(*timeout, untilRead);
    }
    const bool sameDescriptors = count == bridge->fdCount &&
                                 std::equal(bridge->queried, bridge->queried + count, bridge->polled,
                                            [](const GPollFD &a, const GPollFD &b) { return a.fd == b.fd; });
    if (!sameDescriptors) {
        for (gint i = 0; i < bridge->fdCount; ++i)
            g_source_remove_poll(source, &bridge->polled[i]);
        bridge->fdCount = count;
    }
    for (gint i = 0; i < count; ++i) {
        bridge->polled[i].fd = bridge->queried[i].fd;
        const gushort events =
            bridge->quiet ? bridge->queried[i].events & ~G_IO_IN : bridge->queried[i].events;
        bridge->polled[i].events = bridge->queried[i].fd == bridge->innerWakeUpFd ? 0 : events;
        bridge->polled[i].revents = 0;
    }
    if (!sameDescriptors) {
        for (gint i = 0; i < bridge->fdCount; ++i)
            g_source_add_poll(source, &bridge->polled[i]);
    }
    bridge->checked = false;
    if (ready)
        *timeout = 0;
    return ready;
}

// Hands the outcome of the outer poll to the inner context, in the order it queried.
gboolean checkInner(ContextBridge *bridge)
{
    for (gint i = 0; i < bridge->fdCount; ++i)
        bridge->queried[i].revents = bridge->polled[i].revents;
    bridge->checked = true;
    return g_main_context_check(bridge->inner, bridge->priority, bridge->queried, bridge->fdCount);
}

gboolean bridgeCheck(GSource *source)
{
    return checkInner(reinterpret_cast<ContextBridge *>(source));
}

gboolean bridgeDispatch(GSource *source, GSourceFunc, gpointer)
{
    auto *bridge = reinterpret_cast<ContextBridge *>(source);
    // A source found ready while preparing is not checked by the outer context.
    if (!bridge->checked)
        checkInner(bridge);
    g_main_context_dispatch(bridge->inner);
    // Input is read in one batch: whatever the connection holds now, without a turn of the outer
    // loop for every packet.
    if (!bridge->quiet) {
        for (int i = 0; i < BatchLimit && g_main_context_iteration(bridge->inner, FALSE); ++i) {
        }
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs bridgeFuncs = {bridgePrepare, bridgeCheck, bridgeDispatch, nullptr, nullptr, nullptr};

} // namespace

GlibContextBridge::GlibContextBridge(GMainContext *inner, ReadNotBefore readNotBefore, void *owner)
    : m_source(g_source_new(&bridgeFuncs, sizeof(ContextBridge)))
{
    auto *b = reinterpret_cast<ContextBridge *>(m_source);
    b->inner = inner;
    b->innerWakeUpFd = wakeUpDescriptor(inner);
    b->readNotBefore = readNotBefore;
    b->owner = owner;
    b->quiet = false;
    b->priority = G_PRIORITY_DEFAULT;
    b->fdCount = 0;
    b->checked = true;
    // GLib takes a source that may not recurse out of the poll while it dispatches, and puts it
    // back afterwards: two more changes of the polled set, two more turns of the loop, on every
    // read of the connection. The bridge may recurse: a loop started inside a callback runs
    // the inner context again, whose own sources still do not recurse.
    g_source_set_can_recurse(m_source, TRUE);
    g_source_attach(m_source, nullptr);
}

GlibContextBridge::~GlibContextBridge()
{
    g_source_destroy(m_source);
    g_source_unref(m_source);
}
