#pragma once
// The sound-server capture device, on the sound server's own client library (libpulse; PipeWire
// serves the same protocol through pipewire-pulse). The client library runs on a main loop of
// the device's own (PulseLoop), which is one source of GLib's default context; Qt's event loop
// runs that on Linux, so every callback comes on the user-interface thread and the device starts
// no thread. Running its loop alone lets the device read the connection at once (flush) and wait
// for the server (open, hasInput) without running any other handler of the program.
//
// Mapping onto the capture service's steps:
//  - hasInput: the server answers and has at least one source (monitors count), or, with a source
//    name, the server answers. No server, or a server without sources and no name: the user sees
//    the four boxes.
//  - open: the sample format is one the server takes (stereo, signed 16-bit little-endian, a rate
//    from 1 to 384000 Hz) and a record stream from the chosen source becomes ready, or the named
//    source is not there and is waited for (see Sources). The stream runs from here on; the service
//    discards its input until start. A refused rate gives the last three boxes.
//  - start: the stream is running, or the device waits for its source. stop: nothing more is
//    delivered and the stream is corked. close: the stream is released; the connection to the
//    server stays for the next open.
//  - flush: what the client library already holds is handed over at once.
// Between those, input is read in batches, as the sink's bytesWanted allows: when the rest of the
// fill can have come, not for every fragment the server sends; while the sink wants nothing, now
// and then, to drop it.
// open and hasInput return only when the server has answered (or after a few seconds): they run the
// device's own context while they wait, nothing else.
//
// Sources: with no name, the server's default source, whatever it is (a monitor included), or the
// one PULSE_SOURCE names, and wherever the server or a mixer moves the stream; with a name, that
// source and no other (the stream is not moved: when the source goes, input is lost until it is back).
// A named source that the server does not list at open is waited for in the same way: open and
// start succeed, no inputLost is sent (the program tells the user before it opens the device), and
// inputRestored is sent once the source is there and its input flows.
//
// Faults: when the server goes away or the source disappears while the device is open, the device
// announces inputLost once and then reconnects by itself: to the server on a timer, to the source
// whenever the server announces a new source. Once a stream runs again it announces
// inputRestored, and input goes on to the same sink. Both are queued signals, so their handlers
// may call the device.

#include "capture_device.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Handles of the client library and of GLib, opaque here: the device's users include neither
// library's headers.
struct pa_context;
struct pa_stream;
class PulseLoop;

class PulseDevice final : public QObject, public CaptureDevice {
    Q_OBJECT

public:
    // Why input stopped.
    enum class Fault {
        ServerGone, // the connection to the sound server broke or could not be made again
        SourceGone, // the source went away, or the server ended the stream
    };
    Q_ENUM(Fault)

    // How soon input must reach the program once captured.
    enum class Delivery {
        // Within a cycle of the server's own: a screen shows every fill as it comes.
        Prompt,
        // Once a fill can be whole, in fewer and longer packets: nobody watches the fills come.
        Batched,
    };

    // `sourceName` empty: the default source.
    explicit PulseDevice(std::string sourceName = {}, QObject *parent = nullptr);
    ~PulseDevice() override;

    // The source the next open uses; empty for the default.
    void setSourceName(std::string sourceName) { m_sourceName = std::move(sourceName); }
    const std::string &sourceName() const { return m_sourceName; }
    // Takes effect at the next stream the device makes (an open, a reconnection). Prompt at first.
    void setDelivery(Delivery delivery) { m_delivery = delivery; }

    bool hasInput() override;
    DeviceResult open(int sampleRate, CaptureSink &sink) override;
    DeviceResult start() override;
    void flush() override;
    DeviceResult stop() override;
    void close() override;

    // Whether the device is open and its stream delivers input.
    bool inputFlowing() const;
    // How long ago the oldest frame not yet handed over was captured (inside the sink: the first
    // frame of the chunk being delivered), in microseconds; -1 while unknown. For measurements.
    std::int64_t pendingInputAgeUs() const;

signals:
    // Input stopped by a fault while the device was open. Sent once per interruption.
    void inputLost(PulseDevice::Fault fault);
    // Input flows again after inputLost.
    void inputRestored();

private:
    enum class ContextState { Disconnected, Connecting, Ready };

