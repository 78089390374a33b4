/*
 * Turns a fill into text, either one CSV line per frame or a measurement record. fillCsv formats
 * each number with std::to_chars into one reused buffer and appends it at once, before the next
 * number overwrites it.
 */
#include "csv_output.h"

#include <charconv>

namespace {

constexpr int TimeDecimals = 9;

// std::to_chars writes no terminating null, so the length comes from its end pointer.
void append(QByteArray &out, const char *begin, std::to_chars_result result)
{
    out.append(begin, result.ptr - begin);
}

} // namespace

QByteArray fillCsv(SampleView fill, const ScopeSettings &settings)
{
    constexpr std::size_t LongestLine = 128;
    QByteArray out;
    out.reserve(qsizetype(fill.frames() * LongestLine / 2));
    out.append("time_s,a_mv,b_mv,a_counts,b_counts\n");
    char text[LongestLine];
    char *const end = text + sizeof text;
    for (std::size_t frame = 0; frame < fill.frames(); ++frame) {
        const double seconds = double(frame) / settings.sampleRate;
        append(out, text, std::to_chars(text, end, seconds, std::chars_format::fixed, TimeDecimals));
        for (const Channel channel : BothChannels) {
            out.append(',');
            const double calibration = settings.channel(channel).calibration;
            // The comma is already out, so an uncalibrated channel leaves an empty field and later
            // columns keep their places. Counts 96 and -96 with calibrations 1.5 and 0 give
            // "64,,96,-96" after the time.
            if (calibration != 0.0) // shortest text that reads back as the same number
                append(out, text, std::to_chars(text, end, fill.sample(frame, channel) / calibration));
        }
        for (const Channel channel : BothChannels) {
            out.append(',');
            append(out, text, std::to_chars(text, end, fill.sample(frame, channel)));
        }
        out.append('\n');
    }
    return out;
}

std::string measurementLines(MeasureFormat format, bool first, double seconds, SampleView fill,
                             const ScopeSettings &settings)
{
    const FillMeasurement measurement =
        measureFill(fill, settings.sampleRate,
                    {settings.channel(Channel::A).calibration, settings.channel(Channel::B).calibration});
    // JSON returns before `first` is looked at, so it never gets a header.
    if (format == MeasureFormat::Json)
        return measurementJson(seconds, measurement) + '\n';
    std::string lines = first ? measurementCsvHeader() + '\n' : std::string();
    return lines + measurementCsvRow(seconds, measurement) + '\n';
}
