#include "session_end.h"

#include "scope_window.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// What the signal handler may touch: a handler has no other way to reach the program. Only the
// pipe's write end and a flag; everything else happens in the event loop.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signalled = 0;
// The window the display-loss handler shuts down; null when there is none.
ScopeWindow *g_window = nullptr;

void restoreDefault(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Async-signal-safe only: sigaction, raise, write, errno.
void onSignal(int signal)
{
    if (g_signalled) {
        // A second signal: the first one's close is taking too long (or waits for an answer).
        restoreDefault(signal);
        ::raise(signal); // delivered with its default action as soon as this handler returns
        return;
    }
    g_signalled = signal;
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

SessionEnd::SessionEnd(ScopeWindow &window) : m_window(window)
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &SessionEnd::endBySignal);
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : EndingSignals)
            ::sigaction(signal, &action, nullptr);
    }

    // The desktop session ending: the window closes as if the user closed it, and the program
    // ends with its last window.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &) { m_window.close(); });
    }

    // The display connection breaking: the toolkit's display plugin then calls exit() from inside
    // the event loop, with no event or signal before. exit() runs the handlers registered here;
    // the window is shut down there without boxes, since nothing can be shown any more. The
    // program's own ending leaves through _Exit and never reaches it.
    g_window = &window;
    static const bool registered = std::atexit(&SessionEnd::endWithoutDisplay) == 0;
    (void)registered;
}

SessionEnd::~SessionEnd()
{
    for (int signal : EndingSignals)
        restoreDefault(signal);
    m_notifier.reset();
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    g_signalled = 0;
    g_window = nullptr;
}

void SessionEnd::endBySignal()
{
    unsigned char byte = 0;
    if (::read(g_pipe[0], &byte, 1) != 1)
        return;
    const int signal = byte;
    m_notifier->setEnabled(false);
    m_window.close(); // the window's close: settings written, sound input closed
    // Ends as the signal would have, so that whoever sent it sees it obeyed.
    std::fflush(stdout);
    std::fflush(stderr);
    restoreDefault(signal);
    ::raise(signal);
}

void SessionEnd::endWithoutDisplay()
{
    if (g_window && !g_signalled)
        g_window->shutDown(ScopeWindow::ShutDownFailure::Ignored);
}
