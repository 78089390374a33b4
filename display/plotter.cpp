#include "plotter.h"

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
// positive sample step (truncated) or k times the magnitude of a negative one, and x is u x scaleX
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

// Start value of lastX for every frame: below any x a sample can have, so the first sample drawn
// (channel A's first, or its firing sample) is always joined to the frame's start point.
constexpr std::int32_t LastXAtFrameStart = -1;

} // namespace

void drawGraticule(Screen &screen, ScopeState &scope)
{
    scope.screenWidth = static_cast<std::uint16_t>(screen.width());
    scope.screenHeight = static_cast<std::uint16_t>(screen.height());
    const int w = scope.screenWidth;
    const int h = scope.screenHeight;

    // The division spacing is kept whole: rates above 255 kHz (the sound server accepts up to
    // 384 kHz) give spacings of 256 pixels and more, which must not wrap.
    std::int32_t d = 0;
    if (w > 0) {
        double q = scope.sampleRate / 100.0 / w;
        if (scope.timeBase < 1000)
            q /= 2;
        d = static_cast<std::int32_t>(std::clamp<std::int64_t>(roundEven(w / 10.0 * q), 0, INT32_MAX));
    }

    screen.setPenColor(ScreenColor::Gray);
    screen.setBrushColor(ScreenColor::Black);
    screen.drawRectangle(0, 0, screen.width(), screen.height());

    // A sample rate whose division spacing comes out as 0 pixels (below about 500 Hz) leaves no
    // spacing to repeat: only the centre vertical line is drawn then.
    const std::uint8_t n = d == 0 ? 0 : static_cast<std::uint8_t>(roundEven(double(h) / d));
    for (int k = 0; k <= n; ++k) {
        const int x = w / 2 + k * d;
        screen.moveTo(x, 0);
        screen.lineTo(x, h);
    }
    for (int k = 1; k <= n; ++k) {
        const int x = w / 2 - k * d;
        screen.moveTo(x, 0);
        screen.lineTo(x, h);
    }

    const std::uint8_t m = static_cast<std::uint8_t>(roundEven(h / 6.0));
    screen.moveTo(0, h / 2);
    screen.lineTo(w, h / 2);
    for (int k = 0; k <= 3; ++k) {
        const int y = h / 2 + k * m;
        screen.moveTo(0, y);
        screen.lineTo(w, y);
    }
    for (int k = 1; k <= 3; ++k) {
        const int y = h / 2 - k * m;
        screen.moveTo(0, y);
        screen.lineTo(w, y);
    }
}

Sweep sweepOf(const ScopeState &scope, std::int32_t centreY)
{
    return {scope.sampleStep, scope.sweepStart, scope.sweepStart + scope.sweepSamples,
            scope.dividerA,   scope.dividerB,   centreY};
}

void drawFrame(Screen &screen, ScopeState &s, std::span<const std::uint8_t> samples, const Sweep &sweep,
               bool channelBOn)
{
    const std::uint8_t *buffer = samples.data();
    drawGraticule(screen, s);

    const std::int32_t divA = sweep.dividerA == 0 ? 1 : sweep.dividerA;
    const std::int32_t divB = sweep.dividerB == 0 ? 1 : sweep.dividerB;
    // The last frame whose four bytes lie inside the buffer.
    const auto lastBufferFrame = static_cast<std::int32_t>(samples.size() / 4) - 1;
    const std::int32_t last = std::min(sweep.lastFrame, lastBufferFrame);
    const std::int32_t width = s.screenWidth;
    const std::int32_t centreY = sweep.centreY;

    screen.setPenColor(s.colorA);
    // Deliberately mirrored: the start point adds the last sample where the trace subtracts it.
    screen.moveTo(s.offsetX, centreY - s.offsetA + s.lastSampleA / divA);
    bool triggerFired = false;
    bool triggerArmed = false;
    std::int32_t triggerOrigin = 0;
    std::int32_t lastX = LastXAtFrameStart;
    // Running extremes of one pass; every pass examines at least its first frame.
    std::int32_t minSample = INT32_MAX;
    std::int32_t maxSample = INT32_MIN;

    // The passes work on local copies of the record's values; the last decoded samples go back
    // into the record when a pass ends.
    const bool triggerOn = s.triggerOn;
    const std::int32_t offsetX = s.offsetX;
    const std::int32_t baseA = centreY - s.offsetA;
    std::int32_t sampleA = s.lastSampleA;
    PositionWalk walkA(sweep.sampleStep, s.scaleX);
    for (std::int32_t i = sweep.firstFrame; i <= last; ++i) {
        sampleA = sampleAt(buffer, i, 0) + 96;
        const std::int32_t x = walkA.next();
        minSample = std::min(minSample, sampleA);
        maxSample = std::max(maxSample, sampleA);
        if (x - triggerOrigin > width)
            break;
        if (triggerOn) {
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
            screen.lineTo(offsetX + x - triggerOrigin, baseA - sampleA / divA);
        lastX = x;
    }
    s.lastSampleA = sampleA;
    s.spanA = maxSample >= minSample ? maxSample - minSample : 0;
    drawReadout(screen, s.spanA, s.calibrationA, s.colorA, 10, 10);

    if (!channelBOn)
        return;

    screen.setPenColor(s.colorB);
    // Deliberately mirrored, as channel A's start point, and with the offset's sign turned too.
    screen.moveTo(s.offsetX, centreY + s.offsetB + s.lastSampleB / divB);
    minSample = INT32_MAX;
    maxSample = INT32_MIN;
    const std::int32_t baseB = centreY - s.offsetB;
    std::int32_t sampleB = s.lastSampleB;
    PositionWalk walkB(sweep.sampleStep, s.scaleX);
    for (std::int32_t i = sweep.firstFrame; i <= last; ++i) {
        sampleB = sampleAt(buffer, i, 1) - 96;
        const std::int32_t x = walkB.next();
        minSample = std::min(minSample, sampleB);
        maxSample = std::max(maxSample, sampleB);
        if (x < triggerOrigin)
            continue;
        if (x - triggerOrigin > width)
            break;
        if (x > lastX)
            screen.lineTo(offsetX + x - triggerOrigin, baseB - sampleB / divB);
        lastX = x;
    }
    s.lastSampleB = sampleB;
    s.spanB = maxSample >= minSample ? maxSample - minSample : 0;
    drawReadout(screen, s.spanB, s.calibrationB, s.colorB, 10, s.screenHeight - 30);
}

std::size_t readoutText(std::int32_t span, double calib, char16_t *out, std::size_t capacity)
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

void drawReadout(Screen &screen, std::int32_t span, double calibration, QRgb colour, int x, int y)
{
    char16_t text[64];
    const std::size_t length = readoutText(span, calibration, text, 64);
    screen.setFontColor(colour);
    screen.drawText(x, y, QStringView(text, qsizetype(length)));
}
