/*
 * Drives the poller, ListProcessVistrel_Shell, through an AppFixture whose fake farm of machines
 * and hosts answers the commands and records each call. The helpers add list rows together with
 * matching farm machines and hosts. Faults with gates hold a command so a test can change the
 * selection, sorting, host table or pause while the command waits. Each test then compares the
 * recorded calls, turned into short texts by describe, with the running dots, missing marks,
 * process rows, captures, failure tags, progress wheels and timer modes the poller leaves behind.
 */
#include "app/RowTag.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/Controls.h"
#include "toolkit/ListBox.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {
// The help text a missing mark puts on a cell; the missing-mark tests compare cell help tags with
// it.
const QString Missing = FixedTexts::MissingHelpTag;
// Guest user and password options joined by RowTag::US. They match the GuestUser "ann" and
// GuestPassword "pw" that the helpers give every fake machine, so guest commands on these rows are
// accepted.
const QString GuestLogin = QStringLiteral("-gu ann") + RowTag::US + QStringLiteral("-gp \"pw\"");
// A row tag with no encryption option and the guest login. updateWithNoEligibleMachine shows that
// a running row without it is not chosen for a sweep.
const QString LoginTag = RowTag::Make(QString(), GuestLogin);
// Sub-command words that describe looks for in a recorded argument list.
const QStringList SubCommands = {"list",  "listregisteredvm",   "listprocessesinguest", "capturescreen", "stop",
                                 "start", "killprocessinguest", "runprograminguest"};

// The option string a host row would store for an esx host. Its user and password are the ones
// addHost gives the farm, so the farm accepts listings on that host.
QString hostOptions(const QString &host)
{
    return QStringLiteral("-T esx -h %1 -u root -p \"pw\"").arg(host);
}

// "local list", "esxA listregisteredvm", "listprocessesinguest a.vmx", "capturescreen a.vmx".
QString describe(const QStringList &call)
{
    // The host is the value after "-h". A call without "-h" is local, so
    // {"-T","esx","-h","esxA",…,"list"} gives "esxA list" while a call with only "list" gives
    // "local list".
    const qsizetype hostAt = call.indexOf(QStringLiteral("-h"));
    const QString host = hostAt >= 0 ? call.value(hostAt + 1) : QStringLiteral("local");
    for (qsizetype i = 0; i < call.size(); ++i) {
        // A word right after an option is that option's value and not the sub-command, so a guest
        // user or password spelled like a sub-command cannot be taken for one.
        if (!SubCommands.contains(call.at(i)) || (i > 0 && call.at(i - 1).startsWith(QLatin1Char('-'))))
            continue;
        // Listings name their host. Commands on one machine name the file name of the following
        // argument instead: ".../vms/a.vmx" gives "capturescreen a.vmx" and "[ds1] ra/ra.vmx"
        // gives "listprocessesinguest ra.vmx".
        if (call.at(i) == QLatin1String("list") || call.at(i) == QLatin1String("listregisteredvm"))
            return host + QLatin1Char(' ') + call.at(i);
        return call.at(i) + QLatin1Char(' ') + call.value(i + 1).section(QLatin1Char('/'), -1);
    }
    // A call with no known sub-command still shows up as "?", so it fails the comparison instead
    // of dropping out of the list.
    return QStringLiteral("?");
}
} // namespace

// s, app, window, farm and list() used below come from AppFixture. p() is the poller, which the
// application owns.
class TestPoller : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    // Each test gets a fresh fixture with a farm, and an invalid farm fails the test before it
    // starts.
    void init();
    // Fails the test if the services recorded any unexpected call, then stops a running poller
    // command before the fixture is torn down.
    void cleanup();

    void startUpAndAddingReachThePoller();
    void cycleOrderFollowsTheHostTable();
    void nextCycleStartsOnePeriodAfterTheEnd();
    void watchdogClosesAHangingCommand();
    void unstartableOrUnbuildableCommandsDoNotStall();
    void listingValidity_data();
    void listingValidity();
    void missingMarks();
    void rowsChangedBetweenCycles();
    void stoppedMachineWhileSelected();
    void updateWhileIdle();
    void updateDuringHostListing();
    void updateDuringProcessListing();
    void updateDuringCapture();
    void updateWithNoEligibleMachine();
    void runWithNothingToList();
    void pauseStopsCapturesOnly();
    void quittingWhileBusyStartsNothing();
    void processLines_data();
    void processLines();
    void processRowsCarryTheMachine();
    void captureIdentityAndErrors();
    void errorTagStaysBounded();
    void staleCaptureFileIsNeverShown();
    void reorderDropsTheResult();
    void reorderWithoutUpdateStillDropsTheResult();
    void scene();
    void wheelsFollowTheCommands();
    void updateWithoutMachineDuringCapture();
    void updateWhileZoomed();
    void eachCaptureIsReadFromItsFile();

private:
    // Starts the application with the given poll period and checks that the poller's timer took
    // it.
    void start(int periodMs = 5000);
    // Adds a local machine row and its farm machine; exists false leaves the .vmx file uncreated.
    // Returns the new row index, which holds only until the rows are sorted or removed.
    int addLocal(const QString &name, bool running, bool login = true, bool exists = true);
    // Adds a row for a machine registered on host, with a datastore path and no local file.
    int addRemote(const QString &host, const QString &name, bool running, bool login = true);
    void addHost(const QString &host);
    bool idle() const;
    void waitIdle();
    void cycle(); // one poll cycle, from idle to idle
    // The farm's recorded calls in order, each made short by describe.
    QStringList calls() const;
    QString localPath(const QString &name) const { return QDir(s->home).filePath("vms/" + name + ".vmx"); }
    // Display names of rows whose running cell is not empty, in the current row order. After
    // sorting they follow the new order.
    QStringList dots() const;
    QStringList processIds() const;
    // Shown or hidden by the poller itself, whether or not the window is on screen.
    static bool spinning(ProgressWheel *wheel) { return !wheel->isHidden(); }
    // spinning tests isHidden rather than isVisible, so the wheels can be checked in tests that
    // never show the window.
    bool processWheel() const { return spinning(window->Process_ProgressWheel()); }
    bool vistrelWheel() const { return spinning(window->Vistrel_ProgressWheel()); }
    ListProcessVistrel_Shell *p() const { return app->My_ListProcessVistrelShell.get(); }
    ListBox *processes() const { return window->Process_Listbox(); }
    void setPause(bool on) { window->CommandPause()->setChecked(on); }
};

void TestPoller::init()
{
    prepareWithFarm();
    QVERIFY(farm->IsValid());
}

void TestPoller::cleanup()
{
    // s is checked because init may have failed before the services existed.
    if (s)
        QVERIFY2(s->unexpected.isEmpty(), qPrintable(s->unexpected.join(QLatin1Char('\n'))));
    if (app) {
        // The quitting flag is set before the close, so any completion the close brings runs while
        // the application counts as quitting.
        app->Quiting_Boolean = true;
        if (p() && p()->IsRunning())
            p()->Close();
    }
    tearDown();
}

void TestPoller::start(int periodMs)
{
    // The period must be in the services before AppFixture::start builds the poller. The timer
    // check below confirms the poller took it.
    s->periods[int(Services::Period::Poll)] = periodMs;
    AppFixture::start();
    QVERIFY(p());
    QCOMPARE(p()->My_Timer->Period(), periodMs);
}

