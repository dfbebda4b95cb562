#include "poller/ListProcessVistrel_Shell.h"

ListProcessVistrel_Shell::ListProcessVistrel_Shell(int periodMs, QObject *parent) : AsyncShell(parent)
{
    My_Timer = new ModeTimer(this);
    My_Timer->SetPeriod(periodMs);
    My_Timer->SetAction([this] { TimerAction(); });
    connect(this, &AsyncShell::Completed, this, [this] { Event_Completed(); });
}

ListProcessVistrel_Shell::~ListProcessVistrel_Shell() = default;

void ListProcessVistrel_Shell::Run()
{
    if (IsRunning())
        return;
}

void ListProcessVistrel_Shell::Process() {}

void ListProcessVistrel_Shell::Vistrel() {}

void ListProcessVistrel_Shell::TimerAction()
{
    if (IsRunning())
        Close();
}

void ListProcessVistrel_Shell::Event_Completed()
{
    My_Timer->SetMode(ModeTimer::Off);
}
