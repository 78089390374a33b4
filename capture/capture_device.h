#pragma once
// A source of sound input under the capture service: it opens, delivers what it captures, and
// closes. The service decides what becomes a fill.

#include <array>
#include <cstddef>
#include <cstdint>

// Why the input a device delivers next does not continue what it delivered before.
enum class InputBreak {
    Hole,      // the server left a stretch of the stream without data
    Overflow,  // the server reports input dropped because it was not read in time
    Underflow, // the server reports that it ran out of input
    Suspended, // the source was suspended or resumed
    Moved,     // the stream was moved to another source
    NewStream, // the stream was made again (after a fault); it begins on a frame boundary
    Kinds
};
constexpr std::size_t InputBreakKinds = std::size_t(InputBreak::Kinds);
// A short English name of each kind, for logs and test messages.
constexpr std::array<const char *, InputBreakKinds> InputBreakNames = {"hole",      "overflow", "underflow",
                                                                       "suspended", "moved",    "new stream"};

// Receives the input of an open device. Called on the user-interface thread only.
class CaptureSink {
public:
    // `bytes` bytes of interleaved stereo 16-bit little-endian input, in time order, continuing
    // the bytes delivered before (a frame may be split between two calls).
    virtual void captured(const std::uint8_t *data, std::size_t bytes) = 0;
    // How many more bytes the sink needs before it has something complete: the rest of what it is
    // gathering, or 0 while it gathers nothing. A device may read its input in larger batches while
    // that is far off; it hands every byte over in order all the same.
    virtual std::size_t bytesWanted() const = 0;
    // What the device delivers next does not follow what it delivered before: a fill under way must
    // not join the two. Skipped stretches are whole frames, so the byte phase of a frame goes on,
    // except after NewStream, whose input begins on a frame boundary.
    virtual void inputBroken(InputBreak why) = 0;

protected:
    ~CaptureSink() = default;
};

enum class DeviceResult {
    Ok,
    NoDevice,  // no input to open
    BadFormat, // the input refuses stereo 16-bit at that rate
    Failed,    // input did not start, or broke down
};

// All calls come on the user-interface thread, and a device delivers input only on that thread,
// only between open and stop/close, and never from inside one of its own calls except flush.
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;

    // Whether the system has any sound input at all.
    virtual bool hasInput() = 0;
    // Opens the input for stereo signed 16-bit frames at `sampleRate` and from then on hands its
    // input to `sink`. On failure the device stays closed.
    virtual DeviceResult open(int sampleRate, CaptureSink &sink) = 0;
    // Confirms that input is flowing.
    virtual DeviceResult start() = 0;
    // Hands whatever input is pending to the sink at once.
    virtual void flush() = 0;
    // Ends input: nothing more is delivered.
    virtual DeviceResult stop() = 0;
    // Releases the input; the device may be opened again. Must not deliver input or run other
    // handlers of the program from inside this call.
    virtual void close() = 0;
};
