/*
 * Runs the whole application over a fake vmrun farm and watches the poller from outside: each test
 * builds the application on test services whose only program candidate is the farm's, opens it,
 * and adds machines that exist both on disk and in the farm. Faults carrying a Gate hold one
 * command until the test calls ReleaseGate, so the test can inspect the wheels, the poller's flags
 * and the timer mode while a listing or a capture is still under way. idle() is the condition
 * every phase waits on before the next one starts.
 */
#include "app/RowTag.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "support/FakeVmrunFarm.h"
#include "support/TestServices.h"
#include "toolkit/Controls.h"
#include "toolkit/ListBox.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

// The poller's state machine as the window shows it: the progress wheels and the flags, the
// timer and the capture around each transition.
namespace {
// The guest user and password as two options joined by RowTag::US; addLocal puts them in each row
// tag, matching the user and password given to every fake machine.
const QString GuestLogin = QStringLiteral("-gu ann") + RowTag::US + QStringLiteral("-gp \"pw\"");
} // namespace

// Owns the farm, the services and the application itself; the window pointer only borrows the
// application's main window and is reset in cleanup.
class TestPollerStates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void wheelsFollowTheCommands();
    void updateWithoutMachineDuringCapture();
    void updateWhileZoomed();
    void eachCaptureIsReadFromItsFile();

private:
    void start();
    int addLocal(const QString &name, bool running);
    bool idle() const;
    // Waits up to 20 seconds, processing events, until idle() holds.
    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000); }
    QString localPath(const QString &name) const { return QDir(s->home).filePath("vms/" + name + ".vmx"); }
    ListProcessVistrel_Shell *p() const { return app->My_ListProcessVistrelShell.get(); }
    ListBox *list() const { return window->VM_Listbox(); }
    // Shown or hidden by the poller itself, whether or not the window is on screen.
    bool spinning(ProgressWheel *wheel) const { return !wheel->isHidden(); }
    bool processWheel() const { return spinning(window->Process_ProgressWheel()); }
    bool vistrelWheel() const { return spinning(window->Vistrel_ProgressWheel()); }

    std::unique_ptr<FakeVmrunFarm> farm;
    std::unique_ptr<TestServices> s;
    std::unique_ptr<Zelquorn_Application> app;
    Zelquorn_Window *window = nullptr;
};

void TestPollerStates::init()
{
    // The farm is built and checked first, because its program becomes the only candidate the
    // services offer.
    farm = std::make_unique<FakeVmrunFarm>();
    QVERIFY(farm->IsValid());
    s = std::make_unique<TestServices>();
    s->candidates = {FakeVmrunFarm::Program()};
}

void TestPollerStates::cleanup()
{
    // Any unexpected call the services recorded fails the test here, all of them joined one per
    // line.
    if (s)
        QVERIFY2(s->unexpected.isEmpty(), qPrintable(s->unexpected.join(QLatin1Char('\n'))));
    if (app) {
        app->Quiting_Boolean = true;
        // The poller is closed only when it is still running.
        if (p() && p()->IsRunning())
            p()->Close();
    }
    // The application goes before the services it was built from, and the farm last.
    app.reset();
    s.reset();
    farm.reset();
    window = nullptr;
}

void TestPollerStates::start()
{
    // A five-second poll period is in place before the application is built.
    s->periods[int(Services::Period::Poll)] = 5000;
    app = std::make_unique<Zelquorn_Application>(*s);
    // The window is read only after Event_Open, and the poller must exist by then.
    app->Event_Open();
    QVERIFY(p());
    window = app->MainWindow();
}

int TestPollerStates::addLocal(const QString &name, bool running)
{
    // The file is made on disk as well, so the machine's path exists locally; for name "a" it is
    // <home>/vms/a.vmx.
    const QString path = localPath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile(path).open(QIODevice::WriteOnly);
    // The farm's machine has the same path, so the poller's commands on the row reach it; its one
    // process begins with "1" and the name, such as "1a".
    FakeMachine machine;
    machine.Path = path;
    machine.Running = running;
    machine.GuestUser = QStringLiteral("ann");
    machine.GuestPassword = QStringLiteral("pw");
    machine.Processes = {{"1" + name, "root", "/sbin/init"}};
    farm->AddMachine(QString(), machine);
    // Folder "~/vms" and an empty host cell; tags 1 and 2 hold the file name and the full path,
    // such as "a.vmx" and the path above.
    list()->AddRow({QString(), name, QStringLiteral("~/vms"), QString()});
    const int row = list()->LastIndex();
    list()->SetCellTag(row, 1, name + ".vmx");
    list()->SetCellTag(row, 2, path);
    list()->SetRowTag(row, RowTag::Make(QString(), GuestLogin));
    return row;
}

bool TestPollerStates::idle() const
{
    // Idle means no command in progress, no host pending and none of the process, capture or exit
    // flags set.
    return !p()->IsBusy() && p()->Host_String.isEmpty() && !p()->Process_Boolean && !p()->Vistrel_Boolean &&
           !p()->Exit_Boolean;
}

