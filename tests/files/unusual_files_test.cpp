// The settings file, the archive counter and a picture to open, when their name holds something
// other than a plain file: a FIFO, a device, a folder, a link, a dangling link, a huge file. Each
// ends at once in its file error or in the right update of the link's target; a blocking open or an
// unbounded read would hang the test until its timeout.

#include "archive.h"
#include "errors.h"
#include "settings.h"
#include "settings_checks.h"
#include "start_folder_fixture.h"
#include "test_devices.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { Fifo, DeviceLink, Folder, LinkToFile, DanglingLink, HugeFile };

// Makes `path` the kind of thing; a link points into `elsewhere`, where the real file lies, holding
// `bytes`. The device is made there too, in `devices`: a write that wrongly went through the link
// replaces the test's own node. Without the right to make devices the link goes to a FIFO, which
// every case here meets as it meets a device.
void make(Kind kind, const QString &path, const QString &elsewhere, const QByteArray &bytes,
          const DeviceFolder *devices)
{
    const QByteArray native = QFile::encodeName(path);
    const QString target = QDir(elsewhere).filePath(QStringLiteral("real"));
    switch (kind) {
    case Kind::Fifo:
        ASSERT_EQ(makeFifo(path), "");
        break;
    case Kind::DeviceLink: {
        const QString node = devices->path(QStringLiteral("real"));
        if (const std::string reason = devices->make(QStringLiteral("real"), MemoryDevice::Zero);
            !reason.empty()) {
            ::testing::Test::RecordProperty("device", reason + "; a FIFO in its place");
            ASSERT_EQ(makeFifo(node), "");
        }
        ASSERT_TRUE(QFile::link(node, path));
        break;
    }
    case Kind::Folder:
        ASSERT_TRUE(QDir().mkdir(path));
        break;
    case Kind::LinkToFile: {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        ASSERT_TRUE(QFile::link(target, path));
        break;
    }
    case Kind::DanglingLink:
        ASSERT_TRUE(QFile::link(target, path));
        break;
    case Kind::HugeFile: {
        // 4 GiB of zero bytes without a line end (a sparse file: no disk space is taken).
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(4) << 30), 0);
        ::close(fd);
        break;
    }
    }
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const QString &folder)
{
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// " device" or " FIFO" for what `path` itself is, else nothing.
QString specialMark(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return S_ISCHR(st.st_mode)    ? QStringLiteral(" device")
           : S_ISFIFO(st.st_mode) ? QStringLiteral(" FIFO")
                                  : QString();
}

struct UnusualCase {
    const char *name;
    Kind kind;
    const char *readError;  // reading the settings or the counter; "" when it reads
    const char *writeError; // writing the settings; "" when it writes (to the link's target)
    bool opens;             // whether a picture of that name is opened
};
void PrintTo(const UnusualCase &c, std::ostream *out)
{
    *out << c.name;
}

// clang-format off
const UnusualCase UnusualCases[] = {
    {"Fifo",         Kind::Fifo,         "File access denied", "File access denied", false},
    {"DeviceLink",   Kind::DeviceLink,   "File access denied", "File access denied", false},
    {"Folder",       Kind::Folder,       "File access denied", "File access denied", false},
    {"LinkToFile",   Kind::LinkToFile,   "",                   "",                   true},
    {"DanglingLink", Kind::DanglingLink, "File not found",     "",                   false},
    {"HugeFile",     Kind::HugeFile,     "I/O error 27",       "",                   true},
};
// clang-format on

class UnusualFileTest : public ::testing::TestWithParam<UnusualCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_start.isValid());
        for (const QString &folder : {m_data, m_elsewhere, m_reference})
            ASSERT_TRUE(QDir().mkpath(folder));
    }

    // Makes `path` the kind of thing, holding `bytes` (see make).
    void makeAs(Kind kind, const QString &path, const QByteArray &bytes)
    {
        if (kind == Kind::DeviceLink)
            m_devices = std::make_unique<DeviceFolder>(m_elsewhere);
        make(kind, path, m_elsewhere, bytes, m_devices.get());
    }
    // What the file and its folders hold after an operation, links, folders, devices and FIFOs
    // marked, the real file's bytes left out.
    QStringList layout() const
    {
        QStringList all;
        for (const QString &folder : {m_home, m_data, m_elsewhere}) {
            for (const QString &entry : entriesOf(folder)) {
                const QFileInfo info(QDir(folder).filePath(entry));
                all << QFileInfo(folder).fileName() + QLatin1Char('/') + entry +
                           (info.isSymLink() ? QStringLiteral(" link")
                            : info.isDir()   ? QStringLiteral(" folder")
                                             : specialMark(info.filePath()));
            }
        }
        return all;
    }

    TemporaryStartFolder m_start;
    QString m_home = m_start.path();
    QString m_data = m_start.folder().archiveFolder();
    QString m_elsewhere = m_start.beside(QStringLiteral("elsewhere"));
    QString m_reference = m_start.beside(QStringLiteral("reference"));
    std::unique_ptr<DeviceFolder> m_devices; // after m_start: its file system goes first
};

