#pragma once
// What the tools without a window (--render, --capture) share with Qt: a GUI application on the
// offscreen platform for the screen's fonts, and Qt's own notes kept off their standard error.

#include <QGuiApplication>
#include <memory>

// The screen draws its readouts with the system's fonts, which need a GUI application. Without a
// display the offscreen platform gives the same fonts and the same glyphs. None is made when the
// process has an application already; raises RenderError when that one is no GUI application.
std::unique_ptr<QGuiApplication> offscreenApplication();

// While it lives, Qt's notes (a missing runtime folder, a substituted font) are not shown: a
// tool's standard error holds only its own lines, and Qt's only when something fails.
class QuietQt {
public:
    QuietQt();
    ~QuietQt();
    QuietQt(const QuietQt &) = delete;
    QuietQt &operator=(const QuietQt &) = delete;

private:
    QtMessageHandler m_previous;
};
