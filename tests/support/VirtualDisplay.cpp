/*
 * Starts a private Xvfb server at construction, reads its display number from the server's output,
 * and stops the server on destruction. Two methods each open a short connection to that display:
 * one locks Shift in the server's keyboard state, and one looks for a viewable top-level window
 * that carries a given process id. Both return false when the server never reported a name or the
 * connection fails.
 */
#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>

// Last: Xlib's macros (None, KeyPress, Bool...) would clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>

VirtualDisplay::VirtualDisplay()
{
    // The server picks a free display number and writes it to the given descriptor. Without
    // -noreset it would drop the keyboard state each time its last client leaves.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x1024x24")});
    // If Xvfb cannot start, name_ stays empty and both queries return false.
    if (!server_.waitForStarted())
        return;
    // One 30-second deadline covers all the reads together, not each read.
    const QDeadlineTimer deadline(30000);
    QByteArray printed;
    // Reads until a whole line has arrived, the server exits or the deadline lapses; "-displayfd
    // 1" sends the number to standard output.
    while (!printed.contains('\n') && server_.state() == QProcess::Running &&
           server_.waitForReadyRead(int(deadline.remainingTime())))
        printed += server_.readAllStandardOutput();
    // trimmed drops the newline: output "99\n" gives the name ":99".
    const QByteArray number = printed.trimmed();
    if (!number.isEmpty())
        name_ = QLatin1Char(':') + QString::fromLatin1(number);
}

VirtualDisplay::~VirtualDisplay()
{
    if (server_.state() == QProcess::NotRunning)
        return;
    // Asks the server to end first and kills it only if it is still running after 10 seconds.
    server_.terminate();
    if (!server_.waitForFinished(10000))
        server_.kill();
}

bool VirtualDisplay::HoldShift()
{
    if (name_.isEmpty())
        return false;
    Display *display = XOpenDisplay(name_.toLatin1().constData());
    if (!display)
        return false;
    // Locking keeps Shift in effect without a key held down; XSync waits until the server has
    // applied it, before the connection closes.
    const bool locked = XkbLockModifiers(display, XkbUseCoreKbd, ShiftMask, ShiftMask);
    XSync(display, False);
    XCloseDisplay(display);
    return locked;
}

bool VirtualDisplay::ShowsWindowOf(qint64 pid)
{
    if (name_.isEmpty())
        return false;
    Display *display = XOpenDisplay(name_.toLatin1().constData());
    if (!display)
        return false;
    bool shown = false;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root window are checked, that is, the top-level windows.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !shown; ++i) {
            XWindowAttributes attributes;
            // A window that is not viewable is skipped even when it carries the pid.
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *value = nullptr;
            // Asks for one 32-bit CARDINAL; Xlib returns format-32 data as unsigned long items,
            // hence the cast.
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &value) == Success &&
                value && format == 32 && items == 1)
                shown = qint64(*reinterpret_cast<unsigned long *>(value)) == pid;
            // The property buffer is freed on each pass, whether or not it matched.
            if (value)
                XFree(value);
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(display);
    return shown;
}
