// The file operations that the settings file, the archive and the renderer share: the one mapping
// from a system error to the error box's text, staged files, and files written whole (the links
// followed on the way, and the owner and permissions a replaced file keeps).

#include "errors.h"
#include "file_io.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(FileErrorMessage, PlatformTextForEachError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString inExistingFolder = dir.filePath(QStringLiteral("osc.dat"));
    const QString inMissingFolder = dir.filePath(QStringLiteral("gone/osc.dat"));
    const struct {
        int error;
        QString path;
        QString message;
    } cases[] = {
        {ENOENT, inExistingFolder, "File not found"},
        {ENOENT, dir.path(), "File not found"},
        {ENOENT, QStringLiteral("osc.dat"), "File not found"}, // relative to the working directory
        {ENOENT, inMissingFolder, "Invalid filename"},
        {ENOTDIR, inExistingFolder, "Invalid filename"},
        {ENAMETOOLONG, inExistingFolder, "Invalid filename"},
        {EMFILE, inExistingFolder, "Too many open files"},
        {ENFILE, inExistingFolder, "Too many open files"},
        {EACCES, inExistingFolder, "File access denied"},
        {EPERM, inExistingFolder, "File access denied"},
        {EROFS, inExistingFolder, "File access denied"},
        {EISDIR, inExistingFolder, "File access denied"},
        {ENOSPC, inExistingFolder, QStringLiteral("I/O error %1").arg(ENOSPC)},
        {EIO, inExistingFolder, QStringLiteral("I/O error %1").arg(EIO)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileErrorMessage(c.error, c.path), c.message) << c.error << " " << c.path.toStdString();
}

