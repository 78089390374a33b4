#include "file_io.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <set>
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

// Whether this process may follow the link `link`, whose own status is `linkStatus`. A link in a
// sticky folder that every user may write to (/tmp) is followed only when it belongs to this
// process's user or to the folder's owner, the system's own rule for such folders
// (fs.protected_symlinks): anyone may put a link there under a name that another user, root above
// all, is about to write, and would have that user's file replaced through it.
bool mayFollowLink(const QByteArray &link, const struct stat &linkStatus)
{
    const qsizetype slash = link.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : link.left(slash);
    struct stat folderStatus;
    if (::stat(folder.constData(), &folderStatus) != 0)
        return false; // the link was seen in it a moment ago: no folder to judge it by, no following
    const bool sharedSticky = (folderStatus.st_mode & S_ISVTX) && (folderStatus.st_mode & S_IWOTH);
    return !sharedSticky || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folderStatus.st_uid;
}

// The path that `path` names once every link in its last component is followed (links among the
// folders on the way are left to the system). A relative link is taken from the link's own folder.
// A dangling link gives the path the link points at, so a write creates the link's target.
QByteArray resolveLinks(QByteArray path, int &error)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status;
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path; // not a link, missing, or unreadable: later steps report it
        if (!mayFollowLink(path, status)) {
            error = EACCES;
            return {};
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        if (n < 0)
            return path; // no longer a link: later steps report what it is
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

// The staged files of the process, by name, while they exist under their hidden names, so that a
// process that a signal ends removes them (abandonStagedFiles). There is one for the process, as
// there is one set of signals. A staged file is made and named under its lock, which abandoning
// them keeps: no staged file is left that was not removed, and none is named after it.
class StagedNames {
public:
    static StagedNames &ofProcess()
    {
        static StagedNames names;
        return names;
    }

    // Makes the new hidden file `name` (never an existing one) with `mode`, and keeps its name.
    // Returns the descriptor, or -1 with the error number in `error`.
    int create(const std::string &name, mode_t mode, int &error)
    {
        const std::lock_guard lock(m_mutex);
        try {
            m_names.insert(name);
        } catch (const std::bad_alloc &) {
            error = ENOMEM;
            return -1;
        }
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            error = errno;
            m_names.erase(name);
        }
        return fd;
    }

    // Gives the staged file `name` the name `target`, replacing a file of that name, or with
    // `asNew` only when there is none (EEXIST). Returns 0 or the error number; the staged name is
    // forgotten once the file has its own.
    int rename(const std::string &name, const char *target, bool asNew)
    {
        const std::lock_guard lock(m_mutex);
        int error = 0;
        if (!asNew) {
            if (::rename(name.c_str(), target) != 0)
                error = errno;
        } else if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, target, RENAME_NOREPLACE) != 0) {
            error = errno;
            if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
                // A file system without the no-replace rename: a hard link refuses an existing
                // name too.
                error = ::link(name.c_str(), target) == 0 ? 0 : errno;
                if (error == 0)
                    ::unlink(name.c_str());
            }
        }
        if (error == 0)
            m_names.erase(name);
        return error;
    }

    // Removes the staged file `name` and forgets it.
    void remove(const std::string &name)
    {
        const std::lock_guard lock(m_mutex);
        ::unlink(name.c_str());
        m_names.erase(name);
    }

    // Removes every staged file and keeps the lock: from now on none is made or named.
    void abandon()
    {
        m_mutex.lock();
        for (const std::string &name : m_names)
            ::unlink(name.c_str());
        m_names.clear();
    }

private:
    std::mutex m_mutex;
    std::set<std::string> m_names;
};

// Gives the new file `fd` the owner, group and permissions of the file it is to replace, so that
// replacing a file changes its content only. An owner or group the process may not give (a user
// other than root giving a file away) is left as it is.
int takeOwnerAndMode(int fd, const struct stat &replaced)
{
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
        if (errno != EPERM)
            return errno;
        if (::fchown(fd, uid_t(-1), replaced.st_gid) != 0 && errno != EPERM)
            return errno;
    }
    if (::fchmod(fd, replaced.st_mode & 0777) != 0 && errno != EPERM)
        return errno;
    return 0;
}

// Writes and flushes `bytes` to a new hidden file in `folder`, whose name is left in `tempName`;
// with `replaced`, the file takes that file's owner and permissions. On failure nothing is left
// behind; memory is needed only while no file exists.
std::optional<FileFault> stageBytes(QByteArrayView bytes, const QString &folder, std::string &tempName,
                                    Flush flush = Flush::BeforeNaming, const struct stat *replaced = nullptr)
{
    // Every staged file of the process has a name of its own: the process's number and a count.
    static std::atomic<unsigned> nextNumber{0};
    const std::string prefix = folder.isEmpty() ? std::string() : nativeName(folder).toStdString() + '/';
    // A hidden name of this process; O_EXCL makes sure that no existing file is ever opened, and a
    // name left over from an earlier run is passed over.
    std::string name;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        char base[64];
        std::snprintf(base, sizeof base, ".osc-%ld-%u.tmp", static_cast<long>(::getpid()), nextNumber++);
        name = prefix + base;
        int error = 0;
        fd = StagedNames::ofProcess().create(name, 0666, error);
        if (fd < 0 && ((error != EEXIST && error != EINTR) || attempt == 1000))
            return FileFault{error, QFile::decodeName(QByteArray::fromStdString(name))};
    }
    tempName = std::move(name);
    int error = replaced ? takeOwnerAndMode(fd, *replaced) : 0;
    if (!error)
        error = writeAll(fd, bytes);
    if (!error && flush == Flush::BeforeNaming)
        error = syncFile(fd);
    const int closeError = closeFile(fd);
    if (!error)
        error = closeError;
    if (error) {
        StagedNames::ofProcess().remove(tempName);
        const std::string removed = std::move(tempName);
        tempName.clear();
        return FileFault{error, QFile::decodeName(QByteArray::fromStdString(removed))};
    }
    return std::nullopt;
}

