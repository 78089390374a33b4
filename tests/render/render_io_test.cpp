// What `--render` does with hostile outputs and inputs: a full or read-only disk, devices, FIFOs,
// sockets, the input named as the output, damaged sound files, and sound read from a pipe.

#include "render_fixture.h"
#include "test_devices.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the renderer against awkward outputs and inputs, then checks its status, its error text and
// what is left in the folders. The output cases go through a table whose prepare functions build
// the place to write to. The state of that place and of the input is recorded after the
// preparation and compared after the run. Tests of the command's file handling call it inside this
// process. Those that need a real standard input, or that must see what the decoding libraries
// print, start the built program instead. Cases the machine cannot set up, such as mounting a
// small disk, are skipped with a reason.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What a path is, and what it holds when it is a file: for "left as it was" checks.
struct PathState {
    bool exists = false;
    // Only the file type bits of the mode, so a change of permissions does not count as a
    // difference.
    mode_t type = 0;
    QByteArray bytes;
    bool operator==(const PathState &) const = default;
};

// Uses lstat, so a symbolic link is described as a link and not as its target. Only a regular file
// is opened for its bytes: reading a FIFO could block, and reading a device such as /dev/full
// would never end. A missing path gives the default state, so two missing paths compare equal,
// which is how a case checks that a file was not created.
PathState stateOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    PathState state{true, st.st_mode & S_IFMT, {}};
    if (S_ISREG(st.st_mode))
        state.bytes = fileBytes(path);
    return state;
}

void PrintTo(const PathState &s, std::ostream *out)
{
    *out << (s.exists ? "type " + std::to_string(s.type) + ", " + std::to_string(s.bytes.size()) + " bytes"
                      : std::string("missing"));
}

