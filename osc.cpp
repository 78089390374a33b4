// The program: the command line, the application object, the sound input, the one window and the
// event loop.

#include "application_identity.h"
#include "error_box.h"
#include "light_face.h"
#include "live_capture.h"
#include "pictures.h"
#include "pulse_device.h"
#include "render.h"
#include "scope_window.h"
#include "session_end.h"
#include "sound_sources.h"
#include "unknown_source.h"
#include "window_command_line.h"
#include "window_system.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

int main(int argc, char *argv[])
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    // A sound file drawn without a window: the renderer reads its own options.
    if (!arguments.empty() && arguments.front() == "--render")
        return runRender(std::span(arguments).subspan(1), std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
    // The live input captured without a window: only a sound server is needed.
    if (!arguments.empty() && arguments.front() == "--capture")
        return runCapture(std::span(arguments).subspan(1), std::cout, std::cerr);
    // --help, --version and faulty options are answered before anything needs a display.
    const CommandLine commandLine = parseWindowCommandLine(arguments);
    if (const auto exitCode = answerWithoutWindow(commandLine, std::cout, std::cerr))
        return *exitCode;
    if (commandLine.has("list-sources")) {
        if (printSoundSources(std::cout))
            return 0;
        std::cerr << ProgramName << ": no sound server answers\n";
        return 1;
    }
    // On X11 the window's instance name is the desktop id, which the menu entry's StartupWMClass
    // names, so that the desktop ties the window to the entry.
    static char nameOption[] = "-name";
    static std::string desktopId = DesktopEntryId;
    std::vector<char *> qtArguments(argv, argv + argc);
    qtArguments.insert(qtArguments.begin() + 1, {nameOption, desktopId.data()});
    int qtArgumentCount = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    // Without a display the program says so in one line and exits with 1.
    const std::unique_ptr<QApplication> app = openApplication(qtArgumentCount, qtArguments.data());
    // The program's title names it to the desktop; the window sets its own caption, so that an
    // archive view's "Файл ..." caption stands alone.
    QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopEntryId));
    useLightFace();
    // The boxes and dialogs take the program's icon too.
    QApplication::setWindowIcon(applicationIcon());
    // The window speaks Russian, so the toolkit's own dialogs (the open-picture dialog, the boxes'
    // buttons) do too, whatever the desktop's language, where the translations are installed.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitTexts);
    // A source asked for by a name the server does not list: which name, and which sources there
    // are, on standard error and in one box before the window opens; the capture waits for it.
    const std::string sourceName = commandLine.value("source").value_or(std::string());
    tellAboutUnknownSource(sourceName, std::cerr);
    PulseDevice soundCard(sourceName);
    int exitCode = 0;
    {
        ScopeWindow window(soundCard);
        QObject::connect(&soundCard, &PulseDevice::inputLost, &window, [&window](PulseDevice::Fault fault) {
            window.showInputLost(fault == PulseDevice::Fault::ServerGone);
        });
        QObject::connect(&soundCard, &PulseDevice::inputRestored, &window, &ScopeWindow::clearInputLost);
        SessionEnd sessionEnd(window); // a signal or the session's end closes the window
        // The program is started in its start folder.
        reportErrors([&] { window.startUp(StartFolder::current()); });
        window.show();
        exitCode = QApplication::exec();
    }
    return exitCode;
}
