/*
 * Drives the application's stop, start, kill and run commands against a fake machine farm and
 * checks what the runner does with them. Each test fills the window's machine and process lists
 * through addRows and addProcessRow, then triggers a command either through the window's
 * StopStartRun or straight through run(). Queued answers in s stand in for the user at each
 * message box. The tests then check the runner's command list, its per-host chain fields, its
 * timer mode, the toolbar state and the calls the farm logged. init() configures the farm and the
 * timing periods before each test, start() builds the application and keeps the runner, and
 * cleanup() waits for every shell to stop before tearDown. Fakes held at named gates or made to
 * hang let tests watch commands in flight and drive time-outs.
 */
#include "app/Quoting.h"
#include "app/RowTag.h"
#include "app/Zelquorn_Application.h"
#include "dialogs/Run_Window.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "runners/StopStartRun_Shell.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/ListBox.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTreeView>

using RowTag::RS;
using RowTag::US;

namespace {
// Host keys for the two remote hosts; init registers both with the farm under matching
// credentials, so remote commands on them succeed.
const QString HostA = QStringLiteral("esxA");
const QString HostB = QStringLiteral("esxB");
// Connection option text stored per host by start(); the runner puts it in front of each remote
// command, and commandTextAndArguments checks that the quoted values come out unquoted as separate
// arguments.
const QString OptionsA = QStringLiteral("-T esx -h esxA -u root -p \"pa\"");
const QString OptionsB = QStringLiteral("-T esx -h esxB -P 902 -u \"ad min\" -p \"p b\"");
// Guest login part of a row tag: the user option and the quoted password option joined by US. The
// default row tag RS + Login places it after the record separator, with an empty encryption part
// before it.
const QString Login = QStringLiteral("-gu joe") + US + QStringLiteral("-gp \"x\"");

// A machine row of the list, and the fake machine behind it.
struct Row
{
    // Drives both the list's running mark (a single blank when running, empty when stopped) and
    // the fake machine's state.
    bool running = true;
    // Empty for a local machine; a key that is not in the host table makes the row ineligible.
    QString host{};
    QString path{};
    // The encryption part, then RS, then the guest login. addRows derives the fake's guest
    // password and encryption password from this text.
    QString rowTag = RS + Login;
    // Rows are selected by default, so most test rows take part in the command.
    bool selected = true;
    // Sets the Missing cell tag; eligibility shows that such a row is still judged by its running
    // mark.
    bool missing = false;
};

// Separates the runner's calls from everything else the farm logged, such as listing calls from
// the poller or an update. QStringList::contains compares whole elements, so a call matches only
// if one argument equals one of the four command words.
bool isRunnerCall(const QStringList &call)
{
    for (const char *word : {"stop", "start", "killprocessinguest", "runprograminguest"}) {
        if (call.contains(QLatin1String(word)))
            return true;
    }
    return false;
}
} // namespace

// Private inheritance gives the tests the fixture's members (app, window, s, farm). QTest runs
// each private slot with init before it and cleanup after it, and a _data slot feeds its test one
// row at a time.
class TestCommandRunner : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void windowCommands_data();
    void windowCommands();
    void windowCommandWithoutSelection_data();
    void windowCommandWithoutSelection();
    void declinedQuestionChangesNothing();
    void withoutVmrunCommandsDoNothing();
    void windowRun_data();
    void windowRun();

    void eligibility_data();
    void eligibility();
    void missingGuestLoginDropsTheWholeList();
    void processRowsActOnTheirOwnCopies();

    void commandTextAndArguments_data();
    void commandTextAndArguments();

    void simultaneousRunsOneChainPerHost();
    void sequentialNeverOverlaps();
    void hostSpanQuestion_data();
    void hostSpanQuestion();

    void sequentialTimeOutMovesOn();
    void simultaneousTimeOutMovesOn();
    void simultaneousTimeOutBoundary_data();
    void simultaneousTimeOutBoundary();
    void chainsDoneBeforeFirstTickFinishAtIt_data();
    void chainsDoneBeforeFirstTickFinishAtIt();

    void finishOffersUpdateAfterGuestCommand_data();
    void finishOffersUpdateAfterGuestCommand();
    void finishWithEmptyMachineListLeavesButtonsOff();
    void commandThatCannotStartCountsAsFinished();

    void quitClosesCommands_data();
    void quitClosesCommands();
    void quitWhileTheQuestionIsUpStartsNothing();
    void secondRunWhileBusyIsIgnored();

    void stoppedMachineLosesItsMarkInTheNextPollCycle();

private:
    void start();
    void addRows(const QList<Row> &rows);
    // A process row copied from machine row `machine`, as the process listing writes it.
    void addProcessRow(int machine, const QString &id);
    // Sets the command word, the parameters and the runner's two flags the way the window would,
    // then calls Run directly and skips the window's question.
    void run(const QString &word, const QString &parameters = QString());
    QList<QStringList> runnerCalls() const;
    // Rows are selected as a fixture, not as the user does: no Update, so no process listing
    // of the poller adds rows or calls behind the test's back.
    void select(int row, bool selected)
    {
        const QSignalBlocker quiet(window->VM_Listbox());
        window->VM_Listbox()->SetSelected(row, selected);
    }
    QAction *button(const char *caption) const
    {
        // Looks up the toolbar item through the window's dictionary from caption to item.
        return window->My_Toolbar()->Item(window->ToolButton_Dictionary.value(QString::fromLatin1(caption)));
    }
    bool buttonsEnabled() const
    {
        // buttonsEnabled and buttonsDisabled are not negations of each other: both are false when
        // the three buttons are mixed, so each check covers all three.
        return button("Stop")->isEnabled() && button("Start")->isEnabled() && button("Run")->isEnabled();
    }
    bool buttonsDisabled() const
    {
        return !button("Stop")->isEnabled() && !button("Start")->isEnabled() && !button("Run")->isEnabled();
    }
    QStringList questions() const
    {
        QStringList texts;
        // Collects the text of every message box shown so far, in order, whether it asked a
        // question or only informed.
        for (const TestServices::Message &message : s->messages)
            texts << message.text;
        return texts;
    }
    void gate(const QString &path, const QString &name)
    {
        // Registers a fault that makes the fake hold a call on this machine path at the named gate
        // until the test releases it.
        FakeFault fault;
        fault.Machine = path;
        fault.Gate = name;
        farm->AddFault(fault);
    }
    // Gives paths such as /vms/m0.vmx and /vms/m3.vmx; most tests use the same index for the row,
    // the path and the gate name.
    static QString path(int i) { return QStringLiteral("/vms/m%1.vmx").arg(i); }

    // Set by start() and cleared by cleanup; tests read and write its public state directly:
    // Command_String, the Host_ lists, the flags and the timer.
    StopStartRun_Shell *runner = nullptr;
};

void TestCommandRunner::init()
{
    prepareWithFarm();
    // The farm knows the same users, passwords and port as OptionsA and OptionsB, so the fake
    // accepts remote commands.
    farm->AddHost(HostA, QStringLiteral("esx"), QStringLiteral("root"), QStringLiteral("pa"));
    farm->AddHost(HostB, QStringLiteral("esx"), QStringLiteral("ad min"), QStringLiteral("p b"), QStringLiteral("902"));
    // No command is closed by the time-out unless a test asks for it.
    s->periods[int(Services::Period::CommandTimeout)] = 60000;
    // A short tick, so chains running side by side are checked quickly; tests that drive ticks by
    // hand set a very long period instead.
    s->periods[int(Services::Period::RunnerTick)] = 20;
}