int TestPoller::addLocal(const QString &name, bool running, bool login, bool exists)
{
    const QString path = localPath(name);
    if (exists) {
        // Opening with WriteOnly creates an empty file. The file's existence is what decides the
        // local missing mark, as missingMarks shows by removing it.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }
    FakeMachine machine;
    machine.Path = path;
    machine.Running = running;
    machine.GuestUser = QStringLiteral("ann");
    machine.GuestPassword = QStringLiteral("pw");
    // Process ids end with the machine name, as in "1a" and "2a". reorderDropsTheResult uses this
    // to tell whose rows are shown under which machine.
    machine.Processes = {{"1" + name, "root", "/sbin/init"}, {"2" + name, "ann", "/bin/sh -c " + name}};
    farm->AddMachine(QString(), machine);
    // The running cell and host cell start empty. The poller fills the running cell, and a local
    // row has no host.
    list()->AddRow({QString(), name, QStringLiteral("~/vms"), QString()});
    // The new row is last until the list is sorted or a row is removed.
    const int row = list()->LastIndex();
    list()->SetCellTag(row, MachineCellTag::Name, name + ".vmx");
    list()->SetCellTag(row, MachineCellTag::Path, path);
    if (login)
        list()->SetRowTag(row, LoginTag);
    return row;
}

int TestPoller::addRemote(const QString &host, const QString &name, bool running, bool login)
{
    // Remote machines use the datastore form, so for name "ra" the path is "[ds1] ra/ra.vmx".
    // describe shortens it to "ra.vmx".
    const QString path = QStringLiteral("[ds1] %1/%1.vmx").arg(name);
    FakeMachine machine;
    machine.Path = path;
    machine.Running = running;
    machine.GuestUser = QStringLiteral("ann");
    machine.GuestPassword = QStringLiteral("pw");
    machine.Processes = {{"7", "root", "init"}};
    farm->AddMachine(host, machine);
    list()->AddRow({QString(), name, QStringLiteral("[ds1] ") + name, host});
    const int row = list()->LastIndex();
    list()->SetCellTag(row, MachineCellTag::Name, name + ".vmx");
    list()->SetCellTag(row, MachineCellTag::Path, path);
    if (login)
        list()->SetRowTag(row, LoginTag);
    return row;
}

void TestPoller::addHost(const QString &host)
{
    // Both are needed. The farm answers for the host, and the host dictionary decides which hosts
    // a cycle lists, as cycleOrderFollowsTheHostTable shows.
    farm->AddHost(host, QStringLiteral("esx"), QStringLiteral("root"), QStringLiteral("pw"));
    app->Host_Dictionary->SetValue(host, hostOptions(host));
}

// Idle means no command is running, the host queue is empty, no sweep or capture is pending and no
// Exit request is waiting.
bool TestPoller::idle() const
{
    return !p()->IsRunning() && p()->Host_String.isEmpty() && !p()->Process_Boolean && !p()->Vistrel_Boolean &&
           !p()->Exit_Boolean;
}

void TestPoller::waitIdle()
{
    // Gives a chain of commands up to 20 seconds to finish.
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
}

void TestPoller::cycle()
{
    // A cycle is started only from idle, so two cycles never overlap in these tests.
    QVERIFY(idle());
    p()->Run();
    waitIdle();
}

QStringList TestPoller::calls() const
{
    QStringList result;
    for (const QStringList &call : farm->Calls())
        result << describe(call);
    return result;
}

QStringList TestPoller::dots() const
{
    QStringList names;
    // Rows are read by index at call time, so the result reflects sorting and removals made since
    // the last cycle.
    for (int row = 0; row < list()->ListCount(); ++row) {
        if (!list()->Cell(row, MachineCell::Running).isEmpty())
            names << list()->Cell(row, MachineCell::DisplayName);
    }
    return names;
}

QStringList TestPoller::processIds() const
{
    QStringList ids;
    for (int row = 0; row < processes()->ListCount(); ++row)
        ids << processes()->Cell(row, ProcessCell::Id);
    return ids;
}

void TestPoller::startUpAndAddingReachThePoller()
{
    start();
    addLocal("a", true);
    s->dialogHandlers.enqueue([](QDialog &) { return int(QDialog::Accepted); }); // the splash
    // Opening the window starts the first cycle. With no host in the table, it lists only local
    // machines.
    window->Event_Open();
    waitIdle();
    QCOMPARE(calls(), QStringList({"local list"}));
    QCOMPARE(dots(), QStringList({"a"}));

    // A machine dropped onto the list: a new cycle at once, which finds it running.
    farm->ClearCalls();
    FakeMachine b;
    b.Path = localPath("b");
    b.Running = true;
    farm->AddMachine(QString(), b);
    // The file is created before the drop, like the files addLocal makes for its rows.
    QFile(b.Path).open(QIODevice::WriteOnly);
    // Dropping a path adds a row and starts a new cycle without waiting for the timer.
    window->VM_Listbox_DropObject({b.Path});
    waitIdle();
    QCOMPARE(calls(), QStringList({"local list"}));
    QCOMPARE(dots(), QStringList({"a", "b"}));
}

void TestPoller::cycleOrderFollowsTheHostTable()
{
    start();
    addLocal("a", false);
    addHost("esxA");
    addHost("esxB");
    addRemote("esxA", "ra", false);
    addRemote("esxB", "rb", false);

    // Held in the local listing: the host table changes under the running cycle.
    farm->AddFault({.Command = "list", .Host = "", .Times = 1, .Gate = "g"});
    // The local listing is held at gate g, so the changes below happen in the middle of the cycle.
    p()->Run();
    QTRY_COMPARE(farm->GateWaiters("g"), 1);
    p()->Run(); // ignored while busy, the queue included
    // The queue is taken when Run starts: "" stands for the local listing, then the hosts follow
    // in table order.
    QCOMPARE(p()->Host_String, QStringList({"", "esxA", "esxB"}));
    // The timer stays in Single mode while a command runs; it is the watchdog that
    // watchdogClosesAHangingCommand relies on.
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);
    addHost("esxC");
    app->Host_Dictionary->Remove("esxB");
    // esxB, removed from the table, is skipped. esxC, added after the queue was taken, waits for
    // the next cycle.
    farm->ReleaseGate("g");
    waitIdle();
    // Each remote host gets its registered listing first, then its running listing.
    QCOMPARE(calls(), QStringList({"local list", "esxA listregisteredvm", "esxA list"}));
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single); // the next cycle is armed

    farm->ClearCalls();
    cycle();
    QCOMPARE(calls(),
             QStringList({"local list", "esxA listregisteredvm", "esxA list", "esxC listregisteredvm", "esxC list"}));

    // A host that leaves the table during its own registered listing: its running listing is skipped.
    farm->ClearCalls();
    // esxA's registered listing is held once, so the host can leave the table while its own
    // listing runs.
    farm->AddFault({.Command = "listregisteredvm", .Host = "esxA", .Times = 1, .Gate = "h"});
    p()->Run();
    QTRY_COMPARE(farm->GateWaiters("h"), 1);
    app->Host_Dictionary->Remove("esxA");
    farm->ReleaseGate("h");
    waitIdle();
    QCOMPARE(calls(), QStringList({"local list", "esxA listregisteredvm", "esxC listregisteredvm", "esxC list"}));
}

void TestPoller::nextCycleStartsOnePeriodAfterTheEnd()
{
    const int period = 600000; // the pause ends only when the test fires the timer
    start(period);
    addHost("esxA");
    addRemote("esxA", "ra", true);
    // With no Times the fault covers every esxA running listing. The cycle that Fire starts below
    // still reaches idle after the release.
    farm->AddFault({.Command = "list", .Host = "esxA", .Gate = "g"});
    p()->Run();
    QTRY_COMPARE(farm->GateWaiters("g"), 1);
    // The last command's watchdog is put in a mode the poller never uses: only a mode set at the
    // end of the cycle, which starts the period afresh, makes it Single again.
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);
    // The test puts the timer in a mode the poller never uses. Only a mode set again at the end of
    // the cycle can turn it back to Single.
    p()->My_Timer->SetMode(ModeTimer::Multiple);
    farm->ReleaseGate("g");
    waitIdle();
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);
    QCOMPARE(p()->My_Timer->Period(), period);

    // Firing the timer starts the next cycle at once, so a command is already running when Fire
    // returns.
    p()->My_Timer->Fire();
    QVERIFY(p()->IsRunning());
    waitIdle();
    // Remote hosts only: each cycle begins with the registered listing, one command at a time.
    QCOMPARE(calls(), QStringList({"esxA listregisteredvm", "esxA list", "esxA listregisteredvm", "esxA list"}));
    QCOMPARE(dots(), QStringList({"ra"}));
}

