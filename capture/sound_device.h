#pragma once
// The sound-server capture device: Qt Multimedia's QAudioSource on the system's default input, in
// push mode, so that its input arrives on the user-interface thread through readyRead and the
// program starts no thread of its own (the sound-server client library keeps its own).
//
// Mapping onto the capture service's steps:
//  - hasInput: QMediaDevices lists at least one input. With no sound server, or a server without
//    sources, the list is empty: the user sees the four boxes.
//  - open: the default input exists and accepts the format (stereo, signed 16-bit, the record's
//    rate), and its stream really connects. The stream runs from here on; the module discards its
//    input until start. A rate the input refuses (0, or above the server's 384000 Hz) fails here,
//    which gives the last three boxes.
//  - start: the stream is running. stop: the stream ends. close: the source is released.
// A fault of the running stream (the server goes away) leaves the device open but silent: no more
// input, so no more fills, until the next open. Nothing retries.
//
// The program makes one SoundDevice at start, under its capture service, and keeps it for the
// whole run; the service is reset and closed before the device is destroyed.

#include "capture_device.h"

#include <QAudio>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>

class QAudioSource;
class QIODevice;

class SoundDevice final : public QObject, public CaptureDevice {
    Q_OBJECT

public:
    explicit SoundDevice(QObject *parent = nullptr);
    ~SoundDevice() override;

    bool hasInput() override;
    DeviceResult open(int sampleRate, CaptureSink &sink) override;
    DeviceResult start() override;
    void flush() override;
    DeviceResult stop() override;
    void close() override;

private:
    void readInput();
    void onStateChanged(QAudio::State state);
    void release(bool now);

    QAudioSource *m_source = nullptr; // a child of this object
    QPointer<QIODevice> m_input;      // owned by the source; gone once the source stops
    CaptureSink *m_sink = nullptr;
    bool m_faulted = false;
    // Every chunk is read into this one buffer and handed on; nothing is allocated per chunk.
    std::unique_ptr<std::uint8_t[]> m_chunk;
};

// Ends the process with `exitCode` without destroying static objects, after flushing the standard
// streams. Qt 6.4's sound-server client can crash while its own static objects are destroyed at
// exit (an abort in libpulse's main loop, seen in about one exit in twenty), so a process that has
// used SoundDevice ends through this once its own clean-up is done.
[[noreturn]] void exitSkippingStaticTeardown(int exitCode);