void TestCommandRunner::cleanup()
{
    // Skipped when a test has already reset the application.
    if (app) {
        // Leave no fake held at a gate behind.
        app->Event_CancelClose();
        // Waits for the sequential shell and each per-host shell to stop before tearDown, so no
        // running process outlives the fixture.
        QTRY_VERIFY(!runner->IsRunning());
        for (auto &shell : runner->Host_Shell)
            QTRY_VERIFY(!shell->IsRunning());
    }
    tearDown();
    runner = nullptr;
}

void TestCommandRunner::start()
{
    AppFixture::start();
    // AppFixture::start() with its default creates the runner; the start(false) call in
    // withoutVmrunCommandsDoNothing creates none.
    runner = app->My_StopStartRunShell.get();
    QVERIFY(runner);
    app->Host_Dictionary->SetValue(HostA, OptionsA);
    app->Host_Dictionary->SetValue(HostB, OptionsB);
    // Buttons start enabled, so a test can see a command switch them off and its finish switch
    // them back on.
    window->SetMachineToolButtons(true);
}

void TestCommandRunner::addRows(const QList<Row> &rows)
{
    ListBox *list = window->VM_Listbox();
    const QSignalBlocker quiet(list); // see select()
    for (const Row &row : rows) {
        // The row's index is taken before it is added; every tag call below uses it.
        const int index = list->ListCount();
        // The display name is the last path segment: /vms/m2.vmx gives m2.vmx.
        const QString name = row.path.section(QLatin1Char('/'), -1);
        // Cells in order: running mark, name, path, host.
        list->AddRow({row.running ? QStringLiteral(" ") : QString(), name, row.path, row.host});
        list->SetCellTag(index, MachineCellTag::Name, name);
        list->SetCellTag(index, MachineCellTag::Path, row.path);
        list->SetRowTag(index, row.rowTag);
        if (row.missing)
            list->SetCellTag(index, MachineCellTag::Missing, QStringLiteral(" "));
        if (row.selected)
            list->SetSelected(index, true);
        FakeMachine machine;
        machine.Path = row.path;
        machine.Running = row.running;
        machine.GuestUser = QStringLiteral("joe");
        // The fake gets guest password x only when the tag carries a -gp option, matching the
        // quoted x in Login.
        machine.GuestPassword = row.rowTag.contains(QLatin1String("-gp")) ? QStringLiteral("x") : QString();
        const QString encryption = RowTag::EncryptionPassword(row.rowTag);
        QString password;
        // For an encryption part such as -vp "k", the text after the four characters "-vp " is
        // unquoted, which gives k. An unquoted value such as -vp unquoted fails UnquoteAlways and
        // leaves the fake without an encryption password.
        if (encryption.startsWith(QLatin1String("-vp ")) && Quoting::UnquoteAlways(encryption.mid(4), password))
            machine.EncryptionPassword = password;
        // The fake machine is filed under the row's host, which is empty for a local row.
        farm->AddMachine(row.host, machine);
    }
}

void TestCommandRunner::addProcessRow(int machine, const QString &id)
{
    ListBox *vms = window->VM_Listbox();
    ListBox *list = window->Process_Listbox();
    const int index = list->ListCount();
    // Columns: process id, user, command line, then the machine's display name, display path and
    // host. They are copied now, so later edits to the machine row do not reach the process row.
    list->AddRow({id, QStringLiteral("joe"), QStringLiteral("/bin/sleep 100"),
                  vms->Cell(machine, MachineCell::DisplayName), vms->Cell(machine, MachineCell::DisplayPath),
                  vms->Cell(machine, MachineCell::Host)});
    list->SetCellTag(index, ProcessCellTag::Name, vms->CellTag(machine, MachineCellTag::Name));
    list->SetCellTag(index, ProcessCellTag::Path, vms->CellTag(machine, MachineCellTag::Path));
    // The process row keeps the machine's row tag as it was at listing time;
    // processRowsActOnTheirOwnCopies depends on this.
    list->SetRowTag(index, vms->RowTag(machine));
    // The fake gets a matching process, so a kill has something to remove.
    farm->AddProcess(vms->Cell(machine, MachineCell::Host), vms->CellTag(machine, MachineCellTag::Path),
                     {id, QStringLiteral("joe"), QStringLiteral("/bin/sleep 100")});
}

void TestCommandRunner::run(const QString &word, const QString &parameters)
{
    app->Command_String = word;
    app->Parameters_String = parameters;
    // Stop_Boolean is set for a stop and for a kill; Process_Boolean for a kill and for a run. So
    // killprocessinguest sets both flags and start sets neither.
    runner->Stop_Boolean = word == QLatin1String("stop") || word == QLatin1String("killprocessinguest");
    runner->Process_Boolean = word == QLatin1String("killprocessinguest") || word == QLatin1String("runprograminguest");
    runner->Run();
}

QList<QStringList> TestCommandRunner::runnerCalls() const
{
    QList<QStringList> calls;
    for (const QStringList &call : farm->Calls()) {
        if (isRunnerCall(call))
            calls << call;
    }
    return calls;
}

// --- the window's four commands ---

void TestCommandRunner::windowCommands_data()
{
    // stop and start are the two arguments passed to StopStartRun. processFocus moves keyboard
    // focus to the process list, and processRows adds a selected process row. The rest are the
    // expected question, command word, runner flags and the single farm call.
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("processFocus");
    QTest::addColumn<bool>("processRows");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("stopFlag");
    QTest::addColumn<bool>("processFlag");
    QTest::addColumn<QStringList>("call");

    // Row 0 runs and row 1 is stopped, so a stop only meets path(0) and a start only meets
    // path(1).
    const QStringList stopCall{QStringLiteral("stop"), path(0)};
    const QStringList startCall{QStringLiteral("start"), path(1)};
    QTest::newRow("stop machines") << true << false << false << true << FixedTexts::StopMachinesQuestion << "stop"
                                   << true << false << stopCall;
    // With focus on a filled process list, Stop becomes a kill of the selected process 77, with
    // its machine row's guest login in front.
    QTest::newRow("stop with focus on processes")
        << true << false << true << true << FixedTexts::StopProcessesQuestion << "killprocessinguest" << true << true
        << QStringList{"-gu", "joe", "-gp", "x", "killprocessinguest", path(0), "77"};
    // Focus alone does not decide: with an empty process list the command falls back to stopping
    // machines.
    QTest::newRow("stop with focus on an empty process list")
        << true << false << true << false << FixedTexts::StopMachinesQuestion << "stop" << true << false << stopCall;
    // Start ignores focus on the process list.
    QTest::newRow("start with focus on processes")
        << false << true << true << true << FixedTexts::StartMachinesQuestion << "start" << false << false << startCall;
}

void TestCommandRunner::windowCommands()
{
    QFETCH(bool, stop);
    QFETCH(bool, start);
    QFETCH(bool, processFocus);
    QFETCH(bool, processRows);
    QFETCH(QString, question);
    QFETCH(QString, word);
    QFETCH(bool, stopFlag);
    QFETCH(bool, processFlag);
    QFETCH(QStringList, call);

    this->start();
    addRows({{true, {}, path(0)}, {false, {}, path(1)}});
    if (processRows) {
        addProcessRow(0, QStringLiteral("77"));
        window->Process_Listbox()->SetSelected(0, true);
    }
    if (processFocus) {
        // The window must be shown and active before the process view can hold keyboard focus,
        // which the command reads.
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->Process_Listbox()->View()->setFocus();
        QTRY_VERIFY(window->Process_Listbox()->HasKeyboardFocus());
    }

    const bool kill = word == QLatin1String("killprocessinguest");
    // Yes to the command's question; a kill then also asks the update question.
    s->answers.enqueue(true);
    if (kill)
        s->answers.enqueue(false); // the update offer
    window->StopStartRun(stop, start);
    QCOMPARE(questions().value(0), question);
    // The first message is a plain question, not a caution.
    QVERIFY(s->messages.first().question && !s->messages.first().caution);
    QCOMPARE(app->Command_String, word);
    QCOMPARE(runner->Stop_Boolean, stopFlag);
    QCOMPARE(runner->Process_Boolean, processFlag);
    // The command runs asynchronously, so the farm's calls are checked only after the runner is
    // idle.
    QTRY_VERIFY(!runner->IsBusy());
    QCOMPARE(runnerCalls(), QList<QStringList>{call});
    // The finish switches all three buttons back on.
    QVERIFY(buttonsEnabled());
    QVERIFY(s->unexpected.isEmpty());
    if (kill) {
        QCOMPARE(questions(), (QStringList{question, FixedTexts::UpdateQuestion}));
        // Process 77 is gone from the fake.
        QVERIFY(farm->Processes(QString(), path(0)).isEmpty());
    } else {
        QCOMPARE(questions(), QStringList{question});
        // path(0) stops only under stop, and path(1) starts only under start.
        QCOMPARE(farm->IsRunning(QString(), path(0)), word != QLatin1String("stop"));
        QCOMPARE(farm->IsRunning(QString(), path(1)), word == QLatin1String("start"));
    }
}

