// A series of pictures as the program makes it on several threads: a picture that cannot be written
// ends the series after the pictures before it, whatever the number of jobs; and a long series
// tells its progress on a terminal only.

#include "render_fixture.h"
#include "renderer.h"

#include <QFile>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

QStringList pictureFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.gif"), QStringLiteral(".*")},
                                  QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST_F(RenderTest, aPictureThatCannotBeWrittenEndsTheSeriesAfterThePicturesBeforeItWhateverTheJobs)
{
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), testSignal(100000)));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("ref"))));
    const RunResult whole = run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("ref/s.gif"),
                                 QStringLiteral("--frames"), QStringLiteral("8")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const char *jobs : {"1", "2", "5"}) {
        SCOPED_TRACE(jobs);
        const QString folder = path(QStringLiteral("j") + QLatin1String(jobs));
        ASSERT_TRUE(
            QDir().mkpath(folder + QStringLiteral("/s-0004.gif"))); // a folder where a picture belongs
        const RunResult result = run({QStringLiteral("in.wav"), QStringLiteral("-o"),
                                      folder + QStringLiteral("/s.gif"), QStringLiteral("--frames"),
                                      QStringLiteral("8"), QStringLiteral("--jobs"), QLatin1String(jobs)});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "oscillograf: cannot write '" + folder.toStdString() + "/s-0004.gif': Is a directory\n");
        EXPECT_EQ(pictureFiles(folder),
                  (QStringList{QStringLiteral("s-0001.gif"), QStringLiteral("s-0002.gif"),
                               QStringLiteral("s-0003.gif")}))
            << "no picture after the one that failed, no staged file";
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("/s-%1.gif").arg(i, 4, 10, QLatin1Char('0'));
            EXPECT_EQ(fileBytes(folder + name), fileBytes(path(QStringLiteral("ref")) + name))
                << name.toStdString();
        }
    }
}

namespace {

// Sound that arrives slowly: a FIFO fed with the first half of a WAV file, then, after a pause
// longer than the second after which a series shows its progress, the rest. The series therefore
// lasts longer than that second, however fast the pictures are made.
class SlowSound {
public:
    explicit SlowSound(const QString &fifo, const QByteArray &wav) : m_fifo(QFile::encodeName(fifo))
    {
        m_ready = ::mkfifo(m_fifo.constData(), 0644) == 0;
        if (!m_ready)
            return;
        m_writer = std::thread([this, wav] {
            const int fd = ::open(m_fifo.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            const qsizetype half = wav.size() / 2;
            writeAll(fd, wav.constData(), half);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            writeAll(fd, wav.constData() + half, wav.size() - half);
            ::close(fd);
        });
    }
    ~SlowSound()
    {
        if (m_writer.joinable())
            m_writer.join();
    }
    bool ready() const { return m_ready; }

private:
    static void writeAll(int fd, const char *data, qsizetype size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, std::size_t(size));
            if (n <= 0)
                return;
            data += n;
            size -= n;
        }
    }

    QByteArray m_fifo;
    bool m_ready = false;
    std::thread m_writer;
};

struct TerminalRun {
    int status = -1;
    QByteArray terminal; // everything the program wrote to its terminal
};

// The program run in `folder` with `args` after "--render" and a pseudo-terminal as its standard
// input, output and error.
TerminalRun runOnTerminal(const QString &folder, const QStringList &args)
{
    std::vector<std::string> words{"oscillograf", "--render"};
    for (const QString &arg : args)
        words.push_back(arg.toStdString());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray where = QFile::encodeName(folder);

    TerminalRun result;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0)
        return result;
    if (child == 0) {
        // The child's working folder; the test process keeps its own.
        if (::chdir(where.constData()) == 0)
            ::execv(OSC_PROGRAM, argv.data());
        ::_exit(127);
    }
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(master, block, sizeof block);
        if (n > 0)
            result.terminal.append(block, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the program has closed the terminal
    }
    ::close(master);
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

class SeriesProgress : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), testSignal(400000)));
        m_wav = fileBytes(path(QStringLiteral("in.wav")));
    }
    QStringList series(const QString &output) const
    {
        return {QStringLiteral("sound.fifo"), QStringLiteral("-o"), output, QStringLiteral("--frames"),
                QStringLiteral("40")};
    }

    QByteArray m_wav;
};

} // namespace

TEST_F(SeriesProgress, aLongSeriesShowsOneLineOnATerminalAndClearsIt)
{
    SlowSound sound(path(QStringLiteral("sound.fifo")), m_wav);
    ASSERT_TRUE(sound.ready());
    const TerminalRun run = runOnTerminal(folder.path(), series(QStringLiteral("t.gif")));
    EXPECT_EQ(run.status, 0) << run.terminal.toStdString();
    const std::string shown = run.terminal.toStdString();
    EXPECT_TRUE(run.terminal.startsWith("\roscillograf: ")) << shown;
    EXPECT_TRUE(run.terminal.contains(" of 40 pictures, ")) << shown;
    EXPECT_TRUE(run.terminal.contains(" a second, ")) << shown;
    EXPECT_TRUE(run.terminal.contains(" s left\x1b[K")) << shown;
    // The line is redrawn in place, never ended, and cleared at the end.
    EXPECT_FALSE(run.terminal.contains('\n')) << shown;
    EXPECT_TRUE(run.terminal.endsWith("\r\x1b[K")) << shown;
    EXPECT_EQ(fileBytes(path(QStringLiteral("t-0040.gif"))).left(6), QByteArray("GIF87a"));
}

TEST_F(SeriesProgress, nothingIsShownWithQuietOrWhenTheStandardErrorIsNoTerminal)
{
    {
        SlowSound sound(path(QStringLiteral("sound.fifo")), m_wav);
        ASSERT_TRUE(sound.ready());
        const TerminalRun run =
            runOnTerminal(folder.path(), series(QStringLiteral("q.gif")) << QStringLiteral("--quiet"));
        EXPECT_EQ(run.status, 0) << run.terminal.toStdString();
        EXPECT_EQ(run.terminal.toStdString(), "");
    }
    ASSERT_EQ(::unlink(QFile::encodeName(path(QStringLiteral("sound.fifo"))).constData()), 0);
    {
        SlowSound sound(path(QStringLiteral("sound.fifo")), m_wav);
        ASSERT_TRUE(sound.ready());
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral(OSC_PROGRAM),
                      QStringList{QStringLiteral("--render")} + series(QStringLiteral("f.gif")));
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(process.readAllStandardError().toStdString(), "");
    }
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("q-0040.gif"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("f-0040.gif"))));
}
