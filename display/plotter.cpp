#include "plotter.h"

#include "capture_buffer.h"
#include "numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Nearest integer, ties to even (the default rounding mode).
std::int64_t roundEven(double v)
{
    return std::llrint(v);
}

std::int16_t sampleAt(const std::uint8_t *buffer, std::int32_t frame, int channel)
{
    const std::size_t at = std::size_t(frame) * 4 + std::size_t(channel) * 2;
    return static_cast<std::int16_t>(buffer[at] | (buffer[at + 1] << 8));
}

// x of successive frames k = 0, 1, 2, ... of a pass: the step position u is k divided by a
// positive SampleStep (truncated) or k times the magnitude of a negative one, and x is u x ScaleX
// rounded to the nearest integer, ties to even. u is advanced rather than recomputed, and x is
// rounded only when u changes.
class PositionWalk {
public:
    PositionWalk(std::int32_t sampleStep, double scaleX) : m_step(sampleStep), m_scale(scaleX) {}
    std::int32_t next()
    {
        if (m_k == 0 || (m_step > 0 ? ++m_phase == m_step : true)) {
            if (m_k != 0)
                m_u += m_step > 0 ? 1 : -m_step;
            m_phase = 0;
            m_x = static_cast<std::int32_t>(roundEven(m_u * m_scale));
        }
        ++m_k;
        return m_x;
    }

private:
    std::int32_t m_step;
    double m_scale;
    std::int32_t m_k = 0;
    std::int32_t m_phase = 0;
    std::int32_t m_u = 0;
    std::int32_t m_x = 0;
};

// The last frame whose four bytes lie inside the capture buffer.
constexpr std::int32_t LastBufferFrame = std::int32_t(CaptureBufferSize / 4) - 1;

// Start value of LastX for every frame: below any x a sample can have, so the first sample drawn
// (channel A's first, or its firing sample) is always joined to the frame's start point.
constexpr std::int32_t LastXAtFrameStart = -1;

} // namespace

void DrawGrid(Screen &screen, ScopeState &scope)
{
    scope.ScreenWidth = static_cast<std::uint16_t>(screen.width());
    scope.ScreenHeight = static_cast<std::uint16_t>(screen.height());
    const int w = scope.ScreenWidth;
    const int h = scope.ScreenHeight;

    std::uint8_t d = 0;
    if (w > 0) {
        double q = scope.SampleRate / 100.0 / w;
        if (scope.TimeBase < 1000)
            q /= 2;
        d = static_cast<std::uint8_t>(roundEven(w / 10.0 * q));
    }

    screen.setPenColor(clGray);
    screen.setBrushColor(scope.ColorBack);
    screen.Rectangle(0, 0, screen.width(), screen.height());

    // A sample rate whose division spacing comes out as 0 pixels (below about 500 Hz, or a rate
    // that wraps the 8-bit spacing to 0) leaves no spacing to repeat: only the centre vertical line
    // is drawn then.
    const std::uint8_t n = d == 0 ? 0 : static_cast<std::uint8_t>(roundEven(double(h) / d));
    for (int k = 0; k <= n; ++k) {
        const int x = w / 2 + k * d;
        screen.MoveTo(x, 0);
        screen.LineTo(x, h);
    }
    for (int k = 1; k <= n; ++k) {
        const int x = w / 2 - k * d;
        screen.MoveTo(x, 0);
        screen.LineTo(x, h);
    }

    const std::uint8_t m = static_cast<std::uint8_t>(roundEven(h / 6.0));
    screen.MoveTo(0, h / 2);
    screen.LineTo(w, h / 2);
    for (int k = 0; k <= 3; ++k) {
        const int y = h / 2 + k * m;
        screen.MoveTo(0, y);
        screen.LineTo(w, y);
    }
    for (int k = 1; k <= 3; ++k) {
        const int y = h / 2 - k * m;
        screen.MoveTo(0, y);
        screen.LineTo(w, y);
    }
}

