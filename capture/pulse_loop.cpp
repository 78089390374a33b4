#include "pulse_loop.h"

#include <algorithm>
#include <cerrno>
#include <glib.h>
#include <memory>
#include <poll.h>
#include <pulse/mainloop-api.h>
#include <sys/time.h>
#include <utility>
#include <vector>

// The client library's event handles, opaque to it: what the loop keeps per event. An event the
// library frees while the loop walks its events (the library does this inside callbacks all the
// time) is only marked dead, and goes once no walk is under way.
struct pa_io_event {
    PulseLoop::State *loop;
    int fd;
    // The record GLib's default context polls in place while the loop is attached (one of the
    // loop's, see PollRecords); `events` is set before every poll (see prepareSource) and `revents`
    // holds the outcome until the walk. None once the event is freed.
    GPollFD *poll;
    pa_io_event_flags_t wanted;
    pa_io_event_cb_t callback;
    void *userdata;
    pa_io_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

struct pa_time_event {
    PulseLoop::State *loop;
    bool enabled;
    gint64 dueUs;        // GLib's monotonic clock
    struct timeval when; // as the library gave it, handed back to its callback
    pa_time_event_cb_t callback;
    void *userdata;
    pa_time_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

struct pa_defer_event {
    PulseLoop::State *loop;
    bool enabled;
    pa_defer_event_cb_t callback;
    void *userdata;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

namespace {

// Reads of input in one batch at most: input never comes faster than it is read, but a batch ends.
constexpr int BatchLimit = 256;

// The library marks a time on its own monotonic clock by this bit of tv_usec; without it a time is
// wall-clock time. (It gives wall-clock times to every loop but its own.)
constexpr long RtClockFlag = 1L << 30;

// GLib's GIOCondition bits are poll's on Linux.
gushort toPollEvents(pa_io_event_flags_t flags)
{
    return gushort((flags & PA_IO_EVENT_INPUT ? G_IO_IN : 0) | (flags & PA_IO_EVENT_OUTPUT ? G_IO_OUT : 0) |
                   (flags & PA_IO_EVENT_HANGUP ? G_IO_HUP : 0) | (flags & PA_IO_EVENT_ERROR ? G_IO_ERR : 0));
}

pa_io_event_flags_t fromPollEvents(gushort revents)
{
    return pa_io_event_flags_t((revents & G_IO_IN ? PA_IO_EVENT_INPUT : 0) |
                               (revents & G_IO_OUT ? PA_IO_EVENT_OUTPUT : 0) |
                               (revents & G_IO_HUP ? PA_IO_EVENT_HANGUP : 0) |
                               (revents & (G_IO_ERR | G_IO_NVAL) ? PA_IO_EVENT_ERROR : 0));
}

// A time of the library's on GLib's monotonic clock (CLOCK_MONOTONIC, as the library's own clock).
gint64 monotonicUs(const struct timeval &tv)
{
    if (tv.tv_usec & RtClockFlag)
        return gint64(tv.tv_sec) * G_USEC_PER_SEC + (tv.tv_usec & ~RtClockFlag);
    const gint64 wallUs = gint64(tv.tv_sec) * G_USEC_PER_SEC + tv.tv_usec;
    return g_get_monotonic_time() + (wallUs - g_get_real_time());
}

// Milliseconds from `nowUs` until `dueUs`, rounded up: a poll never ends before the time.
int msUntil(gint64 dueUs, gint64 nowUs)
{
    return dueUs <= nowUs ? 0 : int(std::min<gint64>((dueUs - nowUs + 999) / 1000, G_MAXINT));
}

} // namespace

// The records of the descriptors polled, each registered with GLib's default context while the
// loop is attached. Adding a record to GLib's poll set or removing one wakes the context for one
// more turn; on a connection without shared memory, the client library frees its socket's event
// and makes a new one for the same descriptor inside the event's callback, around every read (two
// a packet). So a record let go within a walk stays registered, polling for nothing, until the
// walk ends, and an event made meanwhile for its descriptor takes it over. (GLib keeps its records
// in the order of their descriptors: a record never changes its descriptor.)
class PollRecords {
public:
    GPollFD *take(GSource *source, int fd, gushort events)
    {
        GPollFD *record = nullptr;
        const auto spare =
            std::find_if(m_spare.begin(), m_spare.end(), [fd](GPollFD *r) { return r->fd == fd; });
        if (spare != m_spare.end()) {
            record = *spare;
            m_spare.erase(spare);
        } else {
            m_records.push_back(std::make_unique<GPollFD>(GPollFD{fd, events, 0}));
            record = m_records.back().get();
            if (source)
                g_source_add_poll(source, record);
        }
        record->events = events;
        record->revents = 0;
        return record;
    }
    void giveBack(GPollFD *record)
    {
        record->events = 0;
        record->revents = 0;
        m_spare.push_back(record);
    }
    // Unregisters the records no event took over: their descriptors may be closed by now.
    void dropSpare(GSource *source)
    {
        for (GPollFD *record : m_spare) {
            if (source)
                g_source_remove_poll(source, record);
            std::erase_if(m_records, [record](const auto &r) { return r.get() == record; });
        }
        m_spare.clear();
    }

private:
    std::vector<std::unique_ptr<GPollFD>> m_records;
    std::vector<GPollFD *> m_spare;
};

struct PulseLoop::State {
    pa_mainloop_api api{};
    ReadNotBefore readNotBefore;
    void *owner;
    // The source on GLib's default context; null when the loop only runs alone.
    GSource *source = nullptr;
    PollRecords pollRecords;
    std::vector<std::unique_ptr<pa_io_event>> ioEvents;
    std::vector<std::unique_ptr<pa_time_event>> timeEvents;
    std::vector<std::unique_ptr<pa_defer_event>> deferEvents;
    int enabledDefers = 0;
    // Walks under way (a callback may run the loop alone again); dead events go when none is.
    int walks = 0;
    bool deadEvents = false;
    // As of the source's last prepare: input waits until readFrom.
    bool quiet = false;
    gint64 readFrom = 0;
    // What runAlone polls, kept between runs so that a run allocates nothing.
    std::vector<pollfd> alonePolled;
    std::vector<pa_io_event *> aloneEvents;

