#pragma once
// The capture module SCard: the sound input, the one capture buffer and the five operations that
// drive them. Everything here runs on the user-interface thread and starts no thread.
//
// What the rest of the program may rely on (the capture contract):
//  1. When a fill ends, a QEvent of type MM_WIM_DATA is posted to the object given to OpenCapture.
//     Its handler calls TakeFill() first, which copies the completed fill into CaptureBuffer, and
//     then does its work (the window hands it to MMOutOpen).
//  2. A fill is 10000 stereo frames of signed 16-bit little-endian samples at the rate given to
//     SetupCapture, channel A (left) first, frame 0 being the first frame captured after the
//     buffer was handed to the device. It lands in bytes 0..39999 of CaptureBuffer; the bytes from
//     40000 on are never written. The fill is gathered privately and CaptureBuffer changes only in
//     TakeFill, so while a new fill is under way the buffer still shows the previous one. The
//     completed fill is kept apart from the one being gathered: a hand-back that comes before the
//     notification is handled cannot overwrite it.
//  3. While no buffer is queued (held), the open device drains its input and discards it; the
//     buffer keeps the last fill, and the next fill begins when the buffer is handed back.
//  4. ResetCapture ends input and returns a queued buffer at once, with its notification; the
//     buffer then holds, at its start, the frames captured before the reset, and the older frames
//     after them.
//  5. Handing back a buffer that the device still holds has no effect: one fill, one notification.
//  6. Every call on a device that is not open does nothing and shows nothing.
//
// Failures: a missing input device (SetupCapture), a device that does not open for the format, a
// buffer that cannot be prepared and input that does not start (OpenCapture) each show a message
// box (no icon, no owner, one OK button) and the operation goes on with its next step; everything
// else fails silently. The boxes are modal with a loop of their own, so posted notifications go
// on being handled while one is open. Without any input device the user sees four boxes in a row;
// a rate the device refuses gives the last three.

#include "capture_buffer.h"

#include <QEvent>
#include <cstddef>
#include <cstdint>

class QObject;

// The capture format as handed to the device: exactly these 16 bytes, in this order.
struct WaveFormatRecord {
    std::uint16_t formatTag;      // 1: PCM
    std::uint16_t channels;       // 2
    std::uint32_t samplesPerSec;  // SampleRate
    std::uint32_t avgBytesPerSec; // SampleRate * 4
    std::uint16_t blockAlign;     // 4 bytes a frame
    std::uint16_t bitsPerSample;  // 16
};
static_assert(sizeof(WaveFormatRecord) == 16);

inline constexpr std::uint16_t WaveFormatPcm = 1;

// Describes CaptureBuffer to the device. The device updates bytesRecorded and flags at each fill;
// nothing in the program reads them.
struct WaveHeaderRecord {
    std::uint8_t *data;
    std::uint32_t bufferLength;
    std::uint32_t bytesRecorded;
    std::uintptr_t user;
    std::uint32_t flags;
    std::uint32_t loops;
};

// WaveHeaderRecord::flags
inline constexpr std::uint32_t WaveHeaderDone = 0x01;    // returned by the device
inline constexpr std::uint32_t WaveHeaderInQueue = 0x10; // with the device

// Result codes of device calls, kept in WaveStatus; 0 is success.
inline constexpr std::int32_t CaptureOk = 0;
inline constexpr std::int32_t CaptureFailed = 1;       // input did not start, or broke down
inline constexpr std::int32_t CaptureNoDevice = 2;     // no input device to open
inline constexpr std::int32_t CaptureNotOpen = 5;      // the call needs an open device
inline constexpr std::int32_t CaptureBadFormat = 32;   // the device refuses the format
inline constexpr std::int32_t CaptureStillQueued = 33; // the buffer is still with the device