void TestPoller::watchdogClosesAHangingCommand()
{
    start(2000);
    addLocal("a", true);
    addHost("esxA");
    addRemote("esxA", "ra", true);
    cycle();
    QCOMPARE(dots(), QStringList({"a", "ra"}));

    // The watchdog uses this same timer, so a 500 ms period makes the hung local listing close
    // quickly.
    p()->My_Timer->SetPeriod(500);
    farm->ClearCalls();
    // Times 1 hangs only this cycle's local listing, and the remote listings that follow run
    // normally.
    farm->AddFault({.Command = "list", .Host = "", .Times = 1, .Hang = true});
    p()->Run();
    waitIdle();
    // The hung listing counts as failed: the local machine loses its dot; the cycle went on.
    QCOMPARE(calls(), QStringList({"local list", "esxA listregisteredvm", "esxA list"}));
    QCOMPARE(dots(), QStringList({"ra"}));
}

void TestPoller::unstartableOrUnbuildableCommandsDoNotStall()
{
    start(2000);
    addLocal("a", true);
    addHost("esxA");
    addRemote("esxA", "ra", true);
    // Stored options that the host sheet cannot have written: no command, a failed listing.
    app->Host_Dictionary->SetValue("bad", QStringLiteral("garbage"));
    list()->AddRow({QString(), "rbad", "[ds1] rbad", "bad"});
    const int bad = list()->LastIndex();
    list()->SetCellTag(bad, MachineCellTag::Path, QStringLiteral("[ds1] rbad/rbad.vmx"));
    cycle();
    QCOMPARE(calls(), QStringList({"local list", "esxA listregisteredvm", "esxA list"}));
    QCOMPARE(dots(), QStringList({"a", "ra"}));
    QCOMPARE(list()->CellTag(bad, MachineCellTag::Missing), QStringLiteral(" "));

    // vmrun that cannot start: every listing fails, and cycles keep coming.
    app->vmRun_String = QDir(s->root()).filePath("no such vmrun");
    p()->My_Timer->SetPeriod(100);
    int completions = 0;
    connect(p(), &AsyncShell::Completed, this, [&] { ++completions; });
    // Four completions at a 100 ms period show that failed starts still end their cycles and new
    // cycles keep arming.
    QTRY_VERIFY_WITH_TIMEOUT(completions >= 4, 20000);
    waitIdle();
    // With every listing failed, no row keeps its running dot.
    QCOMPARE(dots(), QStringList());
}

void TestPoller::listingValidity_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<int>("exitCode");
    // The folder of the local rows replaces %1, so the listed paths match the Path tags that the
    // rows carry.
    QTest::addColumn<QString>("text"); // %1: the folder of the machines
    QTest::addColumn<QStringList>("listed");

    const QString run = QStringLiteral("Total running VMs: ");
    // Both local files are listed, so rows a and b get dots.
    QTest::newRow("valid") << false << 0 << run + "2\n%1/a.vmx\n%1/b.vmx\n" << QStringList{"a", "b"};
    // A non-zero exit code makes the whole listing invalid even though its text is well formed.
    QTest::newRow("exit code not 0") << false << 1 << run + "2\n%1/a.vmx\n%1/b.vmx\n" << QStringList{};
    QTest::newRow("other header words") << false << 0 << "Running VMs total: 1\n%1/a.vmx\n" << QStringList{};
    // The header is matched without regard to letter case.
    QTest::newRow("header in other case") << false << 0 << "TOTAL RUNNING VMS: 1\n%1/a.vmx\n" << QStringList{"a"};
    // The header must be the first line, so a blank line before it makes the listing invalid.
    QTest::newRow("leading blank line") << false << 0 << "\n" + run + "1\n%1/a.vmx\n" << QStringList{};
    // A count of 0 makes the listing invalid, even with a machine line after it.
    QTest::newRow("count 0") << false << 0 << run + "0\n%1/a.vmx\n" << QStringList{};
    // The count need not match the lines: 12 with two lines still lists a and b.
    QTest::newRow("count 12") << false << 0 << run + "12\n%1/a.vmx\n%1/b.vmx\n" << QStringList{"a", "b"};
    // A last line with no line feed is dropped, so only a is listed.
    QTest::newRow("no final line feed") << false << 0 << run + "2\n%1/a.vmx\n%1/b.vmx" << QStringList{"a"};
    QTest::newRow("header and no line feed") << false << 0 << run + "1" << QStringList{};
    // A .vmx inside a bundle is cut back to the bundle folder, so the row whose Path is B.vmwarevm
    // gets the dot.
    QTest::newRow("bundle file cut to the bundle") << false << 0 << run + "1\n%1/B.vmwarevm/B.vmx\n"
                                                   << QStringList{"bundle"};
    // The cut is at the first ".vmwarevm/", so B.vmwarevm/C.vmwarevm/C.vmx also marks the row for
    // B.vmwarevm.
    QTest::newRow(".vmwarevm/ twice") << false << 0 << run + "1\n%1/B.vmwarevm/C.vmwarevm/C.vmx\n"
                                      << QStringList{"bundle"};
    // ".vmwarevm" not followed by "/" is no bundle, and the path matches no row.
    QTest::newRow(".vmwarevm without /") << false << 0 << run + "1\n%1/B.vmwarevm.vmx\n" << QStringList{};
    QTest::newRow("other letter case") << false << 0 << run + "1\n%1/A.VMX\n" << QStringList{"a"};
    // Case folding reaches beyond ASCII, so "öLBERG.VMX" matches the row for "Ölberg.vmx", which
    // is named ö.
    QTest::newRow("other letter case, not ASCII") << false << 0 << run + "1\n%1/öLBERG.VMX\n" << QStringList{"ö"};

    const QString reg = QStringLiteral("Total registered VMs: ");
    QTest::newRow("registered valid") << true << 0 << reg + "1\n[ds1] ra/ra.vmx\n" << QStringList{"ra"};
    // A registered listing with the running header is invalid, so the remote row gets the missing
    // mark.
    QTest::newRow("registered, running header") << true << 0 << run + "1\n[ds1] ra/ra.vmx\n" << QStringList{};
    QTest::newRow("registered count 0") << true << 0 << reg + "0\n[ds1] ra/ra.vmx\n" << QStringList{};
    // An exit code of 255 makes the registered listing invalid.
    QTest::newRow("registered exit code 255") << true << 255 << reg + "1\n[ds1] ra/ra.vmx\n" << QStringList{};
    // Registered paths are never cut back to a bundle, so "[ds1] ra.vmwarevm/ra.vmx" does not
    // match "[ds1] ra/ra.vmx".
    QTest::newRow("registered never cut") << true << 0 << reg + "1\n[ds1] ra.vmwarevm/ra.vmx\n" << QStringList{};
    // Registered paths are also compared without regard to letter case.
    QTest::newRow("registered other case") << true << 0 << reg + "1\n[DS1] RA/ra.VMX\n" << QStringList{"ra"};
}

