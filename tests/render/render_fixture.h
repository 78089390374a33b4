#pragma once
// A temporary folder for each test, the program run there as the command line runs it, and the
// frames the plotter draws for the same samples, built by hand as the window's start-up builds them.
// The test process never changes its working folder: the program is started with the test's folder
// as its own, and the renderer called in the test process is given absolute paths.

#include "plotter.h"
#include "qt_printers.h"
#include "render.h"
#include "samples.h"
#include "screen_setup.h"
#include "sound_files.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The whole content of the file at `path`; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The scales a picture is drawn with; the defaults are the shipped settings file's.
struct Scales {
    int timeBase = 1000;
    int dividerA = 100;
    int dividerB = 100;
    int offsetA = 0;
    int offsetB = 0;
    int shift = 0;
    bool trigger = false;
    double calibA = 1.0;
    double calibB = 1.0;
    bool waiting = false;
};

// Frames start .. start + 9999 of `sound` (silence past its end) as the sound card delivers them;
// a mono sound feeds both channels.
inline std::vector<std::uint8_t> fillBytes(const Sound &sound, std::int64_t start)
{
    std::vector<std::uint8_t> bytes(SampleLayout::FillBytes, 0);
    for (std::int64_t i = 0; i < std::int64_t(SampleLayout::FillFrames) && start + i < sound.frames(); ++i)
        for (const Channel channel : BothChannels) {
            const int c = sound.channels == 1 ? 0 : int(indexOf(channel));
            writeSample(bytes, std::size_t(i), channel, sound.at(start + i, c));
        }
    return bytes;
}

// Pictures of consecutive fills of `sound` beginning at the frames `starts`, drawn as the window
// draws them at `scales`: every fill in a capture buffer of its own, the traces of each frame
// starting from the last samples of the one before.
inline std::vector<QImage> plotterFrames(const Sound &sound, const Scales &scales,
                                         const std::vector<std::int64_t> &starts)
{
    Screen screen;
    prepareScreen(screen);
    ScopeSettings settings = shippedSettings();
    settings.sampleRate = sound.rate;
    settings.timeBase = scales.timeBase;
    settings.channel(Channel::A).divider = scales.dividerA;
    settings.channel(Channel::B).divider = scales.dividerB;
    settings.channel(Channel::A).setOffset(scales.offsetA);
    settings.channel(Channel::B).setOffset(scales.offsetB);
    settings.channel(Channel::A).calibration = scales.calibA;
    settings.channel(Channel::B).calibration = scales.calibB;
    settings.triggerOn = scales.trigger;
    FrameControls controls = StartUpFrameControls;
    controls.horizontalShift = std::int16_t(scales.shift);
    controls.sweepMode = scales.waiting ? SweepMode::Waiting : SweepMode::Continuous;
    const FrameSetup setup = frameSetup(settings, controls);
    TraceMemory memory;
    std::vector<std::uint8_t> buffer(SampleLayout::BufferBytes, 0);
    std::vector<QImage> images;
    for (const std::int64_t start : starts) {
        const std::vector<std::uint8_t> fill = fillBytes(sound, start);
        std::copy(fill.begin(), fill.end(), buffer.begin());
        drawFrame(screen, setup, buffer, memory);
        images.push_back(screen.toRgb32());
    }
    return images;
}

// The arguments that give `scales` on the command line.
inline QStringList scaleArgs(const Scales &s)
{
    return {QStringLiteral("--timebase"),      QString::number(s.timeBase),
            QStringLiteral("--divider-a"),     QString::number(s.dividerA),
            QStringLiteral("--divider-b"),     QString::number(s.dividerB),
            QStringLiteral("--offset-a"),      QString::number(s.offsetA),
            QStringLiteral("--offset-b"),      QString::number(s.offsetB),
            QStringLiteral("--shift"),         QString::number(s.shift),
            QStringLiteral("--trigger"),       QLatin1String(s.trigger ? "on" : "off"),
            QStringLiteral("--calibration-a"), QString::number(s.calibA),
            QStringLiteral("--calibration-b"), QString::number(s.calibB),
            QStringLiteral("--sweep"),         QLatin1String(s.waiting ? "waiting" : "continuous")};
}

// The renderer called in the test process with `args` (those after "--render"), its output
// streams caught. Relative names are the test process's working folder's, and osc.dat is read from
// there when present: give it absolute paths.
inline RunResult runCommand(const QStringList &args)
{
    std::vector<std::string> texts;
    for (const QString &arg : args)
        texts.push_back(arg.toLocal8Bit().toStdString());
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    std::ostringstream out;
    std::ostringstream err;
    RunResult result;
    result.status = runRender(views, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

struct ProgramRun {
    int status = -1; // -1 when the program did not end by itself
    QByteArray out;
    QByteArray err;
};

// The program itself started in `folder` with `args` after "--render": relative names are the
// folder's, and osc.dat is read from it. `input`, when given, goes to its standard input through a
// pipe.
inline ProgramRun runProgram(const QString &folder, const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(OSC_PROGRAM), QStringList{QStringLiteral("--render")} + args);
    EXPECT_TRUE(process.waitForStarted(60000));
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The renderer called in the test process would read one from its working folder.
        ASSERT_FALSE(QFile::exists(QStringLiteral("osc.dat"))) << "an osc.dat in the working folder";
    }
    void TearDown() override
    {
        EXPECT_EQ(QDir::currentPath(), workingFolder) << "the working folder changed";
    }

    // The program run in the test's folder with `args`, as the command line runs it there.
    RunResult run(const QStringList &args) const
    {
        const ProgramRun program = runProgram(folder.path(), args);
        return {program.status, program.out.toStdString(), program.err.toStdString()};
    }

    QString path(const QString &name) const { return QDir(folder.path()).filePath(name); }
    QStringList files() const
    {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir folder;
    // The test process's working folder when the test began.
    const QString workingFolder = QDir::currentPath();
};
