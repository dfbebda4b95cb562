#pragma once

#include "toolkit/AsyncShell.h"
#include "toolkit/ModeTimer.h"

#include <QStringList>

// The import runner: runs listregisteredvm for one queued remote host at a time.
class ListRegisteredVM_Shell : public AsyncShell
{
    Q_OBJECT
public:
    explicit ListRegisteredVM_Shell(int periodMs = 10000, QObject *parent = nullptr);
    ~ListRegisteredVM_Shell() override;

    QString Parameters_String;
    ModeTimer *My_Timer = nullptr;
    QStringList Host_String; // import queue; element 0 is being imported

    void TimerAction();
    void Event_Completed();
};