void TestPoller::listingValidity()
{
    QFETCH(bool, registered);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    QFETCH(QStringList, listed);
    start();
    const QString folder = QFileInfo(localPath("a")).path();
    addLocal("a", false);
    addLocal("b", false);
    // Rows whose Path is a bundle folder, and a file inside a bundle, which is never marked.
    for (const QString &path :
         {folder + "/B.vmwarevm", folder + "/B.vmwarevm/C.vmwarevm", folder + "/B.vmwarevm/B.vmx"}) {
        list()->AddRow({QString(), path.endsWith("/B.vmwarevm") ? QStringLiteral("bundle") : QStringLiteral("inner"),
                        folder, QString()});
        list()->SetCellTag(list()->LastIndex(), MachineCellTag::Path, path);
    }
    list()->AddRow({QString(), QStringLiteral("ö"), folder, QString()});
    list()->SetCellTag(list()->LastIndex(), MachineCellTag::Path, folder + QStringLiteral("/Ölberg.vmx"));
    addHost("esxA");
    addRemote("esxA", "ra", false);
    // The fault replaces the farm's answer to the one listing under test with the row's exit code
    // and text.
    farm->AddFault({.Command = registered ? "listregisteredvm" : "list",
                    .Host = registered ? "esxA" : "",
                    .ExitCode = exitCode,
                    .Stdout = QString(text).replace("%1", folder)});
    cycle();
    // For a registered listing, the listed names are the remote rows left without a missing mark.
    // For a running listing, they are the rows with dots.
    if (registered) {
        QStringList found;
        for (int row = 0; row < list()->ListCount(); ++row) {
            if (!list()->Cell(row, MachineCell::Host).isEmpty() &&
                list()->CellTag(row, MachineCellTag::Missing).isEmpty())
                found << list()->Cell(row, MachineCell::DisplayName);
        }
        QCOMPARE(found, listed);
    } else {
        QCOMPARE(dots(), listed);
    }
}

void TestPoller::missingMarks()
{
    start();
    const int local = addLocal("a", false);
    addHost("esxA");
    const int remote = addRemote("esxA", "ra", true);
    QList<QPair<int, int>> repaints;
    // Records every cell that the model reports as changed, so the test can check which cells a
    // cycle repaints.
    connect(list()->View()->model(), &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &to) {
                for (int row = from.row(); row <= to.row(); ++row) {
                    for (int column = from.column(); column <= to.column(); ++column)
                        repaints << qMakePair(row, column);
                }
            });
    auto help = [&](int row) {
        return QStringList{list()->CellHelpTag(row, MachineCell::DisplayName),
                           list()->CellHelpTag(row, MachineCell::DisplayPath),
                           list()->CellHelpTag(row, MachineCell::Host)};
    };
    auto repainted = [&](int row) {
        QSet<int> columns;
        for (const auto &cell : std::as_const(repaints)) {
            if (cell.first == row)
                columns.insert(cell.second);
        }
        QList<int> sorted(columns.begin(), columns.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };

    cycle();
    QCOMPARE(help(local), QStringList({"", "", ""}));
    QCOMPARE(repainted(local), QList<int>());
    // A cycle that changes nothing repaints no cell of the local row, and only the running cell of
    // the remote row.
    QCOMPARE(repainted(remote), QList<int>({MachineCell::Running})); // the running dot only

    // Gone: the local file, and the remote registration (its dot stays until its running listing).
    QFile::remove(localPath("a"));
    farm->SetRegistered("esxA", "[ds1] ra/ra.vmx", false);
    // The running listing still names ra after its registration is gone, so its dot is kept for
    // the check below.
    farm->AddFault(
        {.Command = "list", .Host = "esxA", .ExitCode = 0, .Stdout = "Total running VMs: 1\n[ds1] ra/ra.vmx\n"});
    // An error text on the failure tag beforehand does not stop the missing help texts from going
    // onto the cells.
    list()->SetCellHelpTag(local, MachineHelpTag::Failure, QStringLiteral("Error: an earlier capture"));
    repaints.clear();
    cycle();
    QCOMPARE(list()->CellTag(local, MachineCellTag::Missing), QStringLiteral(" "));
    // The local row's host cell gets no missing text. Its name and path cells do, and only those
    // two are repainted.
    QCOMPARE(help(local), QStringList({Missing, Missing, ""}));
    QCOMPARE(repainted(local), QList<int>({MachineCell::DisplayName, MachineCell::DisplayPath}));
    QCOMPARE(list()->CellTag(remote, MachineCellTag::Missing), QStringLiteral(" "));
    QCOMPARE(help(remote), QStringList({Missing, Missing, Missing}));
    QCOMPARE(repainted(remote), QList<int>({MachineCell::DisplayName, MachineCell::DisplayPath, MachineCell::Host}));
    QCOMPARE(dots(), QStringList({"ra"}));

    // Still gone: nothing is touched, an error text put in meanwhile stays.
    list()->SetCellHelpTag(local, MachineHelpTag::Failure, QStringLiteral("Error: later"));
    repaints.clear();
    cycle();
    // A mark that is already set is not written again, so no cell is repainted.
    QCOMPARE(repainted(local), QList<int>());
    QCOMPARE(repainted(remote), QList<int>());
    QCOMPARE(list()->CellHelpTag(local, MachineHelpTag::Failure), QStringLiteral("Error: later"));

    // Found again.
    farm->ClearFaults();
    QFile(localPath("a")).open(QIODevice::WriteOnly);
    farm->SetRegistered("esxA", "[ds1] ra/ra.vmx", true);
    repaints.clear();
    cycle();
    // Once the file exists and the registration is back, the marks and their help texts are
    // cleared, and the same cells are repainted as when they were set.
    QCOMPARE(list()->CellTag(local, MachineCellTag::Missing), QString());
    QCOMPARE(help(local), QStringList({"", "", ""}));
    QCOMPARE(repainted(local), QList<int>({MachineCell::DisplayName, MachineCell::DisplayPath}));
    QCOMPARE(list()->CellTag(remote, MachineCellTag::Missing), QString());
    QCOMPARE(help(remote), QStringList({"", "", ""}));
    QCOMPARE(repainted(remote), QList<int>({MachineCell::DisplayName, MachineCell::DisplayPath, MachineCell::Host}));
}

void TestPoller::rowsChangedBetweenCycles()
{
    start();
    addLocal("a", true);
    addHost("esxA");
    addRemote("esxA", "ra", true);
    cycle();
    QCOMPARE(dots(), QStringList({"a", "ra"}));
    addLocal("b", true);
    addRemote("esxA", "rb", true);
    cycle();
    // Rows added between cycles get their dots in the next cycle.
    QCOMPARE(dots(), QStringList({"a", "ra", "b", "rb"}));

    list()->PressHeader(MachineCell::DisplayName);
    list()->PressHeader(MachineCell::DisplayName); // by name, descending: rb ra b a
    farm->SetRunning(QString(), localPath("a"), false);
    farm->SetRunning("esxA", "[ds1] rb/rb.vmx", false);
    cycle();
    // Dots follow the machines, not the row indices: after the descending sort only ra and b run.
    QCOMPARE(dots(), QStringList({"ra", "b"}));

    list()->RemoveRow(2); // b
    farm->SetRunning(QString(), localPath("a"), true);
    cycle();
    // After b is removed, rows read rb, ra, a, so the dots come in that order.
    QCOMPARE(dots(), QStringList({"ra", "a"}));
}

