#include "sound_device.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Large enough for everything the server hands over at the highest rate in one timer period.
constexpr qint64 ChunkBytes = 64 * 1024;

} // namespace

SoundDevice::SoundDevice(QObject *parent)
    : QObject(parent), m_chunk(std::make_unique<std::uint8_t[]>(ChunkBytes))
{
}

SoundDevice::~SoundDevice()
{
    release(true);
}

bool SoundDevice::hasInput()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

DeviceResult SoundDevice::open(int sampleRate, CaptureSink &sink)
{
    release(false);
    if (sampleRate <= 0)
        return DeviceResult::BadFormat;

    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return DeviceResult::NoDevice;

    QAudioFormat audioFormat;
    audioFormat.setSampleRate(sampleRate);
    audioFormat.setChannelCount(2);
    audioFormat.setSampleFormat(QAudioFormat::Int16);
    // Checked first: for a rate above the server's maximum, Qt 6.4 hands out a stream that never
    // delivers instead of failing.
    if (!device.isFormatSupported(audioFormat))
        return DeviceResult::BadFormat;

    auto *source = new QAudioSource(device, audioFormat, this);
    QIODevice *input = source->start();
    if (!input || source->error() != QAudio::NoError) {
        source->stop();
        source->deleteLater();
        return DeviceResult::BadFormat;
    }
    m_source = source;
    m_input = input;
    m_sink = &sink;
    m_faulted = false;
    connect(input, &QIODevice::readyRead, this, &SoundDevice::readInput);
    connect(source, &QAudioSource::stateChanged, this, &SoundDevice::onStateChanged);
    return DeviceResult::Ok;
}

DeviceResult SoundDevice::start()
{
    if (!m_source)
        return DeviceResult::Failed;
    return m_input && !m_faulted ? DeviceResult::Ok : DeviceResult::Failed;
}

void SoundDevice::flush()
{
    readInput();
}

DeviceResult SoundDevice::stop()
{
    if (!m_source)
        return DeviceResult::Failed;
    m_input = nullptr;
    m_source->stop();
    return DeviceResult::Ok;
}

void SoundDevice::close()
{
    release(false);
}

void SoundDevice::readInput()
{
    if (!m_input || !m_sink)
        return;
    qint64 bytes = 0;
    while (m_input && (bytes = m_input->read(reinterpret_cast<char *>(m_chunk.get()), ChunkBytes)) > 0)
        m_sink->captured(m_chunk.get(), std::size_t(bytes));
}

void SoundDevice::onStateChanged(QAudio::State state)
{
    // A stream that stops by itself has failed; the device stays open and silent.
    if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError) {
        m_faulted = true;
        m_input = nullptr;
    }
}

void SoundDevice::release(bool now)
{
    if (!m_source)
        return;
    m_input = nullptr;
    m_sink = nullptr;
    QAudioSource *source = m_source;
    m_source = nullptr;
    source->disconnect(this);
    // Stopped before it goes: a source destroyed while running can receive a queued call after its
    // stream is gone and abort.
    source->stop();
    // Qt 6.4 dispatches posted events while it destroys a source, which would run the program's
    // handlers (a pending buffer-full notification) inside the service's close; so the source goes from
    // the main loop, except when the device itself is destroyed.
    if (now)
        delete source;
    else
        source->deleteLater();
}

void exitSkippingStaticTeardown(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}
