// What `--render` writes and how it ends: the format that the output's name chooses, links that
// another user put in a folder every user shares, a series ended by a signal, and a series on many
// threads that runs out of memory.

#include "render_fixture.h"
#include "test_devices.h"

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
        // In the child: its streams and working folder; the test process keeps its own.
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

namespace {

// A user other than root, who owns the links and folders that are not the test's own.
constexpr uid_t OtherUser = 65534;

// What `bytes` hold, by their first bytes: "gif", "png", "csv", or "" for anything else.
std::string formatOf(const QByteArray &bytes)
{
    if (bytes.startsWith("GIF8"))
        return "gif";
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("time_s,a_mv,b_mv,a_counts,b_counts\n"))
        return "csv";
    return {};
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class OutputTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), testSignal(30000)));
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The output's name chooses its format.

namespace {

// Whether the file at `path` is a whole picture or a whole fill's samples: it decodes to the
// screen's size, or holds the header and every one of the fill's frames, each on a line.
bool isWhole(const QString &path)
{
    const QByteArray bytes = fileBytes(path);
    if (formatOf(bytes) == "csv")
        return bytes.endsWith('\n') && bytes.count('\n') == 1 + qsizetype(SampleLayout::FillFrames);
    return QImage(path).size() == QSize(ScreenWidth, ScreenHeight);
}

struct FormatCase {
    const char *name;
    const char *output;
    int status;
    const char *written; // the file written, "" for none
    const char *format;  // what the file or the standard output holds, "" for nothing
    const char *message; // the whole of the standard error
};

void PrintTo(const FormatCase &c, std::ostream *out)
{
    *out << c.name;
}

class OutputNames : public OutputTest, public ::testing::WithParamInterface<FormatCase> {};

} // namespace

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, OutputNames, ::testing::Values(
    FormatCase{"gif",                   "out.gif",        0, "out.gif",        "gif", ""},
    FormatCase{"gif_upper_case",        "out.GIF",        0, "out.GIF",        "gif", ""},
    FormatCase{"png_mixed_case",        "out.Png",        0, "out.Png",        "png", ""},
    FormatCase{"csv_upper_case",        "out.CSV",        0, "out.CSV",        "csv", ""},
    FormatCase{"no_extension",          "picture",        0, "picture",        "gif", ""},
    FormatCase{"dot_only_in_the_folder","sub.d/picture",  0, "sub.d/picture",  "gif", ""},
    FormatCase{"hidden_name",           ".picture",       0, ".picture",       "gif", ""},
    FormatCase{"stdout",                "-",              0, "",               "gif", ""},
    FormatCase{"stdout_gif",            "-.gif",          0, "",               "gif", ""},
    FormatCase{"stdout_png_upper_case", "-.PNG",          0, "",               "png", ""},
    FormatCase{"stdout_csv",            "-.csv",          0, "",               "csv", ""},
    FormatCase{"stdout_csv_upper_case", "-.CSV",          0, "",               "csv", ""},
    FormatCase{"jpg_refused",           "a.jpg",          2, "",               "",    "oscillograf: -o: 'a.jpg' names no output format: the formats are .gif, .png and .csv\n"},
    FormatCase{"empty_extension",       "a.",             2, "",               "",    "oscillograf: -o: 'a.' names no output format: the formats are .gif, .png and .csv\n"},
    FormatCase{"stdout_jpg_refused",    "-.JPG",          2, "",               "",    "oscillograf: -o: '-.JPG' names no output format: the formats are .gif, .png and .csv\n"}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_P(OutputNames, takeTheFormatOfTheirExtensionInAnyCase)
{
    const FormatCase &c = GetParam();
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub.d")));
    const QStringList before = files();

    const RunResult result = run({QStringLiteral("in.wav"), QStringLiteral("-o"), QLatin1String(c.output)});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.message);
    const QString written = QLatin1String(c.written);
    if (written.isEmpty()) {
        EXPECT_EQ(files(), before) << "nothing written";
        EXPECT_EQ(formatOf(QByteArray::fromStdString(result.out)), c.format);
        EXPECT_EQ(result.out.empty(), std::string(c.format).empty());
    } else {
        EXPECT_EQ(formatOf(fileBytes(path(written))), c.format);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(isWhole(path(written))) << c.written;
    }
}

TEST_F(OutputTest, aSeriesNamedWithNoFormatWritesNothing)
{
    const QStringList before = files();
    const RunResult result = run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("s.jpeg"),
                                  QStringLiteral("--frames"), QStringLiteral("3")});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "oscillograf: -o: 's.jpeg' names no output format: the formats are .gif, .png and .csv\n");
    EXPECT_EQ(files(), before);
}

// ---------------------------------------------------------------------------------------------
// Links in a sticky folder that every user may write to are followed only when the follower or
// the folder's owner owns them, so that root writing "/tmp/out.gif" never writes where another
// user's link there points.

