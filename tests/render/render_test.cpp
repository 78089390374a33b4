/*
 * Renders sound files through the program and compares the pictures, pixel for pixel, with the
 * frames the plotter draws from the same samples. The usual path is a generated signal written
 * into the fixture's folder, a run with command-line arguments, then checks of the exit status,
 * the standard error and the pictures read back. Expected frames are named by their first sample
 * frame, which is the time in seconds multiplied by the 44100 Hz rate of the test signal. Other
 * tests go below the command line, to the parsed options, the merged settings, the names of a
 * series and the bytes of one buffer fill. Files must be closed before anything reads them, and
 * the order of runs matters where a settings file appears halfway through a test.
 */
#include "render_fixture.h"
#include "render_options.h"
#include "renderer.h"
#include "sound_file.h"

#include <QFile>
#include <QProcess>
#include <gif_lib.h>

namespace {

QImage readBack(const QString &path)
{
    // QImage compares unequal when the pixel formats differ, so a palette GIF and a PNG are
    // brought to one format before the comparison. A file that cannot be read gives a null image,
    // which then fails the comparison with a drawn frame.
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// One row of the scale table. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct ScaleCase {
    const char *name;
    Scales scales;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScaleCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const ScaleCase &c, std::ostream *out)
{
    *out << c.name;
}

class RenderScales : public RenderTest, public ::testing::WithParamInterface<ScaleCase> {};

} // namespace