// Receives the input of an open device. Called on the user-interface thread only.
class CaptureSink {
public:
    // `bytes` bytes of interleaved stereo 16-bit little-endian input, in time order, continuing
    // the bytes delivered before (a frame may be split between two calls).
    virtual void captured(const std::uint8_t *data, std::size_t bytes) = 0;

protected:
    ~CaptureSink() = default;
};

// A source of sound input under the five operations. The module decides what becomes a fill; a
// device only opens, delivers what it captures, and closes. All calls come on the user-interface
// thread, and a device delivers input only on that thread, only between open and stop/close, and
// never from inside one of its own calls except flush.
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;

    // Whether the system has any sound input at all.
    virtual bool hasInput() = 0;
    // Opens the default input for `format` and from then on hands its input to `sink`. Returns
    // CaptureOk, or CaptureNoDevice / CaptureBadFormat / CaptureFailed, leaving the device closed.
    virtual std::int32_t open(const WaveFormatRecord &format, CaptureSink &sink) = 0;
    // Confirms that input is flowing; CaptureOk or a failure code.
    virtual std::int32_t start() = 0;
    // Hands whatever input is pending to the sink at once.
    virtual void flush() = 0;
    // Ends input: nothing more is delivered. CaptureOk or a failure code.
    virtual std::int32_t stop() = 0;
    // Releases the input; the device may be opened again. Must not deliver input or run other
    // handlers of the program from inside this call.
    virtual void close() = 0;
};

// Installs the device the five operations use (none at process start: SetupCapture then reports
// that there is no sound input). Called while no device is open; an open one is closed first. The
// caller keeps ownership and keeps the device alive until it installs another one or nullptr.
void InstallCaptureDevice(CaptureDevice *device);

// The module state, readable by everyone, written only by the operations below.
extern const WaveFormatRecord &WaveFormat;
extern const WaveHeaderRecord &WaveHeader;
// The open device; nullptr before the first open, after a failed open and after CloseCapture.
extern CaptureDevice *const &WaveHandle;
// Result of the most recent device call made by OpenCapture, ResetCapture or CloseCapture.
extern const std::int32_t &WaveStatus;

// The type of the buffer-full notification (see the contract above).
extern const QEvent::Type MM_WIM_DATA;

// Checks that an input device exists (a box "нет звуковой платы" / "Error" when none does) and
// fills WaveFormat and WaveHeader: format tag 1 and the given values, the 8-bit ones widened;
// header data = CaptureBuffer, buffer length = bytes recorded = `bufferLength`, the rest 0. Called
// while no device is open. The fill size is `bufferLength`, at most 40000 bytes, in whole frames.
void SetupCapture(std::uint8_t channels, std::uint32_t samplesPerSec, std::uint32_t avgBytesPerSec,
                  std::uint8_t blockAlign, std::uint8_t bitsPerSample, std::uint32_t bufferLength);

// Opens the installed device for WaveFormat with `window` as the notification target, queues the
// buffer and starts input. Each step runs whatever the one before gave: a device that does not
// open shows "Не открывается зв. карта" / "Error", and then the prepare step ("error" /
// "Ошибка подготовки буфера") and the start step ("error" / "Ошибка включения") fail too. On
// success the device is filling. Called while closed; an open device is closed first.
void OpenCapture(QObject *window);

// Hands the buffer back for one more fill. Input pending from before the call is discarded, so the
// fill begins now. Does nothing while the device still holds the buffer or no device is open.
void RequeueBuffer();

// Ends input. A queued buffer comes back at once with its notification, holding the frames
// captured so far at its start; a held buffer stays as it is. The device stays open (stopped)
// until CloseCapture. Does nothing on a closed device.
void ResetCapture();

// Closes the device; WaveHandle is nullptr afterwards. Callers reset first: a buffer still queued
// is dropped without a notification. Does nothing on a closed device.
void CloseCapture();

// Copies the last completed fill into bytes 0..39999 of CaptureBuffer. The handler of MM_WIM_DATA
// calls it before anything else; at other times it leaves the buffer as the notifications have
// made it.
void TakeFill();