void TestCommandRunner::windowCommandWithoutSelection_data()
{
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("processFocus");
    QTest::addColumn<QString>("message");
    QTest::newRow("stop, machines") << true << false << false << FixedTexts::SelectMachines;
    // Focus on the process list makes Stop ask for processes; Start and Run always ask for
    // machines.
    QTest::newRow("stop, processes") << true << false << true << FixedTexts::SelectProcesses;
    QTest::newRow("start") << false << true << true << FixedTexts::SelectMachines;
    QTest::newRow("run") << false << false << false << FixedTexts::SelectMachines;
}

void TestCommandRunner::windowCommandWithoutSelection()
{
    QFETCH(bool, stop);
    QFETCH(bool, start);
    QFETCH(bool, processFocus);
    QFETCH(QString, message);

    this->start();
    // One unselected running row and one process row, which addProcessRow leaves unselected, so no
    // command has a selection.
    addRows({{true, {}, path(0), RS + Login, false}});
    addProcessRow(0, QStringLiteral("77"));
    if (processFocus) {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->Process_Listbox()->View()->setFocus();
        QTRY_VERIFY(window->Process_Listbox()->HasKeyboardFocus());
    }
    // A marker value that shows the command word is never written.
    app->Command_String = QStringLiteral("before");
    window->StopStartRun(stop, start);
    QCOMPARE(questions(), QStringList{message});
    QVERIFY(!s->messages.first().question);
    QVERIFY(!s->messages.first().caution);
    QCOMPARE(app->Command_String, QStringLiteral("before"));
    QVERIFY(!runner->IsBusy());
    // Neither the runner nor any dialog is started.
    QVERIFY(s->dialogsShown.isEmpty());
}

void TestCommandRunner::declinedQuestionChangesNothing()
{
    start();
    addRows({{true, {}, path(0)}, {false, {}, path(1)}});
    app->Command_String = QStringLiteral("before");
    // Both flags set to a pair that neither command leaves (stop leaves true/false, start
    // false/false), so any write would show.
    runner->Stop_Boolean = runner->Process_Boolean = true;
    // No to both questions.
    s->answers << false << false;
    window->StopStartRun(true, false);
    window->StopStartRun(false, true);
    QCOMPARE(s->messages.size(), 2);
    QCOMPARE(app->Command_String, QStringLiteral("before"));
    QVERIFY(runner->Stop_Boolean && runner->Process_Boolean);
    QVERIFY(!runner->IsBusy());
    // The runner's timer was never started.
    QCOMPARE(runner->My_Timer->GetMode(), ModeTimer::Off);
    QVERIFY(buttonsEnabled());
    QVERIFY(runnerCalls().isEmpty());
}

// Without vmrun there is no runner: no question promises a command that cannot run, and neither
// the buttons nor the menu items offer one, even once machines are added.
void TestCommandRunner::withoutVmrunCommandsDoNothing()
{
    // Starts the application without the runner's program.
    AppFixture::start(false);
    QVERIFY(!app->My_StopStartRunShell);
    ListBox *list = window->VM_Listbox();
    // A row added directly, so the machine buttons have something to act on.
    list->AddRow({QStringLiteral(" "), QStringLiteral("m0"), path(0), QString()});
    list->SelectAll();
    // Even when asked to enable them, the three command buttons stay off, while Edit does follow
    // the request.
    window->SetMachineToolButtons(true);
    QVERIFY(buttonsDisabled());
    QVERIFY(button("Edit")->isEnabled());
    for (QAction *item : {window->CommandStop(), window->CommandStart(), window->CommandRun()})
        QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
    // Pressing the buttons and calling StopStartRun directly must both show nothing.
    for (const char *caption : {"Stop", "Start", "Run"})
        window->My_Toolbar()->Press(button(caption));
    window->StopStartRun(true, false);
    window->StopStartRun(false, true);
    window->StopStartRun(false, false);
    QVERIFY(s->messages.isEmpty());
    QVERIFY(s->dialogsShown.isEmpty());
    app.reset(); // cleanup() expects a runner
}

// The Run command through its sheet: how the sheet is left, and which rows are selected.
void TestCommandRunner::windowRun_data()
{
    QTest::addColumn<QString>("leave"); // "ok", "cancel"
    QTest::addColumn<bool>("answer");   // the sheet's own question
    QTest::addColumn<bool>("runningSelected");
    QTest::addColumn<int>("calls");
    // Only an OK with Yes over a selected running machine produces a call.
    QTest::newRow("confirmed") << "ok" << true << true << 1;
    QTest::newRow("the sheet's question answered No") << "ok" << false << true << 0;
    QTest::newRow("cancelled") << "cancel" << false << true << 0;
    // Row 0 is left unselected, so only the stopped row 1 is selected, and run takes running rows
    // only.
    QTest::newRow("confirmed over stopped machines only") << "ok" << true << false << 0;
}

void TestCommandRunner::windowRun()
{
    QFETCH(QString, leave);
    QFETCH(bool, answer);
    QFETCH(bool, runningSelected);
    QFETCH(int, calls);
    start();
    addRows({{true, {}, path(0), RS + Login, runningSelected}, {false, {}, path(1)}});
    // Values set beforehand, so the checks below show which ones the sheet and the command
    // overwrite.
    app->Parameters_String = QStringLiteral("earlier");
    app->Action_Boolean = true;
    runner->Stop_Boolean = true;

    Run_Window *sheet = Run_Window::instance();
    QString caption;
    // The sheet asks its own question only when it is left with OK.
    if (leave == QLatin1String("ok"))
        s->answers.enqueue(answer);
    // Plays the user: checks only the first of the three boxes, fills in the program and an
    // argument that contains a blank, then leaves with OK (button 0) or Cancel (button 1).
    s->dialogHandlers.enqueue([&](QDialog &) {
        caption = sheet->My_PushButton(0)->text();
        for (int i = 0; i < 3; ++i)
            sheet->My_CheckBox(i)->setChecked(i == 0);
        sheet->My_TextField(0)->setText(QStringLiteral("/bin/touch"));
        sheet->My_TextField(1)->setText(QStringLiteral("/tmp/a b"));
        sheet->My_PushButton(leave == QLatin1String("ok") ? 0 : 1)->click();
        return sheet->result();
    });
    window->StopStartRun(false, false);

    QCOMPARE(caption, FixedTexts::RunCaption);
    QCOMPARE(s->dialogsShown, QStringList{"Run_Window"});
    QVERIFY(s->unexpected.isEmpty());
    const bool confirmed = leave == QLatin1String("ok") && answer;
    // When the command is not confirmed, the command word is left at the Run caption instead of
    // runprograminguest.
    QCOMPARE(app->Command_String, confirmed ? QStringLiteral("runprograminguest") : FixedTexts::RunCaption);
    // Stop_Boolean is cleared only by a confirmed run; otherwise it keeps its earlier true.
    QCOMPARE(runner->Stop_Boolean, !confirmed);
    QCOMPARE(runner->Process_Boolean, confirmed);
    QTRY_VERIFY(!runner->IsBusy());
    QCOMPARE(runnerCalls().size(), calls);
    if (calls)
        QCOMPARE(runnerCalls().first(), (QStringList{"-gu", "joe", "-gp", "x", "runprograminguest", path(0), "-nowait",
                                                     "/bin/touch", "/tmp/a b"}));
    QVERIFY(buttonsEnabled());
}