    gint64 earliestTimer() const
    {
        gint64 earliest = G_MAXINT64;
        for (const auto &e : timeEvents) {
            if (e->enabled && !e->dead)
                earliest = std::min(earliest, e->dueUs);
        }
        return earliest;
    }

    // Runs every io event with an outcome in its `revents`, every timer that is due and every
    // enabled deferred call. Returns whether a callback ran.
    bool walk()
    {
        bool ran = false;
        ++walks;
        // By index: a callback may add events, which may move the vectors.
        for (std::size_t i = 0; i < ioEvents.size(); ++i) {
            pa_io_event *e = ioEvents[i].get();
            if (e->dead)
                continue;
            const gushort revents = std::exchange(e->poll->revents, gushort(0)) &
                                    (toPollEvents(e->wanted) | G_IO_HUP | G_IO_ERR | G_IO_NVAL);
            if (revents == 0)
                continue;
            e->callback(&api, e, e->fd, fromPollEvents(revents), e->userdata);
            ran = true;
        }
        if (earliestTimer() <= g_get_monotonic_time()) {
            const gint64 now = g_get_monotonic_time();
            for (std::size_t i = 0; i < timeEvents.size(); ++i) {
                pa_time_event *e = timeEvents[i].get();
                if (e->dead || !e->enabled || e->dueUs > now)
                    continue;
                // A timer fires once; its callback usually sets it again.
                e->enabled = false;
                e->callback(&api, e, &e->when, e->userdata);
                ran = true;
            }
        }
        if (enabledDefers > 0) {
            for (std::size_t i = 0; i < deferEvents.size(); ++i) {
                pa_defer_event *e = deferEvents[i].get();
                if (e->dead || !e->enabled)
                    continue;
                e->callback(&api, e, e->userdata);
                ran = true;
            }
        }
        if (--walks == 0)
            pollRecords.dropSpare(source);
        reapDead();
        return ran;
    }

    template <typename Event> void reap(std::vector<std::unique_ptr<Event>> &events)
    {
        auto firstDead =
            std::stable_partition(events.begin(), events.end(), [](const auto &e) { return !e->dead; });
        // Moved out first: a destroy callback may add events.
        std::vector<std::unique_ptr<Event>> dead(std::make_move_iterator(firstDead),
                                                 std::make_move_iterator(events.end()));
        events.erase(firstDead, events.end());
        for (const auto &e : dead) {
            if (e->destroy)
                e->destroy(&api, e.get(), e->userdata);
        }
    }

