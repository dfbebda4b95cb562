/*
 * Executes one runner command over the selected rows of the machine or process list. Run turns
 * each eligible row into a vmrun command, kept in matching order in two lists: as host plus
 * RowTag::US plus text in Command_String, and as a built command in commands_. If all commands
 * name one host, or the user declines simultaneous execution, they run one after another on this
 * shell, each with a single-shot time-out. Otherwise each host gets its own shell that works
 * through that host's commands. The parallel Host_String, Host_Date, Host_Integer and Host_Shell
 * track these shells, while a repeating timer closes stalled shells and finishes once every host
 * is idle.
 */
#include "runners/StopStartRun_Shell.h"

#include "app/RowTag.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/ListBox.h"
#include "toolkit/Services.h"

#include <QTimer>
#include <cmath>

// Shown when a command with Process_Boolean meets a row without a guest login; the whole execution
// is then dropped.
const QString StopStartRun_Shell::GuestCommandNotice = QStringLiteral(
    "Guest Logins for Virtual Machines are necessary for Zelquorn to Stop and Run Processes.  For encrypted Virtual "
    "Machines, Encryption Passwords are also necessary.\n\nTo edit Guest Logins or Encryption Passwords, click the "
    "Edit button in the toolbar.");
// Asked only when the collected commands name more than one host; yes selects the per-host shells.
const QString StopStartRun_Shell::SimultaneousQuestion = QStringLiteral(
    "Execute across all hosts simultaneously?\n\nSimultaneous execution is fast and the selection sequence will be "
    "followed but only within each Host.  If the selection sequence must be followed, regardless of the Host, then do "
    "not choose simultaneous execution but be prepared for a longer runtime, especially if there are many Hosts.");
// Asked at the end of a Process_Boolean execution, and only when the process list has rows.
const QString StopStartRun_Shell::UpdateQuestion = QStringLiteral("Update the Process listbox and Vistrel canvas?");

StopStartRun_Shell::StopStartRun_Shell(QObject *parent) : AsyncShell(parent)
{
    My_Timer = new ModeTimer(this);
    My_Timer->SetAction([this] { TimerAction(); });
    connect(this, &AsyncShell::Completed, this, [this] { Event_Completed(); });
}

StopStartRun_Shell::~StopStartRun_Shell() = default;

bool StopStartRun_Shell::IsBusy() const
{
    // Pending commands or open host shells count as busy even while no process runs, for example
    // while a refused start's completion is still queued.
    return !Command_String.isEmpty() || !Host_String.isEmpty() || IsRunning();
}

QString StopStartRun_Shell::hostKey(const QString &element)
{
    // Returns the host part of a Command_String element, the text before the first RowTag::US. A
    // local machine's host is "", so its key is empty.
    return element.section(RowTag::US, 0, 0);
}

