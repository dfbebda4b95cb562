#pragma once

#include "toolkit/AsyncShell.h"
#include "toolkit/ModeTimer.h"

#include <QStringList>

// The import runner: runs listregisteredvm for one queued remote host at a time and adds the
// machines each host lists to the machine list.
class ListRegisteredVM_Shell : public AsyncShell
{
    Q_OBJECT
public:
    explicit ListRegisteredVM_Shell(int periodMs = 10000, QObject *parent = nullptr);
    ~ListRegisteredVM_Shell() override;

    QString Parameters_String; // host option string of Host_String[0]
    ModeTimer *My_Timer = nullptr;
    QStringList Host_String; // import queue; element 0 is being imported

    // Starts listregisteredvm for the current host with Parameters_String, and the time-out. A
    // command that cannot be built completes as a failure of that host. False while a command runs.
    bool Run();
    void TimerAction();
    void Event_Completed();
    // The completion's work on one listing; Event_Completed hands it the command's result.
    void ImportListing(int exitCode, const QString &result);

    // Parameters_String with its host field, and only that, set to host; "" when the option string
    // does not hold current as its host.
    static QString WithHost(const QString &hostOptions, const QString &current, const QString &host);
};
