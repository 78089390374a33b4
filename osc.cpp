// The program: the application object, the sound input, the one window Form2, the message loop.

#include "error_box.h"
#include "form.h"
#include "pulse_device.h"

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
    PulseDevice soundCard;
    InstallCaptureDevice(&soundCard);
    int exitCode = 0;
    {
        TForm2 Form2;
        reportErrors([&] { Form2.FormCreate(); });
        Form2.show();
        exitCode = app.exec();
    }
    InstallCaptureDevice(nullptr);
    return exitCode;
}