// Renames the staged file `tempName` over `name` (or, `asNew`, gives it the name only when no file
// has it: EEXIST); `tempName` is cleared once the file is named. Nothing after the naming needs
// memory, so that a named file is never reported as a failure.
std::optional<FileFault> renameOver(std::string &tempName, const QString &name,
                                    Flush flush = Flush::BeforeNaming, bool asNew = false)
{
    const QByteArray target = nativeName(name);
    // A rename would replace a read-only file too; refuse it as opening it for writing would.
    if (!asNew && ::access(target.constData(), W_OK) != 0 && errno != ENOENT)
        return FileFault{errno, name};
    const std::size_t slash = tempName.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : tempName.substr(0, slash);
    if (const int error = StagedNames::ofProcess().rename(tempName, target.constData(), asNew))
        return FileFault{error, name};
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

// Removes a staged file that is left unnamed when the object ends, an exception included.
class UnnamedStagedFile {
public:
    explicit UnnamedStagedFile(std::string &name) : m_name(name) {}
    ~UnnamedStagedFile()
    {
        if (!m_name.empty())
            StagedNames::ofProcess().remove(m_name);
    }
    UnnamedStagedFile(const UnnamedStagedFile &) = delete;
    UnnamedStagedFile &operator=(const UnnamedStagedFile &) = delete;

private:
    std::string &m_name;
};

} // namespace

QString followLinks(const QString &path, int &error)
{
    error = 0;
    const QByteArray target = resolveLinks(nativeName(path), error);
    return error == 0 ? QFile::decodeName(target) : QString();
}

namespace {

// writeFileWhole once the links of `name` are followed to `target`, whose status is `replaced`
// (none when it is missing).
std::optional<FileFault> writeWholeTo(const QString &name, const QByteArray &target,
                                      const struct stat *replaced, QByteArrayView bytes, Flush flush)
{
    if (const int refused = replaced ? nonRegularError(*replaced) : 0)
        return FileFault{refused, name};
    const QString targetPath = QFile::decodeName(target);
    // A target that may not be written is refused before anything is staged beside it.
    if (::access(target.constData(), W_OK) != 0 && errno != ENOENT)
        return FileFault{errno, name};
    const qsizetype slash = target.lastIndexOf('/');
    const QString folder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : targetPath.left(slash);
    std::string tempName;
    if (auto fault = stageBytes(bytes, folder, tempName, flush, replaced))
        return fault;
    const UnnamedStagedFile unnamed(tempName);
    return renameOver(tempName, targetPath, flush);
}

} // namespace

std::optional<FileFault> writeFileWhole(const QString &name, QByteArrayView bytes, Flush flush)
{
    int error = 0;
    const QByteArray target = resolveLinks(nativeName(name), error);
    if (error != 0)
        return FileFault{error, name};
    struct stat replaced;
    const bool replacing = ::stat(target.constData(), &replaced) == 0;
    return writeWholeTo(name, target, replacing ? &replaced : nullptr, bytes, flush);
}

std::optional<std::string> writeOutput(const QString &path, QByteArrayView bytes, Flush flush)
{
    constexpr const char *notAnOutput = "not a file, a FIFO or a character device";
    // The links are followed once, as writeFileWhole follows them; a file is written to their end.
    int error = 0;
    const QByteArray target = resolveLinks(nativeName(path), error);
    if (error != 0)
        return std::string(std::strerror(error));
    struct stat st;
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return std::string(std::strerror(EISDIR));
        if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
            return notAnOutput;
        // A stream's reader takes the bytes as they come; the FIFO or device itself stays. The
        // open of a FIFO waits for its reader, as any writer to it does. The target is no link:
        // one put in its place meanwhile is not followed, and what is opened is looked at again.
        int fd;
        do {
            fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return std::string(std::strerror(errno));
        const bool stream = ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
        error = stream ? writeAll(fd, bytes) : 0;
        if (::close(fd) != 0 && errno != EINTR && error == 0)
            error = errno;
        if (!stream)
            return notAnOutput;
        if (error != 0)
            return std::string(std::strerror(error));
        return std::nullopt;
    }
    if (const auto fault = writeWholeTo(path, target, exists ? &st : nullptr, bytes, flush))
        return std::string(std::strerror(fault->error));
    return std::nullopt;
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

void abandonStagedFiles()
{
    StagedNames::ofProcess().abandon();
}

StagedFile::StagedFile(QByteArrayView bytes, const QString &folder)
{
    if (const auto fault = stageBytes(bytes, folder, m_tempName))
        throwFileError(fault->error, fault->path);
}

StagedFile::~StagedFile()
{
    if (!m_tempName.empty())
        StagedNames::ofProcess().remove(m_tempName);
}

bool StagedFile::nameAsNew(const QString &name)
{
    const auto fault = renameOver(m_tempName, name, Flush::BeforeNaming, true);
    if (!fault)
        return true;
    if (fault->error == EEXIST)
        return false;
    throwFileError(fault->error, fault->path);
}

void StagedFile::replace(const QString &name)
{
    if (const auto fault = renameOver(m_tempName, name))
        throwFileError(fault->error, fault->path);
}