// A recorder of the archive's busy time that shows nothing.
struct NoBusyIndicator final : BusyIndicator {
    void begin() override {}
    void end() override {}
};

const QByteArray ExampleSettings =
    "1000\r\n100\r\n100\r\n0\r\n0\r\n1\r\n44100\r\n 1.50000\r\n 1.50000\r\n100\r\n";

TEST_P(UnusualFileTest, Settings)
{
    const UnusualCase &c = GetParam();
    const QString path = m_home + QStringLiteral("/osc.dat");
    const QString real = m_elsewhere + QStringLiteral("/real");
    makeAs(c.kind, path, ExampleSettings);
    const QStringList before = layout();

    const SettingsRead read = readSettings(path);
    EXPECT_EQ(read.error ? read.error->message() : QString(), QString::fromUtf8(c.readError));
    if (!*c.readError) {
        EXPECT_EQ(read.settings.sampleRate, 44100);
    }

    // What a write holds, from a plain file in another start folder.
    ScopeSettings settings = shippedSettings();
    settings.sampleRate = 48000;
    ASSERT_EQ(errorOf([&] { writeSettings(m_reference + QStringLiteral("/osc.dat"), settings); }), QString());
    const QByteArray written = bytesOf(m_reference + QStringLiteral("/osc.dat"));
    ASSERT_TRUE(written.contains("\r\n48000\r\n"));

    EXPECT_EQ(errorOf([&] { writeSettings(path, settings); }), QString::fromUtf8(c.writeError));
    QStringList after = before;
    if (c.kind == Kind::DanglingLink)
        after << QStringLiteral("elsewhere/real"); // the link's target is made
    after.sort();
    QStringList now = layout();
    now.sort();
    EXPECT_EQ(now, after) << "the link stays a link, nothing staged is left";
    if (c.kind == Kind::LinkToFile || c.kind == Kind::DanglingLink) {
        EXPECT_EQ(bytesOf(real), written);
    }
    if (c.kind == Kind::HugeFile) {
        EXPECT_EQ(bytesOf(path), written);
    }
}

TEST_P(UnusualFileTest, ArchiveCounter)
{
    const UnusualCase &c = GetParam();
    const QString path = m_data + QStringLiteral("/num.txt");
    makeAs(c.kind, path, "41\r\n");
    const QStringList before = layout();
    QImage screen(413, 300, QImage::Format_RGB32);
    screen.fill(qRgb(0, 0, 0));

    NoBusyIndicator busy;
    EXPECT_EQ(errorOf([&] { storeInArchive(m_start.folder(), screen, busy); }),
              QString::fromUtf8(c.readError));
    EXPECT_EQ(QDir::currentPath(), m_start.workingFolder());
    QStringList now = layout();
    now.sort();
    QStringList after = before;
    if (!*c.readError) {
        after << QStringLiteral("data/42.gif");
        EXPECT_EQ(bytesOf(m_elsewhere + QStringLiteral("/real")), "42\r\n") << "the link's target is updated";
    }
    after.sort();
    EXPECT_EQ(now, after) << "the link stays a link, nothing staged is left";
}

TEST_P(UnusualFileTest, PictureToOpen)
{
    const UnusualCase &c = GetParam();
    const QString path = m_data + QStringLiteral("/1.gif");
    makeAs(c.kind, path, QByteArray("GIF89a"));
    EXPECT_EQ(canOpenForReading(path), c.opens);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnusualFileTest, ::testing::ValuesIn(UnusualCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LongLines, ALineLongerThanTheBoundIsAnErrorAndOneWithinItReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const bool tooLong : {false, true}) {
        SCOPED_TRACE(tooLong ? "too long" : "within the bound");
        // Line 1 of the example, padded with blanks past 16 characters up to or past the bound.
        const QByteArray first = "1000" + QByteArray(tooLong ? 70000 : 60000, ' ');
        QFile file(dir.filePath(QStringLiteral("osc.dat")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(first + ExampleSettings.mid(ExampleSettings.indexOf('\r')));
        file.close();
        const SettingsRead read = readSettings(file.fileName());
        ASSERT_TRUE(read.error);
        // Within the bound the line reads as its first 16 characters, "1000" and blanks.
        EXPECT_EQ(read.error->message(),
                  tooLong ? QStringLiteral("I/O error 27")
                          : QStringLiteral("'1000            ' is not a valid integer value"));
    }
}

} // namespace
