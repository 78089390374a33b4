#include "window_system.h"

#include "application_identity.h"

#include <QByteArray>
#include <QList>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::string environmentValue(const char *name)
{
    return qEnvironmentVariable(name).toStdString();
}

// Whether one of the platforms in `platform` (the toolkit tries a list separated by ';' in turn)
// is called `name`, with or without a variant ("wayland-egl").
bool namesPlatform(std::string_view platform, std::string_view name)
{
    while (!platform.empty()) {
        const std::size_t end = platform.find(';');
        const std::string_view entry = platform.substr(0, end);
        if (entry.starts_with(name))
            return true;
        platform = end == std::string_view::npos ? std::string_view() : platform.substr(end + 1);
    }
    return false;
}

// A message of the toolkit's while it opens, kept to be passed on.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

// The toolkit's messages while openApplication makes the application object. The message handler
// is a plain function, so what it collects has to live outside it; nothing else touches this.
std::vector<HeldMessage> *heldMessages = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // The toolkit gives up on its platform and would abort. Nothing of the program's runs yet
        // that would need to be ended: the process ends here, without the toolkit's own lines.
        const std::string message = noDisplayMessage(WindowSystemEnvironment::current());
        std::fputs(message.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    heldMessages->push_back({type, context.file, context.line, context.function, context.category, text});
}

} // namespace

WindowSystemEnvironment WindowSystemEnvironment::current()
{
    return {environmentValue("QT_QPA_PLATFORM"), environmentValue("DISPLAY"),
            environmentValue("WAYLAND_DISPLAY")};
}

std::string noDisplayMessage(const WindowSystemEnvironment &environment)
{
    const std::string start = std::string(ProgramName) + ": ";
    // The toolkit's default platform is one of the two, whichever the desktop's session is.
    const bool anyPlatform = environment.platform.empty();
    const bool x11 = anyPlatform || namesPlatform(environment.platform, "xcb");
    const bool wayland = anyPlatform || namesPlatform(environment.platform, "wayland");
    if (!x11 && !wayland)
        return start + "cannot open the window platform '" + environment.platform + "' (QT_QPA_PLATFORM)\n";
    const bool displaySet = x11 && !environment.display.empty();
    const bool waylandSet = wayland && !environment.waylandDisplay.empty();
    if (!displaySet && !waylandSet) {
        const std::string unset = x11 && wayland ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                                  : x11          ? "DISPLAY is not set"
                                                 : "WAYLAND_DISPLAY is not set";
        return start + "no display to open the window on: " + unset + "\n";
    }
    const std::string x11Display = "the display '" + environment.display + "'";
    const std::string waylandDisplay = "the Wayland display '" + environment.waylandDisplay + "'";
    const std::string displays = displaySet && waylandSet ? x11Display + " nor " + waylandDisplay
                                 : displaySet             ? x11Display
                                                          : waylandDisplay;
    return start + "cannot open " + displays + "\n";
}

std::unique_ptr<QApplication> openApplication(int &argc, char **argv)
{
    std::vector<HeldMessage> held;
    heldMessages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    heldMessages = nullptr;
    for (const HeldMessage &message : held) {
        // A context's names are null where the build records none.
        const auto name = [](const QByteArray &text) { return text.isNull() ? nullptr : text.constData(); };
        const QMessageLogContext context(name(message.file), message.line, name(message.function),
                                         name(message.category));
        qt_message_output(message.type, context, message.text);
    }
    return application;
}
