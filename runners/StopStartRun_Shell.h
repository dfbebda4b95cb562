#pragma once

#include "poller/VmrunCommand.h"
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

    // Each element: host key ("" for the local machines), US, the vmrun command line.
    QStringList Command_String;
    ModeTimer *My_Timer = nullptr;
    QStringList Host_String;
    std::vector<std::unique_ptr<AsyncShell>> Host_Shell;
    QList<qint32> Host_Integer;
    QList<double> Host_Date; // start of each host's command, on the monotonic clock of Services
    bool Thread_Boolean = false;
    bool Stop_Boolean = false;
    bool Process_Boolean = false;

    void Run();
    void TimerAction();
    void Event_Completed();
    void ShellCompleted(AsyncShell *shell);

    // An execution is under way (from the filling of the command list to its finish).
    bool IsBusy() const;
    // What element index of Command_String runs: the program and its argument vector.
    const VmrunCommand &Command(int index) const { return commands_.at(index); }

    static const QString GuestCommandNotice;
    static const QString SimultaneousQuestion;
    static const QString UpdateQuestion;

private:
    static QString hostKey(const QString &element);
    static bool sameHost(const QString &a, const QString &b);
    void clearCommands();
    void startSequential();
    void startSimultaneous();
    // Starts element index on shell; a start that is refused or cannot be made completes as a
    // finished command (posted), so the sequence or the host chain goes on.
    void launch(AsyncShell *shell, int index);
    void finishExecution();

    QList<VmrunCommand> commands_; // parallel to Command_String
};