    // The client library's callbacks into the device (pulse_device.cpp), whose signatures use the
    // library's types.
    struct LibraryCallbacks;

    bool connectContext();
    // Whether the server lists the source named m_sourceName (false also when it does not answer).
    bool sourceListed();
    void dropContext();
    bool createStream();
    // Lets the stream go; one the server has not acknowledged yet is retired (see m_retiring).
    void dropStream();
    // Whether a stream exists that is being made or runs.
    bool streamUnderWay() const;
    // Tells the sink, while input goes to it, that the next input does not continue the last.
    void breakInput(InputBreak why);
    // Hands `readable` bytes of the stream (what the client library holds) to the sink.
    void deliver(std::size_t readable);
    // When the connection should next be read (GLib's monotonic clock, microseconds): while the
    // sink gathers, shortly before the rest of its fill can have come; while it gathers nothing,
    // now and then to drop what came. Not later than now: read at once.
    std::int64_t readNotBefore() const;
    // The arrival bound of flush: noteArrival takes a read made at `nowUs` (GLib's monotonic clock)
    // into it, arrivalOffsetUs is the bound at `nowUs`: the latest time, less the stream's position
    // in microseconds, at which a frame of the stream can have been captured.
    void noteArrival(std::int64_t nowUs);
    double arrivalOffsetUs(std::int64_t nowUs) const;
    // The stream's bytes a microsecond.
    double bytesPerUs() const;
    void reportLost(Fault fault);
    void reportRestored();
    void reconnect();
    template <typename Done> bool waitFor(Done done);
    void runPendingCallbacks();

    std::string m_sourceName;
    // The client library's main loop; the library's objects are let go before it (see the destructor).
    std::unique_ptr<PulseLoop> m_loop;
    pa_context *m_context = nullptr;
    ContextState m_contextState = ContextState::Disconnected;
    pa_stream *m_stream = nullptr;
    // Streams let go before the server acknowledged them, each disconnected once it is made.
    std::vector<pa_stream *> m_retiring;
    CaptureSink *m_sink = nullptr;
    // Bytes of input to skip as they come: captured before the last flush (see flush).
    std::size_t m_skipBytes = 0;
    // Bytes still to drop from the start of the stream (see StreamStartUs).
    std::size_t m_streamStartLeft = 0;
    // Bytes of the stream read so far, holes and skipped input included.
    std::uint64_t m_readBytes = 0;
    // The arrival bound (see noteArrival): its offset in microseconds when it was last set, at
    // m_arrivalAtUs; m_arrivalKnown false from the start of a stream or a break to the next read.
    double m_arrivalOffsetUs = 0;
    std::int64_t m_arrivalAtUs = 0;
    bool m_arrivalKnown = false;
    // The format of the open device; the stream is made again from it after a fault.
    std::uint32_t m_rate = 0;
    Delivery m_delivery = Delivery::Prompt;
    // The stream's fragment, in frames (see LongestDefaultCycleFrames in pulse_device.cpp).
    std::uint32_t m_fragmentFrames = 0;
    // The server's own rate, as it says; 0 until it has answered since the connection was made.
    std::uint32_t m_serverRate = 0;
    // Whether the server is PipeWire's pulse server, which sets the fragment otherwise than
    // PulseAudio (see LongestDefaultCycleFrames).
    bool m_serverIsPipeWire = false;
    // When input was last read (GLib's monotonic clock, microseconds); 0 before the first read.
    std::int64_t m_lastReadUs = 0;
    bool m_open = false;    // between a successful open and close
    bool m_running = false; // between open and stop: input goes to the sink
    bool m_lost = false;    // inputLost sent, inputRestored not yet
    // Tries the server again while it is gone and the device is open.
    QTimer m_reconnectTimer;
    // Runs the device's loop from Qt's loop where Qt runs without GLib.
    QTimer m_loopPump;
};
