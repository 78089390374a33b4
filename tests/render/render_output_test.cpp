// What `--render` writes and how it ends: a series on many threads that runs out of memory.

#include "render_fixture.h"
#include "special_files.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The staged files the writer leaves only when it fails to clean up.
QStringList stagedFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".osc-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// The names of the files in `folder` that the program finished: all but the staged ones.
QStringList finishedFiles(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    names.removeIf([](const QString &name) { return name.startsWith(QLatin1String(".osc-")); });
    return names;
}

// The program itself, started in `folder` with `args` after "--render"; its standard output and
// error go to the files out.txt and err.txt there. `addressSpace` limits its memory (RLIMIT_AS).
// The three ending signals have their default actions in it, whatever the test runner's are.
class Program {
public:
    Program(const QString &folder, const QStringList &args, rlim_t addressSpace = RLIM_INFINITY)
        : m_folder(folder)
    {
        // Everything the child needs is made before it is forked: between fork and exec it may
        // only call what a signal handler may.
        std::vector<std::string> words{"oscillograf", "--render"};
        for (const QString &arg : args)
            words.push_back(QFile::encodeName(arg).toStdString());
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const QByteArray where = QFile::encodeName(folder);
        const QByteArray out = QFile::encodeName(QDir(folder).filePath(QStringLiteral("out.txt")));
        const QByteArray err = QFile::encodeName(QDir(folder).filePath(QStringLiteral("err.txt")));
        const rlimit limit{addressSpace, addressSpace};

        m_pid = ::fork();
        if (m_pid != 0)
            return;
        const int outFd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd < 0 || errFd < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0 ||
            ::chdir(where.constData()) != 0)
            ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, SIG_DFL);
        if (addressSpace != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(127);
        ::execv(OSC_PROGRAM, argv.data());
        ::_exit(127);
    }
    ~Program()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Waits for the program to end; its wait status.
    int wait()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_ended = true;
        return status;
    }
    // Whether the program has ended, without waiting; its wait status in `status`.
    bool ended(int &status)
    {
        m_ended = m_ended || ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        return m_ended;
    }
    // Stops the program (SIGSTOP) and waits until it is stopped; false when it ended instead.
    bool stop()
    {
        int status = 0;
        ::kill(m_pid, SIGSTOP);
        while (::waitpid(m_pid, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(status))
            return true;
        m_ended = true;
        return false;
    }
    QByteArray err() const { return fileBytes(QDir(m_folder).filePath(QStringLiteral("err.txt"))); }

private:
    QString m_folder;
    pid_t m_pid = -1;
    bool m_ended = false;
};

std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("ended by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Many threads with little memory: however the series ends, the program ends it with its own one
// line and status, never aborted by an exception that left a thread.

TEST_F(RenderTest, manyJobsWithLittleMemoryEndWithOneLineOrSucceed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run within an address-space limit";
#endif
    constexpr int Pictures = 600;
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), testSignal(Pictures * 441 + 10000)));
    const QString out = path(QStringLiteral("out"));
    for (const rlim_t megabytes : {400, 800, 1200, 1600}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        ASSERT_TRUE(QDir(out).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(out));
        Program program(folder.path(),
                        {QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("out/s.gif"),
                         QStringLiteral("--jobs"), QStringLiteral("256"), QStringLiteral("--frames"),
                         QString::number(Pictures), QStringLiteral("--every"), QStringLiteral("0.01")},
                        megabytes << 20);
        ASSERT_TRUE(program.started());
        const int status = program.wait();
        const QByteArray err = program.err();
        ASSERT_TRUE(WIFEXITED(status)) << describeStatus(status) << ": " << err.toStdString();
        EXPECT_NE(WEXITSTATUS(status), 127) << "the program did not start";
        if (WEXITSTATUS(status) == 0) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(finishedFiles(out).size(), Pictures);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1) << err.toStdString();
            EXPECT_TRUE(err.startsWith("oscillograf: ")) << err.toStdString();
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
            EXPECT_TRUE(err.endsWith('\n')) << err.toStdString();
        }
        EXPECT_EQ(stagedFiles(out), QStringList());
    }
}
