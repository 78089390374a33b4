#include "start_folder_paths.h"

#include "file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

StartFolder StartFolder::current()
{
    return StartFolder(QDir::currentPath());
}

QString StartFolder::settingsFile() const
{
    return QDir(m_path).filePath(QStringLiteral("osc.dat"));
}

// The folders are the start folder's path and their name, "/" and all (a start folder "/" gives
// "//data"), the paths the window has always named them by.
QString StartFolder::archiveFolder() const
{
    return m_path + QStringLiteral("/data");
}

QString StartFolder::archiveCounter() const
{
    return archiveFolder() + QStringLiteral("/num.txt");
}

QString StartFolder::helpFolder() const
{
    return m_path + QStringLiteral("/help");
}

QString StartFolder::helpPage() const
{
    const QString folder = QFileInfo(helpFolder()).canonicalFilePath();
    return folder.isEmpty() ? QString() : QDir(folder).absoluteFilePath(QStringLiteral("osc.htm"));
}

QString StartFolder::logo() const
{
    return QDir(m_path).absoluteFilePath(QStringLiteral("kv.gif"));
}

void requireFolder(const QString &folder)
{
    // What changing into it checks, in its order: the path (every link followed), that it names a
    // folder, and that this process's user may enter it.
    const QByteArray name = QFile::encodeName(folder);
    struct stat status;
    int error = 0;
    if (::stat(name.constData(), &status) != 0)
        error = errno;
    else if (!S_ISDIR(status.st_mode))
        error = ENOTDIR;
    else if (::faccessat(AT_FDCWD, name.constData(), X_OK, AT_EACCESS) != 0)
        error = errno;
    if (error != 0)
        throwFileError(error, folder);
}
