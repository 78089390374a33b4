#pragma once
// Opening the window system. When the toolkit finds no display to open (neither DISPLAY nor
// WAYLAND_DISPLAY set, a display that does not answer, a platform that is not there) it prints
// several lines of its own and aborts the program; the program says so in one line of its own on
// standard error instead, and exits with status 1.

#include <QApplication>
#include <memory>
#include <string>
#include <string_view>

// What the window system's environment names: the platform asked for (QT_QPA_PLATFORM; empty for
// the toolkit's default), DISPLAY and WAYLAND_DISPLAY, each empty when unset.
struct WindowSystemEnvironment {
    std::string platform;
    std::string display;
    std::string waylandDisplay;

    // The process's environment.
    static WindowSystemEnvironment current();
};

// The line, with the program's name and ending in a newline, that standard error gets when no
// window could be opened in `environment`.
std::string noDisplayMessage(const WindowSystemEnvironment &environment);

// Makes the application object on `argc` and `argv`, which outlive it. When the toolkit cannot open
// its platform, writes noDisplayMessage to standard error and ends the process with exit status 1.
// The toolkit's messages while it opens are held back, and passed on once it has opened.
std::unique_ptr<QApplication> openApplication(int &argc, char **argv);