void DrawTraces(FrameContext &frame, std::int32_t SampleStep, std::int32_t SweepStart, std::int32_t LastFrame,
                std::int32_t DividerA, std::int32_t DividerB, std::int32_t CentreY)
{
    Screen &screen = frame.screen;
    ScopeState &s = frame.scope;
    const std::uint8_t *buffer = frame.buffer;

    DrawGrid(screen, s);

    const std::int32_t divA = DividerA == 0 ? 1 : DividerA;
    const std::int32_t divB = DividerB == 0 ? 1 : DividerB;
    const std::int32_t last = LastFrame < LastBufferFrame ? LastFrame : LastBufferFrame;
    const std::int32_t width = s.ScreenWidth;

    screen.setPenColor(s.ColorA);
    screen.MoveTo(s.OffsetX, CentreY - s.OffsetA + s.SampleA / divA);
    bool triggerFired = false;
    bool triggerArmed = false;
    std::int32_t triggerOrigin = 0;
    std::int32_t lastX = LastXAtFrameStart;
    // Running extremes of one pass; every pass examines at least its first frame.
    std::int32_t minSample = INT32_MAX;
    std::int32_t maxSample = INT32_MIN;

    // The passes work on local copies of the record's values; the last decoded samples go back
    // into the record when a pass ends.
    const bool syncOn = s.SyncOn;
    const std::int32_t offsetX = s.OffsetX;
    const std::int32_t baseA = CentreY - s.OffsetA;
    std::int32_t sampleA = s.SampleA;
    PositionWalk walkA(SampleStep, s.ScaleX);
    for (std::int32_t i = SweepStart; i <= last; ++i) {
        sampleA = sampleAt(buffer, i, 0) + 96;
        const std::int32_t x = walkA.next();
        minSample = std::min(minSample, sampleA);
        maxSample = std::max(maxSample, sampleA);
        if (x - triggerOrigin > width)
            break;
        if (syncOn) {
            if (sampleA < 0 && !triggerFired)
                triggerArmed = true;
            if (triggerArmed && sampleA > 0) {
                triggerFired = true;
                triggerArmed = false;
                triggerOrigin = x;
            }
            if (!triggerFired)
                continue;
        }
        if (x > lastX)
            screen.LineTo(offsetX + x - triggerOrigin, baseA - sampleA / divA);
        lastX = x;
    }
    s.SampleA = sampleA;
    s.SpanA = maxSample >= minSample ? maxSample - minSample : 0;
    DrawReadout(screen, s.SpanA, s.CalibA, s.ColorA, 10, 10);

    if (!frame.channelBOn || !frame.channelBOn())
        return;

    screen.setPenColor(s.ColorB);
    screen.MoveTo(s.OffsetX, CentreY + s.OffsetB + s.SampleB / divB);
    minSample = INT32_MAX;
    maxSample = INT32_MIN;
    const std::int32_t baseB = CentreY - s.OffsetB;
    std::int32_t sampleB = s.SampleB;
    PositionWalk walkB(SampleStep, s.ScaleX);
    for (std::int32_t i = SweepStart; i <= last; ++i) {
        sampleB = sampleAt(buffer, i, 1) - 96;
        const std::int32_t x = walkB.next();
        minSample = std::min(minSample, sampleB);
        maxSample = std::max(maxSample, sampleB);
        if (x < triggerOrigin)
            continue;
        if (x - triggerOrigin > width)
            break;
        if (x > lastX)
            screen.LineTo(offsetX + x - triggerOrigin, baseB - sampleB / divB);
        lastX = x;
    }
    s.SampleB = sampleB;
    s.SpanB = maxSample >= minSample ? maxSample - minSample : 0;
    DrawReadout(screen, s.SpanB, s.CalibB, s.ColorB, 10, s.ScreenHeight - 30);
}

std::size_t ReadoutText(std::int32_t span, double calib, char16_t *out, std::size_t capacity)
{
    constexpr std::size_t FieldWidth = 10;
    constexpr std::size_t MaxText = 64;
    char number[MaxText + 1];
    const char16_t *suffix = u" мВ";
    std::size_t numberLength = 0;
    if (calib == 0.0) {
        // Without a calibration factor there is no millivolt value to show: the field shows dashes
        // in place of the number, in millivolts, until a calibration sets the factor.
        std::strcpy(number, "---");
        numberLength = 3;
    } else {
        const double v = span / calib;
        if (v >= 1000) {
            numberLength = formatFixed(v / 1000, 2, number, sizeof number);
            suffix = u" В";
        } else {
            numberLength = formatFixed(v, 1, number, sizeof number);
        }
        if (numberLength > MaxText)
            numberLength = MaxText;
    }

    std::size_t length = 0;
    auto put = [&](char16_t c) {
        if (length < MaxText && length < capacity)
            out[length] = c;
        if (length < MaxText)
            ++length;
    };
    for (std::size_t pad = numberLength; pad < FieldWidth; ++pad)
        put(u' ');
    for (std::size_t k = 0; k < numberLength; ++k)
        put(char16_t(number[k]));
    for (const char16_t *c = suffix; *c; ++c)
        put(*c);
    return length < capacity ? length : capacity;
}

void DrawReadout(Screen &screen, std::int32_t Span, double Calib, ColorRef Colour, int X, int Y)
{
    char16_t text[64];
    const std::size_t length = ReadoutText(Span, Calib, text, 64);
    screen.setFontColor(Colour);
    screen.TextOut(X, Y, QStringView(text, qsizetype(length)));
}
