// The program: the command line, the application object, the sound input, the scope record, the
// one window and the event loop.

#include "command_line.h"
#include "error_box.h"
#include "light_face.h"
#include "pulse_device.h"
#include "render.h"
#include "scope_state.h"
#include "scope_window.h"
#include "session_end.h"
#include "sound_sources.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char *argv[])
{
    // A sound file drawn without a window: the renderer reads its own options.
    if (argc > 1 && argv[1] == std::string_view("--render")) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return runRender(arguments, std::cout, std::cerr);
    }
    // --help, --version and faulty options are answered before anything needs a display.
    const CommandLine commandLine = parseCommandLine(argc, argv);
    if (const auto exitCode = answerWithoutWindow(commandLine, std::cout, std::cerr))
        return *exitCode;
    if (commandLine.has("list-sources"))
        return printSoundSources(std::cout) ? 0 : (std::cerr << "osc: no sound server answers\n", 1);
    // On X11 the window's instance name is the desktop id, which the menu entry's StartupWMClass
    // names, so that the desktop ties the window to the entry.
    static char nameOption[] = "-name";
    static char desktopId[] = OSC_APP_ID;
    std::vector<char *> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {nameOption, desktopId});
    int argumentCount = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QApplication app(argumentCount, arguments.data());
    // The program's title names it to the desktop; the window sets its own caption, so that an
    // archive view's "Файл ..." caption stands alone.
    QApplication::setApplicationName(ApplicationTitle);
    QGuiApplication::setDesktopFileName(QStringLiteral(OSC_APP_ID));
    useLightFace();
    // The window icon comes from the artwork of the menu entry's icons, at each drawn size.
    QIcon icon;
    for (const QString &file : QDir(QStringLiteral(":/icons")).entryList())
        icon.addFile(QStringLiteral(":/icons/") + file);
    QApplication::setWindowIcon(icon);
    // The window speaks Russian, so the toolkit's own dialogs (the open-picture dialog, the boxes'
    // buttons) do too, whatever the desktop's language, where the translations are installed.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitTexts);
    PulseDevice soundCard(commandLine.has("source") ? commandLine.options.find("source")->second
                                                    : std::string());
    ScopeState scope;
    int exitCode = 0;
    {
        ScopeWindow window(scope, soundCard);
        window.setWindowIcon(icon);
        QObject::connect(&soundCard, &PulseDevice::inputLost, &window, [&window](PulseDevice::Fault fault) {
            window.showInputLost(fault == PulseDevice::Fault::ServerGone);
        });
        QObject::connect(&soundCard, &PulseDevice::inputRestored, &window, &ScopeWindow::clearInputLost);
        SessionEnd sessionEnd(window); // a signal or the session's end closes the window
        reportErrors([&] { window.startUp(); });
        window.show();
        exitCode = app.exec();
    }
    return exitCode;
}
