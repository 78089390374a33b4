#pragma once
// Ends the program as a close of its window when the system ends it rather than the user: SIGTERM,
// SIGHUP (the terminal that started it went away) and SIGINT, the desktop session ending, and the
// display connection breaking. Each runs the window's shut-down (settings written, sound input
// closed) before the program ends.

#include <QObject>
#include <memory>

class QSocketNotifier;
class ScopeWindow;

class SessionEnd : public QObject {
public:
    // Catches the three signals from now on; one instance at a time. The first signal reaches the
    // event loop through a pipe and closes `window`, after which the program ends by that signal;
    // a second signal, while the first is still being handled, ends it at once.
    explicit SessionEnd(ScopeWindow &window);
    // Gives the signals back their default handling.
    ~SessionEnd() override;
    SessionEnd(const SessionEnd &) = delete;
    SessionEnd &operator=(const SessionEnd &) = delete;

private:
    void endBySignal();
    static void endWithoutDisplay();

    ScopeWindow &m_window;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
