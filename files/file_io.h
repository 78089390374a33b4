#pragma once
// File and folder operations shared by the settings file and the archive. Every failure is raised
// as a ScopeError carrying the platform's text for the error (fileErrorMessage), so the error box
// reads the same whichever file operation failed.

#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>

// The text shown for a failed file or folder operation on `path`:
//   "File not found"       the file or folder itself does not exist
//   "Invalid filename"     a folder on the way to it does not exist, or the name is not usable
//   "Too many open files"
//   "File access denied"   missing rights, a read-only medium, or a folder, FIFO or device where a
//                          file belongs
//   "I/O error %d"         anything else, with the system error number
QString fileErrorMessage(int error, const QString &path);

// Raises fileErrorMessage(error, path).
[[noreturn]] void throwFileError(int error, const QString &path);

// Opens `path` for reading without ever waiting: only a regular file (a link is followed) is opened.
// Returns the descriptor, or -1 with the error number in `error`: EISDIR for a folder, EACCES for a
// FIFO, a device or a socket, else the error of the open.
int openRegularFile(const QString &path, int &error);

// The error number that writing or replacing `path` as a file meets before anything is written:
// EISDIR or EACCES when it names (through any links) something other than a regular file, else 0
// (a missing file can be created).
int nonRegularFileError(const QString &path);

// A single-byte text file read line by line the way the settings file and the archive counter are
// read. A line ends at LF or CR LF; a CR that no LF follows is dropped from the line; a Ctrl+Z
// character (1A hexadecimal) ends the file. Past the end every line reads as empty text. Only a
// regular file is read, and a line longer than MaxLineLength characters is refused as an error
// (EFBIG), so a FIFO, a device or a huge file never holds the program up.
class TextFileReader {
public:
    // Far longer than any line the program writes or reads meaningfully.
    static constexpr std::size_t MaxLineLength = 65536;

    // Opens `path` for reading; raises the file error when it cannot.
    explicit TextFileReader(const QString &path);
    ~TextFileReader();
    TextFileReader(const TextFileReader &) = delete;
    TextFileReader &operator=(const TextFileReader &) = delete;

    // The next line's first `maxChars` characters; the rest of the line is skipped. Raises the file
    // error when reading fails or the line is longer than MaxLineLength.
    std::string readLine(std::size_t maxChars);
    // Closes the file, raising the error of a failed close. The destructor closes quietly.
    void close();

private:
    int nextByte(); // -1 at the end of the file
    int peekByte();

    QString m_path;
    int m_fd = -1;
    bool m_atEnd = false;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    char m_buffer[4096];
};

// Writes every byte to the open descriptor `fd`, going on after short writes; returns 0 or the
// error number.
int writeAll(int fd, QByteArrayView bytes);

// A failed file operation: the system's error number, and the path that the window's text for it
// (fileErrorMessage) is worded for.
struct FileFault {
    int error = 0;
    QString path;
};

// When a file written whole reaches the disk: flushed before it is named (and its folder after it
// is), or, for many files written together, left to the system until flushFileSystem. Either way
// the file appears under its name whole or not at all.
enum class Flush { BeforeNaming, Later };

// replaceFile reporting its failure instead of raising it: nothing when the file was written
// whole, else the fault, with the existing file as it was and no staged file left behind.
std::optional<FileFault> writeFileWhole(const QString &name, QByteArrayView bytes,
                                        Flush flush = Flush::BeforeNaming);

// Writes `bytes` to the output named `path`. A file (or a missing one) is written whole or not at
// all, by writeFileWhole: staged beside it, checked and flushed as `flush` says, and renamed over
// it, so that a failure leaves an existing file exactly as it was, and a replaced file keeps its
// owner and permissions. A FIFO or a character device (a link to one followed) takes the bytes as a
// stream and stays what it is; anything else is refused. Links are followed as followLinks follows
// them: another user's link in a sticky folder that everyone may write to is refused. Returns
// nothing when the bytes are written, else the reason: the system's text for the error (strerror),
// or "not a file, a FIFO or a character device".
std::optional<std::string> writeOutput(const QString &path, QByteArrayView bytes,
                                       Flush flush = Flush::BeforeNaming);

// Flushes to the disk what has been written to the file system that holds `folder` (syncfs), the
// files written with Flush::Later and their names among it. Returns 0 or the error number.
int flushFileSystem(const QString &folder);

// Writes `bytes` as the whole of file `name` in one step (a StagedFile beside it, renamed over it):
// a failed write leaves the old file as it was. The new file keeps the old one's owner and group
// (where the process may give them) and its permissions. A link is followed as followLinks follows
// it and its target replaced, so the link stays a link; a dangling link gets its target created. A
// link that may not be followed, a folder, FIFO or device is refused.
void replaceFile(const QString &name, QByteArrayView bytes);

// The path that `path` names once every link in its last component is followed (links among the
// folders on the way are left to the system); a relative link is taken from its own folder, and a
// dangling link gives the path it points at. Empty, with the error number in `error`, for too many
// links (ELOOP), one too long (ENAMETOOLONG), or a link that may not be followed (EACCES): in a
// sticky folder that every user may write to (/tmp), a link is followed only when it belongs to
// this process's user or to the folder's owner, as the system's fs.protected_symlinks rule has it.
QString followLinks(const QString &path, int &error);

// Removes every staged file of the process (StagedFile's, writeFileWhole's) that has no name of
// its own yet, and holds back for good every thread that then makes or names one. For a process
// that ends right after, on a signal: what is written and named stays, nothing half-made is left
// behind, and no write fails meanwhile to be reported.
void abandonStagedFiles();

// A file that is written whole before it gets its name, so that a failed write never leaves a
// part-written file under that name: the bytes go to a new hidden file in `folder` (the working
// directory by default), which is flushed to the disk (fsync) before it is named. The hidden file
// is removed when the object ends, unless it was named.
class StagedFile {
public:
    // Writes and flushes the bytes; raises the file error on failure, leaving nothing behind.
    explicit StagedFile(QByteArrayView bytes, const QString &folder = QString());
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Gives the file the name `name` unless a file of that name exists; returns false when one
    // does (it is left untouched). Raises the file error on any other failure.
    bool nameAsNew(const QString &name);
    // Renames the file over `name`, replacing an existing file in one step. An existing `name`
    // that may not be written to (a read-only file) is refused as a write to it would be. `name`
    // must lie in the staging folder; a link named `name` is replaced itself (see replaceFile).
    void replace(const QString &name);

private:
    std::string m_tempName;
};