// clang-format off
INSTANTIATE_TEST_SUITE_P(Scales, RenderScales, ::testing::Values(
    ScaleCase{"shipped_settings",               {}},
    ScaleCase{"fast_timebase_trigger",          {100, 100, 100, 0, 0, 0, true, 1.0, 1.0, false}},
    ScaleCase{"slow_waiting_offsets_shift",     {10000, 20, 500, 30, -40, -25, false, 1.0, 1.0, true}},
    ScaleCase{"half_scale_calibrations",        {200, 50, 50, 0, 10, 0, false, 2.5, -1.0, false}},
    ScaleCase{"step_ten_trigger_shift",         {5000, 100, 200, -20, 0, 60, true, 0.5, 3.0, false}},
    ScaleCase{"highest_sensitivity",            {2000, 1, 2, 100, -100, 100, true, 1.0, 1.0, true}},
    ScaleCase{"uncalibrated",                   {1000, 100, 100, 0, 0, 0, false, 0.0, 0.0, false}}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_P(RenderScales, thePictureIsThePlottersFrameForTheSameSamples)
{
    // Long enough for a full fill from the chosen start: 4410 + 10000 = 14410 frames of the 30000.
    // The standard error can therefore be expected empty, as no silence has to be added.
    const Sound sound = testSignal(30000);
    ASSERT_TRUE(writeSound(path("in.wav"), sound));
    const Scales &scales = GetParam().scales;
    const RunResult result =
        run(QStringList{QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("out.png"),
                        QStringLiteral("--at"), QStringLiteral("0.1")} +
            scaleArgs(scales));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // 0.1 s at 44100 Hz is frame 4410. One start is given, so the front image is the whole result.
    const QImage expected = plotterFrames(sound, scales, {4410}).front();
    EXPECT_EQ(readBack(path("out.png")), expected);
}

TEST_F(RenderTest, withoutSettingsFileOrOptionsTheShippedSettingsApply)
{
    // The shipped file read as the window reads it gives the same settings as the built-in values.
    RenderOptions options;
    // The path is built from the source folder, so the test reads the settings file itself and
    // does not depend on the folder it is started in.
    options.settingsFile = QStringLiteral(OSC_SOURCE_DIR "/assets/osc.dat");
    const RenderSetup shipped = renderSetup(options, 44100);
    const RenderSetup builtIn = renderSetup(RenderOptions{}, 44100);
    // Both setups are given the same sound rate, so a difference here can come only from the file
    // or the built-in values.
    EXPECT_EQ(builtIn.settings, shipped.settings);
    EXPECT_EQ(builtIn.controls, StartUpFrameControls);
    EXPECT_EQ(shipped.controls, StartUpFrameControls);
}

namespace {

// Settings unlike the shipped ones, shared by two tests. The two dividers differ, as do the two
// offsets, so values swapped between the channels would show. The 150 lies outside the offset
// range and the 96000 differs from the sound's rate, so that the limiting and the replacing of the
// rate can be seen.
const QByteArray OtherSettings =
    "200\r\n20\r\n50\r\n150\r\n-7\r\n1\r\n96000\r\n 2.00000\r\n 4.00000\r\n100\r\n";

} // namespace

TEST_F(RenderTest, settingsComeFromTheSettingsFileThenFromTheOptions)
{
    QFile file(path("osc.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(OtherSettings);
    // QFile buffers what is written, so the file has to be closed before renderSetup opens it by
    // name.
    file.close();

    RenderOptions options;
    options.settingsFile = path("osc.dat");
    RenderSetup setup = renderSetup(options, 22050);
    // Points into setup, so it shows the new values once setup is assigned again below. Checks of
    // the first result have to stand before that assignment.
    const ScopeSettings *settings = &setup.settings;
    EXPECT_EQ(settings->timeBase, 200);
    EXPECT_EQ(settings->channel(Channel::A).divider, 20);
    EXPECT_EQ(settings->channel(Channel::B).divider, 50);
    EXPECT_EQ(settings->channel(Channel::A).offset(), 100) << "limited as the offset bar limits it";
    // Inside the range from -100 to 100, so it comes through unchanged, while the 150 of channel A
    // is cut to 100.
    EXPECT_EQ(settings->channel(Channel::B).offset(), -7);
    EXPECT_TRUE(settings->triggerOn);
    EXPECT_EQ(settings->sampleRate, 22050) << "the file's rate, not the settings'";
    EXPECT_EQ(settings->channel(Channel::B).calibration, 4.0);

    // The element type is spelled out because the values are of different types and could not be
    // deduced from a plain braced list. The names have to be ones that wordNamed knows, as its
    // result is dereferenced directly.
    for (const auto &[name, value] :
         std::initializer_list<std::pair<std::string_view, WordValue>>{{"timebase", std::int32_t(10000)},
                                                                       {"divider-b", std::int32_t(1)},
                                                                       {"offset-a", std::int32_t(-3)},
                                                                       {"shift", std::int32_t(12)},
                                                                       {"trigger", false},
                                                                       {"rate", std::int32_t(48000)},
                                                                       {"sweep", false}})
        options.set(*wordNamed(name), value);
    // The options still name the settings file, so this setup mixes both sources: the file is the
    // base and the options set above replace single values in it.
    setup = renderSetup(options, 22050);
    settings = &setup.settings;
    EXPECT_EQ(settings->timeBase, 10000);
    // No option sets this divider, so the file's 20 remains, while channel B goes from the file's
    // 50 to the option's 1.
    EXPECT_EQ(settings->channel(Channel::A).divider, 20);
    EXPECT_EQ(settings->channel(Channel::B).divider, 1);
    EXPECT_EQ(settings->channel(Channel::A).offset(), -3);
    EXPECT_FALSE(settings->triggerOn);
    // Three rates compete here: 96000 in the settings file, 22050 from the sound and 48000 from
    // the option. The option wins.
    EXPECT_EQ(settings->sampleRate, 48000);
    // The word "sweep" is a boolean in which false means waiting.
    EXPECT_EQ(setup.controls.sweepMode, SweepMode::Waiting);
    EXPECT_EQ(setup.controls.horizontalShift, 12);
    // Reading a settings file by its path must not move the process to another working folder, on
    // which other relative paths depend.
    EXPECT_EQ(QDir::currentPath(), workingFolder);
}

TEST_F(RenderTest, theProgramTakesItsSettingsFromOscDatInTheFolderItIsStartedIn)
{
    ASSERT_TRUE(writeSound(path("in.wav"), testSignal(20000)));
    // This run must come before osc.dat is written, since the program would otherwise pick that
    // file up and there would be no picture with the shipped settings to compare with.
    const RunResult shipped =
        run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("shipped.gif")});
    QFile file(path("osc.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(OtherSettings);
    file.close();

    const RunResult here = run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("here.gif")});
    // The same settings file, this time named by an option and with full paths, so this picture
    // does not depend on osc.dat being found in the starting folder.
    const RunResult named = runCommand({path("in.wav"), QStringLiteral("-o"), path("named.gif"),
                                        QStringLiteral("--settings"), path("osc.dat")});
    ASSERT_EQ(shipped.status, 0) << shipped.err;
    ASSERT_EQ(here.status, 0) << here.err;
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(fileBytes(path("here.gif")), fileBytes(path("named.gif")));
    // Guards the comparison above: if osc.dat were ignored in both runs, those two pictures would
    // still be equal to each other, but also to the shipped one.
    EXPECT_NE(fileBytes(path("here.gif")), fileBytes(path("shipped.gif")));
    EXPECT_EQ(QDir::currentPath(), workingFolder);
}

TEST_F(RenderTest, pngAndGifReadBackByQtAndGiflib)
{
    const Sound sound = testSignal(20000);
    ASSERT_TRUE(writeSound(path("in.wav"), sound));
    // The extension in capitals checks that the format is chosen without regard to case. The
    // signature test below shows that a PNG was really written.
    ASSERT_EQ(run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("out.PNG")}).status, 0);
    ASSERT_EQ(run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("out.gif")}).status, 0);
    const QImage expected = plotterFrames(sound, {}, {0}).front();

    EXPECT_TRUE(fileBytes(path("out.PNG")).startsWith("\x89PNG"));
    EXPECT_EQ(readBack(path("out.PNG")), expected);
    const QByteArray gif = fileBytes(path("out.gif"));
    EXPECT_TRUE(gif.startsWith("GIF87a"));
    EXPECT_EQ(readBack(path("out.gif")), expected);

    int error = 0;
    GifFileType *file = DGifOpenFileName(path("out.gif").toLocal8Bit().constData(), &error);
    ASSERT_NE(file, nullptr) << GifErrorString(error);
    // Reads the whole file into memory. ImageCount and SavedImages can be used only after it has
    // succeeded.
    ASSERT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
    ASSERT_EQ(file->ImageCount, 1);
    const SavedImage &image = file->SavedImages[0];
    // The size and the colour map are fatal checks because the loop below relies on them: it steps
    // through the raster in rows of 413 and reads the map through a pointer.
    ASSERT_EQ(image.ImageDesc.Width, 413);
    ASSERT_EQ(image.ImageDesc.Height, 300);
    // This is the image's own colour map, not the one giflib keeps for the whole screen, so the
    // file has to carry a local map.
    ASSERT_NE(image.ImageDesc.ColorMap, nullptr);
    int mismatches = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 413; ++x) {
            // The raster holds one palette index per pixel, row after row: the pixel at x = 2, y =
            // 1 is at 1 * 413 + 2 = 415.
            const GifColorType c = image.ImageDesc.ColorMap->Colors[image.RasterBits[y * 413 + x]];
            // Mismatches are counted and checked once, because a check for each pixel could print
            // up to 123900 failures for one wrong picture.
            mismatches += qRgb(c.Red, c.Green, c.Blue) != expected.pixel(x, y);
        }
    EXPECT_EQ(mismatches, 0);
    // Closing frees the saved images and their colour maps, so the reference to the image must not
    // be used after this.
    DGifCloseFile(file, &error);

    // The same picture as the archive would store it, also on the standard output.
    const RunResult piped = run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("-")});
    ASSERT_EQ(piped.status, 0) << piped.err;
    // Byte equality, not just equal pixels: the output "-" must carry the GIF alone, with no
    // message mixed into it.
    EXPECT_EQ(QByteArray::fromStdString(piped.out), gif);
}

