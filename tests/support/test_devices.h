#pragma once
// Device nodes, FIFOs and read-only files that a test makes among its own files. No test links to
// or writes through the machine's /dev or /proc: a test that needs a character device makes one of
// the same kind in its temporary folder, so that a write a broken guard lets through lands on the
// test's own node (at worst replacing it with a file) and nowhere else.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The memory devices the tests need, by their minor number (major 1 on Linux):
//   Null  reads as empty and takes every write;
//   Zero  reads as endless zero bytes and takes every write;
//   Full  reads as endless zero bytes, and every write fails with ENOSPC.
enum class MemoryDevice { Null = 3, Zero = 5, Full = 7 };

// Makes a FIFO at `path`; returns the empty string, or why there is none.
inline std::string makeFifo(const QString &path)
{
    if (::mkfifo(QFile::encodeName(path).constData(), 0666) != 0)
        return std::string("cannot make a FIFO: ") + std::strerror(errno);
    return {};
}

// A small tmpfs of its own of `bytes` mounted over `folder` (made when missing) while the object
// lives; its files go with it when it is unmounted. Mounting needs the right to mount (root, or a
// namespace that allows it).
class OwnFileSystem {
public:
    explicit OwnFileSystem(const QString &folder, std::size_t bytes = std::size_t(1) << 20)
        : m_folder(QFile::encodeName(folder)), m_options("size=" + std::to_string(bytes) + ",mode=0755")
    {
        QDir().mkpath(folder);
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", 0, m_options.c_str()) == 0)
            m_mounted = true;
        else
            m_reason = std::string("cannot mount a file system of its own: ") + std::strerror(errno);
    }
    ~OwnFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    OwnFileSystem(const OwnFileSystem &) = delete;
    OwnFileSystem &operator=(const OwnFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &reason() const { return m_reason; }
    const QByteArray &folder() const { return m_folder; }
    // Makes the file system read-only: its files then refuse writing, to root as well.
    bool makeReadOnly()
    {
        if (::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, m_options.c_str()) == 0)
            return true;
        m_reason = std::string("cannot make its own file system read-only: ") + std::strerror(errno);
        return false;
    }

private:
    QByteArray m_folder;
    std::string m_options;
    bool m_mounted = false;
    std::string m_reason;
};

// A folder in a test's temporary folder where character devices can be made and opened. Where the
// temporary folder's file system refuses devices (mounted nodev, as a /tmp on tmpfs often is), a
// file system of its own is mounted over the folder.
class DeviceFolder {
public:
    explicit DeviceFolder(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        struct statvfs fs;
        if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_flag & ST_NODEV)) {
            m_own = std::make_unique<OwnFileSystem>(folder);
            if (!m_own->mounted())
                m_reason =
                    "the temporary folder's file system allows no devices (nodev), and " + m_own->reason();
        }
    }

    QString path(const QString &name) const { return QDir(m_folder).filePath(name); }

    // Makes `device` as `name` in the folder and sees that it opens and behaves as that device;
    // returns the empty string, or why there is none (making a device needs root, and a
    // container's device rules may refuse opening one).
    std::string make(const QString &name, MemoryDevice device) const
    {
        if (!m_reason.empty())
            return m_reason;
        const QByteArray native = QFile::encodeName(path(name));
        if (::mknod(native.constData(), S_IFCHR | 0666, makedev(1, unsigned(device))) != 0)
            return std::string("cannot make a character device: ") + std::strerror(errno);
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            const std::string reason =
                std::string("cannot open a character device made here: ") + std::strerror(errno);
            ::unlink(native.constData());
            return reason;
        }
        char byte = 'x';
        const ssize_t read = ::read(fd, &byte, 1);
        const ssize_t written = ::write(fd, &byte, 1);
        const int writeError = errno;
        ::close(fd);
        const bool behaves = device == MemoryDevice::Null ? read == 0 && written == 1
                             : device == MemoryDevice::Zero
                                 ? read == 1 && byte == 0 && written == 1
                                 : read == 1 && written < 0 && writeError == ENOSPC;
        if (!behaves) {
            ::unlink(native.constData());
            return "the character device made here does not behave as the memory device it was made as";
        }
        return {};
    }

private:
    QString m_folder;
    std::unique_ptr<OwnFileSystem> m_own;
    std::string m_reason;
};

// A file holding `bytes` that reads but refuses writing, to root as well: for root it lies on a
// read-only file system of its own mounted over `folder`, for anyone else it is a file without the
// right to write in `folder`.
class ReadOnlyFile {
public:
    ReadOnlyFile(const QString &folder, const QString &name, const QByteArray &bytes)
        : m_path(QDir(folder).filePath(name))
    {
        if (::geteuid() == 0) {
            m_own = std::make_unique<OwnFileSystem>(folder);
            if (!m_own->mounted()) {
                m_reason = m_own->reason();
                return;
            }
        } else {
            QDir().mkpath(folder);
        }
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            m_reason = "cannot write the file: " + file.errorString().toStdString();
            return;
        }
        file.close();
        if (m_own ? !m_own->makeReadOnly() : !file.setPermissions(QFileDevice::ReadOwner))
            m_reason = m_own ? m_own->reason() : "cannot take the right to write away";
    }

    QString path() const { return m_path; }
    // Why there is no such file, or empty.
    const std::string &reason() const { return m_reason; }

private:
    QString m_path;
    std::unique_ptr<OwnFileSystem> m_own;
    std::string m_reason;
};
