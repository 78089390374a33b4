// The program: the application object, the sound input, the scope record, the one window and the
// event loop.

#include "error_box.h"
#include "scope_state.h"
#include "scope_window.h"
#include "session_end.h"
#include "sound_device.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The program's title names it to the desktop; the window sets its own caption, so that an
    // archive view's "Файл ..." caption stands alone.
    QApplication::setApplicationName(ApplicationTitle);
    // The window speaks Russian, so the toolkit's own dialogs (the open-picture dialog, the boxes'
    // buttons) do too, whatever the desktop's language, where the translations are installed.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitTexts);
    SoundDevice soundCard;
    ScopeState scope;
    int exitCode = 0;
    {
        ScopeWindow window(scope, soundCard);
        SessionEnd sessionEnd(window); // a signal or the session's end closes the window
        reportErrors([&] { window.startUp(); });
        window.show();
        exitCode = app.exec();
    }
    exitSkippingStaticTeardown(exitCode);
}
