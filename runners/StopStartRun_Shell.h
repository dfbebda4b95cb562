#pragma once

#include "toolkit/AsyncShell.h"
#include "toolkit/ModeTimer.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

// The command runner: stops and starts machines, stops guest processes and runs guest programs,
// one command after another, or one chain per host with all hosts at once (Host_Shell).
class StopStartRun_Shell : public AsyncShell
{
    Q_OBJECT
public:
    explicit StopStartRun_Shell(QObject *parent = nullptr);
    ~StopStartRun_Shell() override;

    QStringList Command_String; // pending commands
    ModeTimer *My_Timer = nullptr;
    QStringList Host_String;
    std::vector<std::unique_ptr<AsyncShell>> Host_Shell;
    QList<qint32> Host_Integer;
    QList<double> Host_Date;
    bool Thread_Boolean = false;
    bool Stop_Boolean = false;
    bool Process_Boolean = false;

    void Run();
    void TimerAction();
    void Event_Completed();
    void ShellCompleted(AsyncShell *shell);
};
