// `--render FILE --measure`: one line of measurements per fill the renderer would draw, with or
// without pictures, and the command lines that contradict it.

#include "measurements.h"
#include "render_fixture.h"
#include "sound_files.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <numbers>

namespace {

// A sine of `frequency` Hz and `amplitude` counts on both channels (B at half the amplitude).
Sound sine(double frequency, int amplitude, int rate, std::int64_t frames)
{
    Sound sound{2, rate, {}};
    for (std::int64_t i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * double(i) / rate + 0.3;
        sound.samples.push_back(short(std::lround(amplitude * std::sin(phase))));
        sound.samples.push_back(short(std::lround(amplitude / 2 * std::sin(phase))));
    }
    return sound;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "the last line has no line end";
    return lines;
}

class RenderMeasureTest : public RenderTest {};

// A series measured without pictures: a header, then a row per fill, each at its place in the file.
TEST_F(RenderMeasureTest, EachFillOfASeriesIsOneRowAtItsTime)
{
    ASSERT_TRUE(writeSound(path("in.wav"), sine(441.3, 8000, 48000, 48000 * 3)));
    const RunResult result = run({"in.wav", "--measure", "--frames", "3", "--every", "0.5", "--at", "0.25"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 4u) << result.out;
    EXPECT_EQ(lines[0], measurementCsvHeader());
    const QList<QByteArray> columns = QByteArray::fromStdString(lines[0]).split(',');
    for (int row = 1; row <= 3; ++row) {
        const QList<QByteArray> fields = QByteArray::fromStdString(lines[std::size_t(row)]).split(',');
        ASSERT_EQ(fields.size(), columns.size());
        const auto field = [&](const char *name) { return fields[columns.indexOf(name)].toDouble(); };
        EXPECT_DOUBLE_EQ(field("time_s"), 0.25 + 0.5 * (row - 1));
        EXPECT_NEAR(field("a_frequency_hz"), 441.3, 441.3 * 10e-6);
        EXPECT_NEAR(field("b_frequency_hz"), 441.3, 441.3 * 10e-6);
        EXPECT_EQ(field("a_pp_counts"), 16000);
        EXPECT_EQ(field("b_pp_counts"), 8000);
    }
    EXPECT_EQ(files(), QStringList{"in.wav"}) << "nothing but the measurements is written";
}

// Pictures and measurements together: the pictures are those of a run without --measure, and the
// JSON lines hold the CSV's columns as keys.
TEST_F(RenderMeasureTest, PicturesAndJsonLinesTogether)
{
    ASSERT_TRUE(writeSound(path("in.wav"), sine(1000, 12000, 44100, 44100)));
    const RunResult plain = run({"in.wav", "-o", "plain.png", "--frames", "2"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const RunResult both = run({"in.wav", "-o", "both.png", "--frames", "2", "--measure=json"});
    ASSERT_EQ(both.status, 0) << both.err;
    for (const char *number : {"-0001", "-0002"})
        EXPECT_EQ(fileBytes(path(QStringLiteral("both%1.png").arg(number))),
                  fileBytes(path(QStringLiteral("plain%1.png").arg(number))));
    const std::vector<std::string> lines = linesOf(both.out);
    ASSERT_EQ(lines.size(), 2u);
    const qsizetype columns = QByteArray::fromStdString(measurementCsvHeader()).split(',').size();
    for (const std::string &line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        EXPECT_EQ(object.size(), columns) << line;
        EXPECT_NEAR(object.value("a_frequency_hz").toDouble(), 1000, 0.01);
    }
}

// What cannot go together is a wrong command line, and nothing is written.
TEST_F(RenderMeasureTest, AnOutputOnTheStandardOutputBesideMeasurementsIsRefused)
{
    ASSERT_TRUE(writeSound(path("in.wav"), testSignal(20000)));
    struct Case {
        QStringList args;
        std::string says;
    };
    const Case cases[] = {
        {{"in.wav", "--measure", "-o", "-"}, "--measure writes to the standard output"},
        {{"in.wav", "--measure=xml"}, "--measure: 'xml' is not csv or json"},
        {{"in.wav", "--measure", "json"}, "more than one input file: 'in.wav' and 'json'"},
        {{"in.wav"}, "no output: give -o OUTPUT"},
    };
    for (const Case &c : cases) {
        const RunResult result = run(c.args);
        EXPECT_EQ(result.status, 2) << c.args.join(' ').toStdString();
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(files(), QStringList{"in.wav"});
}

} // namespace