void TestPoller::stoppedMachineWhileSelected()
{
    start();
    const int a = addLocal("a", true);
    const int b = addLocal("b", true);
    addLocal("c", true);
    // With Pause on, a sweep lists processes but takes no capture.
    setPause(true);
    list()->SetSelected(a, true);
    list()->SetSelected(b, true);
    cycle();
    window->Update();
    waitIdle();
    // The sweep lists the selected machines in row order, a then b.
    QCOMPARE(processIds(), QStringList({"1a", "2a", "1b", "2b"}));
    setPause(false);
    window->Update(); // a sweep, then the capture of a
    waitIdle();
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("a\n~/vms"));

    // An unselected machine stops: only its dot goes.
    farm->SetRunning(QString(), localPath("c"), false);
    cycle();
    QCOMPARE(dots(), QStringList({"a", "b"}));
    // Process rows of the selected machines are untouched when an unselected machine stops.
    QCOMPARE(processIds(), QStringList({"1a", "2a", "1b", "2b"}));

    // One of several selected stops: only its rows go, the capture of another stays.
    farm->SetRunning(QString(), localPath("b"), false);
    cycle();
    QCOMPARE(processIds(), QStringList({"1a", "2a"}));
    // The capture of a is kept when b, also selected, stops.
    QVERIFY(!window->Vistrel_Picture.isNull());

    // The machine on show stops while zoomed: its capture goes and the canvas returns to its pane.
    window->Zoom();
    QVERIFY(window->IsZoomed());
    farm->SetRunning(QString(), localPath("a"), false);
    cycle();
    QCOMPARE(processIds(), QStringList());
    QVERIFY(window->Vistrel_Picture.isNull());
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QString());
    QVERIFY(!window->IsZoomed());

    // The only selected machine stops: the whole process list goes, also rows of other machines.
    farm->SetRunning(QString(), localPath("b"), true);
    cycle();
    list()->SetSelected(a, false); // Update: b alone, its sweep and capture
    waitIdle();
    QCOMPARE(processIds(), QStringList({"1b", "2b"}));
    // A row added by hand stands for rows of another machine. Its six cells are id, owner,
    // command, name, path and host.
    processes()->AddRow({"99", "x", "y", "other", "~/elsewhere", ""});
    farm->SetRunning(QString(), localPath("b"), false);
    cycle();
    QCOMPARE(processIds(), QStringList());
}

void TestPoller::updateWhileIdle()
{
    start();
    const int a = addLocal("a", true);
    list()->SetSelected(a, true); // not running yet: Update finds nothing
    QVERIFY(idle());
    // With a running now and selected, the cycle ends with its capture.
    cycle(); // the cycle ends with a capture of a
    QCOMPARE(calls(), QStringList({"local list", "capturescreen a.vmx"}));
    QVERIFY(!window->Vistrel_Picture.isNull());

    farm->ClearCalls();
    window->Update();
    // Update clears the shown capture and its help text before starting the sweep, and marks the
    // sweep as running.
    QVERIFY(window->Vistrel_Picture.isNull());
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QString());
    QVERIFY(p()->Process_Boolean);
    // The wheel can be visible only while the window is shown.
    QVERIFY(window->Process_ProgressWheel()->isVisible() || !window->isVisible());
    waitIdle();
    QCOMPARE(calls(), QStringList({"listprocessesinguest a.vmx", "capturescreen a.vmx"}));
    QCOMPARE(processIds(), QStringList({"1a", "2a"}));
    QVERIFY(!window->Vistrel_Picture.isNull());
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);

    // The toolbar button and the menu item reach the same Update.
    farm->ClearCalls();
    // The toolbar button is found through ToolButton_Dictionary under "Update".
    window->My_Toolbar_Action(window->My_Toolbar()->Item(window->ToolButton_Dictionary.value("Update")));
    waitIdle();
    QVERIFY(window->_CommandUpdate_Action());
    waitIdle();
    QCOMPARE(calls(), QStringList({"listprocessesinguest a.vmx", "capturescreen a.vmx", "listprocessesinguest a.vmx",
                                   "capturescreen a.vmx"}));
}

void TestPoller::updateDuringHostListing()
{
    start();
    const int a = addLocal("a", true);
    const int b = addLocal("b", true);
    addHost("esxA");
    addRemote("esxA", "ra", false);
    // The first cycle runs paused, so it takes no capture before the test begins.
    setPause(true);
    cycle();
    setPause(false);
    farm->ClearCalls();

    farm->AddFault({.Command = "list", .Host = "", .Times = 1, .Gate = "g"});
    p()->Run();
    QTRY_COMPARE(farm->GateWaiters("g"), 1);
    list()->SetSelected(a, true); // Update with a machine chosen, during a host listing
    list()->SetSelected(b, true);
    // A selection change while a host listing runs does not close it; it sets Exit_Boolean for a
    // sweep after the cycle.
    QVERIFY(p()->Exit_Boolean);
    QCOMPARE(farm->GateWaiters("g"), 1); // not closed
    farm->ReleaseGate("g");
    waitIdle();
    // The cycle's host listings, then the sweep in place of the capture, then the capture of the first.
    QCOMPARE(calls(), QStringList({"local list", "esxA listregisteredvm", "esxA list", "listprocessesinguest a.vmx",
                                   "listprocessesinguest b.vmx", "capturescreen a.vmx"}));
    QCOMPARE(processIds(), QStringList({"1a", "2a", "1b", "2b"}));
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("a\n~/vms"));
}

void TestPoller::updateDuringProcessListing()
{
    start();
    const int a = addLocal("a", true);
    cycle();
    farm->ClearCalls();
    // Times 1 holds only the first guest listing, so the listing that Update starts runs through.
    farm->AddFault({.Command = "listprocessesinguest", .Times = 1, .Gate = "g"});
    list()->SetSelected(a, true); // Update while idle: the sweep starts
    QTRY_COMPARE(farm->GateWaiters("g"), 1);
    window->Update(); // closes the held listing; its result is dropped
    waitIdle();
    QCOMPARE(calls(), QStringList({"listprocessesinguest a.vmx", "listprocessesinguest a.vmx", "capturescreen a.vmx"}));
    QCOMPARE(processIds(), QStringList({"1a", "2a"}));
    // The closed listing leaves no failure text on a.
    QCOMPARE(list()->CellHelpTag(a, MachineHelpTag::Failure), QString());
}

void TestPoller::updateDuringCapture()
{
    start();
    const int a = addLocal("a", true);
    cycle();
    farm->ClearCalls();
    // The capture that the sweep ends with is held once.
    farm->AddFault({.Command = "capturescreen", .Times = 1, .Gate = "g"});
    list()->SetSelected(a, true);
    QTRY_COMPARE(farm->GateWaiters("g"), 1);
    QVERIFY(p()->Vistrel_Boolean);
    window->Update();
    // Update hides the capture wheel at once, while the held capture still waits at its gate.
    QVERIFY(!window->Vistrel_ProgressWheel()->isVisible());
    waitIdle();
    QCOMPARE(calls(), QStringList({"listprocessesinguest a.vmx", "capturescreen a.vmx", "listprocessesinguest a.vmx",
                                   "capturescreen a.vmx"}));
    QCOMPARE(processIds(), QStringList({"1a", "2a"}));
    QVERIFY(!window->Vistrel_Picture.isNull());
    // The interrupted capture puts no failure text on a.
    QCOMPARE(list()->CellHelpTag(a, MachineHelpTag::Failure), QString());
}

void TestPoller::updateWithNoEligibleMachine()
{
    start();
    const int a = addLocal("a", true);
    const int b = addLocal("b", true, false); // no guest login
    cycle();
    farm->ClearCalls();
    // The gate holds a's listing so the selection can change while it runs.
    farm->AddFault({.Command = "listprocessesinguest", .Times = 1, .Gate = "g"});
    list()->SetSelected(a, true);
    QTRY_COMPARE(farm->GateWaiters("g"), 1);
    // No machine left to choose: nothing is closed, no flag is set.
    list()->ClearSelection();
    QVERIFY(!p()->Exit_Boolean);
    list()->SetSelected(b, true); // running, but without a guest login
    // b is running but has no guest login, so no machine is chosen and the index stays -1.
    QCOMPARE(app->SelectedVM_Integer, -1);
    QVERIFY(!p()->Exit_Boolean);
    QCOMPARE(farm->GateWaiters("g"), 1);
    farm->ReleaseGate("g");
    waitIdle();
    // The held result is dropped and no machine follows.
    QCOMPARE(calls(), QStringList({"listprocessesinguest a.vmx"}));
    QCOMPARE(processIds(), QStringList());
    QVERIFY(window->Vistrel_Picture.isNull());

    // A sweep asked for during a host listing, then the selection cleared: no listing for row -1.
    farm->ClearCalls();
    farm->AddFault({.Command = "list", .Host = "", .Times = 1, .Gate = "h"});
    p()->Run();
    QTRY_COMPARE(farm->GateWaiters("h"), 1);
    list()->SetSelected(a, true);
    // Selecting a during the held local listing sets Exit_Boolean. The selection is then cleared
    // before the listing ends.
    QVERIFY(p()->Exit_Boolean);
    list()->ClearSelection();
    farm->ReleaseGate("h");
    waitIdle();
    QCOMPARE(calls(), QStringList({"local list"}));
    // The cycle still ends with the next cycle armed.
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);
}

