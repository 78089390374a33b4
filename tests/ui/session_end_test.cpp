// The program ended by the system: SIGTERM or SIGHUP to a running `osc` closes it as the user's
// close would, so the settings changed during the run are written before it ends. The program runs
// for real, offscreen, in a temporary start folder and with no sound server (its capture boxes stay
// open: a signal must end it all the same).

#include "started_window.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Whether process `pid` has a handler for `signal` (its status lists the caught signals in hex).
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1u;
    }
    return false;
}

class SessionEndTest : public StartedWindowTest {};

TEST_F(SessionEndTest, SigtermAndSighupWriteTheSettingsBeforeTheProgramEnds)
{
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("runtime")));
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        // Values the program changes on reading: offset 150 is limited to 100, a refresh of 5 ms
        // to 10; only a settings file written by the program holds the limited values.
        QFile settings(home.filePath(QStringLiteral("osc.dat")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("2000\r\n100\r\n100\r\n150\r\n0\r\n1\r\n44100\r\n 1.50000\r\n 1.50000\r\n5\r\n");
        settings.close();
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QProcess program;
        program.setWorkingDirectory(home.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("PULSE_SERVER"),
                           QStringLiteral("unix:") + home.filePath("no-server"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(OSC_EXECUTABLE), QStringList());
        ASSERT_TRUE(program.waitForStarted());
        // Sent once the program catches it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return catches(program.processId(), signal); }, 10000))
            << "the signal is never caught";
        ASSERT_EQ(program.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "it ends by the signal";
        EXPECT_EQ(program.exitCode(), signal);

        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        EXPECT_EQ(settings.readAll(),
                  "2000\r\n100\r\n100\r\n100\r\n0\r\n1\r\n44100\r\n 1.50000\r\n 1.50000\r\n10\r\n");
        settings.close();
    }
}

} // namespace
