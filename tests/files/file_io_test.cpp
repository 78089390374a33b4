// The one mapping from a system error to the error box's text, shared by the settings file and
// the archive.

#include "file_io.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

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

// writeFileWhole reports the system's error and the path the window's text is worded for, so that
// a caller with words of its own (the renderer's) says the same as the error box would.
TEST(WriteFileWhole, ReportsTheErrorAndLeavesTheOldFileAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("picture.gif"));
    {
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old picture");
    }
    auto contents = [&name] {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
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
    EXPECT_EQ(contents(), "the old picture");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("picture.gif")}) << "no staged file left";

    const QString inMissingFolder = dir.filePath(QStringLiteral("gone/picture.gif"));
    const std::optional<FileFault> missing = writeFileWhole(inMissingFolder, "x");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->error, ENOENT);
    EXPECT_EQ(fileErrorMessage(missing->error, missing->path), QStringLiteral("Invalid filename"));

    EXPECT_EQ(writeFileWhole(name, "the new picture"), std::nullopt);
    EXPECT_EQ(contents(), "the new picture");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("picture.gif")});
}

} // namespace