// --- the command list ---

void TestCommandRunner::eligibility_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QList<int>>("elements"); // rows that give an element, in list order

    // A row tag with neither an encryption part nor a login.
    const QString noLogin = QString(RS);
    // The third row is stopped but unselected, so it is not taken.
    QTest::newRow("start takes stopped rows only")
        << "start" << QList<Row>{{true, {}, path(0)}, {false, {}, path(1)}, {false, {}, path(2), noLogin, false}}
        << QList<int>{1};
    // Both rows are marked missing; only the stopped one goes to start.
    QTest::newRow("a missing machine is judged by its running mark")
        << "start" << QList<Row>{{false, {}, path(0), noLogin, true, true}, {true, {}, path(1), noLogin, true, true}}
        << QList<int>{0};
    QTest::newRow("start with only running rows: nothing")
        << "start" << QList<Row>{{true, {}, path(0)}, {true, {}, path(1)}} << QList<int>{};
    QTest::newRow("stop takes running rows only")
        << "stop" << QList<Row>{{false, {}, path(0)}, {true, {}, path(1), noLogin}, {true, {}, path(2)}}
        << QList<int>{1, 2};
    // The stopped row has no login, yet it raises no notice because run never looks at stopped
    // rows.
    QTest::newRow("run takes running rows; a stopped one without login is never looked at")
        << "runprograminguest" << QList<Row>{{false, {}, path(0), noLogin}, {true, {}, path(1)}} << QList<int>{1};
    QTest::newRow("run over stopped rows only: nothing")
        << "runprograminguest" << QList<Row>{{false, {}, path(0)}} << QList<int>{};
    QTest::newRow("rows in list order, unselected ones left out") << "stop"
                                                                  << QList<Row>{{true, {}, path(0)},
                                                                                {true, {}, path(1), RS + Login, false},
                                                                                {true, {}, path(2)},
                                                                                {true, {}, path(3)}}
                                                                  << QList<int>{0, 2, 3};
    // The host key gone is not in the host table that start() fills.
    QTest::newRow("a remote row whose host left the host table is skipped")
        << "stop" << QList<Row>{{true, QStringLiteral("gone"), path(0)}, {true, {}, path(1)}} << QList<int>{1};
    // The encryption value is not quoted.
    QTest::newRow("a row tag its sheet cannot have written is skipped")
        << "stop" << QList<Row>{{true, {}, path(0), QStringLiteral("-vp unquoted") + RS}, {true, {}, path(1)}}
        << QList<int>{1};
    // Skipped for its host or its encryption option before its guest login is looked at: no notice.
    QTest::newRow("run: a row of a host that left the table, without login, is skipped")
        << "runprograminguest" << QList<Row>{{true, QStringLiteral("gone"), path(0), noLogin}, {true, {}, path(1)}}
        << QList<int>{1};
    QTest::newRow("run: a row with an unreadable encryption option, without login, is skipped")
        << "runprograminguest"
        << QList<Row>{{true, {}, path(0), QStringLiteral("-vp unquoted") + RS}, {true, {}, path(1)}} << QList<int>{1};
}

void TestCommandRunner::eligibility()
{
    QFETCH(QString, word);
    QFETCH(QList<Row>, rows);
    QFETCH(QList<int>, elements);

    start();
    addRows(rows);
    // Selected in reverse, so the selection order differs from the row order.
    for (int i = rows.size() - 1; i >= 0; --i)
        select(i, rows.at(i).selected);
    // The parameters matter only for runprograminguest, whose element then ends with the path and
    // /bin/true.
    run(word, QStringLiteral("/bin/true"));

    // Command_String holds one element per eligible row, in list order: host key, US, then the
    // command text.
    QCOMPARE(runner->Command_String.size(), elements.size());
    for (int i = 0; i < elements.size(); ++i) {
        const Row &row = rows.at(elements.at(i));
        QVERIFY(runner->Command_String.at(i).startsWith(row.host + US));
        QVERIFY2(runner->Command_String.at(i).endsWith(word + QLatin1Char(' ') + row.path) ||
                     runner->Command_String.at(i).endsWith(row.path + QStringLiteral(" /bin/true")),
                 qPrintable(runner->Command_String.at(i)));
    }
    // The buttons go off only when there is something to run.
    QCOMPARE(buttonsDisabled(), !elements.isEmpty());
    QTRY_VERIFY(!runner->IsBusy());
    // The farm gets exactly one call per element.
    QCOMPARE(runnerCalls().size(), elements.size());
    QVERIFY(buttonsEnabled());
    QVERIFY(s->unexpected.isEmpty());
    // A start or stop asks nothing; the guest command offers an update only with process rows.
    QVERIFY(s->messages.isEmpty());
}

// Five selected eligible rows, the third without a guest login; the first two on different hosts.
void TestCommandRunner::missingGuestLoginDropsTheWholeList()
{
    start();
    // Row 0 is on host A and row 4 on host B, so with the local rows these would otherwise ask
    // about running side by side.
    addRows({{true, HostA, path(0)},
             {true, {}, path(1)},
             {true, {}, path(2), QStringLiteral("-vp \"k\"") + RS},
             {true, {}, path(3)},
             {true, HostB, path(4), QStringLiteral("garbage")}});
    run(QStringLiteral("runprograminguest"), QStringLiteral("/bin/true"));
    // A single notice and an empty queue: one row without a login cancels the whole command before
    // any question about several hosts.
    QCOMPARE(questions(), QStringList{FixedTexts::GuestCommandNotice});
    QVERIFY(!s->messages.first().question);
    QVERIFY(!s->messages.first().caution);
    QVERIFY(runner->Command_String.isEmpty());
    QVERIFY(!runner->Thread_Boolean);
    QVERIFY(!runner->IsBusy());
    QVERIFY(buttonsEnabled());

    // The next command, over rows of one host, asks no question.
    select(0, false);
    select(2, false);
    select(4, false);
    run(QStringLiteral("runprograminguest"), QStringLiteral("/bin/true"));
    QCOMPARE(runner->Command_String.size(), 2);
    QTRY_VERIFY(!runner->IsBusy());
    // Still only the earlier notice: one host asks nothing, and with no process rows there is no
    // update offer.
    QCOMPARE(s->messages.size(), 1);
    QVERIFY(s->unexpected.isEmpty());
    QCOMPARE(runnerCalls().size(), 2);
}