// A staged file gets its name only whole: as a new name it never replaces a file, as a
// replacement it takes the old file's place in one step.
TEST(StagedFile, NamesTheWrittenFileWithoutOrWithReplacing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    auto contentOf = [&dir](const QString &name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto entries = [&dir] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
    {
        QFile stored(dir.filePath(QStringLiteral("1.gif")));
        ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
        stored.write("stored");
    }

    {
        StagedFile staged(QByteArrayView("new"));
        EXPECT_FALSE(staged.nameAsNew(QStringLiteral("1.gif")));
        EXPECT_EQ(contentOf(QStringLiteral("1.gif")), "stored");
        EXPECT_TRUE(staged.nameAsNew(QStringLiteral("2.gif")));
    }
    EXPECT_EQ(contentOf(QStringLiteral("2.gif")), "new");
    EXPECT_EQ(entries(), QStringList({"1.gif", "2.gif"})); // the staging file is gone

    {
        StagedFile staged(QByteArrayView("replaced"));
        staged.replace(QStringLiteral("1.gif"));
    }
    EXPECT_EQ(contentOf(QStringLiteral("1.gif")), "replaced");

    {
        StagedFile unused(QByteArrayView("dropped"));
    }
    EXPECT_EQ(entries(), QStringList({"1.gif", "2.gif"}));
    QDir::setCurrent(previous);
}

} // namespace

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` as the file `path`; whether it could.
bool writeContents(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), bytes.size()) == bytes.size();
}

// writeFileWhole reports the system's error and the path the window's text is worded for, so that
// a caller with words of its own (the renderer's) says the same as the error box would.
TEST(WriteFileWhole, ReportsTheErrorAndLeavesTheOldFileAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("picture.gif"));
    ASSERT_TRUE(writeContents(name, "the old picture"));
    auto entries = [&dir] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); };

    // A file-size limit fails the write for root too, as a full disk would.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const std::optional<FileFault> tooBig = writeFileWhole(name, QByteArray(1000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(tooBig.has_value());
    EXPECT_EQ(tooBig->error, EFBIG);
    EXPECT_EQ(contentsOf(name), "the old picture");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("picture.gif")}) << "no staged file left";

    const QString inMissingFolder = dir.filePath(QStringLiteral("gone/picture.gif"));
    const std::optional<FileFault> missing = writeFileWhole(inMissingFolder, "x");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->error, ENOENT);
    EXPECT_EQ(fileErrorMessage(missing->error, missing->path), QStringLiteral("Invalid filename"));

    EXPECT_EQ(writeFileWhole(name, "the new picture"), std::nullopt);
    EXPECT_EQ(contentsOf(name), "the new picture");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("picture.gif")});
}

} // namespace

namespace {

// A user other than root, who owns what is not the test's own.
constexpr uid_t OtherUser = 65534;

QStringList stagedFilesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".osc-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// A link in a sticky folder that every user may write to (as /tmp) is followed only when the
// writer or the folder's owner owns it; otherwise the write is refused before anything is staged,
// and the file the link points at stays as it was.
struct StickyLinkCase {
    const char *name;
    mode_t folderMode;
    uid_t folderOwner; // 0: root, the test's user
    uid_t linkOwner;
    bool throughOwnLink; // reached through a link of root's own in the same folder first
    bool followed;
};

void PrintTo(const StickyLinkCase &c, std::ostream *out)
{
    *out << c.name;
}

class StickyFolderLinks : public ::testing::TestWithParam<StickyLinkCase> {};

} // namespace

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, StickyFolderLinks, ::testing::Values(
    StickyLinkCase{"another_users_link",                 01777, 0,         OtherUser, false, false},
    StickyLinkCase{"another_users_link_after_own_link",  01777, 0,         OtherUser, true,  false},
    StickyLinkCase{"own_link",                           01777, 0,         0,         false, true},
    StickyLinkCase{"the_folder_owners_link",             01777, OtherUser, OtherUser, false, true},
    StickyLinkCase{"another_users_link_not_sticky",      00777, 0,         OtherUser, false, true},
    StickyLinkCase{"another_users_link_not_shared",      01755, 0,         OtherUser, false, true}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_P(StickyFolderLinks, areFollowedOnlyWhenTheWriterOrTheFolderOwnerOwnsThem)
{
    const StickyLinkCase &c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shared = dir.filePath(QStringLiteral("shared"));
    const QString secret = dir.filePath(QStringLiteral("secret"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_TRUE(writeContents(secret, "root's own"));
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    const QByteArray link = QFile::encodeName(shared + QStringLiteral("/planted"));
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), link.constData()), 0);
    ASSERT_EQ(::lchown(link.constData(), c.linkOwner, c.linkOwner), 0) << std::strerror(errno);
    QString name = shared + QStringLiteral("/planted");
    if (c.throughOwnLink) {
        name = shared + QStringLiteral("/own");
        ASSERT_EQ(::symlink("planted", QFile::encodeName(name).constData()), 0);
    }
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.folderMode), 0);

    const std::optional<FileFault> fault = writeFileWhole(name, "the new picture");
    int error = 0;
    const QString target = followLinks(name, error);
    if (c.followed) {
        EXPECT_EQ(fault, std::nullopt);
        EXPECT_EQ(contentsOf(secret), "the new picture");
        EXPECT_EQ(error, 0);
        EXPECT_EQ(target, secret);
    } else {
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->error, EACCES);
        EXPECT_EQ(fault->path, name);
        EXPECT_EQ(fileErrorMessage(fault->error, fault->path), QStringLiteral("File access denied"));
        EXPECT_EQ(contentsOf(secret), "root's own");
        EXPECT_EQ(error, EACCES);
        EXPECT_EQ(target, QString());
        EXPECT_THROW(replaceFile(name, "the new picture"), ScopeError);
        EXPECT_EQ(contentsOf(secret), "root's own");
    }
    struct stat st;
    ASSERT_EQ(::lstat(link.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(stagedFilesIn(shared), QStringList());
    EXPECT_EQ(stagedFilesIn(dir.path()), QStringList());
}

namespace {

// A file written over keeps its owner, its group and its permissions; only its content changes.
struct OwnerCase {
    const char *name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool throughLink;
};

void PrintTo(const OwnerCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReplacedFileOwner : public ::testing::TestWithParam<OwnerCase> {};

} // namespace

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ReplacedFileOwner, ::testing::Values(
    OwnerCase{"another_users_640",            0640, OtherUser, OtherUser, false},
    OwnerCase{"roots_file_of_another_group",  0604, 0,         OtherUser, false},
    OwnerCase{"another_users_755_root_group", 0755, OtherUser, 0,         false},
    OwnerCase{"another_users_600_by_a_link",  0600, OtherUser, OtherUser, true}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_P(ReplacedFileOwner, keepsTheOwnerGroupAndPermissions)
{
    const OwnerCase &c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another user need root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("picture.gif"));
    ASSERT_TRUE(writeContents(file, "the old picture"));
    const QByteArray native = QFile::encodeName(file);
    ASSERT_EQ(::chown(native.constData(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
    QString name = file;
    if (c.throughLink) {
        name = dir.filePath(QStringLiteral("link.gif"));
        ASSERT_EQ(::symlink("picture.gif", QFile::encodeName(name).constData()), 0);
    }
    // The mask a new file would get otherwise, so that keeping the mode is seen.
    const mode_t savedMask = ::umask(022);
    const std::optional<FileFault> fault = writeFileWhole(name, "the new picture");
    ::umask(savedMask);

    EXPECT_EQ(fault, std::nullopt);
    EXPECT_EQ(contentsOf(file), "the new picture");
    struct stat st;
    ASSERT_EQ(::lstat(native.constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(stagedFilesIn(dir.path()), QStringList());
}

TEST(ReplacedFileOwner, aNewFileTakesTheMaskedDefault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("new.gif"));
    const mode_t savedMask = ::umask(027);
    const std::optional<FileFault> fault = writeFileWhole(name, "a new picture");
    ::umask(savedMask);
    EXPECT_EQ(fault, std::nullopt);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(st.st_uid, ::geteuid());
}
