#include "runners/StopStartRun_Shell.h"

StopStartRun_Shell::StopStartRun_Shell(QObject *parent) : AsyncShell(parent)
{
    My_Timer = new ModeTimer(this);
    My_Timer->SetAction([this] { TimerAction(); });
    connect(this, &AsyncShell::Completed, this, [this] { Event_Completed(); });
}

StopStartRun_Shell::~StopStartRun_Shell() = default;

void StopStartRun_Shell::Run() {}

void StopStartRun_Shell::TimerAction()
{
    if (IsRunning())
        Close();
}

void StopStartRun_Shell::Event_Completed()
{
    My_Timer->SetMode(ModeTimer::Off);
}

void StopStartRun_Shell::ShellCompleted(AsyncShell *) {}