void TestPoller::runWithNothingToList()
{
    start();
    // Only a remote row whose host is not in the host table.
    list()->AddRow({QString(), "orphan", "[ds1] orphan", "gone"});
    // The orphan is row 0, the only row.
    list()->SetCellTag(0, MachineCellTag::Path, QStringLiteral("[ds1] orphan/orphan.vmx"));
    p()->Run();
    QVERIFY(idle());
    // With no local rows and no listed host, Run starts no command and leaves the timer Off; no
    // cycle is armed.
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Off);
}

void TestPoller::pauseStopsCapturesOnly()
{
    start();
    const int a = addLocal("a", true);
    setPause(true);
    list()->SetSelected(a, true);
    cycle();
    // With Pause on, even a running, selected machine gets no capture in the cycle.
    QCOMPARE(calls(), QStringList({"local list"}));
    farm->ClearCalls();
    window->Update();
    waitIdle();
    QCOMPARE(calls(), QStringList({"listprocessesinguest a.vmx"}));
    QCOMPARE(processIds(), QStringList({"1a", "2a"}));

    // A capture already running when Pause goes on completes and is shown.
    setPause(false);
    farm->ClearCalls();
    farm->AddFault({.Command = "capturescreen", .Times = 1, .Gate = "g"});
    // The cycle ends with a's capture, which is held at gate g.
    p()->Run();
    QTRY_COMPARE(farm->GateWaiters("g"), 1);
    setPause(true);
    farm->ReleaseGate("g");
    waitIdle();
    // Pause turned on during the capture does not drop its result.
    QVERIFY(!window->Vistrel_Picture.isNull());
}

void TestPoller::quittingWhileBusyStartsNothing()
{
    // A 200 ms period would bring a new cycle quickly if the timer were left armed.
    start(200);
    const int a = addLocal("a", true);
    addHost("esxA");
    addRemote("esxA", "ra", true);
    list()->SetSelected(a, true);
    // With no Times every local listing would hold, so a new cycle would also stop at the gate.
    farm->AddFault({.Command = "list", .Host = "", .Gate = "g"});
    p()->Run();
    QTRY_COMPARE(farm->GateWaiters("g"), 1);
    app->Event_CancelClose();
    QTRY_VERIFY(!p()->IsRunning());
    window->Update();
    // With the timer off and no command running, neither a cycle nor the watchdog can come.
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Off);
    QVERIFY(!p()->IsRunning());
    QCOMPARE(calls(), QStringList({"local list"}));
}

void TestPoller::processLines_data()
{
    QTest::addColumn<QString>("listing");
    // Each expected row joins the id, owner and command cells with "|".
    QTest::addColumn<QStringList>("rows"); // Id|Owner|Command

    // The header line is skipped. A missing owner marker leaves the owner empty, and commas inside
    // the command are kept.
    QTest::newRow("fields") << "Process list: 3\npid=10, owner=root, cmd=/sbin/init\n"
                               "pid=11, owner=joe, cmd=/bin/sh -c a,b\npid=12, cmd=/usr/bin/top\n"
                            << QStringList{"10|root|/sbin/init", "11|joe|/bin/sh -c a,b", "12||/usr/bin/top"};
    // A line without markers gives a row with all three fields empty. Only "pid=7" gives the id
    // alone.
    QTest::newRow("markers missing") << "Process list: 2\npid=7\nno markers at all\n" << QStringList{"7||", "||"};
    // A repeated marker ends the field before it: "/bin/env cmd=y" gives "/bin/env " and "pid=1
    // pid=2" gives "1 ".
    QTest::newRow("markers twice") << "Process list: 2\npid=13, owner=ann, cmd=/bin/env cmd=y\npid=1 pid=2, owner=x\n"
                                   << QStringList{"13|ann|/bin/env ", "1 |x|"};
    // Without ", " before the next marker, each field runs to the end of the line: the id "14
    // owner=bob cmd=z", the owner "bob cmd=z" and the command "z".
    QTest::newRow("no commas") << "Process list: 1\npid=14 owner=bob cmd=z\n"
                               << QStringList{"14 owner=bob cmd=z|bob cmd=z|z"};
    // An empty line still gives one row, with all fields empty.
    QTest::newRow("empty line") << "Process list: 1\n\n" << QStringList{"||"};
    // As with machine listings, a last line with no line feed is dropped.
    QTest::newRow("last line without line feed")
        << "Process list: 2\npid=1, owner=a, cmd=x\npid=2, owner=b, cmd=y" << QStringList{"1|a|x"};
    QTest::newRow("header only") << "Process list: 0\n" << QStringList{};
    QTest::newRow("empty listing") << "" << QStringList{};
}

void TestPoller::processLines()
{
    QFETCH(QString, listing);
    QFETCH(QStringList, rows);
    start();
    const int a = addLocal("a", true);
    // With Pause on, selecting a starts only the sweep, whose listing the fault supplies.
    setPause(true);
    cycle();
    list()->SetCellHelpTag(a, MachineHelpTag::Failure, QStringLiteral("Error: old"));
    farm->AddFault({.Command = "listprocessesinguest", .ExitCode = 0, .Stdout = listing});
    list()->SetSelected(a, true);
    waitIdle();
    QStringList got;
    for (int row = 0; row < processes()->ListCount(); ++row)
        got << processes()->Cell(row, ProcessCell::Id) + "|" + processes()->Cell(row, ProcessCell::Owner) + "|" +
                   processes()->Cell(row, ProcessCell::Command);
    QCOMPARE(got, rows);
    QCOMPARE(list()->CellHelpTag(a, MachineHelpTag::Failure), QString()); // a successful listing clears the error text
}

void TestPoller::processRowsCarryTheMachine()
{
    start();
    addHost("esxA");
    const int r = addRemote("esxA", "ra", true);
    // A row tag with an encryption option checks that process rows carry the whole tag over.
    list()->SetRowTag(r, RowTag::Make(QStringLiteral("-vp \"secret\""), GuestLogin));
    setPause(true);
    cycle();
    farm->AddFault(
        {.Command = "listprocessesinguest", .ExitCode = 0, .Stdout = "Process list: 1\npid=7, owner=root, cmd=init\n"});
    list()->SetSelected(r, true);
    waitIdle();
    QCOMPARE(processes()->ListCount(), 1);
    QStringList cells;
    for (int column = 0; column < ProcessCell::Count; ++column)
        cells << processes()->Cell(0, column);
    // A process row's cells are the three process fields, then the machine's name, path and host.
    QCOMPARE(cells, QStringList({"7", "root", "init", "ra", "[ds1] ra", "esxA"}));
    QCOMPARE(processes()->CellTag(0, ProcessCellTag::Name), QStringLiteral("ra.vmx"));
    QCOMPARE(processes()->CellTag(0, ProcessCellTag::Path), QStringLiteral("[ds1] ra/ra.vmx"));
    QCOMPARE(processes()->RowTag(0), list()->RowTag(r));
    // The id cell of a process row has no tag.
    QCOMPARE(processes()->CellTag(0, ProcessCell::Id), QString());

    // A failed listing replaces any error text with its own printed text.
    farm->ClearFaults();
    farm->AddFault({.Command = "listprocessesinguest", .ExitCode = 255, .Stdout = "Error: E\n"});
    list()->SetCellHelpTag(r, MachineHelpTag::Failure, QStringLiteral("X\nY"));
    window->Update();
    waitIdle();
    // The printed text replaces "X\nY" rather than being appended to it, and the process list is
    // emptied.
    QCOMPARE(list()->CellHelpTag(r, MachineHelpTag::Failure), QStringLiteral("Error: E\n"));
    QCOMPARE(processes()->ListCount(), 0);

    // A huge one shows its first 40 lines.
    QString huge, first;
    for (int line = 0; line < 10000; ++line)
        huge += QStringLiteral("Error: line %1\n").arg(line);
    for (int line = 0; line < 40; ++line)
        first += QStringLiteral("Error: line %1\n").arg(line);
    farm->ClearFaults();
    farm->AddFault({.Command = "listprocessesinguest", .ExitCode = 255, .Stdout = huge});
    window->Update();
    waitIdle();
    // Of 10000 printed lines, the failure tag keeps the first 40 and adds an ellipsis.
    QCOMPARE(list()->CellHelpTag(r, MachineHelpTag::Failure), first + QStringLiteral("…"));
}

