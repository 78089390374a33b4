#pragma once
// The main loop the sound server's client library runs on: its descriptors, its timers and its
// deferred calls, kept by the device itself. It runs in two ways:
//  - attached: one source of GLib's default context (which Qt's event loop dispatches on Linux)
//    polls the library's descriptors and wakes for its earliest timer, so the library's callbacks
//    come on the user-interface thread like any other event;
//  - alone (runAlone, runPending): the loop polls the same descriptors and timers itself and runs
//    what is due, and nothing else of the program: no Qt event, no other GLib source.
// Everything happens on the thread that made the loop.

#include <cstdint>
#include <memory>

struct pa_mainloop_api;

class PulseLoop {
public:
    // When the library's input should be read next (GLib's monotonic clock, microseconds). While
    // that time is ahead, the attached loop does not poll for input (everything else, timers,
    // output, a broken connection, is served at once) and reads input in one batch when it is due.
    // Asked before every poll of the default context.
    using ReadNotBefore = std::int64_t (*)(void *owner);

    enum class Running {
        AttachedAndAlone, // attached to GLib's default context, and run alone on demand
        AloneOnly,        // only run alone: nobody dispatches GLib's default context
    };

    PulseLoop(Running running, ReadNotBefore readNotBefore, void *owner);
    // Every event still there is destroyed (its destroy callback runs), as the library expects
    // of a loop that goes.
    ~PulseLoop();

    PulseLoop(const PulseLoop &) = delete;
    PulseLoop &operator=(const PulseLoop &) = delete;

    // The table of functions the client library is given.
    pa_mainloop_api *api();

    // Waits up to `timeoutMs` (negative: without limit, 0: not at all) for a descriptor or a timer,
    // then runs every event that is due. Returns whether a callback ran.
    bool runAlone(int timeoutMs);
    // Runs alone, without waiting, until nothing is due.
    void runPending();

    // The loop's state (pulse_loop.cpp).
    struct State;

private:
    std::unique_ptr<State> m_state;
};