void TestPollerStates::wheelsFollowTheCommands()
{
    start();
    const int a = addLocal("a", true);
    // A first sweep with nothing selected, allowed to settle before any fault is added.
    p()->Run();
    waitIdle();
    QVERIFY(!processWheel() && !vistrelWheel());

    // A sweep: the process wheel spins while the listing runs, the capture wheel while the capture runs.
    farm->AddFault({.Command = "listprocessesinguest", .Times = 1, .Gate = "p"});
    // Times = 1 holds only the next capture at gate "c"; later captures run freely.
    farm->AddFault({.Command = "capturescreen", .Times = 1, .Gate = "c"});
    // Selecting the row is enough to start a sweep, with no Run call; the waiter at gate "p" shows
    // the listing was sent.
    list()->SetSelected(a, true);
    QTRY_COMPARE(farm->GateWaiters("p"), 1);
    QVERIFY(processWheel());
    QVERIFY(!vistrelWheel());
    // While a command is held, the timer is in single-shot mode.
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);
    // Releasing the listing lets the sweep go on to the capture, which is then held at gate "c".
    farm->ReleaseGate("p");
    QTRY_COMPARE(farm->GateWaiters("c"), 1);
    QVERIFY(!processWheel());
    QVERIFY(vistrelWheel());
    QVERIFY(p()->Vistrel_Boolean && !p()->Process_Boolean);
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);

    // Update during the capture hides it; the new sweep shows the process wheel again.
    farm->AddFault({.Command = "listprocessesinguest", .Times = 1, .Gate = "p2"});
    // Update while the capture is held: both wheels hide and Exit_Boolean is set at once, before
    // anything runs.
    window->Update();
    QVERIFY(!processWheel() && !vistrelWheel());
    QVERIFY(p()->Exit_Boolean);
    // A new sweep starts and its listing is held at "p2", with Exit_Boolean already cleared.
    QTRY_COMPARE(farm->GateWaiters("p2"), 1);
    QVERIFY(processWheel());
    QVERIFY(!p()->Exit_Boolean && !p()->Vistrel_Boolean && p()->Process_Boolean);
    farm->ReleaseGate("p2");
    // The first capture is let go only after the new listing; once everything settles, a picture
    // is shown.
    farm->ReleaseGate("c");
    waitIdle();
    QVERIFY(!processWheel() && !vistrelWheel());
    QVERIFY(!window->Vistrel_Picture.isNull());
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);
}

void TestPollerStates::updateWithoutMachineDuringCapture()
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
    QVERIFY(!p()->Exit_Boolean);
    // Clearing the selection sets no exit flag, and the capture is still held at its gate.
    QCOMPARE(farm->GateWaiters("c"), 1);
    farm->ReleaseGate("c");
    waitIdle();
    QVERIFY(!vistrelWheel());
    // Once released, the capture's result is dropped: no picture, no help text and no machine
    // chosen.
    QVERIFY(window->Vistrel_Picture.isNull());
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QString());
    QCOMPARE(app->SelectedVM_Integer, -1);
    QCOMPARE(p()->My_Timer->GetMode(), ModeTimer::Single);
}

void TestPollerStates::updateWhileZoomed()
{
    start();
    const int a = addLocal("a", true);
    // Selected before the first Run, so the first sweep already ends with a picture to zoom.
    list()->SetSelected(a, true);
    p()->Run();
    waitIdle();
    QVERIFY(!window->Vistrel_Picture.isNull());
    window->Zoom();
    QVERIFY(window->IsZoomed());
    window->Vistrel_Canvas()->setFocus();
    farm->AddFault({.Command = "listprocessesinguest", .Times = 1, .Gate = "p"});
    // Update while zoomed, with the listing held at gate "p".
    window->Update();
    // The canvas stays zoomed, empty.
    QVERIFY(window->IsZoomed());
    QVERIFY(window->Vistrel_Picture.isNull());
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QString());
    farm->ReleaseGate("p");
    // After the sweep, the picture comes back and the canvas is still zoomed.
    waitIdle();
    QVERIFY(window->IsZoomed());
    QVERIFY(!window->Vistrel_Picture.isNull());
}

void TestPollerStates::eachCaptureIsReadFromItsFile()
{
    start();
    const int a = addLocal("a", true);
    const int b = addLocal("b", true);
    // Two screens whose picture files differ only in one colour byte: the same size on disk.
    farm->SetScreen(QString(), localPath("a"), 8, 6, QStringLiteral("#ff0000"));
    farm->SetScreen(QString(), localPath("b"), 8, 6, QStringLiteral("#fe0000"));
    // With both rows selected, the first Run shows a and the next shows b.
    list()->SetSelected(a, true);
    list()->SetSelected(b, true);
    // Both captures within one second of the clock, so the two files share their time stamp too.
    while (QDateTime::currentMSecsSinceEpoch() % 1000 > 50)
        QTest::qWait(5);
    // Started within 50 ms past a whole second, so both captures most likely fall in one second:
    // at 1040 ms past it goes on, at 1060 it waits in 5 ms steps.
    p()->Run();
    waitIdle();
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("a\n~/vms"));
    // Only the colour tells the two files apart, so a picture read from b's file would show
    // #fe0000 here.
    QCOMPARE(window->Vistrel_Picture.toImage().pixelColor(0, 0).name(), QStringLiteral("#ff0000"));
    p()->Run();
    waitIdle();
    QCOMPARE(window->Vistrel_Canvas()->HelpTag(), QStringLiteral("b\n~/vms"));
    QCOMPARE(window->Vistrel_Picture.toImage().pixelColor(0, 0).name(), QStringLiteral("#fe0000"));
}

QTEST_MAIN(TestPollerStates)
#include "test_poller_states.moc"