// Process rows carry their own host, path and credentials, whatever the machine list shows now;
// a row whose Id is not all digits gives no command.
void TestCommandRunner::processRowsActOnTheirOwnCopies()
{
    start();
    addRows({{true, {}, path(0)}, {true, HostA, path(1)}});
    // An id containing a letter.
    addProcessRow(0, QStringLiteral("12a"));
    addProcessRow(0, QStringLiteral("15"));
    addProcessRow(1, QStringLiteral("21"));
    window->Process_Listbox()->SelectAll();
    // The machine rows change after the listing: a stopped mark, other credentials.
    window->VM_Listbox()->SetCell(0, MachineCell::Running, QString());
    window->VM_Listbox()->SetRowTag(0, QString(RS));
    // Yes to running side by side across the local host and host A, No to the update offer.
    s->answers << true << false;
    run(QStringLiteral("killprocessinguest"));
    // Only processes 15 and 21 give elements; 12a gives none.
    QCOMPARE(runner->Command_String.size(), 2);
    // Process 15 targets machine 0's path as copied at listing time, even though that row is now
    // marked stopped and has no login.
    QVERIFY(runner->Command_String.at(0).endsWith(QStringLiteral(" ") + path(0) + QStringLiteral(" 15")));
    QVERIFY(runner->Command_String.at(1).startsWith(HostA + US));
    QTRY_VERIFY(!runner->IsBusy());
    QCOMPARE(runnerCalls().size(), 2);
    QCOMPARE(farm->Processes(QString(), path(0)).size(), 1); // "12a" is still there
    QVERIFY(farm->Processes(HostA, path(1)).isEmpty());
}

void TestCommandRunner::commandTextAndArguments_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("machinePath");
    QTest::addColumn<QString>("rowTag");
    QTest::addColumn<QString>("further"); // process id or run option text
    QTest::addColumn<QString>("text");    // after the vmrun path and one blank
    QTest::addColumn<QStringList>("arguments");

    // A local path containing a blank is quoted in the text but stays a single argument.
    QTest::newRow("local start, no encryption") << "start" << QString() << "/vms/a b.vmx" << QString() << QString()
                                                << "start \"/vms/a b.vmx\"" << QStringList{"start", "/vms/a b.vmx"};
    // The encryption option comes before the command word; stop leaves the guest login after RS
    // unused.
    QTest::newRow("local stop, encrypted")
        << "stop" << QString() << "/vms/a.vmx" << QStringLiteral("-vp \"s 3\"") + RS + Login << QString()
        << "-vp \"s 3\" stop /vms/a.vmx" << QStringList{"-vp", "s 3", "stop", "/vms/a.vmx"};
    // Host options come first and split into separate arguments, with their quotes removed.
    QTest::newRow("remote stop, no encryption")
        << "stop" << HostB << "[ds1] web/web.vmx" << QString(RS) << QString()
        << OptionsB + " stop \"[ds1] web/web.vmx\""
        << QStringList{"-T", "esx",    "-h", "esxB", "-P",   "902",
                       "-u", "ad min", "-p", "p b",  "stop", "[ds1] web/web.vmx"};
    // A row tag with an encryption part and no RS at all.
    QTest::newRow("remote start, encrypted")
        << "start" << HostA << "[ds1] db/db.vmx" << QStringLiteral("-vp \"q\"") << QString()
        << OptionsA + " -vp \"q\" start \"[ds1] db/db.vmx\""
        << QStringList{"-T", "esx", "-h", "esxA", "-u", "root", "-p", "pa", "-vp", "q", "start", "[ds1] db/db.vmx"};
    QTest::newRow("kill, login with password, process id")
        << "killprocessinguest" << QString() << "/vms/a.vmx" << RS + Login << "4242"
        << "-gu joe -gp \"x\" killprocessinguest /vms/a.vmx 4242"
        << QStringList{"-gu", "joe", "-gp", "x", "killprocessinguest", "/vms/a.vmx", "4242"};
    // A login with only the user option; the run options pass through and split like everything
    // else.
    QTest::newRow("run, login without password, run options")
        << "runprograminguest" << HostA << "[ds1] db/db.vmx" << QStringLiteral("-vp \"q\"") + RS + "-gu joe"
        << "-nowait -interactive /bin/touch \"/tmp/a b\""
        << OptionsA + " -vp \"q\" -gu joe runprograminguest \"[ds1] db/db.vmx\" -nowait -interactive /bin/touch "
                      "\"/tmp/a b\""
        << QStringList{"-T",
                       "esx",
                       "-h",
                       "esxA",
                       "-u",
                       "root",
                       "-p",
                       "pa",
                       "-vp",
                       "q",
                       "-gu",
                       "joe",
                       "runprograminguest",
                       "[ds1] db/db.vmx",
                       "-nowait",
                       "-interactive",
                       "/bin/touch",
                       "/tmp/a b"};
}

void TestCommandRunner::commandTextAndArguments()
{
    QFETCH(QString, word);
    QFETCH(QString, host);
    QFETCH(QString, machinePath);
    QFETCH(QString, rowTag);
    QFETCH(QString, further);
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);

    start();
    // start needs a stopped row; every other word needs a running one.
    const bool running = word != QLatin1String("start");
    addRows({{running, host, machinePath, rowTag}});
    if (word == QLatin1String("killprocessinguest")) {
        addProcessRow(0, further);
        window->Process_Listbox()->SetSelected(0, true);
    }
    run(word, word == QLatin1String("runprograminguest") ? further : QString());

    // The shown element is the host key, US, the program path, a blank and the command text; for a
    // local row the key is empty.
    QCOMPARE(runner->Command_String, QStringList{host + US + app->vmRun_String + QLatin1Char(' ') + text});
    // The program actually started is the fake's, whatever path the text shows.
    QCOMPARE(runner->Command(0).Program, FakeVmrunFarm::Program());
    QCOMPARE(runner->Command(0).Arguments, arguments);
    QTRY_VERIFY(!runner->IsBusy());
    QCOMPARE(runnerCalls(), QList<QStringList>{arguments});
    // The fake accepted every credential: the command did its work.
    if (word == QLatin1String("start") || word == QLatin1String("stop"))
        QCOMPARE(farm->IsRunning(host, machinePath), word == QLatin1String("start"));
    else
        QCOMPARE(farm->Processes(host, machinePath).size(), word == QLatin1String("runprograminguest") ? 1 : 0);
}

// --- execution ---

// Host keys A, B, A, A, B: A runs 0, 2, 3 and B runs 1, 4, side by side, each chain in order.
void TestCommandRunner::simultaneousRunsOneChainPerHost()
{
    start();
    const QStringList hosts{HostA, HostB, HostA, HostA, HostB};
    QList<Row> rows;
    for (int i = 0; i < 5; ++i) {
        rows.append({true, hosts.at(i), path(i)});
        // Each machine is held at its own gate, g0 to g4.
        gate(path(i), QStringLiteral("g%1").arg(i));
    }
    addRows(rows);
    // Yes to running the hosts side by side.
    s->answers.enqueue(true);
    run(QStringLiteral("stop"));
    QCOMPARE(questions(), QStringList{FixedTexts::SimultaneousQuestion});
    QVERIFY(buttonsDisabled());
    // The Command menu follows its buttons.
    QVERIFY(!window->CommandStop()->isEnabled() && !window->CommandStart()->isEnabled() &&
            !window->CommandRun()->isEnabled());
    // One chain per distinct host, in order of first appearance; each chain starts at the index of
    // its first row.
    QCOMPARE(runner->Host_String, (QStringList{HostA, HostB}));
    QCOMPARE(runner->Host_Integer, (QList<qint32>{0, 1}));

    // Both chains hold a command at the same time.
    QTRY_VERIFY(farm->GateWaiters(QStringLiteral("g0")) == 1 && farm->GateWaiters(QStringLiteral("g1")) == 1);
    // Only the two chain heads have made their calls so far.
    QCOMPARE(runnerCalls().size(), 2);

    // B moves on while A is still held.
    farm->ReleaseGate(QStringLiteral("g1"));
    QTRY_COMPARE(farm->GateWaiters(QStringLiteral("g4")), 1);
    QCOMPARE(farm->GateWaiters(QStringLiteral("g0")), 1);
    // Host_Integer holds each chain's current row: B has moved from row 1 to row 4 while A stays
    // on row 0.
    QCOMPARE(runner->Host_Integer, (QList<qint32>{0, 4}));
    farm->ReleaseGate(QStringLiteral("g4"));
    // -1 marks a chain with nothing left to run.
    QTRY_COMPARE(runner->Host_Integer, (QList<qint32>{0, -1}));
    QVERIFY(buttonsDisabled()); // A is still busy

    farm->ReleaseGate(QStringLiteral("g0"));
    QTRY_COMPARE(farm->GateWaiters(QStringLiteral("g2")), 1);
    farm->ReleaseGate(QStringLiteral("g2"));
    farm->ReleaseGate(QStringLiteral("g3"));
    QTRY_VERIFY(!runner->IsBusy());

    // Each chain in list order (the two chains' first calls may be logged either way round).
    QHash<QString, QStringList> chains;
    for (const QStringList &call : runnerCalls())
        chains[call.at(call.indexOf(QStringLiteral("-h")) + 1)] << call.last();
    QCOMPARE(chains.value(HostA), (QStringList{path(0), path(2), path(3)}));
    QCOMPARE(chains.value(HostB), (QStringList{path(1), path(4)}));
    // The finish clears every per-host list.
    QVERIFY(runner->Host_String.isEmpty() && runner->Host_Shell.empty() && runner->Host_Integer.isEmpty() &&
            runner->Host_Date.isEmpty());
    QVERIFY(!runner->Thread_Boolean);
    QVERIFY(runner->Command_String.isEmpty());
    QVERIFY(buttonsEnabled());
    QVERIFY(window->CommandStop()->isEnabled() && window->CommandStart()->isEnabled() &&
            window->CommandRun()->isEnabled());
    for (int i = 0; i < 5; ++i)
        QVERIFY(!farm->IsRunning(hosts.at(i), path(i)));
}

