// libFuzzer target: arbitrary bytes as osc.dat. Reading must end normally or with one of the
// settings file's messages, leave settings within their ranges, and a file that reads whole must
// write back to a file that reads back to itself (settings_checks.h). Any broken rule aborts, so
// libFuzzer keeps the input.

#include "settings_checks.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// One folder for the whole run in the temporary folder ($TMPDIR): each input is written to a file,
// and the settings writer flushes what it writes to the disk.
const QString &workFolder()
{
    static const QString folder = [] {
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/osc-fuzz-settings-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        const QString made = QString::fromLocal8Bit(pattern);
        std::atexit([] { QDir(workFolder()).removeRecursively(); });
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = QDir(workFolder()).filePath(QStringLiteral("osc.dat"));
    QFile input(path);
    if (!input.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        input.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        std::abort();
    input.close();

    const QString broken = settings_checks::checkSettingsFile(path);
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "settings rule broken: %s\n", qPrintable(broken));
        std::abort();
    }
    return 0;
}
