/*
 * Sends three end events to the same quit callback: the session manager's commit-data request, the
 * application's aboutToQuit, and the signals SIGTERM, SIGINT and SIGHUP. A signal reaches the
 * event loop through a socket pair: the handler writes one byte to the write end, and a socket
 * notifier on the read end wakes readSignals, which drains the socket and calls quit. The write
 * end is a file-scope global because the handler cannot reach the object.
 */
#include "app/SessionEndWatcher.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int QuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may do next to nothing: it only wakes the event loop through this socket.
volatile sig_atomic_t WriteEnd = -1;

void OnSignal(int number)
{
    // write may change errno, and the interrupted code must see it as it was.
    const int saved = errno;
    const char byte = char(number);
    if (WriteEnd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(WriteEnd, &byte, 1);
    errno = saved;
}

} // namespace

SessionEndWatcher::SessionEndWatcher(QGuiApplication &gui, std::function<void()> quit) : quit_(std::move(quit))
{
#ifndef QT_NO_SESSIONMANAGER
    connect(&gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { quit_(); });
#endif
    connect(&gui, &QCoreApplication::aboutToQuit, this, [this] { quit_(); });

    int ends[2];
    // Without the socket pair no handler is installed; the session and aboutToQuit connections
    // still work.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    readEnd_ = ends[0];
    WriteEnd = ends[1];
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignals(); });

    for (const int number : QuitSignals) {
        struct sigaction previous = {};
        if (::sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes system calls cut short by the signal resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

SessionEndWatcher::~SessionEndWatcher()
{
    for (const int number : QuitSignals) {
        struct sigaction current = {};
        // Only handlers that are still OnSignal are reset, so a handler installed later by other
        // code stays.
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == OnSignal)
            ::signal(number, SIG_DFL);
    }
    if (readEnd_ >= 0) {
        const int writeEnd = WriteEnd;
        // The handler's target is cleared before the close, so a signal arriving meanwhile writes
        // nowhere.
        WriteEnd = -1;
        ::close(writeEnd);
        ::close(readEnd_);
    }
}

void SessionEndWatcher::readSignals()
{
    char bytes[64];
    bool any = false;
    // The socket is non-blocking: the loop reads until nothing is left, so several pending signals
    // lead to one quit call.
    while (::read(readEnd_, bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        quit_();
}