void TestCommandRunner::sequentialNeverOverlaps()
{
    start();
    // Mixed hosts, including a local row, so the question about running side by side is asked.
    const QStringList hosts{HostA, HostB, HostA, QString(), HostB};
    QList<Row> rows;
    for (int i = 0; i < 5; ++i) {
        rows.append({true, hosts.at(i), path(i)});
        gate(path(i), QStringLiteral("g%1").arg(i));
    }
    addRows(rows);
    // No: one command at a time, in list order.
    s->answers.enqueue(false);
    run(QStringLiteral("stop"));
    QCOMPARE(questions(), QStringList{FixedTexts::SimultaneousQuestion});
    // The sequential mode creates no per-host shells.
    QVERIFY(runner->Host_Shell.empty());
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("g%1").arg(i);
        QTRY_COMPARE(farm->GateWaiters(name), 1);
        QCOMPARE(runnerCalls().size(), i + 1);
        // The part of the call from stop onward names row i's path.
        QCOMPARE(runnerCalls().last().mid(runnerCalls().last().indexOf(QStringLiteral("stop"))),
                 (QStringList{"stop", path(i)}));
        // Command_String shrinks as each command completes: 5 elements while g0 is held, 1 while
        // g4 is held.
        QCOMPARE(runner->Command_String.size(), 5 - i);
        QVERIFY(buttonsDisabled());
        farm->ReleaseGate(name);
    }
    QTRY_VERIFY(!runner->IsBusy());
    QVERIFY(buttonsEnabled());
}

void TestCommandRunner::hostSpanQuestion_data()
{
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<bool>("asked");
    QTest::newRow("all local") << QStringList{"", ""} << false;
    // Host keys are compared without regard to case, so esxA and ESXA count as one host.
    QTest::newRow("one remote host, its name in two spellings") << QStringList{"esxA", "ESXA"} << false;
    QTest::newRow("exactly one row") << QStringList{"esxA"} << false;
    QTest::newRow("local and remote") << QStringList{"", "esxA"} << true;
    QTest::newRow("two hosts, A B A") << QStringList{"esxA", "esxB", "esxA"} << true;
}

void TestCommandRunner::hostSpanQuestion()
{
    QFETCH(QStringList, hosts);
    QFETCH(bool, asked);
    start();
    // Rows only: what the fake answers plays no part here.
    ListBox *list = window->VM_Listbox();
    const QSignalBlocker quiet(list); // see select()
    for (int i = 0; i < hosts.size(); ++i) {
        // The name cell is given the path; only the Path cell tag is set.
        list->AddRow({QStringLiteral(" "), path(i), path(i), hosts.at(i)});
        list->SetCellTag(i, MachineCellTag::Path, path(i));
        list->SetSelected(i, true);
    }
    if (asked)
        s->answers.enqueue(true);
    // The buttons are off before the question shows, and nothing runs until it is answered.
    bool offWhileAsked = false;
    int callsWhileAsked = -1;
    // Runs while the question is shown.
    s->whileShown = [&](QMessageBox &) {
        offWhileAsked = buttonsDisabled();
        callsWhileAsked = runnerCalls().size();
    };
    run(QStringLiteral("stop"));
    QCOMPARE(questions(), asked ? QStringList{FixedTexts::SimultaneousQuestion} : QStringList{});
    if (asked) {
        QVERIFY(s->messages.first().question && !s->messages.first().caution);
        QVERIFY(offWhileAsked);
        QCOMPARE(callsWhileAsked, 0);
    }
    QStringList keys;
    // The host key is the part of each element before the first US.
    for (const QString &element : runner->Command_String)
        keys << element.section(US, 0, 0);
    QCOMPARE(keys, hosts); // list order kept, A B A included
    // Host_String is filled only for a side-by-side run; the keys A B A still give two hosts.
    QCOMPARE(runner->Host_String.size(), asked ? 2 : 0);
    QTRY_VERIFY(!runner->IsBusy());
}

void TestCommandRunner::sequentialTimeOutMovesOn()
{
    start();
    // A 300 ms time-out for sequential commands.
    s->periods[int(Services::Period::CommandTimeout)] = 300;
    addRows({{true, {}, path(0)}, {true, {}, path(1)}});
    FakeFault hang;
    hang.Machine = path(0);
    // The fake for path(0) hangs and never returns on its own.
    hang.Hang = true;
    farm->AddFault(hang);
    run(QStringLiteral("stop"));
    // Sequential mode arms the timer once per command, with the command time-out as its period.
    QCOMPARE(runner->My_Timer->Period(), 300);
    QCOMPARE(runner->My_Timer->GetMode(), ModeTimer::Single);
    // A generous limit, since the hung command has to be closed before the second one runs.
    QTRY_COMPARE_WITH_TIMEOUT(runner->IsBusy(), false, 10000);
    QCOMPARE(runnerCalls().size(), 2);
    QVERIFY(farm->IsRunning(QString(), path(0))); // closed before it did anything
    QVERIFY(!farm->IsRunning(QString(), path(1)));
    QCOMPARE(runner->My_Timer->GetMode(), ModeTimer::Off);
    QVERIFY(buttonsEnabled());
    // A time-out raises no message.
    QVERIFY(s->messages.isEmpty());
}

void TestCommandRunner::simultaneousTimeOutMovesOn()
{
    start();
    addRows({{true, HostA, path(0)}, {true, HostB, path(1)}, {true, HostA, path(2)}});
    FakeFault hang;
    hang.Machine = path(0);
    hang.Hang = true;
    farm->AddFault(hang);
    s->answers.enqueue(true);
    run(QStringLiteral("stop"));
    // In side-by-side mode the timer repeats, and each tick checks every chain's start time.
    QCOMPARE(runner->My_Timer->GetMode(), ModeTimer::Multiple);
    // B is done while A hangs on row 0.
    QTRY_COMPARE(runner->Host_Integer, (QList<qint32>{0, -1}));
    // Moves the monotonic clock forward 11 s; the next tick closes A's hung command and A moves on
    // to row 2.
    s->monotonic += 11;
    QTRY_VERIFY(!runner->IsBusy());
    QCOMPARE(runnerCalls().size(), 3);
    QVERIFY(farm->IsRunning(HostA, path(0)));
    QVERIFY(!farm->IsRunning(HostA, path(2)));
    QVERIFY(buttonsEnabled());
}

