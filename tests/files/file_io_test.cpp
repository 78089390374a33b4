// The one mapping from a system error to the error box's text, shared by the settings file and
// the archive.

#include "file_io.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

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