void TestPoller::captureIdentityAndErrors()
{
    start();
    const int a = addLocal("a", true);
    addHost("esxA");
    const int r = addRemote("esxA", "ra", true);
    list()->SetSelected(a, true);
    list()->SetSelected(r, true);
    cycle();
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("a\n~/vms"));
    // Each cycle captures the next selected machine in turn, and SelectedVM_Integer holds the row
    // that comes next.
    QCOMPARE(app->SelectedVM_Integer, r); // the next cycle captures the next machine
    cycle();
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("ra\n[ds1] ra\nesxA"));
    QCOMPARE(window->Vistrel_Picture.size(), QSize(8, 6));
    // After ra no selected row is left, so the index is -1 and the next capture starts again with
    // a.
    QCOMPARE(app->SelectedVM_Integer, -1);

    // Failures of a's capture: kept once, after an earlier text, cleared by a success.
    farm->AddFault({.Command = "capturescreen", .Machine = localPath("a"), .ExitCode = 255, .Stdout = "Error: E\n"});
    const QString e = QStringLiteral("Error: E\n");
    cycle(); // a again, failing
    QCOMPARE(list()->CellHelpTag(a, MachineHelpTag::Failure), e);
    QVERIFY(window->Vistrel_Picture.isNull());
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QString());
    cycle(); // ra
    cycle(); // a, failing again
    // The same text from a second failure is not added again.
    QCOMPARE(list()->CellHelpTag(a, MachineHelpTag::Failure), e);
    list()->SetCellHelpTag(a, MachineHelpTag::Failure, QStringLiteral("X"));
    cycle();
    cycle();
    // After a different text, "X", the failure is appended on a new line. The next failure, with
    // the same last text, adds nothing more.
    QCOMPARE(list()->CellHelpTag(a, MachineHelpTag::Failure), "X\n" + e);
    cycle();
    cycle();
    QCOMPARE(list()->CellHelpTag(a, MachineHelpTag::Failure), "X\n" + e);

    // A failure while the capture of ra is shown zoomed: the picture goes, the canvas returns.
    cycle(); // ra
    window->Zoom();
    QVERIFY(window->IsZoomed());
    cycle(); // a, failing
    // A failed capture takes the picture away and brings the zoomed canvas back to its pane.
    QVERIFY(!window->IsZoomed());
    QVERIFY(window->Vistrel_Picture.isNull());

    farm->ClearFaults();
    cycle(); // ra
    cycle(); // a, now succeeding
    QCOMPARE(list()->CellHelpTag(a, MachineHelpTag::Failure), QString());
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("a\n~/vms"));
}

void TestPoller::errorTagStaysBounded()
{
    start();
    const int a = addLocal("a", true);
    list()->SetSelected(a, true);
    // Selecting a starts its sweep and capture, which end before the faults are set.
    waitIdle();
    auto captureFails = [this](const QString &printed) {
        farm->ClearFaults();
        farm->AddFault({.Command = "capturescreen", .ExitCode = 255, .Stdout = printed});
        cycle();
    };

    // Two failures that take turns are each kept once.
    const QString tools = QStringLiteral("Error: The guest tools are not running\n");
    const QString login = QStringLiteral("Error: Invalid user name or password for the guest\n");
    for (int i = 0; i < 8; ++i)
        captureFails(i % 2 ? login : tools);
    // Eight alternating failures leave each text once, in the order they first came.
    QCOMPARE(list()->CellHelpTag(a, MachineHelpTag::Failure), tools + "\n" + login);

    // A new text every cycle: the tag keeps its last 20 lines.
    list()->SetCellHelpTag(a, MachineHelpTag::Failure, QString());
    QString last;
    for (int i = 0; i < 25; ++i) {
        const QString text = QStringLiteral("Error: failure %1\n").arg(i);
        captureFails(text);
        if (i >= 15)
            last += "\n" + text;
    }
    // Each entry adds a separating line feed and its own, so 20 lines hold the ten texts of
    // failures 15 to 24. The kept tag starts with the separator.
    QCOMPARE(list()->CellHelpTag(a, MachineHelpTag::Failure), last);
}

