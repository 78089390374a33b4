/*
 * Makes an offscreen GUI application when the process has none, and filters Qt's process-wide
 * messages while a QuietQt lives.
 */
#include "tool_application.h"

#include "application_identity.h"
#include "render_error.h"

#include <cstdio>
#include <string>

namespace {

void keepQtQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s: %s\n", ProgramName, message.toLocal8Bit().constData());
}

} // namespace

std::unique_ptr<QGuiApplication> offscreenApplication()
{
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            throw RenderError("the renderer needs a GUI application for its fonts");
        return nullptr;
    }
    // Must precede the constructor, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QGuiApplication keeps referring to argc and argv after this call returns.
    static int argc = 1;
    static std::string name = ProgramName;
    static char *argv[] = {name.data(), nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

QuietQt::QuietQt() : m_previous(qInstallMessageHandler(keepQtQuiet)) {}

QuietQt::~QuietQt()
{
    // Nested objects must end in reverse order, or an outdated handler is put back.
    qInstallMessageHandler(m_previous);
}
