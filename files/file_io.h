#pragma once
// File and folder operations shared by the settings file and the archive. Every failure is raised
// as a ScopeError carrying the platform's text for the error (fileErrorMessage), so the error box
// reads the same whichever file operation failed.

#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <string>

// The text shown for a failed file or folder operation on `path`:
//   "File not found"       the file or folder itself does not exist
//   "Invalid filename"     a folder on the way to it does not exist, or the name is not usable
//   "Too many open files"
//   "File access denied"   missing rights, a read-only medium, or a folder where a file belongs
//   "I/O error %d"         anything else, with the system error number
QString fileErrorMessage(int error, const QString &path);

// Raises fileErrorMessage(error, path).
[[noreturn]] void throwFileError(int error, const QString &path);

// Makes `path` the process's working directory; raises the file error when it cannot.
void changeDirectory(const QString &path);

// A single-byte text file read line by line the way the settings file and the archive counter are
// read. A line ends at LF or CR LF; a CR that no LF follows is dropped from the line; a Ctrl+Z
// character (1A hexadecimal) ends the file. Past the end every line reads as empty text.
class TextFileReader {
public:
    // Opens `path` for reading; raises the file error when it cannot.
    explicit TextFileReader(const QString &path);
    ~TextFileReader();
    TextFileReader(const TextFileReader &) = delete;
    TextFileReader &operator=(const TextFileReader &) = delete;

    // The next line's first `maxChars` characters; the rest of the line is skipped. Raises the file
    // error when reading fails.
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

// Creates file `name` in the working directory anew (truncating what it held) and writes `bytes`.
void rewriteFile(const QString &name, QByteArrayView bytes);

// A file in the working directory that is written whole before it gets its name, so that a failed
// write never leaves a part-written file under that name: the bytes go to a new hidden file,
// which is flushed to the disk (fsync) before it is named. The hidden file is removed when the
// object ends, unless it was named.
class StagedFile {
public:
    // Writes and flushes the bytes; raises the file error on failure, leaving nothing behind.
    explicit StagedFile(QByteArrayView bytes);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Gives the file the name `name` unless a file of that name exists; returns false when one
    // does (it is left untouched). Raises the file error on any other failure.
    bool nameAsNew(const QString &name);
    // Renames the file over `name`, replacing an existing file in one step. An existing `name`
    // that may not be written to (a read-only file) is refused as a write to it would be.
    void replace(const QString &name);

private:
    std::string m_tempName;
};
