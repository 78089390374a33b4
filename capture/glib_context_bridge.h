#pragma once
// Runs a GLib context of its own as one source of GLib's default context, which Qt's event loop
// dispatches on Linux: the inner context's callbacks come on the user-interface thread like any
// other event, while its owner can also run the inner context alone, without the program's other
// events.

#include <cstdint>

struct _GMainContext;
struct _GSource;
using GMainContext = _GMainContext;
using GSource = _GSource;

class GlibContextBridge {
public:
    // When the inner context's input should be read next (GLib's monotonic clock, microseconds);
    // reading input waits until then, everything else (timers, output, a broken connection) is
    // served at once. Asked before every poll of the default context.
    using ReadNotBefore = std::int64_t (*)(void *owner);

    // Attaches the bridge over `inner` to the default context. `inner` is acquired by the calling
    // thread, polls nothing but its own wake-up descriptor yet, and outlives the bridge.
    GlibContextBridge(GMainContext *inner, ReadNotBefore readNotBefore, void *owner);
    // Detaches the bridge from the default context.
    ~GlibContextBridge();

    GlibContextBridge(const GlibContextBridge &) = delete;
    GlibContextBridge &operator=(const GlibContextBridge &) = delete;

private:
    GSource *m_source;
};
