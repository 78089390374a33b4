#include "archive.h"

#include "errors.h"
#include "file_io.h"
#include "gif_picture.h"
#include "numbers.h"
#include "snapshot_sound.h"
#include "start_folder_paths.h"

#include <QFile>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t CounterLength = 16;
constexpr int NumberCount = 65536;

QString pictureName(int number)
{
    return QString::number(number) + QStringLiteral(".gif");
}

QString soundName(int number)
{
    return QString::number(number) + QStringLiteral(".wav");
}

QByteArray counterText(int number)
{
    return QByteArray::number(number) + "\r\n";
}

// The path of the file `name` in the archive folder `folder`.
QString inFolder(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

bool isStored(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return true;
    if (errno != ENOENT)
        throwFileError(errno, path);
    return false;
}

// The first number from `start` on (modulo 65536) under which no picture is stored in `folder`,
// and, when `withSound`, no sound file either: a sound file is never paired with a picture not
// drawn from it.
int firstFreeNumber(const QString &folder, int start, bool withSound)
{
    for (int k = 0; k < NumberCount; ++k) {
        const int number = (start + k) % NumberCount;
        if (!isStored(inFolder(folder, pictureName(number))) &&
            !(withSound && isStored(inFolder(folder, soundName(number)))))
            return number;
    }
    throwFileError(EEXIST, QString()); // all 65536 numbers hold pictures
}

// The sound file of `sound` staged in `folder` beside the picture, or why it could not be;
// nothing without a sound.
struct StagedSound {
    StagedSound(const SnapshotSound *sound, const QString &folder)
    {
        if (!sound)
            return;
        try {
            file.emplace(encodeSnapshotSound(*sound), folder);
        } catch (const ScopeError &error) {
            fault = error.message();
        }
    }
    std::optional<StagedFile> file;
    QString fault;
};

// `busy` for as long as the object lives, so that its end is told on every path.
class BusyScope {
public:
    explicit BusyScope(BusyIndicator &busy) : m_busy(busy) { m_busy.begin(); }
    ~BusyScope() { m_busy.end(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    BusyIndicator &m_busy;
};

} // namespace

std::uint16_t nextArchiveNumber(std::string_view counterLine)
{
    const std::int32_t counter = parseLenientInt(counterLine.substr(0, CounterLength));
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(counter) + 1u);
}

QString storeInArchive(const StartFolder &startFolder, const QImage &screen, BusyIndicator &busy,
                       const SnapshotSound *sound)
{
    // The start folder's path is kept whole, however long, so the paths formed from it are whole.
    const QString archiveDir = startFolder.archiveFolder();
    requireFolder(archiveDir);
    const QString counterPath = startFolder.archiveCounter();

    TextFileReader counterFile(counterPath);
    const std::string counterLine = counterFile.readLine(CounterLength);
    counterFile.close();

    // A number whose picture is already stored (the counter came round past 65535, or the counter
    // file was edited) is passed over: a stored picture is never replaced.
    const bool withSound = sound != nullptr;
    int number = firstFreeNumber(archiveDir, nextArchiveNumber(counterLine), withSound);
    replaceFile(counterPath, counterText(number));
    QString soundFault;
    {
        const BusyScope busyWriting(busy);
        StagedFile picture(encodeArchiveGif(screen), archiveDir);
        // The picture is stored whatever becomes of its sound file.
        StagedSound staged(sound, archiveDir);
        for (int attempt = 1; !picture.nameAsNew(inFolder(archiveDir, pictureName(number))); ++attempt) {
            // Stored by another program since it was looked up: take the next free number.
            if (attempt >= NumberCount)
                throwFileError(EEXIST, QString());
            number = firstFreeNumber(archiveDir, (number + 1) % NumberCount, withSound);
            replaceFile(counterPath, counterText(number));
        }
        if (staged.file) {
            try {
                if (!staged.file->nameAsNew(inFolder(archiveDir, soundName(number))))
                    soundFault = fileErrorMessage(EEXIST, soundName(number));
            } catch (const ScopeError &error) {
                soundFault = error.message();
            }
        } else {
            soundFault = staged.fault;
        }
    }
    if (!soundFault.isEmpty())
        throw ScopeError(QStringLiteral("%1 is stored without its sound file %2: %3")
                             .arg(pictureName(number), soundName(number), soundFault));
    return inFolder(archiveDir, pictureName(number));
}

bool canOpenForReading(const QString &path)
{
    int error = 0;
    const int fd = openRegularFile(path, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
