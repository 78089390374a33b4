// The one mapping from a system error to the error box's text, shared by the settings file and
// the archive.

#include "file_io.h"
#include "print_qt.h"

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

} // namespace
