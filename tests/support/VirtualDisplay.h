#pragma once

#include <QProcess>
#include <QString>

// An X server of its own (Xvfb) for a child program that must see the keyboard, not Qt's offscreen
// platform: a test can hold Shift down in it before the child starts, and see the child's windows.
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // ":N", or "" when the server did not come up.
    QString Name() const { return name_; }
    // Locks Shift in the server's keyboard state, which every client then reads as Shift held.
    bool HoldShift();
    // Whether a window of the process is on the screen (mapped at the top level, as Qt's own
    // windows name their process).
    bool ShowsWindowOf(qint64 pid);

private:
    QProcess server_;
    QString name_;
};