void TestCommandRunner::simultaneousTimeOutBoundary_data()
{
    QTest::addColumn<double>("started");
    QTest::addColumn<double>("notYet");
    QTest::addColumn<double>("closed");
    QTest::newRow("started at .9: 10.1 s later") << 1000.9 << 1010.99 << 1011.0;
    // Both rows close at 1011.0: that is 10.1 s after 1000.9 but 11 s after 1000.0, so the limit
    // follows whole seconds.
    QTest::newRow("started on the second: exactly ten whole seconds stay open") << 1000.0 << 1010.999 << 1011.0;
}

void TestCommandRunner::simultaneousTimeOutBoundary()
{
    QFETCH(double, started);
    QFETCH(double, notYet);
    QFETCH(double, closed);
    start();
    s->periods[int(Services::Period::RunnerTick)] = 600000; // ticks only when the test calls them
    addRows({{true, HostA, path(0)}, {true, HostB, path(1)}});
    gate(path(0), QStringLiteral("a"));
    gate(path(1), QStringLiteral("b"));
    // Both chains start at this clock value, which Host_Date records.
    s->monotonic = started;
    s->answers.enqueue(true);
    run(QStringLiteral("stop"));
    QTRY_VERIFY(farm->GateWaiters(QStringLiteral("a")) == 1 && farm->GateWaiters(QStringLiteral("b")) == 1);
    QCOMPARE(runner->Host_Date, (QList<double>{started, started}));

    s->monotonic = notYet;
    // A tick at notYet must leave A open.
    runner->TimerAction();
    // B, held as long as A, then ends on its own: a close by that tick would have failed it.
    farm->ReleaseGate(QStringLiteral("b"));
    QTRY_COMPARE(runner->Host_Integer, (QList<qint32>{0, -1}));
    // Exit code 0 shows B's shell ended on its own and was not closed.
    QCOMPARE(runner->Host_Shell[1]->ExitCode(), 0);

    // At the closing tick only A is busy.
    s->monotonic = closed;
    runner->TimerAction();
    QTRY_COMPARE(runner->Host_Integer, (QList<qint32>{-1, -1}));
    QCOMPARE(farm->GateWaiters(QStringLiteral("a")), 0);
    QVERIFY(runner->IsBusy()); // the finish waits for the next tick
    runner->TimerAction();
    // The extra tick completes the run.
    QVERIFY(!runner->IsBusy());
    QVERIFY(farm->IsRunning(HostA, path(0)));
    QVERIFY(buttonsEnabled());
}

void TestCommandRunner::chainsDoneBeforeFirstTickFinishAtIt_data()
{
    QTest::addColumn<bool>("quitting");
    QTest::newRow("finish at the first tick") << false;
    QTest::newRow("quit before the tick: no finish") << true;
}

void TestCommandRunner::chainsDoneBeforeFirstTickFinishAtIt()
{
    QFETCH(bool, quitting);
    start();
    s->periods[int(Services::Period::RunnerTick)] = 600000;
    addRows({{true, {}, path(0)}, {true, HostA, path(1)}, {true, {}, path(2)}});
    // Processes 10, 11 and 12 on machines 0 to 2: local, host A, local.
    for (int i = 0; i < 3; ++i)
        addProcessRow(i, QString::number(10 + i));
    window->Process_Listbox()->SelectAll();
    // Yes to running side by side, No to the update offer.
    s->answers << true << false;
    run(QStringLiteral("killprocessinguest"));
    QCOMPARE(runner->My_Timer->Period(), 600000);
    // Without gates every chain finishes before the first tick.
    QTRY_COMPARE(runner->Host_Integer, (QList<qint32>{-1, -1}));
    QCOMPARE(runnerCalls().size(), 3);
    QVERIFY(buttonsDisabled());
    QCOMPARE(runner->Command_String.size(), 3);
    if (quitting)
        QVERIFY(!app->Event_CancelClose());
    // Fire delivers the tick by hand; the timer stops in both cases.
    runner->My_Timer->Fire();
    QCOMPARE(runner->My_Timer->GetMode(), ModeTimer::Off);
    if (quitting) {
        // A quitting run never reaches its finish: no update offer, and the buttons stay off.
        QCOMPARE(questions(), QStringList{FixedTexts::SimultaneousQuestion});
        QVERIFY(buttonsDisabled());
        return;
    }
    QVERIFY(!runner->IsBusy());
    QVERIFY(runner->Command_String.isEmpty());
    QCOMPARE(questions(), (QStringList{FixedTexts::SimultaneousQuestion, FixedTexts::UpdateQuestion}));
    QVERIFY(buttonsEnabled());
}

// --- the finish ---

void TestCommandRunner::finishOffersUpdateAfterGuestCommand_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("simultaneous");
    QTest::addColumn<bool>("processRows");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("yes");
    // A kill always offers the update; yes decides whether the update then runs.
    QTest::newRow("kill") << "killprocessinguest" << false << true << true << false;
    QTest::newRow("kill, Yes") << "killprocessinguest" << false << true << true << true;
    QTest::newRow("kill across hosts") << "killprocessinguest" << true << true << true << false;
    QTest::newRow("run with process rows") << "runprograminguest" << false << true << true << false;
    // A run offers the update only when process rows exist.
    QTest::newRow("run without process rows") << "runprograminguest" << false << false << false << false;
    // Stop and start never offer it.
    QTest::newRow("stop with process rows") << "stop" << false << true << false << false;
    QTest::newRow("start across hosts with process rows") << "start" << true << true << false << false;
}

void TestCommandRunner::finishOffersUpdateAfterGuestCommand()
{
    QFETCH(QString, word);
    QFETCH(bool, simultaneous);
    QFETCH(bool, processRows);
    QFETCH(bool, asked);
    QFETCH(bool, yes);
    start();
    const bool running = word != QLatin1String("start");
    // The second row is remote only in the across-hosts cases, so the question about running side
    // by side comes before the update offer.
    addRows({{running, {}, path(0)}, {running, simultaneous ? HostA : QString(), path(1)}});
    if (processRows) {
        addProcessRow(0, QStringLiteral("10"));
        addProcessRow(1, QStringLiteral("11"));
        // Only a kill needs its process rows selected.
        if (word == QLatin1String("killprocessinguest"))
            window->Process_Listbox()->SelectAll();
    }
    // A capture help tag that a No must leave in place.
    window->Vistrel_Canvas()->SetHelpTag(QStringLiteral("m0\n/vms"));
    if (simultaneous)
        s->answers.enqueue(true);
    if (asked)
        s->answers.enqueue(yes);
    run(word, QStringLiteral("/bin/true"));
    QTRY_VERIFY(!runner->IsBusy());
    QCOMPARE(questions().contains(FixedTexts::UpdateQuestion), asked);
    for (const TestServices::Message &message : s->messages)
        QVERIFY(message.question && !message.caution);
    QVERIFY(s->unexpected.isEmpty());
    QVERIFY(buttonsEnabled());
    if (yes) {
        // Update: the guest processes of the selected machines are listed afresh.
        const auto listed = [this] {
            int count = 0;
            for (const QStringList &call : farm->Calls())
                count += call.contains(QStringLiteral("listprocessesinguest"));
            return count;
        };
        // One new listing per selected machine row.
        QTRY_COMPARE(listed(), 2);
        return;
    }
    // "No" keeps the process list and the capture.
    QCOMPARE(window->Process_Listbox()->ListCount(), processRows ? 2 : 0);
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("m0\n/vms"));
    QVERIFY(buttonsEnabled());
}

