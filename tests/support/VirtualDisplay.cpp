#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>

// Last: Xlib's macros (None, KeyPress, Bool...) would clash with Qt's names.
#include <X11/XKBlib.h>

VirtualDisplay::VirtualDisplay()
{
    // The server picks a free display number and writes it to the given descriptor. Without
    // -noreset it would drop the keyboard state each time its last client leaves.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x1024x24")});
    if (!server_.waitForStarted())
        return;
    const QDeadlineTimer deadline(30000);
    QByteArray printed;
    while (!printed.contains('\n') && server_.state() == QProcess::Running &&
           server_.waitForReadyRead(int(deadline.remainingTime())))
        printed += server_.readAllStandardOutput();
    const QByteArray number = printed.trimmed();
    if (!number.isEmpty())
        name_ = QLatin1Char(':') + QString::fromLatin1(number);
}

VirtualDisplay::~VirtualDisplay()
{
    if (server_.state() == QProcess::NotRunning)
        return;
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
    const bool locked = XkbLockModifiers(display, XkbUseCoreKbd, ShiftMask, ShiftMask);
    XSync(display, False);
    XCloseDisplay(display);
    return locked;
}