bool StopStartRun_Shell::sameHost(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void StopStartRun_Shell::clearCommands()
{
    Command_String.clear();
    commands_.clear();
}

void StopStartRun_Shell::Run()
{
    Zelquorn_Application *app = App();
    // One execution at a time: a second one would run commands twice or empty the running list.
    if (!app || app->Quiting_Boolean || IsBusy())
        return;
    Zelquorn_Window *window = app->MainWindow();
    const QString word = app->Command_String;
    // A process kill reads its rows from the process list, using that list's host column and path
    // tag; every other word reads the machine list.
    const bool processList = word == QLatin1String("killprocessinguest");
    ListBox *source = processList ? window->Process_Listbox() : window->VM_Listbox();
    const int hostColumn = processList ? ProcessCell::Host : MachineCell::Host;
    const int pathTag = processList ? ProcessCellTag::Path : MachineCellTag::Path;
    const VmrunCommandBuilder builder(app->vmRun_String, app->Host_Dictionary.get());

    clearCommands();
    Thread_Boolean = false;
    for (int row = 0; row < source->ListCount(); ++row) {
        if (!source->Selected(row))
            continue;
        // Only a machine row has a running mark; a process row is always eligible.
        const bool running = !processList && !source->Cell(row, MachineCell::Running).isEmpty();
        // With Stop_Boolean, every row is taken when Process_Boolean is set, and only running
        // machines otherwise. Without Stop_Boolean, Process_Boolean needs a running machine, and a
        // plain start needs a machine without the running mark.
        const bool eligible = Stop_Boolean ? (Process_Boolean || running) : (Process_Boolean ? running : !running);
        if (!eligible)
            continue;

        const VmrunMachine machine{source->Cell(row, hostColumn), source->CellTag(row, pathTag), source->RowTag(row)};
        // The extra part is the process id cell for a stop with Process_Boolean, the run option
        // text for a run, and nothing for a plain stop or start.
        const QString further =
            !Process_Boolean ? QString() : (Stop_Boolean ? source->Cell(row, ProcessCell::Id) : app->Parameters_String);
        VmrunCommand command = builder.RunnerCommand(machine, word, further);
        // The login is looked at only once the host and the encryption option have given their parts.
        if (Process_Boolean && command.problem == VmrunCommand::Problem::NoGuestLogin) {
            app->MessageBox(GuestCommandNotice, false);
            // A missing login ends the whole execution, discarding commands already collected,
            // rather than skipping the one row.
            clearCommands();
            Thread_Boolean = false;
            return;
        }
        // No command for a host that has left the host table, a process id that is not all
        // digits, or stored options that cannot be read back: the row is skipped.
        if (!command.Valid)
            continue;
        // Only the previous collected command's host is compared: hosts A, A, B set the flag at B,
        // and once set it stays set.
        if (!Thread_Boolean && !Command_String.isEmpty() && !sameHost(machine.Host, hostKey(Command_String.last())))
            Thread_Boolean = true;
        // Both lists grow together, so index i names the same command in each. launch reads
        // commands_, while host lookups and sequencing read Command_String.
        Command_String.append(machine.Host + RowTag::US + command.Text);
        commands_.append(std::move(command));
    }
    if (Command_String.isEmpty()) {
        Thread_Boolean = false;
        return;
    }

    // The runner buttons stay off until finishExecution turns them back on.
    window->SetRunnerToolButtons(false);
    if (Thread_Boolean)
        Thread_Boolean = app->MessageBoxYesNo(SimultaneousQuestion, false);
    // The program may have begun to quit while the question was open.
    if (app->Quiting_Boolean) {
        clearCommands();
        Thread_Boolean = false;
        return;
    }
    if (Thread_Boolean)
        startSimultaneous();
    else
        startSequential();
}

void StopStartRun_Shell::launch(AsyncShell *shell, int index)
{
    const VmrunCommand &command = commands_.at(index);
    if (shell->Start(command.Program, command.Arguments))
        return;
    // Refused: no completion follows, so count the command as finished.
    if (shell == this)
        QTimer::singleShot(0, this, [this] { Event_Completed(); });
    else
        QTimer::singleShot(0, shell, [this, shell] { ShellCompleted(shell); });
}

void StopStartRun_Shell::startSequential()
{
    launch(this, 0);
    // The period is set only here; Event_Completed reuses it for every following command.
    My_Timer->SetPeriod(App()->services().periodMs(Services::Period::CommandTimeout));
    My_Timer->SetMode(ModeTimer::Single);
}

void StopStartRun_Shell::Event_Completed()
{
    My_Timer->SetMode(ModeTimer::Off);
    if (App()->Quiting_Boolean)
        return;
    // In simultaneous mode this shell runs no command. Command_String is left whole there so that
    // host indices keep their meaning.
    if (Thread_Boolean || Command_String.isEmpty())
        return;
    // Sequential mode removes the head of both lists, so the next command is always at index 0.
    Command_String.removeFirst();
    commands_.removeFirst();
    if (Command_String.isEmpty()) {
        finishExecution();
        return;
    }
    launch(this, 0);
    My_Timer->SetMode(ModeTimer::Single);
}

void StopStartRun_Shell::startSimultaneous()
{
    Services &services = App()->services();
    // Only the first command of each host starts here. For example, hosts A, B, A, C start indices
    // 0, 1 and 3, and A moves on to 2 later in ShellCompleted.
    for (int i = 0; i < Command_String.size(); ++i) {
        const QString host = hostKey(Command_String.at(i));
        bool open = false;
        for (const QString &known : std::as_const(Host_String))
            open = open || sameHost(known, host);
        if (open)
            continue;
        Host_String.append(host);
        Host_Date.append(services.monotonicSeconds());
        Host_Integer.append(i);
        // Each host shell is owned by Host_Shell and lives until the teardown in TimerAction
        // clears that list.
        Host_Shell.push_back(std::make_unique<AsyncShell>());
        AsyncShell *shell = Host_Shell.back().get();
        // The completion signal carries its shell, which ShellCompleted maps back to its host.
        connect(shell, &AsyncShell::Completed, this, [this](AsyncShell *done) { ShellCompleted(done); });
        launch(shell, i);
    }
    My_Timer->SetPeriod(services.periodMs(Services::Period::RunnerTick));
    My_Timer->SetMode(ModeTimer::Multiple);
}

void StopStartRun_Shell::ShellCompleted(AsyncShell *shell)
{
    if (App()->Quiting_Boolean) {
        My_Timer->SetMode(ModeTimer::Off);
        return;
    }
    qsizetype h = -1;
    for (size_t i = 0; i < Host_Shell.size(); ++i) {
        if (Host_Shell[i].get() == shell) {
            h = qsizetype(i);
            break;
        }
    }
    // A host that is already idle has nothing to move on: searching again would rerun its chain.
    if (h < 0 || Host_Integer.at(h) == -1)
        return;
    // The search starts after the host's current index and runs in list order, so each host keeps
    // the selection sequence and other hosts' commands are passed over.
    for (int j = Host_Integer.at(h) + 1; j < Command_String.size(); ++j) {
        if (sameHost(hostKey(Command_String.at(j)), Host_String.at(h))) {
            Host_Integer[h] = j;
            Host_Date[h] = App()->services().monotonicSeconds();
            launch(shell, j);
            return;
        }
    }
    // -1 marks the host idle; TimerAction finishes once every host carries it.
    Host_Integer[h] = -1;
}

void StopStartRun_Shell::TimerAction()
{
    // While the program quits no finish may follow: it would ask its question during the quit.
    if (App()->Quiting_Boolean) {
        My_Timer->SetMode(ModeTimer::Off);
        return;
    }
    if (!Thread_Boolean) {
        Close();
        return;
    }
    // Both times are floored to whole seconds before comparing. A command launched at 100.9 is
    // closed at 111.0, since 111 − 100 = 11 > 10, but not at 110.5.
    const double now = std::floor(App()->services().monotonicSeconds());
    bool busy = false;
    for (qsizetype h = 0; h < Host_Integer.size(); ++h) {
        if (Host_Integer.at(h) == -1)
            continue;
        if (now - std::floor(Host_Date.at(h)) > 10.0)
            Host_Shell[size_t(h)]->Close();
        // A closed shell's host still counts as busy until ShellCompleted moves it on or marks it
        // idle.
        busy = true;
    }
    if (busy)
        return;

    // Once no host is active, the per-host state and both command lists are cleared before
    // finishing; clearing Host_Shell destroys the host shells.
    My_Timer->SetMode(ModeTimer::Off);
    Host_String.clear();
    Host_Date.clear();
    Host_Integer.clear();
    Host_Shell.clear();
    Thread_Boolean = false;
    clearCommands();
    finishExecution();
}

void StopStartRun_Shell::finishExecution()
{
    Zelquorn_Application *app = App();
    // Without a main window, or with an empty machine list, nothing more happens here.
    if (!app->HasMainWindow())
        return;
    Zelquorn_Window *window = app->MainWindow();
    if (window->VM_Listbox()->ListCount() == 0)
        return;
    window->SetRunnerToolButtons(true);
    // The update is offered only after Process_Boolean commands, and only when the process list
    // has rows.
    if (Process_Boolean && window->Process_Listbox()->ListCount() > 0 && app->MessageBoxYesNo(UpdateQuestion, false))
        window->Update();
}
