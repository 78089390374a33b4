// The sound server's client library's main loop, without a server: descriptors are pipes, and the
// events are made through the same table of functions the library calls. Attached to GLib's
// default context (run through Qt's event loop) and run alone, it must run what is due, keep input
// waiting while it is not due, survive events freed inside other events' callbacks, and, alone,
// run nothing else of the program. An event freed and made again, as the library does around
// every read of a connection without shared memory, costs the default context no extra turn.
#include "pulse_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <pulse/mainloop-api.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A pipe: its read end is readable once a byte is written, its write end always writable.
class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(m_fds, O_NONBLOCK | O_CLOEXEC), 0); }
    ~Pipe()
    {
        close(m_fds[0]);
        close(m_fds[1]);
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;

    void fill() { ASSERT_EQ(write(m_fds[1], "x", 1), 1); }
    int readEnd() const { return m_fds[0]; }
    int writeEnd() const { return m_fds[1]; }

private:
    int m_fds[2] = {-1, -1};
};

timeval wallClockIn(int ms)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const long long us = (long long)tv.tv_sec * 1000000 + tv.tv_usec + (long long)ms * 1000;
    return timeval{time_t(us / 1000000), suseconds_t(us % 1000000)};
}

bool glibDispatched()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

// How a test runs the loop: as the program normally does (GLib's default context, through Qt's
// event loop), or alone.
enum class Runner { Attached, Alone };

void PrintTo(Runner runner, std::ostream *out)
{
    *out << (runner == Runner::Attached ? "attached" : "alone");
}