void TestPoller::staleCaptureFileIsNeverShown()
{
    start();
    const int a = addLocal("a", true);
    list()->SetSelected(a, true);
    cycle();
    QVERIFY(QFileInfo::exists(app->CapturePath()));
    // The data folder that holds the capture file gives no read permission to group or others.
    QCOMPARE(QFileInfo(app->DataFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // A capture that reports success but writes no picture.
    farm->AddFault({.Command = "capturescreen", .ExitCode = 0, .Stdout = ""});
    cycle();
    QVERIFY(window->Vistrel_Picture.isNull());
    // The capture file left by the last capture is not shown. The canvas still names a, whose
    // capture was tried.
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("a\n~/vms"));
}

void TestPoller::reorderDropsTheResult()
{
    start();
    const int a = addLocal("a", true);
    const int b = addLocal("b", true);
    cycle();
    setPause(true);
    // Faults on a's guest listing: one held once at gate g, one failing once with a's own error
    // text.
    farm->AddFault({.Command = "listprocessesinguest", .Machine = localPath("a"), .Times = 1, .Gate = "g"});
    farm->AddFault({.Command = "listprocessesinguest",
                    .Machine = localPath("a"),
                    .Times = 1,
                    .ExitCode = 255,
                    .Stdout = "Error: of a\n"});
    list()->SetSelected(a, true);
    list()->SetSelected(b, true);
    QTRY_COMPARE(farm->GateWaiters("g"), 1);
    // Sort by name, descending: b now stands where a stood.
    list()->PressHeader(MachineCell::DisplayName);
    if (list()->Cell(0, MachineCell::DisplayName) != QLatin1String("b"))
        list()->PressHeader(MachineCell::DisplayName);
    QCOMPARE(list()->Cell(0, MachineCell::DisplayName), QStringLiteral("b"));
    farm->ReleaseGate("g");
    waitIdle();
    // Each process row's id ends with the letter of the machine shown on it, so none of a's
    // processes appear under b.
    for (int row = 0; row < processes()->ListCount(); ++row)
        QCOMPARE(processes()->Cell(row, ProcessCell::Id).right(1), processes()->Cell(row, ProcessCell::DisplayName));
    // b now stands at row 0, where a's held result would land if it were applied by the old row
    // index.
    QCOMPARE(list()->CellHelpTag(0, MachineHelpTag::Failure), QString());
    // The new sweep follows the sorted order, b then a.
    QCOMPARE(processIds(), QStringList({"1b", "2b", "1a", "2a"}));
}

void TestPoller::reorderWithoutUpdateStillDropsTheResult()
{
    start();
    const int a = addLocal("a", true);
    addLocal("b", true);
    cycle();
    setPause(true);
    // A single fault holds a's listing and makes it fail, so a result wrongly applied would leave
    // its error text on a row.
    farm->AddFault({.Command = "listprocessesinguest",
                    .Machine = localPath("a"),
                    .Times = 1,
                    .Gate = "g",
                    .ExitCode = 255,
                    .Stdout = "Error: of a\n"});
    list()->SetSelected(a, true);
    QTRY_COMPARE(farm->GateWaiters("g"), 1);
    // Rows moved without the list telling anyone: the result still must not land on b.
    list()->blockSignals(true);
    list()->MoveRows({1}, 0);
    list()->blockSignals(false);
    QCOMPARE(list()->Cell(0, MachineCell::DisplayName), QStringLiteral("b"));
    farm->ReleaseGate("g");
    waitIdle();
    // The held result is dropped; the sweep goes on with the selected machine, wherever it stands.
    QCOMPARE(list()->CellHelpTag(0, MachineHelpTag::Failure), QString());
    QCOMPARE(list()->CellHelpTag(1, MachineHelpTag::Failure), QString());
    QCOMPARE(processIds(), QStringList({"1a", "2a"}));
}

// The scene of the screenshot: dots, missing rows, process rows and a capture. With
// ZELQUORN_SHOT_MS set it stays on screen that long.
void TestPoller::scene()
{
    start();
    const int a = addLocal("Ubuntu Server", true);
    addLocal("Windows 11", false);
    // exists false: Retired has no file, so it gets the missing mark.
    addLocal("Retired", false, true, false);
    addHost("esx1.lab");
    addRemote("esx1.lab", "db01", true);
    addRemote("esx1.lab", "web01", false);
    const int gone = addRemote("esx1.lab", "old01", false);
    // old01 is unregistered on the farm, so its row is marked missing too.
    farm->SetRegistered("esx1.lab", "[ds1] old01/old01.vmx", false);
    farm->SetScreen(QString(), localPath("Ubuntu Server"), 640, 400, QStringLiteral("#2a6f97"));
    window->show();
    list()->SetSelected(a, true);
    cycle();
    window->Update();
    waitIdle();
    QCOMPARE(dots(), QStringList({"Ubuntu Server", "db01"}));
    QCOMPARE(list()->CellHelpTag(gone, MachineCell::DisplayPath), Missing);
    QCOMPARE(processes()->ListCount(), 2);
    QCOMPARE(window->Vistrel_Picture.size(), QSize(640, 400));
    // The value is 0 when the variable is not set, so the test does not wait.
    const int ms = qEnvironmentVariableIntValue("ZELQUORN_SHOT_MS");
    if (ms > 0)
        QTest::qWait(ms);
}

// The poller's state machine as the window shows it: the progress wheels and the flags, the
// timer and the capture around each transition.
void TestPoller::wheelsFollowTheCommands()
{
    start();
    const int a = addLocal("a", true);
    p()->Run();
    waitIdle();
    // A cycle with nothing selected takes no capture, and both wheels stay hidden.
    QVERIFY(!processWheel() && !vistrelWheel());

    // A sweep: the process wheel spins while the listing runs, the capture wheel while the capture runs.
    farm->AddFault({.Command = "listprocessesinguest", .Times = 1, .Gate = "p"});
    farm->AddFault({.Command = "capturescreen", .Times = 1, .Gate = "c"});
    list()->SetSelected(a, true);
    QTRY_COMPARE(farm->GateWaiters("p"), 1);
    QVERIFY(processWheel());
    QVERIFY(!vistrelWheel());
    // The timer stays in Single mode through the sweep's listing.
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);
    farm->ReleaseGate("p");
    QTRY_COMPARE(farm->GateWaiters("c"), 1);
    QVERIFY(!processWheel());
    QVERIFY(vistrelWheel());
    QVERIFY(p()->Vistrel_Boolean && !p()->Process_Boolean);
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);

    // Update during the capture hides it; the new sweep shows the process wheel again.
    farm->AddFault({.Command = "listprocessesinguest", .Times = 1, .Gate = "p2"});
    window->Update();
    // Update hides both wheels and sets Exit_Boolean while the old capture still waits at gate c.
    QVERIFY(!processWheel() && !vistrelWheel());
    QVERIFY(p()->Exit_Boolean);
    QTRY_COMPARE(farm->GateWaiters("p2"), 1);
    QVERIFY(processWheel());
    // The new sweep's listing has started: the Exit request and the capture flag are cleared.
    QVERIFY(!p()->Exit_Boolean && !p()->Vistrel_Boolean && p()->Process_Boolean);
    farm->ReleaseGate("p2");
    farm->ReleaseGate("c");
    waitIdle();
    // Once both gates are released, the poller returns to idle with both wheels hidden and a
    // picture shown.
    QVERIFY(!processWheel() && !vistrelWheel());
    QVERIFY(!window->Vistrel_Picture.isNull());
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);
}

void TestPoller::updateWithoutMachineDuringCapture()
{
    start();
    const int a = addLocal("a", true);
    p()->Run();
    waitIdle();
    farm->AddFault({.Command = "capturescreen", .Times = 1, .Gate = "c"});
    list()->SetSelected(a, true);
    QTRY_COMPARE(farm->GateWaiters("c"), 1);
    QCOMPARE(list()->SelCount(), 1);
    list()->ClearSelection(); // Update with nothing chosen: the capture goes on, its result is dropped
    QVERIFY(!vistrelWheel());
    // Clearing the selection sets no Exit request and leaves the held capture running.
    QVERIFY(!p()->Exit_Boolean);
    QCOMPARE(farm->GateWaiters("c"), 1);
    farm->ReleaseGate("c");
    waitIdle();
    QVERIFY(!vistrelWheel());
    QVERIFY(window->Vistrel_Picture.isNull());
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QString());
    // The index stays -1, so no further capture follows.
    QCOMPARE(app->SelectedVM_Integer, -1);
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);
}

void TestPoller::updateWhileZoomed()
{
    start();
    const int a = addLocal("a", true);
    list()->SetSelected(a, true);
    p()->Run();
    waitIdle();
    QVERIFY(!window->Vistrel_Picture.isNull());
    window->Zoom();
    QVERIFY(window->IsZoomed());
    window->Vistrel_Canvas()->setFocus();
    farm->AddFault({.Command = "listprocessesinguest", .Times = 1, .Gate = "p"});
    // Update clears the picture but, unlike a failed capture or a stopped machine, leaves the
    // canvas zoomed.
    window->Update();
    // The canvas stays zoomed, empty.
    QVERIFY(window->IsZoomed());
    QVERIFY(window->Vistrel_Picture.isNull());
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QString());
    farm->ReleaseGate("p");
    waitIdle();
    QVERIFY(window->IsZoomed());
    QVERIFY(!window->Vistrel_Picture.isNull());
}

void TestPoller::eachCaptureIsReadFromItsFile()
{
    start();
    const int a = addLocal("a", true);
    const int b = addLocal("b", true);
    // Two screens whose picture files differ only in one colour byte: the same size on disk.
    farm->SetScreen(QString(), localPath("a"), 8, 6, QStringLiteral("#ff0000"));
    farm->SetScreen(QString(), localPath("b"), 8, 6, QStringLiteral("#fe0000"));
    // ...and the same time stamp.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1600000000);
    // The farm gives each capture file this fixed time stamp, so neither size nor time can show
    // that the file changed.
    farm->SetCaptureTime(stamp);
    list()->SetSelected(a, true);
    list()->SetSelected(b, true);
    p()->Run();
    waitIdle();
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("a\n~/vms"));
    // Its first pixel shows the picture was read from the file just written.
    QCOMPARE(window->Vistrel_Picture.toImage().pixelColor(0, 0).name(), QStringLiteral("#ff0000"));
    QCOMPARE(QFileInfo(app->CapturePath()).lastModified(), stamp);
    // The next Run captures b, the next selected machine, into the same capture path.
    p()->Run();
    waitIdle();
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("b\n~/vms"));
    QCOMPARE(window->Vistrel_Picture.toImage().pixelColor(0, 0).name(), QStringLiteral("#fe0000"));
    QCOMPARE(QFileInfo(app->CapturePath()).lastModified(), stamp);
}

QTEST_MAIN(TestPoller)
#include "test_poller.moc"
