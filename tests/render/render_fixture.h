#pragma once
// A temporary working folder for each test, the renderer run as the command line runs it, and the
// frames the plotter draws for the same samples, built by hand as the window's start-up builds them.

#include "plotter.h"
#include "qt_printers.h"
#include "render.h"
#include "sample_layout.h"
#include "scales.h"
#include "sound_files.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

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

// Pictures of consecutive fills of `sound` beginning at the frames `starts`, drawn as the window
// draws them at `scales`: every fill in a capture buffer of its own layout, the traces of each
// frame starting from the last samples of the one before.
inline std::vector<QImage> plotterFrames(const Sound &sound, const Scales &scales,
                                         const std::vector<std::int64_t> &starts)
{
    Screen screen;
    screen.setFontColor(ScreenColor::Lime);
    screen.setFontPointSize(12);
    ScopeState scope;
    scope.sampleRate = sound.rate;
    scope.timeBase = scales.timeBase;
    applyTimeBaseScale(scope);
    scope.sweepStart = scales.waiting ? 2000 : 1000;
    scope.offsetA = scales.offsetA;
    scope.offsetB = scales.offsetB;
    scope.offsetX = std::int16_t(scales.shift);
    scope.triggerOn = scales.trigger;
    scope.calibrationA = scales.calibA;
    scope.calibrationB = scales.calibB;
    scope.colorA = ScreenColor::Lime;
    scope.colorB = ScreenColor::Red;
    std::vector<std::uint8_t> buffer(SampleLayout::BufferBytes, 0);
    std::vector<QImage> images;
    for (const std::int64_t start : starts) {
        for (std::int64_t i = 0; i < std::int64_t(SampleLayout::FillFrames); ++i)
            for (int channel = 0; channel < 2; ++channel) {
                const std::int64_t f = start + i;
                const int c = sound.channels == 1 ? 0 : channel;
                const auto v = static_cast<std::uint16_t>(f < sound.frames() ? sound.at(f, c) : 0);
                buffer[std::size_t(i) * 4 + channel * 2] = std::uint8_t(v & 0xFF);
                buffer[std::size_t(i) * 4 + channel * 2 + 1] = std::uint8_t(v >> 8);
            }
        drawFrame(screen, scope, buffer,
                  {scope.sampleStep, scope.sweepStart, scope.sweepStart + scope.sweepSamples, scales.dividerA,
                   scales.dividerB, 152},
                  true);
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

// The command run with `args` (those after "--render"), its output streams caught.
inline RunResult runCommand(const QStringList &args)
{
    std::ostringstream out;
    std::ostringstream err;
    RunResult result;
    result.status = runRender(args, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = QDir::currentPath();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
    }
    void TearDown() override { QDir::setCurrent(m_saved); }

    static RunResult run(const QStringList &args) { return runCommand(args); }

    QString path(const QString &name) const { return QDir(folder.path()).filePath(name); }
    QStringList files() const
    {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir folder;

private:
    QString m_saved;
};
