#include "unknown_source.h"

#include "application_identity.h"
#include "error_box.h"

#include <QMessageBox>
#include <sstream>

QString unknownSourceBoxText(std::string_view name, const std::vector<SoundSource> &sources)
{
    const QString source = QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (sources.empty()) {
        return QStringLiteral("Источника звука «%1» нет, и звуковой сервер не знает ни одного источника. "
                              "Захват начнётся сам, когда он появится.")
            .arg(source);
    }
    std::ostringstream list;
    writeSoundSources(list, sources);
    QString listed = QString::fromStdString(list.str());
    listed.chop(1); // the last line's newline
    return QStringLiteral("Источника звука «%1» нет. Захват начнётся сам, когда он появится.\n\n"
                          "Источники звукового сервера (* — по умолчанию):\n%2")
        .arg(source, listed);
}

bool tellAboutUnknownSource(const std::string &name, std::ostream &err)
{
    std::vector<SoundSource> sources;
    if (name.empty() || !listSoundSources(sources))
        return false;
    const std::string message = unknownSourceMessage(name, sources);
    if (message.empty())
        return false;
    err << ProgramName << ": " << message << std::flush;
    // The window's box about a source that went away looks the same.
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(ApplicationTitle),
                    unknownSourceBoxText(name, sources), QMessageBox::Ok);
    // Source names and descriptions are the server's: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    fitBoxToTitle(box);
    box.exec();
    return true;
}
