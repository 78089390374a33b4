#include "file_io.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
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

// fsync, where a file system that cannot sync (EINVAL) counts as done.
int syncFile(int fd)
{
    if (::fsync(fd) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

// The error number for something that is not a regular file, 0 for a regular file.
int nonRegularError(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
}

// The path that `path` names once every link in its last component is followed (links among the
// folders on the way are left to the system). A relative link is taken from the link's own folder.
// A dangling link gives the path the link points at, so a write creates the link's target.
QByteArray followLinks(QByteArray path, int &error)
{
    for (int depth = 0; depth < 40; ++depth) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        if (n < 0)
            return path; // not a link (EINVAL), missing, or unreadable: later steps report it
        if (std::size_t(n) == sizeof target) {
            error = ENAMETOOLONG;
            return {};
        }
        const QByteArray link(target, n);
        const qsizetype slash = path.lastIndexOf('/');
        path = link.startsWith('/') || slash < 0 ? link : path.left(slash + 1) + link;
    }
    error = ELOOP;
    return {};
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

int openRegularFile(const QString &path, int &error)
{
    const QByteArray name = nativeName(path);
    // Looked at before it is opened, so that no device is ever opened; and again after, since the
    // name may have been given to something else in between. O_NONBLOCK keeps a FIFO's open from
    // waiting for a writer; it changes nothing for a regular file.
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && (error = nonRegularError(st)) != 0)
        return -1;
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    error = ::fstat(fd, &st) == 0 ? nonRegularError(st) : errno;
    if (error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int nonRegularFileError(const QString &path)
{
    struct stat st;
    if (::stat(nativeName(path).constData(), &st) != 0)
        return 0;
    return nonRegularError(st);
}

TextFileReader::TextFileReader(const QString &path) : m_path(path)
{
    int error = 0;
    m_fd = openRegularFile(path, error);
    if (m_fd < 0)
        throwFileError(error, path);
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
    for (std::size_t length = 0;; ++length) {
        if (length > MaxLineLength)
            throwFileError(EFBIG, m_path);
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

namespace {

// Writes and flushes `bytes` to a new hidden file in `folder`, whose name is left in `tempName`.
// On failure nothing is left behind.
std::optional<FileFault> stageBytes(QByteArrayView bytes, const QString &folder, std::string &tempName,
                                    Flush flush = Flush::BeforeNaming)
{
    const QByteArray prefix = folder.isEmpty() ? QByteArray() : nativeName(folder) + '/';
    // A hidden name of this process; O_EXCL makes sure that no existing file is ever opened, and a
    // name left over from an earlier run is passed over.
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        char base[64];
        std::snprintf(base, sizeof base, ".osc-%ld-%d.tmp", static_cast<long>(::getpid()), attempt);
        const QByteArray name = prefix + base;
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            tempName = name.toStdString();
        else if ((errno != EEXIST && errno != EINTR) || attempt == 1000)
            return FileFault{errno, QFile::decodeName(name)};
    }
    int error = writeAll(fd, bytes);
    if (!error && flush == Flush::BeforeNaming)
        error = syncFile(fd);
    const int closeError = closeFile(fd);
    if (!error)
        error = closeError;
    if (error) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(tempName));
        ::unlink(tempName.c_str());
        tempName.clear();
        return FileFault{error, name};
    }
    return std::nullopt;
}

// Renames the staged file `tempName` over `name`; `tempName` is cleared once the file is named.
std::optional<FileFault> renameOver(std::string &tempName, const QString &name,
                                    Flush flush = Flush::BeforeNaming)
{
    const QByteArray target = nativeName(name);
    // A rename would replace a read-only file too; refuse it as opening it for writing would.
    if (::access(target.constData(), W_OK) != 0 && errno != ENOENT)
        return FileFault{errno, name};
    if (::rename(tempName.c_str(), target.constData()) != 0)
        return FileFault{errno, name};
    const std::size_t slash = tempName.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : tempName.substr(0, slash);
    tempName.clear();
    if (flush == Flush::Later)
        return std::nullopt;
    // Sync the folder too, so that the rename itself survives a crash. The file is already
    // written and named: a folder that cannot be synced is no failure of the write.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

} // namespace

std::optional<FileFault> writeFileWhole(const QString &name, QByteArrayView bytes, Flush flush)
{
    int error = 0;
    const QByteArray target = followLinks(nativeName(name), error);
    if (error != 0)
        return FileFault{error, name};
    const QString targetPath = QFile::decodeName(target);
    if (const int refused = nonRegularFileError(targetPath))
        return FileFault{refused, name};
    // A target that may not be written is refused before anything is staged beside it.
    if (::access(target.constData(), W_OK) != 0 && errno != ENOENT)
        return FileFault{errno, name};
    const qsizetype slash = target.lastIndexOf('/');
    const QString folder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : targetPath.left(slash);
    std::string tempName;
    if (auto fault = stageBytes(bytes, folder, tempName, flush))
        return fault;
    auto fault = renameOver(tempName, targetPath, flush);
    if (!tempName.empty())
        ::unlink(tempName.c_str());
    return fault;
}

int flushFileSystem(const QString &folder)
{
    const int fd = ::open(nativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = ::syncfs(fd) == 0 ? 0 : errno;
    // The folder's own entries, for a file system that keeps them apart from the rest.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    ::close(fd);
    return error;
}

void replaceFile(const QString &name, QByteArrayView bytes)
{
    if (const auto fault = writeFileWhole(name, bytes))
        throwFileError(fault->error, fault->path);
}

StagedFile::StagedFile(QByteArrayView bytes, const QString &folder)
{
    if (const auto fault = stageBytes(bytes, folder, m_tempName))
        throwFileError(fault->error, fault->path);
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
    if (const auto fault = renameOver(m_tempName, name))
        throwFileError(fault->error, fault->path);
}