// The staged files the writer leaves only when it fails to clean up.
QStringList stagedFiles(const QString &folder)
{
    // The names begin with a dot, so without QDir::Hidden the list would be empty whatever was
    // left behind. The search does not go into subfolders, so a mounted disk needs a call of its
    // own.
    return QDir(folder).entryList({QStringLiteral(".osc-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// A small file system of its own, which a test can fill to the last byte.
class SmallDisk : public OwnFileSystem {
public:
    using OwnFileSystem::OwnFileSystem;
    // Fills what room is left with one file, "filler".
    void fill() const
    {
        const int fd = ::open((folder() + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(512, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }
};

// Not a real picture, just bytes the renderer would not produce, so even a partial overwrite shows
// in the comparison.
const QByteArray GoodPicture = QByteArrayLiteral("the picture that was there before");

class RenderOutputTest : public RenderTest {
public:
    using RenderTest::folder;
    using RenderTest::path;

    // A small disk in folder "disk" holding a.png, full or read-only when told; returns a reason
    // to skip, or nothing.
    std::string prepareDisk(std::size_t bytes, bool full, bool readOnly)
    {
        SmallDisk &small = disk(bytes);
        if (!small.mounted())
            return small.reason();
        writeBytes(path(QStringLiteral("disk/a.png")), GoodPicture);
        if (full)
            small.fill();
        if (readOnly && !small.makeReadOnly())
            return std::string("cannot make the small file system read-only: ") + std::strerror(errno);
        return {};
    }
    // The memory device `device` as `name` in folder "dev"; returns a reason to skip, or nothing.
    std::string makeDevice(const QString &name, MemoryDevice device)
    {
        if (!m_devices)
            m_devices = std::make_unique<DeviceFolder>(path(QStringLiteral("dev")));
        return m_devices->make(name, device);
    }

protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ASSERT_TRUE(writeSound(path("in.wav"), testSignal(30000)));
    }
    // A small disk in folder "disk", or the test skipped with the reason.
    SmallDisk &disk(std::size_t bytes)
    {
        m_disk = std::make_unique<SmallDisk>(path(QStringLiteral("disk")), bytes);
        return *m_disk;
    }
    void TearDown() override
    {
        m_disk.reset();
        m_devices.reset();
        RenderTest::TearDown();
    }

    std::unique_ptr<SmallDisk> m_disk;
    std::unique_ptr<DeviceFolder> m_devices;
};

// One row of the output table. The arguments are relative to the test's folder, and so is the kept
// path unless it begins with a slash.
struct OutputCase {
    const char *name;
    // Makes the place the output goes to; returns a reason to skip, or nothing.
    std::string (*prepare)(RenderOutputTest &test);
    QStringList args;
    int status;
    const char *message; // the whole of the standard error
    const char *kept;    // a path that must be as it was before the run
};

class RenderOutputs : public RenderOutputTest, public ::testing::WithParamInterface<OutputCase> {};

void PrintTo(const OutputCase &c, std::ostream *out)
{
    *out << c.name;
}

std::string fullDisk(RenderOutputTest &test)
{
    return test.prepareDisk(64 * 1024, true, false);
}

std::string readOnlyDisk(RenderOutputTest &test)
{
    return test.prepareDisk(64 * 1024, false, true);
}

// The memory devices are the test's own, made in folder "dev": a write that wrongly replaced one
// replaces a node of the test's. Where no device can be made (it needs root), the case is skipped:
// a FIFO neither fills up nor takes a write without a reader.
std::string fullDevice(RenderOutputTest &test)
{
    return test.makeDevice(QStringLiteral("full"), MemoryDevice::Full);
}

std::string nullDevice(RenderOutputTest &test)
{
    return test.makeDevice(QStringLiteral("null"), MemoryDevice::Null);
}

std::string linkToNullDevice(RenderOutputTest &test)
{
    if (std::string reason = nullDevice(test); !reason.empty())
        return reason;
    EXPECT_EQ(::symlink("dev/null", QFile::encodeName(test.path(QStringLiteral("null.gif"))).constData()), 0);
    return {};
}

// Binding a Unix socket creates a file of socket type at the path. Nobody listens on it, as the
// case needs only the file.
std::string socketFile(RenderOutputTest &test)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(test.path(QStringLiteral("sock")));
    // The name must be shorter than sun_path so that a zero byte is left after it: the address was
    // zeroed at its declaration and the copy does not write a terminator. A long temporary folder
    // path therefore skips the case.
    if (fd < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
        return "cannot make a socket here";
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd); // the socket file stays
    return bound ? std::string() : "cannot bind a socket here";
}

// The link's text is relative and resolves against the folder the link lies in, so pic.gif leads
// to the input beside it. Since the state is taken with lstat, the check also notices a link
// replaced by a file.
std::string symbolicLinkToInput(RenderOutputTest &test)
{
    EXPECT_EQ(::symlink("in.wav", QFile::encodeName(test.path(QStringLiteral("pic.gif"))).constData()), 0);
    return {};
}

std::string hardLinkToInput(RenderOutputTest &test)
{
    EXPECT_EQ(::link(QFile::encodeName(test.path(QStringLiteral("in.wav"))).constData(),
                     QFile::encodeName(test.path(QStringLiteral("same.gif"))).constData()),
              0);
    return {};
}

// The folder must exist for "./sub/../in.wav" to resolve at all; the path then reaches the input
// under a different spelling.
std::string folderOnTheWay(RenderOutputTest &test)
{
    EXPECT_TRUE(QDir(test.folder.path()).mkdir(QStringLiteral("sub")));
    return {};
}

// With three frames and the output take.gif, the second picture would be take-0002.gif, the input
// itself. The case keeps take-0001.gif, which does not exist beforehand, so the refusal has to
// come before the first picture is written, not when the second one is reached.
std::string inputNamedAsSeriesPicture(RenderOutputTest &test)
{
    EXPECT_TRUE(QFile::copy(test.path(QStringLiteral("in.wav")), test.path(QStringLiteral("take-0002.gif"))));
    return {};
}

} // namespace

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, RenderOutputs, ::testing::Values(
    OutputCase{"full_disk_over_a_picture", fullDisk,             {"in.wav", "-o", "disk/a.png"}, 1, "oscillograf: cannot write 'disk/a.png': No space left on device\n", "disk/a.png"},
    OutputCase{"read_only_folder",         readOnlyDisk,         {"in.wav", "-o", "disk/a.png"}, 1, "oscillograf: cannot write 'disk/a.png': Read-only file system\n", "disk/a.png"},
    OutputCase{"read_only_new_file",       readOnlyDisk,         {"in.wav", "-o", "disk/b.png"}, 1, "oscillograf: cannot write 'disk/b.png': Read-only file system\n", "disk/b.png"},
    OutputCase{"full_device",              fullDevice,           {"in.wav", "-o", "dev/full"}, 1, "oscillograf: cannot write 'dev/full': No space left on device\n", "dev/full"},
    OutputCase{"null_device",              nullDevice,           {"in.wav", "-o", "dev/null"}, 0, "", "dev/null"},
    OutputCase{"link_to_null_device",      linkToNullDevice,     {"in.wav", "-o", "null.gif"}, 0, "", "dev/null"},
    OutputCase{"socket",                   socketFile,           {"in.wav", "-o", "sock"}, 1, "oscillograf: cannot write 'sock': not a file, a FIFO or a character device\n", "sock"},
    OutputCase{"input_through_a_link",     symbolicLinkToInput,  {"in.wav", "-o", "pic.gif"}, 1, "oscillograf: cannot write 'pic.gif': it is the input file\n", "pic.gif"},
    OutputCase{"input_by_a_hard_link",     hardLinkToInput,      {"in.wav", "-o", "same.gif"}, 1, "oscillograf: cannot write 'same.gif': it is the input file\n", "same.gif"},
    OutputCase{"input_by_another_path",    folderOnTheWay,       {"in.wav", "-o", "./sub/../in.wav"}, 1, "oscillograf: cannot write './sub/../in.wav': it is the input file\n", "in.wav"},
    OutputCase{"input_as_a_series_picture",inputNamedAsSeriesPicture, {"take-0002.gif", "-o", "take.gif", "--frames", "3"}, 1, "oscillograf: cannot write 'take-0002.gif': it is the input file\n", "take-0001.gif"}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_P(RenderOutputs, oneLineTheStatusAndWhatWasThereLeftAsItWas)
{
    const OutputCase &c = GetParam();
    if (const std::string reason = c.prepare(*this); !reason.empty())
        GTEST_SKIP() << reason;
    const QString keptPath = path(QLatin1String(c.kept));
    const PathState keptBefore = stateOf(keptPath);
    const PathState inputBefore = stateOf(path(QStringLiteral("in.wav")));

    const RunResult result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(stateOf(keptPath), keptBefore);
    EXPECT_EQ(stateOf(path(QStringLiteral("in.wav"))), inputBefore);
    EXPECT_EQ(stagedFiles(folder.path()), QStringList());
    EXPECT_EQ(stagedFiles(path(QStringLiteral("disk"))), QStringList());
    EXPECT_EQ(stagedFiles(path(QStringLiteral("dev"))), QStringList());
}

TEST_F(RenderOutputTest, aFullDiskInASeriesKeepsTheFinishedPicturesAndNamesTheOneThatFailed)
{
    // Written where there is room, the first picture tells how much one takes.
    ASSERT_EQ(run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("one.png")}).status, 0);
    const QByteArray first = fileBytes(path(QStringLiteral("one.png")));
    // An empty result would mean that the file could not be read, and tmpfs takes a size of 0 as
    // no limit, so the disk would never fill.
    ASSERT_GT(first.size(), 0);
    // Room for one picture only: a file takes whole pages.
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with pages of 4096 bytes, a picture of 5000 bytes gives (5000 +
    // 4095) / 4096 = 2 pages, or 8192 bytes.
    SmallDisk &small = disk((std::size_t(first.size()) + page - 1) / page * page);
    if (!small.mounted())
        GTEST_SKIP() << small.reason();

    const RunResult result =
        run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("disk/s.png"),
             QStringLiteral("--frames"), QStringLiteral("3")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "oscillograf: cannot write 'disk/s-0002.png': No space left on device\n");
    // Hidden files are listed as well, so this one comparison also shows that the failed second
    // picture left no staged file and that the third was not written.
    EXPECT_EQ(QDir(path(QStringLiteral("disk"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("s-0001.png")});
    EXPECT_EQ(fileBytes(path(QStringLiteral("disk/s-0001.png"))), first);
}

TEST_F(RenderOutputTest, aFifoWithAReaderGetsThePictureAsAStreamAndStaysAFifo)
{
    // The same picture written to an ordinary file is the reference for the bytes that come
    // through the FIFO.
    ASSERT_EQ(run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("file.gif")}).status, 0);
    const QByteArray fifo = QFile::encodeName(path(QStringLiteral("pipe.gif")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0) << std::strerror(errno);

    QByteArray received;
    // Opening a FIFO for reading blocks until a writer opens it, so the reader needs a thread of
    // its own while the command runs in this one.
    std::thread reader([&] {
        const int fd = ::open(fifo.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char block[4096];
        ssize_t n;
        // Read gives 0 once the writer has closed its end, which marks the end of the picture.
        while ((n = ::read(fd, block, sizeof block)) > 0)
            received.append(block, n);
        ::close(fd);
    });
    const RunResult result =
        run({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("pipe.gif")});
    // The reader thread fills the received bytes, so they may be looked at only after the join.
    reader.join();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(received, fileBytes(path(QStringLiteral("file.gif"))));
    EXPECT_EQ(stateOf(path(QStringLiteral("pipe.gif"))).type, mode_t(S_IFIFO));
}

namespace {

enum class Damage {
    Header,       // the first bytes written over
    CutInHalf,    // the second half of the file missing
    GarbleMiddle, // bytes in the middle written over
};

// The format is a libsndfile format code. The Opus row uses 48000 because that codec does not take
// 44100.
struct DamageCase {
    const char *name;
    const char *file;
    int format;
    int rate;
    Damage damage;
};

void PrintTo(const DamageCase &c, std::ostream *out)
{
    *out << c.name;
}

class DamagedFiles : public RenderTest, public ::testing::WithParamInterface<DamageCase> {};

} // namespace

// Of every kind of file the reader takes, damaged so that its decoder cannot read it whole. A PCM
// file cut short reads as a shorter file, but its header still states the whole length.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, DamagedFiles, ::testing::Values(
    DamageCase{"wav_header",    "d.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_16,        44100, Damage::Header},
    DamageCase{"aiff_header",   "d.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16,       44100, Damage::Header},
    DamageCase{"au_header",     "d.au",   SF_FORMAT_AU | SF_FORMAT_PCM_16,         44100, Damage::Header},
    DamageCase{"wav_cut",       "d.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_16,        44100, Damage::CutInHalf},
    DamageCase{"aiff_cut",      "d.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16,       44100, Damage::CutInHalf},
    DamageCase{"wav_float_cut", "d.wav",  SF_FORMAT_WAV | SF_FORMAT_FLOAT,         96000, Damage::CutInHalf},
    DamageCase{"caf_cut",       "d.caf",  SF_FORMAT_CAF | SF_FORMAT_PCM_16,        44100, Damage::CutInHalf},
    DamageCase{"flac_cut",      "d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,       44100, Damage::CutInHalf},
    DamageCase{"flac_garbled",  "d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,       44100, Damage::GarbleMiddle},
    DamageCase{"ogg_cut",       "d.ogg",  SF_FORMAT_OGG | SF_FORMAT_VORBIS,        44100, Damage::CutInHalf},
    DamageCase{"ogg_garbled",   "d.ogg",  SF_FORMAT_OGG | SF_FORMAT_VORBIS,        44100, Damage::GarbleMiddle},
    DamageCase{"opus_cut",      "d.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS,          48000, Damage::CutInHalf},
    DamageCase{"mp3_cut",       "d.mp3",  SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, Damage::CutInHalf}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_P(DamagedFiles, areOneLineOfOursAndStatusOne)
{
    const DamageCase &c = GetParam();
    const QString name = QLatin1String(c.file);
    if (!writeSound(path(name), testSignal(60000, c.rate), c.format))
        GTEST_SKIP() << "this libsndfile cannot write " << c.file;
    QByteArray bytes = fileBytes(path(name));
    ASSERT_GT(bytes.size(), 1000);
    switch (c.damage) {
    case Damage::Header:
        for (int i = 0; i < 64; ++i)
            bytes[i] = char(i * 37 + 11);
        break;
    case Damage::CutInHalf:
        bytes.truncate(bytes.size() / 2);
        break;
    case Damage::GarbleMiddle:
        for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 200; ++i)
            bytes[i] = char(i * 91);
        break;
    }
    writeBytes(path(name), bytes);

    // The whole file read, picture by picture: the damage is met wherever it lies.
    const ProgramRun result =
        runProgram(folder.path(), {name, QStringLiteral("-o"), QStringLiteral("out.gif"),
                                   QStringLiteral("--frames"), QStringLiteral("6")});
    // A decoder's own words on the standard error come first and stay; ours is the one last line.
    EXPECT_EQ(result.status, 1);
    const QList<QByteArray> lines = result.err.trimmed().split('\n');
    const QByteArray &last = lines.back();
    EXPECT_TRUE(last.startsWith("oscillograf: ")) << result.err.toStdString();
    EXPECT_TRUE(last.contains("'" + name.toLatin1() + "'")) << result.err.toStdString();
    EXPECT_EQ(result.err.count("oscillograf: "), 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.endsWith('\n'));
    EXPECT_EQ(stagedFiles(folder.path()), QStringList());
}

TEST_F(RenderTest, aWavPipedThroughTheStandardInputGivesThePicturesOfTheFile)
{
    const Sound sound = testSignal(60000);
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), sound));
    // Overlapping fills (--every shorter than a fill); fills with frames skipped between them, the
    // last past the stream's end, padded and said so as from the file.
    const QStringList series[] = {
        {QStringLiteral("--frames"), QStringLiteral("4"), QStringLiteral("--every"), QStringLiteral("0.1"),
         QStringLiteral("--at"), QStringLiteral("0.05")},
        {QStringLiteral("--frames"), QStringLiteral("4"), QStringLiteral("--every"), QStringLiteral("0.5"),
         QStringLiteral("--trigger"), QStringLiteral("on")},
    };
    // At 44100 frames a second, the first series starts at frames 2205, 6615, 11025 and 15435,
    // each inside the fill before it, so a stream has to keep frames it has already read. The
    // second starts at 0, 22050, 44100 and 66150; the last lies past the 60000 frames and is
    // silence.
    for (const QStringList &options : series) {
        const ProgramRun fromFile = runProgram(
            folder.path(),
            QStringList{QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("f.gif")} + options);
        const ProgramRun fromPipe = runProgram(
            folder.path(),
            QStringList{QStringLiteral("-"), QStringLiteral("-o"), QStringLiteral("p.gif")} + options,
            fileBytes(path(QStringLiteral("in.wav"))));
        ASSERT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
        ASSERT_EQ(fromPipe.status, 0) << fromPipe.err.toStdString();
        // The warnings must agree word for word except for the name of the source.
        EXPECT_EQ(QString::fromLocal8Bit(fromPipe.err),
                  QString::fromLocal8Bit(fromFile.err)
                      .replace(QStringLiteral("in.wav:"), QStringLiteral("the standard input:")));
        for (int i = 1; i <= 4; ++i) {
            const QString number = QStringLiteral("-%1.gif").arg(i, 4, 10, QLatin1Char('0'));
            const QByteArray picture = fileBytes(path(QStringLiteral("f") + number));
            // A file that cannot be read gives empty bytes, so without this check two missing
            // pictures would pass as equal.
            ASSERT_FALSE(picture.isEmpty());
            EXPECT_EQ(fileBytes(path(QStringLiteral("p") + number)), picture) << number.toStdString();
        }
    }
}

TEST_F(RenderTest, aFifoIsReadAsAStream)
{
    const Sound sound = testSignal(30000);
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), sound));
    const QByteArray wav = fileBytes(path(QStringLiteral("in.wav")));
    const QByteArray fifo = QFile::encodeName(path(QStringLiteral("sound.fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0) << std::strerror(errno);
    std::thread writer([&] {
        const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        // The reader stops at the fill it needs: a closed pipe ends the writing.
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        for (qsizetype at = 0; at < wav.size();) {
            const ssize_t n = ::write(fd, wav.constData() + at, std::size_t(wav.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        std::signal(SIGPIPE, previous);
        ::close(fd);
    });
    const RunResult result =
        runCommand({path(QStringLiteral("sound.fifo")), QStringLiteral("-o"), path(QStringLiteral("out.png")),
                    QStringLiteral("--at"), QStringLiteral("0.3")});
    writer.join();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(QImage(path(QStringLiteral("out.png"))).convertToFormat(QImage::Format_RGB32),
              plotterFrames(sound, {}, {13230}).front());
}

TEST_F(RenderTest, aFormatThatNeedsSeekingIsRefusedFromAPipe)
{
    // CAF opens from a pipe and then gives nothing; FLAC's decoder seeks back to its header.
    const struct {
        const char *name;
        int format;
    } cases[] = {
        {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(writeSound(path(QLatin1String(c.name)), testSignal(30000), c.format));
        const ProgramRun result =
            runProgram(folder.path(), {QStringLiteral("-"), QStringLiteral("-o"), QStringLiteral("p.gif")},
                       fileBytes(path(QLatin1String(c.name))));
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, "oscillograf: the standard input cannot be read as a stream: its format needs "
                              "seeking, give it as a file\n")
            << c.name;
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("p.gif"))));
    }
}

TEST_F(RenderTest, aDecodersOwnWordsReachTheStandardErrorBeforeOurLine)
{
    // An MP3 cut in half: its Xing header states the whole stream's size, and the MPEG decoder
    // warns about it on the standard error when it opens the file. Nothing of the decoder's is
    // hidden from the user; the program's own line comes last.
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.mp3")), testSignal(60000),
                           SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    QByteArray bytes = fileBytes(path(QStringLiteral("in.mp3")));
    bytes.truncate(bytes.size() / 2);
    writeBytes(path(QStringLiteral("in.mp3")), bytes);

    const ProgramRun result =
        runProgram(folder.path(), {QStringLiteral("in.mp3"), QStringLiteral("-o"), QStringLiteral("out.gif"),
                                   QStringLiteral("--frames"), QStringLiteral("6")});
    EXPECT_EQ(result.status, 1);
    const QList<QByteArray> lines = result.err.trimmed().split('\n');
    ASSERT_GE(lines.size(), 2) << result.err.toStdString();
    EXPECT_TRUE(lines.front().contains("Xing")) << result.err.toStdString();
    EXPECT_TRUE(lines.back().startsWith("oscillograf: cannot read 'in.mp3': it is damaged"))
        << result.err.toStdString();
}

TEST_F(RenderTest, aStreamThatBreaksOffIsAnErrorNamingWhere)
{
    // A WAV and an Ogg file of 60000 frames cut short, through the standard input and under a
    // name: the pictures the cut reaches are not made silent. A WAV's header states its length; an
    // Ogg stream states none, its pages just stop.
    const struct {
        const char *name;
        int format;
        const char *end;
    } cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, " of the 60000 it states"},
        {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, ""},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(writeSound(path(QLatin1String(c.name)), testSignal(60000), c.format));
        QByteArray bytes = fileBytes(path(QLatin1String(c.name)));
        bytes.truncate(bytes.size() / 2);
        writeBytes(path(QStringLiteral("cut-") + QLatin1String(c.name)), bytes);
        const QStringList options{QStringLiteral("-o"), QStringLiteral("p.gif"), QStringLiteral("--frames"),
                                  QStringLiteral("6")};
        const ProgramRun fromPipe =
            runProgram(folder.path(), QStringList{QStringLiteral("-")} + options, bytes);
        const ProgramRun fromFile =
            runProgram(folder.path(), QStringList{QStringLiteral("cut-") + QLatin1String(c.name)} + options);
        for (const ProgramRun *run : {&fromPipe, &fromFile}) {
            EXPECT_EQ(run->status, 1) << c.name;
            const QByteArray last = run->err.trimmed().split('\n').back();
            EXPECT_TRUE(last.startsWith("oscillograf: ")) << run->err.toStdString();
            EXPECT_TRUE(last.contains("it is damaged, it breaks off at frame ")) << run->err.toStdString();
            EXPECT_TRUE(last.endsWith(c.end)) << run->err.toStdString();
        }
        EXPECT_EQ(stagedFiles(folder.path()), QStringList());
    }
}

TEST_F(RenderTest, anMp3ThroughAPipeGivesThePicturesOfTheFile)
{
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.mp3")), testSignal(60000),
                           SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    const QStringList options{QStringLiteral("-o"), QStringLiteral("f.gif"), QStringLiteral("--frames"),
                              QStringLiteral("3")};
    const ProgramRun fromFile = runProgram(folder.path(), QStringList{QStringLiteral("in.mp3")} + options);
    QStringList pipeOptions = options;
    pipeOptions[1] = QStringLiteral("p.gif");
    const ProgramRun fromPipe = runProgram(folder.path(), QStringList{QStringLiteral("-")} + pipeOptions,
                                           fileBytes(path(QStringLiteral("in.mp3"))));
    ASSERT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
    ASSERT_EQ(fromPipe.status, 0) << fromPipe.err.toStdString();
    for (int i = 1; i <= 3; ++i) {
        const QString number = QStringLiteral("-%1.gif").arg(i, 4, 10, QLatin1Char('0'));
        const QByteArray picture = fileBytes(path(QStringLiteral("f") + number));
        ASSERT_FALSE(picture.isEmpty());
        EXPECT_EQ(fileBytes(path(QStringLiteral("p") + number)), picture) << number.toStdString();
    }
}