void TestCommandRunner::finishWithEmptyMachineListLeavesButtonsOff()
{
    start();
    addRows({{true, {}, path(0)}});
    addProcessRow(0, QStringLiteral("10"));
    window->Process_Listbox()->SetSelected(0, true);
    gate(path(0), QStringLiteral("g"));
    run(QStringLiteral("killprocessinguest"));
    QTRY_COMPARE(farm->GateWaiters(QStringLiteral("g")), 1);
    {
        const QSignalBlocker quiet(window->VM_Listbox());
        // Empties the machine list while the kill is held, with signals blocked.
        window->VM_Listbox()->DeleteAllRows();
    }
    farm->ReleaseGate(QStringLiteral("g"));
    QTRY_VERIFY(!runner->IsBusy());
    // With no machine rows left, the finish leaves the buttons off and makes no update offer.
    QVERIFY(buttonsDisabled());
    QVERIFY(s->messages.isEmpty());
}

// A command whose program is gone completes as a failure and the next one runs, in both modes.
void TestCommandRunner::commandThatCannotStartCountsAsFinished()
{
    start();
    addRows({{true, {}, path(0)}, {true, HostA, path(1)}, {true, {}, path(2)}});
    // The runner is pointed at a program path that is then removed, so no command can start.
    const QString program = farm->LinkProgram(QStringLiteral("vmrun"));
    app->vmRun_String = program;
    QFile::remove(program);
    // First run sequential (No), second side by side (Yes).
    s->answers << false << true;
    run(QStringLiteral("stop"));
    QTRY_VERIFY(!runner->IsBusy());
    QVERIFY(buttonsEnabled());
    run(QStringLiteral("stop"));
    QTRY_VERIFY(!runner->IsBusy());
    QVERIFY(buttonsEnabled());
    QCOMPARE(questions(), (QStringList{FixedTexts::SimultaneousQuestion, FixedTexts::SimultaneousQuestion}));
    // path(0) was never stopped.
    QVERIFY(farm->IsRunning(QString(), path(0)));
}

// --- quitting and a second Run ---

void TestCommandRunner::quitClosesCommands_data()
{
    QTest::addColumn<bool>("simultaneous");
    QTest::newRow("sequential") << false;
    QTest::newRow("simultaneous") << true;
}

void TestCommandRunner::quitClosesCommands()
{
    QFETCH(bool, simultaneous);
    start();
    // Rows alternate between local and host A.
    addRows({{true, {}, path(0)}, {true, HostA, path(1)}, {true, {}, path(2)}, {true, HostA, path(3)}});
    // A process row, so a finish would offer the update.
    addProcessRow(0, QStringLiteral("10"));
    for (int i = 0; i < 4; ++i)
        gate(path(i), QStringLiteral("g%1").arg(i));
    // The answer chooses the mode.
    s->answers.enqueue(simultaneous);
    run(QStringLiteral("runprograminguest"), QStringLiteral("/bin/true"));
    // Sequential holds one command at g0; side by side holds both g0 and g1.
    const int held = simultaneous ? 2 : 1;
    QTRY_COMPARE(farm->GateWaiters(QStringLiteral("g0")) + farm->GateWaiters(QStringLiteral("g1")), held);

    // Quits while the commands are held; Event_CancelClose is expected to return false.
    QVERIFY(!app->Event_CancelClose());
    QTRY_VERIFY(farm->GateWaiters(QStringLiteral("g0")) + farm->GateWaiters(QStringLiteral("g1")) == 0);
    QTRY_VERIFY(!runner->IsRunning());
    for (auto &shell : runner->Host_Shell)
        QTRY_VERIFY(!shell->IsRunning());
    // Every completion is in and the gates stay closed: a command started after them would still run.
    QCOMPARE(runnerCalls().size(), held);
    QCOMPARE(runner->Command_String.size(), 4); // nothing removed, no finish
    QCOMPARE(runner->My_Timer->GetMode(), ModeTimer::Off);
    QCOMPARE(questions(), QStringList{FixedTexts::SimultaneousQuestion}); // no update offer
    QVERIFY(buttonsDisabled());
}

void TestCommandRunner::quitWhileTheQuestionIsUpStartsNothing()
{
    start();
    addRows({{true, {}, path(0)}, {true, HostA, path(1)}});
    // Quits while the question is up; the queued Yes is still given afterwards.
    s->whileShown = [this](QMessageBox &) { QVERIFY(!app->Event_CancelClose()); };
    s->answers.enqueue(true);
    run(QStringLiteral("stop"));
    QCOMPARE(questions(), QStringList{FixedTexts::SimultaneousQuestion});
    QVERIFY(!runner->IsRunning());
    QVERIFY(runnerCalls().isEmpty());
    // The Yes starts nothing once the quit has begun.
    QVERIFY(runner->Command_String.isEmpty() && runner->Host_Shell.empty());
    QCOMPARE(runner->My_Timer->GetMode(), ModeTimer::Off);
    QVERIFY(farm->IsRunning(QString(), path(0)) && farm->IsRunning(HostA, path(1)));
}

void TestCommandRunner::secondRunWhileBusyIsIgnored()
{
    start();
    // Row 1 is stopped and carries no login.
    addRows({{true, {}, path(0)}, {false, {}, path(1), QString(RS)}});
    gate(path(0), QStringLiteral("g"));
    run(QStringLiteral("stop"));
    QTRY_COMPARE(farm->GateWaiters(QStringLiteral("g")), 1);
    // The queue as it stands while the first command is held.
    const QStringList pending = runner->Command_String;

    // Straight on the runner: neither a start nor a guest command that meets the row without a
    // login touches the running list.
    app->Command_String = QStringLiteral("start");
    runner->Stop_Boolean = false;
    runner->Run();
    app->Command_String = QStringLiteral("runprograminguest");
    runner->Process_Boolean = true;
    runner->Run();
    QCOMPARE(runner->Command_String, pending);
    QVERIFY(s->messages.isEmpty());
    runner->Stop_Boolean = true;
    runner->Process_Boolean = false;

    // Through the window, once adding machines has switched the buttons on again: no question,
    // and the running execution keeps its flags.
    window->SetMachineToolButtons(true);
    window->StopStartRun(false, true);
    QVERIFY(s->messages.isEmpty());
    // The running stop keeps its flags.
    QVERIFY(runner->Stop_Boolean && !runner->Process_Boolean);

    farm->ReleaseGate(QStringLiteral("g"));
    QTRY_VERIFY(!runner->IsBusy());
    QCOMPARE(runnerCalls().size(), 1);
    // The ignored start never reached path(1).
    QVERIFY(farm->IsRunning(QString(), path(1)) == false);
}

// --- with the poller ---

void TestCommandRunner::stoppedMachineLosesItsMarkInTheNextPollCycle()
{
    start();
    // A real file in the home folder, with a blank in its name.
    const QString file = s->home + QStringLiteral("/vm one.vmx");
    QFile(file).open(QIODevice::WriteOnly);
    addRows({{true, {}, file}});
    // One poller cycle: it lists the running machines and marks row 0.
    app->My_ListProcessVistrelShell->Run();
    QTRY_VERIFY(farm->Calls().contains(QStringList{QStringLiteral("list")}));
    QTRY_VERIFY(!app->My_ListProcessVistrelShell->IsRunning());
    QCOMPARE(window->VM_Listbox()->Cell(0, MachineCell::Running), QStringLiteral(" "));

    s->answers.enqueue(true);
    window->StopStartRun(true, false);
    QTRY_VERIFY(!runner->IsBusy());
    QVERIFY(!farm->IsRunning(QString(), file));
    // The next poll cycle after the stop clears the mark.
    QTRY_COMPARE(window->VM_Listbox()->Cell(0, MachineCell::Running), QString());
}

// Creates the application object that QTest needs and runs every private slot.
QTEST_MAIN(TestCommandRunner)
#include "test_command_runner.moc"