// A loop with its owner's read-not-before time, and what its events' callbacks saw.
class LoopTest : public ::testing::Test {
protected:
    // Runs the loop until `done` or five seconds have passed; whether `done`.
    bool runUntil(Runner runner, const std::function<bool()> &done)
    {
        const gint64 limit = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        // Something to end every wait of Qt's loop, whatever the loop under test does.
        QTimer tick;
        tick.start(5);
        while (!done() && g_get_monotonic_time() < limit) {
            if (runner == Runner::Alone)
                loop.runAlone(5);
            else
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return done();
    }
    // A few more turns of the loop, each waiting a little.
    void runTurns(Runner runner, int turns)
    {
        for (int i = 0; i < turns; ++i) {
            if (runner == Runner::Alone) {
                loop.runAlone(2);
            } else {
                QTimer tick;
                tick.start(2);
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    }

    std::int64_t readNotBefore = 0;
    PulseLoop loop{PulseLoop::Running::AttachedAndAlone,
                   [](void *owner) { return static_cast<LoopTest *>(owner)->readNotBefore; }, this};
    pa_mainloop_api *api = loop.api();
};

class LoopRunTest : public LoopTest, public ::testing::WithParamInterface<Runner> {
protected:
    void SetUp() override
    {
        if (GetParam() == Runner::Attached && !glibDispatched())
            GTEST_SKIP() << "Qt's event loop does not run GLib's default context here";
    }
};

// The events of the test below, and what their callbacks saw.
struct WalkEvents {
    std::vector<std::string> log;
    bool insideCallback = false;
    pa_io_event *io[2] = {};
    pa_time_event *timer = nullptr;
    pa_defer_event *deferred = nullptr;
    bool freed = false;
};

// What one event's callbacks are given: its name and the test's events.
struct Named {
    WalkEvents *events;
    std::string name;
};

void logRun(void *named)
{
    static_cast<Named *>(named)->events->log.push_back("ran " + static_cast<Named *>(named)->name);
}

TEST_P(LoopRunTest, EventsFreedInsideACallbackDoNotRunAndAreDestroyedOnceAfterTheWalk)
{
    // Two readable descriptors: whichever runs first frees the other, a due timer and an enabled
    // deferred call, all of which would otherwise run in the same walk.
    Pipe pipes[2];
    WalkEvents events;
    Named names[] = {{&events, "io 0"}, {&events, "io 1"}, {&events, "timer"}, {&events, "deferred"}};
    const auto destroyed = [](pa_mainloop_api *, auto *, void *userdata) {
        auto *named = static_cast<Named *>(userdata);
        named->events->log.push_back("destroyed " + named->name +
                                     (named->events->insideCallback ? " inside" : ""));
    };
    for (int i = 0; i < 2; ++i) {
        pipes[i].fill();
        events.io[i] = api->io_new(
            api, pipes[i].readEnd(), PA_IO_EVENT_INPUT,
            [](pa_mainloop_api *api, pa_io_event *e, int, pa_io_event_flags_t, void *userdata) {
                logRun(userdata);
                WalkEvents *ev = static_cast<Named *>(userdata)->events;
                if (ev->freed)
                    return;
                ev->freed = true;
                ev->insideCallback = true;
                api->io_free(ev->io[0] == e ? ev->io[1] : ev->io[0]);
                api->time_free(ev->timer);
                api->defer_free(ev->deferred);
                ev->insideCallback = false;
            },
            &names[i]);
        api->io_set_destroy(events.io[i], destroyed);
    }
    const timeval past = wallClockIn(-1000);
    events.timer = api->time_new(
        api, &past,
        [](pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata) { logRun(userdata); },
        &names[2]);
    api->time_set_destroy(events.timer, destroyed);
    events.deferred = api->defer_new(
        api, [](pa_mainloop_api *, pa_defer_event *, void *userdata) { logRun(userdata); }, &names[3]);
    api->defer_set_destroy(events.deferred, destroyed);

    ASSERT_TRUE(runUntil(GetParam(), [&] { return events.freed; }));
    // The survivor's descriptor stays readable: it runs on every turn, the freed one never.
    runTurns(GetParam(), 3);

    const std::vector<std::string> &log = events.log;
    ASSERT_FALSE(log.empty());
    const int survivor = log.front() == "ran io 0" ? 0 : 1;
    const std::string freed = names[1 - survivor].name;
    std::vector<std::string> destroys;
    for (const std::string &line : log) {
        EXPECT_NE(line, "ran " + freed);
        EXPECT_NE(line, "ran timer");
        EXPECT_NE(line, "ran deferred");
        if (line.starts_with("destroyed"))
            destroys.push_back(line);
    }
    EXPECT_EQ(destroys,
              (std::vector<std::string>{"destroyed " + freed, "destroyed timer", "destroyed deferred"}));
    EXPECT_GE(std::count(log.begin(), log.end(), "ran " + names[survivor].name), 2);

    // Its destroy callback runs now, while `names` is there.
    api->io_free(events.io[survivor]);
    loop.runPending();
    EXPECT_EQ(log.back(), "destroyed " + names[survivor].name);
}

TEST_P(LoopRunTest, TimersFireAtTheirWallClockTimeNotBeforeAndOnceUntilSetAgain)
{
    struct Timer {
        LoopTest *test;
        int fired = 0;
        gint64 firstFiredUs = 0;
        timeval given{};
        timeval seen{};
    } timer{this};
    struct Disabled {
        int fired = 0;
    } disabled;

    const gint64 startUs = g_get_monotonic_time();
    // Set far ahead first: the restart must move it.
    const timeval far = wallClockIn(60000);
    pa_time_event *e = api->time_new(
        api, &far,
        [](pa_mainloop_api *api, pa_time_event *e, const timeval *tv, void *userdata) {
            auto *t = static_cast<Timer *>(userdata);
            if (++t->fired == 1) {
                t->firstFiredUs = g_get_monotonic_time();
                t->seen = *tv;
                // Set again from its own callback, as the library's timers are.
                const timeval again = wallClockIn(10);
                api->time_restart(e, &again);
            }
        },
        &timer);
    timer.given = wallClockIn(40);
    api->time_restart(e, &timer.given);
    // Disabled before it is due: it never fires.
    const timeval soon = wallClockIn(20);
    pa_time_event *off = api->time_new(
        api, &soon,
        [](pa_mainloop_api *, pa_time_event *, const timeval *, void *d) {
            ++static_cast<Disabled *>(d)->fired;
        },
        &disabled);
    api->time_restart(off, nullptr);

    ASSERT_TRUE(runUntil(GetParam(), [&] { return timer.fired >= 2; }));
    EXPECT_GE(timer.firstFiredUs - startUs, 39000);
    EXPECT_EQ(timer.seen.tv_sec, timer.given.tv_sec);
    EXPECT_EQ(timer.seen.tv_usec, timer.given.tv_usec);
    // Fired, it stays quiet until set again.
    runTurns(GetParam(), 5);
    EXPECT_EQ(timer.fired, 2);
    EXPECT_EQ(disabled.fired, 0);
    api->time_free(e);
    api->time_free(off);
}

TEST_P(LoopRunTest, AnEnabledDeferredCallRunsWithoutWaitingUntilDisabled)
{
    struct Deferred {
        int runs = 0;
    } deferred;
    pa_defer_event *e = api->defer_new(
        api,
        [](pa_mainloop_api *api, pa_defer_event *e, void *d) {
            if (++static_cast<Deferred *>(d)->runs == 2)
                api->defer_enable(e, 0);
        },
        &deferred);
    // Without waiting: one turn that does not sleep runs it.
    for (int i = 0; i < 2; ++i) {
        if (GetParam() == Runner::Alone)
            loop.runAlone(0);
        else
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(deferred.runs, 2);
    runTurns(GetParam(), 3);
    EXPECT_EQ(deferred.runs, 2);
    api->defer_enable(e, 1);
    ASSERT_TRUE(runUntil(GetParam(), [&] { return deferred.runs >= 3; }));
    api->defer_free(e);
}

INSTANTIATE_TEST_SUITE_P(Runners, LoopRunTest, ::testing::Values(Runner::Attached, Runner::Alone),
                         [](const ::testing::TestParamInfo<Runner> &info) {
                             return std::string(info.param == Runner::Attached ? "Attached" : "Alone");
                         });

TEST_F(LoopTest, AnEventFreedInALoopRunInsideACallbackIsDestroyedOnlyAfterTheOuterWalk)
{
    // The first descriptor's callback runs the loop alone again (as a flush inside a callback
    // would); in that inner run the second's callback frees the third, which the outer walk has
    // not reached yet. The third must never run, and must not be destroyed while the outer walk
    // still holds it.
    Pipe pipes[3];
    WalkEvents events;
    Named names[] = {{&events, "io 0"}, {&events, "io 1"}, {&events, "io 2"}};
    struct Nesting {
        PulseLoop *loop;
        WalkEvents *events;
        pa_io_event *third = nullptr;
        int depth = 0;
    } nesting{&loop, &events};
    const auto destroyed = [](pa_mainloop_api *, pa_io_event *, void *userdata) {
        auto *named = static_cast<Named *>(userdata);
        named->events->log.push_back("destroyed " + named->name +
                                     (named->events->insideCallback ? " inside" : ""));
    };
    static Nesting *current = nullptr;
    current = &nesting;
    const pa_io_event_cb_t callbacks[] = {
        [](pa_mainloop_api *, pa_io_event *, int, pa_io_event_flags_t, void *userdata) {
            logRun(userdata);
            if (current->depth++ == 0) {
                current->events->insideCallback = true;
                current->loop->runAlone(0);
                current->events->insideCallback = false;
            }
        },
        [](pa_mainloop_api *api, pa_io_event *, int, pa_io_event_flags_t, void *userdata) {
            logRun(userdata);
            if (current->third) {
                api->io_free(current->third);
                current->third = nullptr;
            }
        },
        [](pa_mainloop_api *, pa_io_event *, int, pa_io_event_flags_t, void *userdata) { logRun(userdata); },
    };
    pa_io_event *io[3];
    for (int i = 0; i < 3; ++i) {
        pipes[i].fill();
        io[i] = api->io_new(api, pipes[i].readEnd(), PA_IO_EVENT_INPUT, callbacks[i], &names[i]);
        api->io_set_destroy(io[i], destroyed);
    }
    nesting.third = io[2];

    ASSERT_TRUE(loop.runAlone(0));
    ASSERT_EQ(nesting.third, nullptr) << "the second descriptor's callback did not run";
    EXPECT_EQ(std::count(events.log.begin(), events.log.end(), "ran io 2"), 0);
    EXPECT_EQ(std::count(events.log.begin(), events.log.end(), "destroyed io 2"), 1);
    EXPECT_EQ(std::count(events.log.begin(), events.log.end(), "destroyed io 2 inside"), 0);

    api->io_free(io[0]);
    api->io_free(io[1]);
    loop.runPending();
    current = nullptr;
}

TEST_F(LoopTest, RunningAloneRunsNoneOfTheProgramsOtherEvents)
{
    Pipe pipe;
    pipe.fill();
    int ioRuns = 0;
    pa_io_event *e = api->io_new(
        api, pipe.readEnd(), PA_IO_EVENT_INPUT,
        [](pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *d) {
            char byte;
            if (read(fd, &byte, 1) == 1)
                ++*static_cast<int *>(d);
        },
        &ioRuns);
    bool timerRan = false;
    bool queuedRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { queuedRan = true; }, Qt::QueuedConnection);

    EXPECT_TRUE(loop.runAlone(100));
    loop.runPending();
    EXPECT_EQ(ioRuns, 1);
    EXPECT_FALSE(timerRan);
    EXPECT_FALSE(queuedRan);
    api->io_free(e);
    loop.runPending();
    // They were there to run all along.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(queuedRan);
}

TEST_F(LoopTest, InputWaitsUntilItIsDueWhileOutputAndTimersAreServed)
{
    if (!glibDispatched())
        GTEST_SKIP() << "Qt's event loop does not run GLib's default context here";
    Pipe input;
    Pipe output;
    input.fill();
    struct Seen {
        gint64 inputUs = 0;
        gint64 outputUs = 0;
        gint64 timerUs = 0;
    } seen;
    readNotBefore = g_get_monotonic_time() + 60000;
    pa_io_event *in = api->io_new(
        api, input.readEnd(), PA_IO_EVENT_INPUT,
        [](pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *d) {
            char byte;
            if (read(fd, &byte, 1) == 1)
                static_cast<Seen *>(d)->inputUs = g_get_monotonic_time();
        },
        &seen);
    pa_io_event *out = api->io_new(
        api, output.writeEnd(), PA_IO_EVENT_OUTPUT,
        [](pa_mainloop_api *api, pa_io_event *e, int, pa_io_event_flags_t, void *d) {
            static_cast<Seen *>(d)->outputUs = g_get_monotonic_time();
            api->io_enable(e, PA_IO_EVENT_NULL);
        },
        &seen);
    const timeval soon = wallClockIn(10);
    pa_time_event *timer = api->time_new(
        api, &soon,
        [](pa_mainloop_api *, pa_time_event *, const timeval *, void *d) {
            static_cast<Seen *>(d)->timerUs = g_get_monotonic_time();
        },
        &seen);

    ASSERT_TRUE(runUntil(Runner::Attached, [&] { return seen.inputUs != 0; }));
    EXPECT_GE(seen.inputUs, readNotBefore);
    ASSERT_NE(seen.outputUs, 0);
    ASSERT_NE(seen.timerUs, 0);
    EXPECT_LT(seen.outputUs, readNotBefore);
    EXPECT_LT(seen.timerUs, readNotBefore);
    api->io_free(in);
    api->io_free(out);
    api->time_free(timer);
}

// Turns of GLib's default context (at most 10) until a timer 50 ms away has fired, with nothing
// else to do: one, unless something woke the context for nothing.
int turnsUntilTimer()
{
    bool timerFired = false;
    g_timeout_add(
        50,
        [](gpointer fired) {
            *static_cast<bool *>(fired) = true;
            return G_SOURCE_REMOVE;
        },
        &timerFired);
    int turns = 0;
    while (!timerFired && turns < 10) {
        g_main_context_iteration(nullptr, TRUE);
        ++turns;
    }
    return turns;
}

// The library frees its connection's event and makes a new one for the same descriptor inside
// the event's own callback, around every read when the server shares no memory with it. The
// default context then sleeps until its next timer, as after any read: the change of events wakes
// it for no turn of its own (each such turn is a poll, a check and a dispatch of every source).
TEST_F(LoopTest, AnEventMadeAgainInsideItsCallbackCostsTheDefaultContextNoTurn)
{
    if (!glibDispatched())
        GTEST_SKIP() << "Qt's event loop does not run GLib's default context here";
    Pipe input;
    input.fill();
    struct Remade {
        pa_mainloop_api *api;
        pa_io_event *event = nullptr;
        int reads = 0;
        static void onInput(pa_mainloop_api *api, pa_io_event *e, int fd, pa_io_event_flags_t, void *d)
        {
            auto *remade = static_cast<Remade *>(d);
            char byte;
            if (read(fd, &byte, 1) == 1)
                ++remade->reads;
            api->io_free(e);
            remade->event = api->io_new(api, fd, PA_IO_EVENT_INPUT, &Remade::onInput, remade);
        }
    } remade{api};
    remade.event = api->io_new(api, input.readEnd(), PA_IO_EVENT_INPUT, &Remade::onInput, &remade);
    ASSERT_TRUE(runUntil(Runner::Attached, [&] { return remade.reads == 1; }));

    EXPECT_EQ(turnsUntilTimer(), 1);

    // The record taken over still polls the descriptor: the next input is read.
    input.fill();
    EXPECT_TRUE(runUntil(Runner::Attached, [&] { return remade.reads == 2; }));
    api->io_free(remade.event);
}

// An event let go for good takes its descriptor out of the default context's poll once the walk
// ends: the library closes the descriptor next, and a closed one polled would wake the context on
// every turn.
TEST_F(LoopTest, ADescriptorLetGoIsNotPolledAfterTheWalk)
{
    if (!glibDispatched())
        GTEST_SKIP() << "Qt's event loop does not run GLib's default context here";
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    struct LetGo {
        bool ran = false;
        static void onInput(pa_mainloop_api *api, pa_io_event *e, int fd, pa_io_event_flags_t, void *d)
        {
            static_cast<LetGo *>(d)->ran = true;
            api->io_free(e);
            close(fd);
        }
    } letGo;
    api->io_new(api, fds[0], PA_IO_EVENT_INPUT, &LetGo::onInput, &letGo);
    ASSERT_TRUE(runUntil(Runner::Attached, [&] { return letGo.ran; }));
    close(fds[1]);

    // One turn for the timer, and at most one for the descriptor's leaving the poll.
    EXPECT_LE(turnsUntilTimer(), 2);
}

// The same for an event let go outside any walk, as when the device drops its connection from a
// command: nothing may keep the closed descriptor in the poll until some later walk.
TEST_F(LoopTest, ADescriptorLetGoOutsideAWalkIsNotPolled)
{
    if (!glibDispatched())
        GTEST_SKIP() << "Qt's event loop does not run GLib's default context here";
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    pa_io_event *event = api->io_new(
        api, fds[0], PA_IO_EVENT_INPUT,
        [](pa_mainloop_api *, pa_io_event *, int, pa_io_event_flags_t, void *) {}, nullptr);
    api->io_free(event);
    close(fds[0]);
    close(fds[1]);

    EXPECT_LE(turnsUntilTimer(), 2);
}

} // namespace
