#include "file_io.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

bool isFolder(const QString &path)
{
    struct stat st;
    return ::stat(nativeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes every byte, going on after short writes; returns 0 or the error number.
int writeAll(int fd, QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        p += n;
        left -= n;
    }
    return 0;
}

// fsync, where a file system that cannot sync (EINVAL) counts as done.
int syncFile(int fd)
{
    if (::fsync(fd) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

int closeFile(int fd)
{
    // After EINTR the descriptor is released all the same on Linux: not retried.
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

} // namespace

QString fileErrorMessage(int error, const QString &path)
{
    switch (error) {
    case ENOENT: {
        // The file itself missing, or a folder on the way to it: the second is a bad name.
        const QString clean = path.isEmpty() ? QString() : QDir::cleanPath(path);
        if (clean.isEmpty() || isFolder(QFileInfo(clean).absolutePath()))
            return QStringLiteral("File not found");
        return QStringLiteral("Invalid filename");
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return QStringLiteral("Invalid filename");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Too many open files");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return QStringLiteral("File access denied");
    default:
        return QStringLiteral("I/O error %1").arg(error);
    }
}

void throwFileError(int error, const QString &path)
{
    throw ScopeError(fileErrorMessage(error, path));
}

void changeDirectory(const QString &path)
{
    // chdir itself rather than QDir::setCurrent: the same change of the process's working
    // directory, and it leaves the reason of a failure in errno for the message.
    if (::chdir(nativeName(path).constData()) != 0)
        throwFileError(errno, path);
}

TextFileReader::TextFileReader(const QString &path) : m_path(path)
{
    do {
        m_fd = ::open(nativeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        throwFileError(errno, path);
}

TextFileReader::~TextFileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int TextFileReader::peekByte()
{
    if (m_atEnd)
        return -1;
    if (m_pos == m_len) {
        ssize_t n;
        do {
            n = ::read(m_fd, m_buffer, sizeof m_buffer);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            throwFileError(errno, m_path);
        m_pos = 0;
        m_len = static_cast<std::size_t>(n);
        if (n == 0) {
            m_atEnd = true;
            return -1;
        }
    }
    const auto c = static_cast<unsigned char>(m_buffer[m_pos]);
    if (c == 0x1A) { // Ctrl+Z: the end of a text file
        m_atEnd = true;
        return -1;
    }
    return c;
}

int TextFileReader::nextByte()
{
    const int c = peekByte();
    if (c >= 0)
        ++m_pos;
    return c;
}

std::string TextFileReader::readLine(std::size_t maxChars)
{
    std::string line;
    for (;;) {
        const int c = nextByte();
        if (c < 0 || c == '\n')
            break;
        if (c == '\r') {
            if (peekByte() == '\n') {
                nextByte();
                break;
            }
            continue; // a CR on its own is no part of the text
        }
        if (line.size() < maxChars)
            line.push_back(static_cast<char>(c));
    }
    return line;
}

void TextFileReader::close()
{
    const int fd = m_fd;
    m_fd = -1;
    if (fd >= 0) {
        if (const int error = closeFile(fd))
            throwFileError(error, m_path);
    }
}

void rewriteFile(const QString &name, QByteArrayView bytes)
{
    int fd;
    do {
        fd = ::open(nativeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwFileError(errno, name);
    const int writeError = writeAll(fd, bytes);
    const int closeError = closeFile(fd);
    if (writeError || closeError)
        throwFileError(writeError ? writeError : closeError, name);
}

StagedFile::StagedFile(QByteArrayView bytes)
{
    // A hidden name of this process; O_EXCL makes sure that no existing file is ever opened, and a
    // name left over from an earlier run is passed over.
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".osc-%ld-%d.tmp", static_cast<long>(::getpid()), attempt);
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            m_tempName = name;
        else if ((errno != EEXIST && errno != EINTR) || attempt == 1000)
            throwFileError(errno, QString::fromLatin1(name));
    }
    int error = writeAll(fd, bytes);
    if (!error)
        error = syncFile(fd);
    const int closeError = closeFile(fd);
    if (!error)
        error = closeError;
    if (error) {
        const QString name = QString::fromLatin1(m_tempName);
        ::unlink(m_tempName.c_str());
        m_tempName.clear();
        throwFileError(error, name);
    }
}

StagedFile::~StagedFile()
{
    if (!m_tempName.empty())
        ::unlink(m_tempName.c_str());
}

bool StagedFile::nameAsNew(const QString &name)
{
    const QByteArray target = nativeName(name);
    if (::renameat2(AT_FDCWD, m_tempName.c_str(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        m_tempName.clear();
        return true;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        if (::link(m_tempName.c_str(), target.constData()) == 0) {
            ::unlink(m_tempName.c_str());
            m_tempName.clear();
            return true;
        }
        error = errno;
    }
    if (error == EEXIST)
        return false;
    throwFileError(error, name);
}

void StagedFile::replace(const QString &name)
{
    const QByteArray target = nativeName(name);
    // A rename would replace a read-only file too; refuse it as opening it for writing would.
    if (::access(target.constData(), W_OK) != 0 && errno != ENOENT)
        throwFileError(errno, name);
    if (::rename(m_tempName.c_str(), target.constData()) != 0)
        throwFileError(errno, name);
    m_tempName.clear();
    // Sync the folder too, so that the rename itself survives a crash. The file is already
    // written and named: a folder that cannot be synced is no failure of the write.
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
