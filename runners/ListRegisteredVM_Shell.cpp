#include "runners/ListRegisteredVM_Shell.h"

ListRegisteredVM_Shell::ListRegisteredVM_Shell(int periodMs, QObject *parent) : AsyncShell(parent)
{
    My_Timer = new ModeTimer(this);
    My_Timer->SetPeriod(periodMs);
    My_Timer->SetAction([this] { TimerAction(); });
    connect(this, &AsyncShell::Completed, this, [this] { Event_Completed(); });
}

ListRegisteredVM_Shell::~ListRegisteredVM_Shell() = default;

void ListRegisteredVM_Shell::TimerAction()
{
    if (IsRunning())
        Close();
}

void ListRegisteredVM_Shell::Event_Completed()
{
    My_Timer->SetMode(ModeTimer::Off);
}
