/*
 * Runs the sweep from window events, with its state in the shared Scope record. In continuous
 * sweep a finished fill is drawn, then requeued, and that requeue brings the next notification; in
 * waiting sweep the chain stops until a button handler requeues. A rate change restarts the device
 * through StartCapture.
 */
#include "acquisition.h"

#include "errors.h"
#include "numbers.h"
#include "scard.h"
#include "scope_state.h"

#include <QByteArray>
#include <QThread>
#include <algorithm>

namespace {

void drawFrame(SweepView &view)
{
    // Changing SweepStart alone shifts the drawn stretch; its length stays SweepSamples.
    DrawTraces(view.frame(), Scope.SampleStep, Scope.SweepStart, Scope.SweepStart + Scope.SweepSamples,
               Scope.DividerA, Scope.DividerB, view.centreY());
    view.frameDrawn();
}

// The refresh pause blocks the user-interface thread. RefreshMs never leaves 10..1000 (the entry and
// the settings reader limit it); the bound here only keeps a stray value from blocking for ever.
void refreshPause()
{
    // Clamping precedes the cast because a negative value would wrap to a huge unsigned sleep.
    QThread::msleep(static_cast<unsigned long>(std::clamp(Scope.RefreshMs, 0, 1000)));
}

} // namespace

void StartCapture(SweepView &view)
{
    // The byte rate is SampleRate x 4 in 32 bits, as the format record holds it.
    const auto rate = static_cast<std::uint32_t>(Scope.SampleRate);
    // A frame is 2 channels x 2 bytes = 4, so 44100 Hz gives 176400 bytes per second.
    SetupCapture(2, rate, rate * 4u, 4, 16, CaptureFillBytes);
    OpenCapture(view.notificationTarget());
}

void MMOutOpen(SweepView &view)
{
    if (!Scope.Continuous)
        return;
    drawFrame(view);
    refreshPause();
    RequeueBuffer();
}

void SpeedButton1Click(SweepView &view)
{
    if (Scope.Continuous)
        return;
    refreshPause();
    // The new fill's notification is an event on this thread, so it waits until this handler
    // returns.
    RequeueBuffer();
    drawFrame(view);
}

void SpeedButton11Click(SweepView &view)
{
    Scope.Continuous = !Scope.Continuous;
    if (Scope.Continuous)
        view.showSweepMode(QStringLiteral("Непрер"), QStringLiteral("Перейти на ждущую"), false);
    else
        view.showSweepMode(QStringLiteral("Ждущ"), QStringLiteral("Перейти на непрерывную"), true);
    if (!Scope.Continuous) {
        Scope.SweepStart = 2000;
    } else {
        Scope.SweepStart = 1000;
        if (view.isActiveWindow())
            RequeueBuffer();
    }
}

void ComboBox4Change(SweepView &view, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const auto rate = parseStrictInt(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!rate)
        throw invalidInteger(text);
    Scope.SampleRate = *rate;
    // Reset comes first because closing drops a still queued buffer without a signal.
    ResetCapture();
    CloseCapture();
    StartCapture(view);
}

void Edit2KeyPress(SweepView &view, const QString &text, QChar &key)
{
    if (key != QChar(13))
        return;
    key = QChar(0);
    const QByteArray utf8 = text.toUtf8();
    const std::int32_t value = parseLenientInt(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    // Typing 5 stores 10, and 5000 stores 1000.
    Scope.RefreshMs = std::clamp(value, 10, 1000);
    view.showRefresh(QString::number(Scope.RefreshMs));
    view.focusChannelSwitch();
}
