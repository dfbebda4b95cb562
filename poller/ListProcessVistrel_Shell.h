#pragma once

#include "toolkit/AsyncShell.h"
#include "toolkit/ModeTimer.h"

#include <QStringList>

// The guest poller: one long-lived vmrun runner that polls the machines, lists guest processes and
// captures guest screens.
class ListProcessVistrel_Shell : public AsyncShell
{
    Q_OBJECT
public:
    explicit ListProcessVistrel_Shell(int periodMs = 10000, QObject *parent = nullptr);
    ~ListProcessVistrel_Shell() override;

    QStringList Host_String; // hosts still to list this cycle; "" (the local machines) first
    bool ListRegisteredVM_Boolean = false;
    bool Process_Boolean = false;
    bool Vistrel_Boolean = false;
    bool Exit_Boolean = false;
    ModeTimer *My_Timer = nullptr;

    void Run();
    void Process();
    void Vistrel();
    void TimerAction();
    void Event_Completed();
};