TEST_F(RenderTest, aMonoFileFeedsBothChannelsAndAWiderOneItsFirstTwo)
{
    const Sound stereo = testSignal(20000);
    // Three versions of one signal: channel A alone, channel A twice, and the stereo pair followed
    // by two further channels. The second is never written to a file; it is what the mono file's
    // picture is compared with.
    Sound mono{1, stereo.rate, {}};
    Sound both{2, stereo.rate, {}};
    Sound four{4, stereo.rate, {}};
    for (std::int64_t i = 0; i < stereo.frames(); ++i) {
        mono.samples.push_back(stereo.at(i, 0));
        both.samples.insert(both.samples.end(), {stereo.at(i, 0), stereo.at(i, 0)});
        // The third and fourth channels are constant and far from zero, so a picture that took its
        // traces from them would look different.
        four.samples.insert(four.samples.end(), {stereo.at(i, 0), stereo.at(i, 1), 12000, -12000});
    }
    // FLAC is lossless at 16 bits, so the samples read back are exactly those written and the
    // pictures can be compared exactly.
    ASSERT_TRUE(writeSound(path("mono.flac"), mono, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    ASSERT_TRUE(writeSound(path("four.wav"), four));
    for (const char *name : {"mono.flac", "four.wav"})
        ASSERT_EQ(
            run({QLatin1String(name), QStringLiteral("-o"), QLatin1String(name) + QStringLiteral(".png"),
                 QStringLiteral("--trigger"), QStringLiteral("on")})
                .status,
            0);
    // The runs above switch the trigger on, so the expected frames have to be drawn with it as
    // well.
    Scales scales;
    scales.trigger = true;
    EXPECT_EQ(readBack(path("mono.flac.png")), plotterFrames(both, scales, {0}).front());
    EXPECT_EQ(readBack(path("four.wav.png")), plotterFrames(stereo, scales, {0}).front());
}

TEST_F(RenderTest, aShortFileIsPaddedWithSilenceAndSaysSo)
{
    const Sound sound = testSignal(4000);
    ASSERT_TRUE(writeSound(path("short.wav"), sound));
    const RunResult result =
        run({QStringLiteral("short.wav"), QStringLiteral("-o"), QStringLiteral("out.png")});
    // Missing samples are worth a message but are not an error: the status stays 0 and the picture
    // is written.
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "oscillograf: short.wav: 4000 of 10000 frames from frame 0, the rest is silence\n");
    EXPECT_EQ(readBack(path("out.png")), plotterFrames(sound, {}, {0}).front());

    // Beyond the end: all silence, still a picture.
    const RunResult after = run({QStringLiteral("short.wav"), QStringLiteral("-o"),
                                 QStringLiteral("after.png"), QStringLiteral("--at"), QStringLiteral("5")});
    ASSERT_EQ(after.status, 0);
    EXPECT_EQ(after.err,
              "oscillograf: short.wav: 0 of 10000 frames from frame 220500, the rest is silence\n");
    // 5 s * 44100 = frame 220500, far past the 4000 frames there are, so the message counts 0
    // frames read.
    EXPECT_EQ(readBack(path("after.png")), plotterFrames(sound, {}, {220500}).front());

    // However far beyond.
    const RunResult far = run({QStringLiteral("short.wav"), QStringLiteral("-o"), QStringLiteral("far.png"),
                               QStringLiteral("--at"), QStringLiteral("1e300")});
    // 1e300 s times the rate fits no 64-bit frame number, so this start cannot simply be converted
    // to an integer. What is expected is the same silent picture as for any start past the end.
    EXPECT_EQ(far.status, 0) << far.err;
    EXPECT_EQ(readBack(path("far.png")), readBack(path("after.png")));
}

TEST_F(RenderTest, aSeriesIsNumberedAndEachFrameStartsFromTheLastSamplesOfTheOneBefore)
{
    const Sound sound = testSignal(60000);
    ASSERT_TRUE(writeSound(path("long.wav"), sound));
    Scales scales;
    scales.dividerA = 20;
    scales.timeBase = 500;
    // The start is given as --at=0.05 in one word and the other values as separate words, so both
    // ways of writing an option are used in one run.
    const RunResult result =
        run(QStringList{QStringLiteral("long.wav"), QStringLiteral("-o"), QStringLiteral("out.gif"),
                        QStringLiteral("--frames"), QStringLiteral("3"), QStringLiteral("--every"),
                        QStringLiteral("0.25"), QStringLiteral("--at=0.05")} +
            scaleArgs(scales));
    ASSERT_EQ(result.status, 0) << result.err;
    // The listing is exact, so it also shows that no plain out.gif and no temporary file is left
    // beside the numbered pictures.
    EXPECT_EQ(files(), (QStringList{QStringLiteral("long.wav"), QStringLiteral("out-0001.gif"),
                                    QStringLiteral("out-0002.gif"), QStringLiteral("out-0003.gif")}));
    // The starts are 0.05 * 44100 = 2205 and then steps of 0.25 * 44100 = 11025, giving 13230 and
    // 24255. They are drawn in a single call so that each frame continues from the one before, as
    // in the series.
    const std::vector<QImage> expected = plotterFrames(sound, scales, {2205, 13230, 24255});
    EXPECT_EQ(readBack(path("out-0001.gif")), expected[0]);
    EXPECT_EQ(readBack(path("out-0002.gif")), expected[1]);
    EXPECT_EQ(readBack(path("out-0003.gif")), expected[2]);
    // Each frame's traces begin where the previous frame's ended: drawn alone, the second differs.
    EXPECT_NE(readBack(path("out-0002.gif")), plotterFrames(sound, scales, {13230}).front());

    // Without --every the pictures follow fill after fill.
    ASSERT_EQ(run({QStringLiteral("long.wav"), QStringLiteral("-o"), QStringLiteral("fill.png"),
                   QStringLiteral("--frames"), QStringLiteral("2")})
                  .status,
              0);
    // One fill is 10000 frames, so the second picture starts at frame 10000. The first frame is
    // drawn too, because the second depends on where its traces ended.
    EXPECT_EQ(readBack(path("fill-0002.png")), plotterFrames(sound, {}, {0, 10000}).back());
}

TEST(SeriesName, theNumberGoesBeforeTheExtension)
{
    // clang-format off
    EXPECT_EQ(seriesName(QStringLiteral("out.gif"), 1, 3), QStringLiteral("out-0001.gif"));
    // Only the last dot of the file name starts the extension; the dots in the folder name and in
    // "pic.x" do not count.
    EXPECT_EQ(seriesName(QStringLiteral("a.b/pic.x.png"), 12, 20), QStringLiteral("a.b/pic.x-0012.png"));
    EXPECT_EQ(seriesName(QStringLiteral("a.b/out"), 7, 9), QStringLiteral("a.b/out-0007"));
    // A leading dot marks a hidden file and not an extension, so the number goes to the end.
    EXPECT_EQ(seriesName(QStringLiteral(".hidden"), 2, 2), QStringLiteral(".hidden-0002"));
    // The number has at least four digits and as many as the total needs: 12345 has five, so 345
    // becomes 00345 and the names still sort in order.
    EXPECT_EQ(seriesName(QStringLiteral("out.gif"), 345, 12345), QStringLiteral("out-00345.gif"));
    // clang-format on
}

namespace {

// One failing command line and what it must give. In the table, status 2 stands for a command line
// that is wrong in itself and status 1 for a file or folder that cannot be used.
struct ErrorCase {
    const char *name;
    QStringList args;
    int status;
    const char *message; // the whole line on stderr
};

void PrintTo(const ErrorCase &c, std::ostream *out)
{
    *out << c.name;
}

class RenderErrors : public RenderTest, public ::testing::WithParamInterface<ErrorCase> {};

// Puts the given words after a command line that is complete without them, so that only the added
// option can be the cause of the failure.
QStringList render(std::initializer_list<const char *> more)
{
    QStringList args{QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("out.gif")};
    for (const char *arg : more)
        args << QLatin1String(arg);
    return args;
}

} // namespace

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, RenderErrors, ::testing::Values(
    ErrorCase{"missing_input",     {"missing.wav", "-o", "out.gif"}, 1, "oscillograf: cannot open 'missing.wav': No such file or directory"},
    ErrorCase{"text_input",        {"notes.txt", "-o", "out.gif"}, 1, "oscillograf: 'notes.txt' is not a sound file that can be read: Format not recognised"},
    ErrorCase{"folder_input",      {"sub", "-o", "out.gif"}, 1, "oscillograf: cannot open 'sub': Is a directory"},
    ErrorCase{"timebase",          render({"--timebase", "300"}), 2, "oscillograf: --timebase: '300' is not one of 100, 200, 500, 1000, 2000, 5000, 10000"},
    ErrorCase{"divider",           render({"--divider-b=3"}), 2, "oscillograf: --divider-b: '3' is not one of 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1"},
    ErrorCase{"offset_range",      render({"--offset-a", "101"}), 2, "oscillograf: --offset-a: '101' is not a whole number from -100 to 100"},
    ErrorCase{"shift_text",        render({"--shift", "ten"}), 2, "oscillograf: --shift: 'ten' is not a whole number from -100 to 100"},
    ErrorCase{"trigger_word",      render({"--trigger", "yes"}), 2, "oscillograf: --trigger: 'yes' is not on or off"},
    ErrorCase{"nan_calibration",   render({"--calibration-a", "nan"}), 2, "oscillograf: --calibration-a: 'nan' is not 0 or a finite number of normal size"},
    ErrorCase{"inf_calibration",   render({"--calibration-b", "-inf"}), 2, "oscillograf: --calibration-b: '-inf' is not 0 or a finite number of normal size"},
    ErrorCase{"tiny_calibration",  render({"--calibration-a", "1e-320"}), 2, "oscillograf: --calibration-a: '1e-320' is not 0 or a finite number of normal size"},
    ErrorCase{"sweep_word",        render({"--sweep", "single"}), 2, "oscillograf: --sweep: 'single' is not continuous or waiting"},
    ErrorCase{"zero_rate",         render({"--rate", "0"}), 2, "oscillograf: --rate: '0' is not a whole number from 1 to 10000000"},
    ErrorCase{"negative_at",       render({"--at", "-1"}), 2, "oscillograf: --at: '-1' is not a number of 0 or more"},
    ErrorCase{"zero_frames",       render({"--frames", "0"}), 2, "oscillograf: --frames: '0' is not a whole number from 1 to 100000"},
    ErrorCase{"zero_every",        render({"--frames", "2", "--every", "0"}), 2, "oscillograf: --every: '0' is not a number above 0"},
    ErrorCase{"missing_settings",  render({"--settings", "none.dat"}), 1, "oscillograf: settings file 'none.dat': File not found"},
    ErrorCase{"bad_settings",      render({"--settings", "notes.txt"}), 1, "oscillograf: settings file 'notes.txt': 'some notes' is not a valid integer value"},
    ErrorCase{"missing_folder",    {"in.wav", "-o", "nowhere/out.gif"}, 1, "oscillograf: cannot write 'nowhere/out.gif': No such file or directory"},
    ErrorCase{"file_as_folder",    {"in.wav", "-o", "notes.txt/out.png"}, 1, "oscillograf: cannot write 'notes.txt/out.png': Not a directory"},
    ErrorCase{"folder_as_output",  {"in.wav", "-o", "sub"}, 1, "oscillograf: cannot write 'sub': Is a directory"},
    ErrorCase{"unknown_option",    render({"--colour", "red"}), 2, "oscillograf: unknown option '--colour' (see oscillograf --render --help)"},
    ErrorCase{"missing_value",     render({"--timebase"}), 2, "oscillograf: --timebase needs a value (US) (see oscillograf --render --help)"},
    ErrorCase{"no_input",          {"-o", "out.gif"}, 2, "oscillograf: no input file (see oscillograf --render --help)"},
    ErrorCase{"no_output",         {"in.wav"}, 2, "oscillograf: no output: give -o OUTPUT (see oscillograf --render --help)"},
    ErrorCase{"two_inputs",        {"in.wav", "other.wav", "-o", "x.gif"}, 2, "oscillograf: more than one input file: 'in.wav' and 'other.wav' (see oscillograf --render --help)"},
    ErrorCase{"series_to_stdout",  {"in.wav", "-o", "-", "--frames", "2"}, 2, "oscillograf: a series of pictures cannot go to the standard output (see oscillograf --render --help)"},
    ErrorCase{"every_alone",       render({"--every", "1"}), 2, "oscillograf: --every needs --frames (see oscillograf --render --help)"},
    ErrorCase{"ambiguous_option",  render({"--divider", "1"}), 2, "oscillograf: option '--divider' is ambiguous; possibilities: '--divider-a' '--divider-b' (see oscillograf --render --help)"},
    ErrorCase{"unknown_letter",    render({"-x"}), 2, "oscillograf: unknown option '-x' (see oscillograf --render --help)"},
    ErrorCase{"missing_output_value", {"in.wav", "-o"}, 2, "oscillograf: -o needs a value (OUTPUT) (see oscillograf --render --help)"}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_P(RenderErrors, oneLineOnStderrTheStatusAndNoPictureLeft)
{
    // 12000 frames are more than one fill of 10000, so no message about silence can get into the
    // standard error that is compared below.
    ASSERT_TRUE(writeSound(path("in.wav"), testSignal(12000)));
    QFile notes(path("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // This file plays three parts in the table: an input that is no sound, a settings file whose
    // first line is no number, and a file used as if it were a folder.
    notes.write("some notes\nnot a sound\n");
    notes.close();
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    // Taken after all the inputs are in place, so a difference after the run can come only from
    // the program.
    const QStringList before = files();

    const ErrorCase &c = GetParam();
    const RunResult result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    // The whole standard error is compared, so a second line or a missing line end fails as well.
    EXPECT_EQ(result.err, std::string(c.message) + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(files(), before) << "no picture and no temporary file";
    // The folder is also given as an output in one case, so it is checked for anything left inside
    // it.
    EXPECT_TRUE(QDir(path("sub")).isEmpty());
}

TEST_F(RenderTest, helpListsEveryOption)
{
    const RunResult result = run({QStringLiteral("--help")});
    EXPECT_EQ(result.status, 0);
    for (const char *option : {"--timebase", "--divider-a", "--divider-b", "--offset-a", "--offset-b",
                               "--shift", "--trigger", "--calibration-a", "--calibration-b", "--sweep",
                               "--rate", "--at", "--settings", "-o OUTPUT", "--frames", "--every"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

// The help line of each option that names a range, the range as the scope's words give it.
TEST(RenderHelp, rangesAreNamedAsTheWordsTakeThem)
{
    struct Line {
        const char *head;
        const char *description;
    };
    // clang-format off
    const Line lines[] = {
        {"--timebase US",  "microseconds per division: 100, 200, 500, 1000, 2000, 5000 or 10000"},
        {"--divider-a N",  "channel A divider: 1, 2, 5, 10, 20, 50, 100, 200, 500 or 1000"},
        {"--offset-a PX",  "channel A offset in pixels, -100 to 100, up when positive"},
        {"--offset-b PX",  "channel B offset in pixels, -100 to 100"},
        {"--shift PX",     "horizontal shift of both traces in pixels, -100 to 100"},
        {"--calibration-a X", "channel A calibration in counts per millivolt, 0 or a finite number of normal size"},
    };
    // clang-format on
    const QStringList usage = renderUsage().split(QLatin1Char('\n'));
    for (const Line &line : lines) {
        SCOPED_TRACE(line.head);
        // Two spaces and the option are padded to 30 columns, then one more space comes before the
        // text. "--timebase US" takes 2 + 13 = 15 columns and so gets 15 spaces of padding.
        const QString expected = (QStringLiteral("  ") + QLatin1String(line.head)).leftJustified(30) +
                                 QLatin1Char(' ') + QLatin1String(line.description);
        // On a string list, contains looks for an equal element, so the whole line must match and
        // not just a part of it.
        EXPECT_TRUE(usage.contains(expected)) << renderUsage().toStdString();
    }
}

// Each option that sets a scope's value gives an override for its channel only, read as typed.
TEST(RenderOptionsParse, scaleOptionsAreOverridesOfTheirChannel)
{
    // The " +7" checks that a leading space and a plus sign are accepted in a number, and the "-3"
    // that a value starting with a dash is not taken for an option.
    const std::string_view args[] = {
        "in.wav", "-o",         "out.gif", "--divider-b", "5",       "--offset-a",  " +7", "--calibration-b",
        "2.5",    "--timebase", "200",     "--sweep",     "waiting", "--channel-b", "off", "--trigger",
        "on",     "--shift",    "-3",      "--rate",      "8000"};
    const RenderOptions options = parseRenderOptions(args);
    ScopeOverrides expected;
    const auto expect = [&expected](std::string_view name, WordValue value) {
        expected.set(*wordNamed(name), value);
    };
    expect("divider-b", std::int32_t(5));
    expect("offset-a", std::int32_t(7));
    expect("calibration-b", 2.5);
    expect("timebase", std::int32_t(200));
    expect("sweep", false);
    expect("channel-b", false);
    expect("trigger", true);
    expect("shift", std::int32_t(-3));
    expect("rate", std::int32_t(8000));
    // Only the base part is compared, which leaves out the input and output names. Equality also
    // fails on an override that was not asked for, such as a divider for channel A.
    EXPECT_EQ(static_cast<const ScopeOverrides &>(options), expected);
}

TEST_F(RenderTest, theProgramRendersWithoutADisplay)
{
    ASSERT_TRUE(writeSound(path("in.wav"), testSignal(20000)));
    // The variables are removed from a copy given to the child process, so the environment of the
    // test process stays as it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    auto program = [&](const QStringList &args) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral(OSC_PROGRAM), QStringList{QStringLiteral("--render")} + args);
        // This has to be EXPECT and not ASSERT, because a fatal check returns without a value and
        // the lambda returns a pair.
        EXPECT_TRUE(process.waitForFinished(60000));
        return std::pair{process.exitCode(), process.readAllStandardError()};
    };

    const auto [status, err] =
        program({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("cli.gif"),
                 QStringLiteral("--trigger"), QStringLiteral("on")});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, QByteArray());
    ASSERT_EQ(runCommand({path("in.wav"), QStringLiteral("-o"), path("here.gif"), QStringLiteral("--trigger"),
                          QStringLiteral("on")})
                  .status,
              0);
    EXPECT_EQ(fileBytes(path("cli.gif")), fileBytes(path("here.gif")));

    const auto [usage, usageErr] = program({QStringLiteral("in.wav")});
    EXPECT_EQ(usage, 2);
    EXPECT_EQ(usageErr,
              QByteArray("oscillograf: no output: give -o OUTPUT (see oscillograf --render --help)\n"));
}

TEST_F(RenderTest, aFillIsLaidOutAsTheSoundCardFillsTheCaptureBuffer)
{
    // Three stereo frames: (0x1234, -2), (-32768, 32767) and (5, 6). The extreme values show the
    // byte order and the sign in the buffer.
    Sound sound{2, 8000, {0x1234, -2, -32768, 32767, 5, 6}};
    ASSERT_TRUE(writeSound(path("in.wav"), sound));
    SoundFile file(path("in.wav"));
    EXPECT_EQ(file.sampleRate(), 8000);
    EXPECT_EQ(file.frames(), 3);

    SampleBuffer buffer;
    // A pattern that is neither silence nor one of the samples, so bytes set to zero by the fill
    // can be told from bytes it never touched.
    buffer.fill(0xAA);
    // Reading starts at frame 1 of 3, so 2 frames come from the file; the result counts these and
    // not the silence after them.
    EXPECT_EQ(file.readFill(1, buffer), 2);
    // Each frame is channel A then channel B, 16 bits each with the low byte first: -32768 is
    // 0x8000 and is stored as 00 80.
    const std::uint8_t expected[] = {0x00, 0x80, 0xFF, 0x7F, 0x05, 0x00, 0x06, 0x00};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + 8, buffer.begin() + SampleLayout::FillBytes, [](auto b) {
        return b == 0;
    })) << "frames past the end are silence";
    EXPECT_TRUE(std::all_of(buffer.begin() + SampleLayout::FillBytes, buffer.end(), [](auto b) {
        return b == 0xAA;
    })) << "the bytes after the fill are not the fill's";

    // Floating-point samples: 1.0 is 32768 counts, as the library turns 16-bit samples into floats,
    // so that -1.0 is the lowest sample; beyond full scale they are clipped.
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *out = sf_open(path("float.wav").toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    const float loud[] = {1.5f, -1.5f, 0.25f, -0.25f, -1.0f, 0.75f};
    // The count is in frames and not in single values: 3 frames of 2 channels are the six floats
    // above.
    sf_writef_float(out, loud, 3);
    // The file must be closed before it is opened for reading, so that its data and header are
    // complete on disk.
    sf_close(out);
    SoundFile floats(path("float.wav"));
    ASSERT_EQ(floats.readFill(0, buffer), 3);
    const SampleView samples(buffer);
    // 1.5 * 32768 = 49152 does not fit in 16 bits and is clipped to 32767 rather than wrapped to a
    // negative value.
    EXPECT_EQ(samples.sample(0, Channel::A), 32767);
    EXPECT_EQ(samples.sample(0, Channel::B), -32768);
    EXPECT_EQ(samples.sample(1, Channel::A), 8192);
    EXPECT_EQ(samples.sample(1, Channel::B), -8192);
    EXPECT_EQ(samples.sample(2, Channel::A), -32768);
    // 0.75 * 32768 = 24576, exact and inside the range, so neither rounding nor clipping plays a
    // part.
    EXPECT_EQ(samples.sample(2, Channel::B), 24576);
}
