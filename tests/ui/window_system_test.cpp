// The program started where no window can be opened: one line of its own on standard error and
// exit status 1, instead of the toolkit's lines and an abort. The real program runs in a temporary
// folder with an environment of the test's making.

#include "window_system.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A local X display number that nothing serves: no socket of that number in the X11 socket folder.
QString unservedDisplay()
{
    for (int number = 917;; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
}

struct StartCase {
    const char *name;
    // Variables of the program's environment besides the temporary folder's; "@display@" stands for
    // an unserved X display.
    std::vector<std::pair<const char *, const char *>> variables;
    const char *line; // standard error, with "@display@" as above
};
void PrintTo(const StartCase &c, std::ostream *out)
{
    *out << c.name;
}

class NoDisplayTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(NoDisplayTest, OneLineOnStandardErrorAndExitStatus1)
{
    const StartCase &c = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString display = unservedDisplay();
    // Nothing of the machine's: no display, no sound server, no home.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XAUTHORITY"), home.filePath(QStringLiteral("no-authority")));
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + home.filePath("no-server"));
    for (const auto &[name, value] : c.variables)
        environment.insert(QLatin1String(name),
                           QString::fromUtf8(value).replace(QStringLiteral("@display@"), display));

    QProcess program;
    program.setWorkingDirectory(home.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(OSC_EXECUTABLE), QStringList());
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "no abort";
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()).toStdString(),
              QString::fromUtf8(c.line).replace(QStringLiteral("@display@"), display).toStdString());
}

// clang-format off
const StartCase StartCases[] = {
    {"NoDisplayVariableAtAll",    {},                                    "oscillograf: no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
    {"X11AskedForWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}},          "oscillograf: no display to open the window on: DISPLAY is not set\n"},
    {"ADisplayThatNothingServes", {{"DISPLAY", "@display@"}},            "oscillograf: cannot open the display '@display@'\n"},
    {"APlatformThatIsNotThere",   {{"QT_QPA_PLATFORM", "no-such-one"}},  "oscillograf: cannot open the window platform 'no-such-one' (QT_QPA_PLATFORM)\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Environments, NoDisplayTest, ::testing::ValuesIn(StartCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The line names the displays the platforms asked for would open.
TEST(NoDisplayMessage, NamesTheDisplaysOfThePlatformsAskedFor)
{
    struct Case {
        WindowSystemEnvironment environment;
        const char *line;
    };
    // clang-format off
    const Case cases[] = {
        {{"",            "",   ""},          "oscillograf: no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
        {{"wayland",     ":1", ""},          "oscillograf: no display to open the window on: WAYLAND_DISPLAY is not set\n"},
        {{"",            ":1", "wayland-1"}, "oscillograf: cannot open the display ':1' nor the Wayland display 'wayland-1'\n"},
        {{"",            "",   "wayland-1"}, "oscillograf: cannot open the Wayland display 'wayland-1'\n"},
        {{"wayland-egl", ":1", "wayland-1"}, "oscillograf: cannot open the Wayland display 'wayland-1'\n"},
        {{"wayland;xcb", ":1", ""},          "oscillograf: cannot open the display ':1'\n"},
        {{"xcb",         "",   "wayland-1"}, "oscillograf: no display to open the window on: DISPLAY is not set\n"},
        {{"eglfs",       ":1", "wayland-1"}, "oscillograf: cannot open the window platform 'eglfs' (QT_QPA_PLATFORM)\n"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.environment.platform + " / " + c.environment.display + " / " +
                     c.environment.waylandDisplay);
        EXPECT_EQ(noDisplayMessage(c.environment), c.line);
    }
}

} // namespace