    void reapDead()
    {
        if (walks > 0 || !deadEvents)
            return;
        deadEvents = false;
        reap(ioEvents);
        reap(timeEvents);
        reap(deferEvents);
    }

    bool runAlone(int timeoutMs)
    {
        reapDead();
        const gint64 now = g_get_monotonic_time();
        const gint64 timer = earliestTimer();
        if (enabledDefers > 0)
            timeoutMs = 0;
        else if (timer != G_MAXINT64)
            timeoutMs = timeoutMs < 0 ? msUntil(timer, now) : std::min(timeoutMs, msUntil(timer, now));
        alonePolled.clear();
        aloneEvents.clear();
        for (const auto &e : ioEvents) {
            if (e->dead)
                continue;
            alonePolled.push_back(pollfd{e->fd, short(toPollEvents(e->wanted)), 0});
            aloneEvents.push_back(e.get());
        }
        if (::poll(alonePolled.data(), alonePolled.size(), timeoutMs) > 0) {
            for (std::size_t i = 0; i < alonePolled.size(); ++i)
                aloneEvents[i]->poll->revents = gushort(alonePolled[i].revents);
        }
        return walk();
    }
};

namespace {

using State = PulseLoop::State;

State *stateOf(pa_mainloop_api *api)
{
    return static_cast<State *>(api->userdata);
}

// The source on GLib's default context: GLib allocates the loop's pointer behind the source's own
// fields.
struct LoopSource {
    GSource source;
    State *loop;
};

State *stateOf(GSource *source)
{
    return reinterpret_cast<LoopSource *>(source)->loop;
}

// Sets what the default context polls for, and how long it may sleep, for this turn. The events
// are changed in the descriptors' own records, which GLib reads afresh on every turn: telling GLib
// of a change (g_source_modify_unix_fd, g_source_set_ready_time) would also wake the context at
// once, a turn of the loop for nothing, and the library changes its events around every read.
gboolean prepareSource(GSource *source, gint *timeout)
{
    State *loop = stateOf(source);
    loop->reapDead();
    const gint64 now = g_get_monotonic_time();
    loop->readFrom = loop->readNotBefore(loop->owner);
    loop->quiet = loop->readFrom > now;
    const gushort mask = loop->quiet ? gushort(~G_IO_IN) : gushort(~0);
    for (const auto &e : loop->ioEvents) {
        if (!e->dead)
            e->poll->events = toPollEvents(e->wanted) & mask;
    }
    if (loop->enabledDefers > 0) {
        *timeout = 0;
        return TRUE;
    }
    gint64 wake = loop->earliestTimer();
    if (loop->quiet)
        wake = std::min(wake, loop->readFrom);
    *timeout = wake == G_MAXINT64 ? -1 : msUntil(wake, now);
    return *timeout == 0;
}

gboolean checkSource(GSource *source)
{
    State *loop = stateOf(source);
    for (const auto &e : loop->ioEvents) {
        if (!e->dead && e->poll->revents != 0)
            return TRUE;
    }
    gint64 wake = loop->earliestTimer();
    if (loop->quiet)
        wake = std::min(wake, loop->readFrom);
    return wake <= g_get_monotonic_time();
}

gboolean dispatchSource(GSource *source, GSourceFunc, gpointer)
{
    State *loop = stateOf(source);
    // Input is due when it was as the poll began, or has become due since: then whatever the
    // connection holds is read in one batch, without a turn of the default context per packet.
    const bool readInput = !loop->quiet || loop->readFrom <= g_get_monotonic_time();
    loop->walk();
    if (readInput) {
        for (int i = 0; i < BatchLimit && loop->runAlone(0); ++i) {
        }
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs sourceFuncs = {prepareSource, checkSource, dispatchSource, nullptr, nullptr, nullptr};

pa_io_event *ioNew(pa_mainloop_api *api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback,
                   void *userdata)
{
    State *loop = stateOf(api);
    GPollFD *record = loop->pollRecords.take(loop->source, fd, toPollEvents(events));
    loop->ioEvents.push_back(
        std::make_unique<pa_io_event>(pa_io_event{loop, fd, record, events, callback, userdata}));
    return loop->ioEvents.back().get();
}

// The events polled follow at the next poll: the default context's before it polls
// (prepareSource), the loop's own when it runs alone.
void ioEnable(pa_io_event *e, pa_io_event_flags_t events)
{
    e->wanted = events;
}

void ioFree(pa_io_event *e)
{
    // The library may close the descriptor next: it is not polled any more. Within a walk the
    // record waits for the walk's end (see PollRecords); outside one it goes now.
    e->loop->pollRecords.giveBack(std::exchange(e->poll, nullptr));
    if (e->loop->walks == 0)
        e->loop->pollRecords.dropSpare(e->loop->source);
    e->dead = true;
    e->loop->deadEvents = true;
}

void ioSetDestroy(pa_io_event *e, pa_io_event_destroy_cb_t callback)
{
    e->destroy = callback;
}

void timeSet(pa_time_event *e, const struct timeval *tv)
{
    e->enabled = tv != nullptr;
    if (tv) {
        e->when = *tv;
        e->dueUs = monotonicUs(*tv);
    }
}

pa_time_event *timeNew(pa_mainloop_api *api, const struct timeval *tv, pa_time_event_cb_t callback,
                       void *userdata)
{
    State *loop = stateOf(api);
    auto event = std::make_unique<pa_time_event>(pa_time_event{loop, false, 0, {}, callback, userdata});
    pa_time_event *e = event.get();
    timeSet(e, tv);
    loop->timeEvents.push_back(std::move(event));
    return e;
}

void timeRestart(pa_time_event *e, const struct timeval *tv)
{
    timeSet(e, tv);
}

void timeFree(pa_time_event *e)
{
    e->enabled = false;
    e->dead = true;
    e->loop->deadEvents = true;
}

void timeSetDestroy(pa_time_event *e, pa_time_event_destroy_cb_t callback)
{
    e->destroy = callback;
}

pa_defer_event *deferNew(pa_mainloop_api *api, pa_defer_event_cb_t callback, void *userdata)
{
    State *loop = stateOf(api);
    auto event = std::make_unique<pa_defer_event>(pa_defer_event{loop, true, callback, userdata});
    pa_defer_event *e = event.get();
    ++loop->enabledDefers;
    loop->deferEvents.push_back(std::move(event));
    return e;
}

void deferEnable(pa_defer_event *e, int enable)
{
    if (e->dead || e->enabled == (enable != 0))
        return;
    e->enabled = enable != 0;
    e->loop->enabledDefers += e->enabled ? 1 : -1;
}

void deferFree(pa_defer_event *e)
{
    deferEnable(e, 0);
    e->dead = true;
    e->loop->deadEvents = true;
}

void deferSetDestroy(pa_defer_event *e, pa_defer_event_destroy_cb_t callback)
{
    e->destroy = callback;
}

// The loop is the program's: the library has no business ending it.
void quit(pa_mainloop_api *, int) {}

} // namespace

PulseLoop::PulseLoop(Running running, ReadNotBefore readNotBefore, void *owner)
    : m_state(std::make_unique<State>())
{
    m_state->api = pa_mainloop_api{
        m_state.get(), ioNew,          ioEnable, ioFree,      ioSetDestroy, timeNew,         timeRestart,
        timeFree,      timeSetDestroy, deferNew, deferEnable, deferFree,    deferSetDestroy, quit};
    m_state->readNotBefore = readNotBefore;
    m_state->owner = owner;
    if (running == Running::AttachedAndAlone) {
        GSource *source = g_source_new(&sourceFuncs, sizeof(LoopSource));
        reinterpret_cast<LoopSource *>(source)->loop = m_state.get();
        // GLib takes a source that may not recurse out of the poll while it dispatches, and puts
        // it back afterwards: two more changes of the polled set, two more turns of the loop, on
        // every read of the connection. The loop's walks may nest.
        g_source_set_can_recurse(source, TRUE);
        g_source_attach(source, nullptr);
        m_state->source = source;
    }
}

PulseLoop::~PulseLoop()
{
    if (m_state->source) {
        g_source_destroy(m_state->source);
        g_source_unref(m_state->source);
        m_state->source = nullptr;
    }
    for (const auto &e : m_state->ioEvents)
        e->dead = true;
    for (const auto &e : m_state->timeEvents)
        e->dead = true;
    for (const auto &e : m_state->deferEvents)
        e->dead = true;
    m_state->walks = 0;
    m_state->deadEvents = true;
    m_state->reapDead();
}

pa_mainloop_api *PulseLoop::api()
{
    return &m_state->api;
}

bool PulseLoop::runAlone(int timeoutMs)
{
    return m_state->runAlone(timeoutMs);
}

void PulseLoop::runPending()
{
    while (m_state->runAlone(0)) {
    }
}