namespace {

struct StickyLinkCase {
    const char *name;
    mode_t folderMode;
    uid_t folderOwner; // 0: the test's own user
    uid_t linkOwner;   // 0: the test's own user
    bool toDevice;     // the link points at a null device, else at a file only root may read
    int status;
    const char *message; // the whole of the standard error
};

void PrintTo(const StickyLinkCase &c, std::ostream *out)
{
    *out << c.name;
}

class StickyFolderLinks : public OutputTest, public ::testing::WithParamInterface<StickyLinkCase> {};

const QByteArray Secret = QByteArrayLiteral("root's own file, not a picture");

} // namespace

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, StickyFolderLinks, ::testing::Values(
    StickyLinkCase{"another_users_link_to_a_file",       01777, 0,         OtherUser, false, 1, "oscillograf: cannot write 'shared/out.gif': Permission denied\n"},
    StickyLinkCase{"another_users_link_to_a_device",     01777, 0,         OtherUser, true,  1, "oscillograf: cannot write 'shared/out.gif': Permission denied\n"},
    StickyLinkCase{"own_link",                           01777, 0,         0,         false, 0, ""},
    StickyLinkCase{"the_folder_owners_link",             01777, OtherUser, OtherUser, false, 0, ""},
    StickyLinkCase{"another_users_link_not_sticky",      00777, 0,         OtherUser, false, 0, ""},
    StickyLinkCase{"another_users_link_not_shared",      01755, 0,         OtherUser, false, 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_P(StickyFolderLinks, areFollowedOnlyWhenTheFollowerOrTheFolderOwnerOwnsThem)
{
    const StickyLinkCase &c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root";
    const QString shared = path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    QString target = path(QStringLiteral("secret"));
    std::unique_ptr<DeviceFolder> devices;
    if (c.toDevice) {
        devices = std::make_unique<DeviceFolder>(path(QStringLiteral("dev")));
        if (const std::string reason = devices->make(QStringLiteral("null"), MemoryDevice::Null);
            !reason.empty())
            GTEST_SKIP() << reason;
        target = devices->path(QStringLiteral("null"));
    } else {
        writeBytes(target, Secret);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    }
    const QByteArray link = QFile::encodeName(QDir(shared).filePath(QStringLiteral("out.gif")));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), link.constData()), 0);
    ASSERT_EQ(::lchown(link.constData(), c.linkOwner, c.linkOwner), 0) << std::strerror(errno);
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.folderMode), 0);

    const RunResult result =
        run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("shared/out.gif")});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.message);
    struct stat st;
    ASSERT_EQ(::lstat(link.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(stagedFiles(shared), QStringList());
    EXPECT_EQ(stagedFiles(folder.path()), QStringList());
    if (!c.toDevice) {
        const QByteArray after = fileBytes(target);
        if (c.status == 0)
            EXPECT_EQ(formatOf(after), "gif") << "the link was followed";
        else
            EXPECT_EQ(after, Secret) << "the file the link points at is as it was";
    }
}

// ---------------------------------------------------------------------------------------------
// A series ended by a signal leaves no staged file and keeps the pictures it finished, whole.

namespace {

struct SignalCase {
    const char *name;
    int signal;
    const char *output;
};

void PrintTo(const SignalCase &c, std::ostream *out)
{
    *out << c.name;
}

class SeriesEndedBySignal : public RenderTest, public ::testing::WithParamInterface<SignalCase> {};

} // namespace

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, SeriesEndedBySignal, ::testing::Values(
    SignalCase{"sigint_gif",  SIGINT,  "out/s.gif"},
    SignalCase{"sigterm_gif", SIGTERM, "out/s.gif"},
    SignalCase{"sighup_gif",  SIGHUP,  "out/s.gif"},
    SignalCase{"sigint_csv",  SIGINT,  "out/s.csv"},
    SignalCase{"sigterm_csv", SIGTERM, "out/s.csv"},
    SignalCase{"sighup_csv",  SIGHUP,  "out/s.csv"}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_P(SeriesEndedBySignal, removesItsStagedFilesKeepsTheFinishedOnesAndEndsByTheSignal)
{
    const SignalCase &c = GetParam();
    constexpr int Pictures = 3000;
    // Pictures a thousandth of a second apart: the sound is short, every fill is whole.
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), testSignal(Pictures * 45 + 10000)));
    const QString out = path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0) << std::strerror(errno);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(out).constData(), IN_CREATE), 0);

    Program program(folder.path(), {QStringLiteral("in.wav"), QStringLiteral("-o"), QLatin1String(c.output),
                                    QStringLiteral("--frames"), QString::number(Pictures),
                                    QStringLiteral("--every"), QStringLiteral("0.001")});
    ASSERT_TRUE(program.started());
    // Each time a staged file is made, the program is stopped; when the staged file is still
    // there and a picture is finished, the signal is sent, so that it comes while a picture is
    // being written.
    bool sent = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sent && !program.ended(status) && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        alignas(inotify_event) char events[4096];
        bool staging = false;
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                staging = staging || (event->len > 0 && std::strncmp(event->name, ".osc-", 5) == 0);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        if (!staging || !program.stop())
            continue;
        if (!stagedFiles(out).isEmpty() && !finishedFiles(out).isEmpty()) {
            ::kill(program.pid(), c.signal);
            sent = true;
        }
        ::kill(program.pid(), SIGCONT);
    }
    ::close(watch);
    ASSERT_TRUE(sent) << "no picture was being written while the series ran: " << describeStatus(status);
    status = program.wait();

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << describeStatus(status);
    EXPECT_EQ(stagedFiles(out), QStringList());
    const QStringList finished = finishedFiles(out);
    EXPECT_FALSE(finished.isEmpty());
    EXPECT_LT(finished.size(), Pictures);
    for (const QString &name : finished)
        EXPECT_TRUE(isWhole(QDir(out).filePath(name))) << name.toStdString();
    EXPECT_EQ(program.err(), "");
}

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
