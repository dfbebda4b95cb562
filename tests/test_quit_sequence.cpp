/*
 * Drives the quit sequence of a started application through Event_CancelClose, a window close or
 * the Quit item, with AppFixture's fake services s standing in for the Shift key, queued answers
 * and shown messages. Each test sets what start reads first (Shift, the poll period, an earlier
 * saved file), calls start(), fills the machine list with fillList and runs the sequence. It then
 * checks the result: the settings database read back through SettingsDatabase, the messages shown,
 * the runners and the poller timer, and whether the lock file was released. Every test expects
 * Event_CancelClose to return false, so the quit is never cancelled, even when the write fails.
 */
#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "runners/ListRegisteredVM_Shell.h"
#include "runners/StopStartRun_Shell.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/FixedTexts.h"
#include "support/ProgramFolders.h"
#include "toolkit/ListBox.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTest>

namespace {
// Splits a row tag into its encryption-password part and its guest-login part: row 0's tag reads
// back as EncryptionPassword "-vp \"secret\"" and the rest as GuestLogin, while a tag of RS alone
// holds neither.
const QChar RS(30);
// Joins the guest user and the guest password inside the login part, and stays in the saved
// GuestLogin unchanged.
const QChar US(31);
// The question shown on quit while Shift is held; since each run of the sequence asks it once,
// counting it in s->messages counts the runs.
const QString ShiftQuestion = FixedTexts::DiscardQuestion;
} // namespace

class TestQuitSequence : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void savesHostsMachinesAndGeometry();
    void runsOnceFromWindowCloseOrQuitItem_data();
    void runsOnceFromWindowCloseOrQuitItem();
    void shiftAnswer_data();
    void shiftAnswer();
    void closesRunningCommandsAndReleasesTheLock();
    void idlePollerTimerIsStopped();
    void withoutVmrunStillSaves();
    void fullScreenSavedAsMinusOnes();
    void writeFailureIsShownAndQuitGoesOn();
    void folderUnusableAtStartLocksBeforeWriting_data();
    void folderUnusableAtStartLocksBeforeWriting();

private:
    void fillList();
    QString lockPath() const { return SettingsDatabase::LockPath(s->appData); }
    QString dbPath() const { return SettingsDatabase::DatabasePath(s->appData); }
};

void TestQuitSequence::init()
{
    // Only prepares the fixture with its fake vmrun farm; each test calls start() itself, after
    // setting the Shift state, periods or files that the start reads.
    prepareWithFarm();
}

void TestQuitSequence::cleanup()
{
    tearDown();
}

// Two local machines (one with both credentials, one never edited) and one remote machine.
void TestQuitSequence::fillList()
{
    ListBox *list = window->VM_Listbox();
    list->DeleteAllRows();
    // The apostrophe in the host name is there to check that the name survives the database round
    // trip unchanged.
    app->Host_Dictionary->SetValue(QStringLiteral("esx'1"), QStringLiteral("-T esx -h esx'1 -u root -p \"pw\""));
    // The shown path uses "~" while the Path tag holds the full home path; the two are saved as
    // separate fields.
    list->AddRow({QString(), QStringLiteral("Win 10"), QStringLiteral("~/VMs/Win 10.vmx"), QString()});
    list->SetCellTag(0, MachineCellTag::Name, QStringLiteral("Win 10.vmx"));
    list->SetCellTag(0, MachineCellTag::Path, s->home + QStringLiteral("/VMs/Win 10.vmx"));
    list->SetRowTag(0, QStringLiteral("-vp \"secret\"") + RS + QStringLiteral("-gu \"a user\"") + US +
                           QStringLiteral("-gp \"x\""));
    // The single space in the first cell stands for a running mark, which must not reach the saved
    // display name.
    list->AddRow({QStringLiteral(" "), QStringLiteral("Plain"), QStringLiteral("~/Plain.vmwarevm"), QString()});
    list->SetCellTag(1, MachineCellTag::Name, QStringLiteral("Plain.vmwarevm"));
    list->SetCellTag(1, MachineCellTag::Path, s->home + QStringLiteral("/Plain.vmwarevm"));
    // This remote row names the one host in the dictionary, so the saved host table has exactly
    // one entry.
    list->AddRow({QString(), QStringLiteral("web"), QStringLiteral("[ds1] web"), QStringLiteral("esx'1")});
    list->SetCellTag(2, MachineCellTag::Name, QStringLiteral("web.vmx"));
    list->SetCellTag(2, MachineCellTag::Path, QStringLiteral("[ds1] web/web.vmx"));
    // RS alone: no encryption password and no guest login.
    list->SetRowTag(2, RS);
}

void TestQuitSequence::savesHostsMachinesAndGeometry()
{
    start();
    fillList();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Taken before the quit, once the window is exposed, so the saved Left, Top, Width and Height
    // can be compared with the real geometry.
    const QRect geometry = window->geometry();

    // The sequence runs to its end inside this call: the database can be read back straight after
    // it.
    QVERIFY(!app->Event_CancelClose());

    QList<SavedHost> hosts;
    QList<SavedVM> vms;
    QCOMPARE(SettingsDatabase::ReadMachines(s->appData, hosts, vms), SettingsDatabase::ReadResult::Ok);
    QCOMPARE(hosts.size(), 1);
    QCOMPARE(hosts[0].Host, QStringLiteral("esx'1"));
    QCOMPARE(hosts[0].Connection, QStringLiteral("-T esx -h esx'1 -u root -p \"pw\""));
    QCOMPARE(vms.size(), 3);
    QCOMPARE(vms[0].Host, QString());
    QCOMPARE(vms[0].DisplayName, QStringLiteral("Win 10"));
    QCOMPARE(vms[0].DisplayPath, QStringLiteral("~/VMs/Win 10.vmx"));
    QCOMPARE(vms[0].Name, QStringLiteral("Win 10.vmx"));
    QCOMPARE(vms[0].Path, s->home + QStringLiteral("/VMs/Win 10.vmx"));
    QCOMPARE(vms[0].EncryptionPassword, QStringLiteral("-vp \"secret\""));
    QCOMPARE(vms[0].GuestLogin, QStringLiteral("-gu \"a user\"") + US + QStringLiteral("-gp \"x\""));
    QCOMPARE(vms[1].DisplayName, QStringLiteral("Plain")); // the running mark is not stored
    QCOMPARE(vms[1].EncryptionPassword, QString());
    QCOMPARE(vms[1].GuestLogin, QString());
    // Row 1 never got a row tag, yet it reads back as RS alone, the same as row 2's explicit tag.
    QCOMPARE(vms[1].RowTag(), QString(RS));
    QCOMPARE(vms[2].Host, QStringLiteral("esx'1"));
    QCOMPARE(vms[2].Path, QStringLiteral("[ds1] web/web.vmx"));

    std::optional<SavedWindow> saved;
    QCOMPARE(SettingsDatabase::ReadWindow(s->appData, saved), SettingsDatabase::ReadResult::Ok);
    QVERIFY(saved);
    QCOMPARE(QRect(saved->Left, saved->Top, saved->Width, saved->Height), geometry);
    // s->shift was never set, so no question was asked.
    QVERIFY(s->messages.isEmpty());
}

void TestQuitSequence::runsOnceFromWindowCloseOrQuitItem_data()
{
    QTest::addColumn<bool>("viaQuitItem");
    QTest::newRow("closing the main window") << false;
    QTest::newRow("the Quit item") << true;
}

void TestQuitSequence::runsOnceFromWindowCloseOrQuitItem()
{
    QFETCH(bool, viaQuitItem);
    s->shift = true; // every run of the sequence asks once: the question counts the runs
    start();
    fillList();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Only one Yes is queued: a second run of the sequence would ask again and leave a second
    // message.
    s->answers.enqueue(true);

    if (viaQuitItem) {
        // The Quit item counts as one quit request; the window close that follows stands for the
        // toolkit closing its windows, and the single message shows the two together ran the
        // sequence once.
        window->FileQuit()->trigger();
        QCOMPARE(s->quitRequests, 1);
        window->close(); // the toolkit then closes the windows
    } else {
        window->close();
    }
    QVERIFY(!window->isVisible());
    QVERIFY(app->Quiting_Boolean);
    QCOMPARE(s->messages.size(), 1);
    QCOMPARE(s->messages[0].text, ShiftQuestion);
    QVERIFY(!s->messages[0].caution);
    QVERIFY(!app->My_Mutex->isLocked());
    QVERIFY(QFileInfo::exists(dbPath()));

    // Any further request does nothing: no question, no write, no lock taken or released.
    QFile::remove(dbPath());
    // The database was removed just before this, so any second write would show up as a new file.
    QVERIFY(!app->Event_CancelClose());
    window->FileQuit()->trigger();
    QCOMPARE(s->messages.size(), 1);
    QVERIFY(!QFileInfo::exists(dbPath()));
    QVERIFY(s->unexpected.isEmpty());
}

void TestQuitSequence::shiftAnswer_data()
{
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("rewritten");
    QTest::newRow("Shift held, No keeps the file") << true << false << false;
    QTest::newRow("Shift held, Yes rewrites it") << true << true << true;
    QTest::newRow("no Shift: no question, rewritten") << false << false << true;
}

void TestQuitSequence::shiftAnswer()
{
    QFETCH(bool, shift);
    QFETCH(bool, answer);
    QFETCH(bool, rewritten);
    // What an earlier run saved.
    QVERIFY(QDir().mkpath(SettingsDatabase::DataFolderPath(s->appData)));
    // An earlier run's save with host "oldhost" and one machine "Old", which the Shift answers
    // below decide to keep or replace.
    SavedVM earlier;
    earlier.Path = QStringLiteral("/old/Old.vmx");
    earlier.Name = QStringLiteral("Old.vmx");
    earlier.DisplayName = QStringLiteral("Old");
    earlier.DisplayPath = QStringLiteral("/old/Old.vmx");
    QCOMPARE(SettingsDatabase::Write(s->appData, {{QStringLiteral("oldhost"), QStringLiteral("-T esx -h oldhost")}},
                                     {earlier}, {10, 20, 300, 200}),
             SettingsDatabase::WriteResult::Ok);
    const QByteArray before = fileBytes(dbPath());

    s->shift = shift;
    start();
    fillList();
    // An empty capture file, which the sequence must delete whatever the answer.
    const QString capture = app->CapturePath();
    QFile image(capture);
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.close();
    if (shift)
        s->answers.enqueue(answer);

    QVERIFY(!app->Event_CancelClose());
    QCOMPARE(s->messages.size(), shift ? 1 : 0);
    // Shift_Boolean stays set only for Shift with No, the one case that keeps the earlier file
    // byte for byte.
    QCOMPARE(app->Shift_Boolean, shift && !answer);
    QVERIFY(!QFileInfo::exists(capture)); // whatever the answer
    QVERIFY(!app->My_Mutex->isLocked());

    QList<SavedHost> hosts;
    QList<SavedVM> vms;
    QCOMPARE(SettingsDatabase::ReadMachines(s->appData, hosts, vms), SettingsDatabase::ReadResult::Ok);
    if (rewritten) {
        // This run's list and host table (without Shift the saved host was read back at start).
        QCOMPARE(vms.size(), 3);
        QCOMPARE(vms[0].DisplayName, QStringLiteral("Win 10"));
        QStringList expectedHosts, savedHosts;
        // The expected hosts are the dictionary's at quit: with Shift held the saved "oldhost" was
        // never read in at start, so it is not among them.
        for (int i = 0; i < app->Host_Dictionary->Count(); ++i)
            expectedHosts << app->Host_Dictionary->Key(i);
        for (const SavedHost &host : hosts)
            savedHosts << host.Host;
        QCOMPARE(savedHosts, expectedHosts);
        QCOMPARE(savedHosts.contains(QStringLiteral("oldhost")), !shift);
    } else {
        QCOMPARE(fileBytes(dbPath()), before);
        QCOMPARE(vms.size(), 1);
        QCOMPARE(vms[0].DisplayName, QStringLiteral("Old"));
    }
    QVERIFY(s->unexpected.isEmpty());
}

void TestQuitSequence::closesRunningCommandsAndReleasesTheLock()
{
    // Every call of the fake vmrun hangs, so each shell is still running when the quit begins.
    FakeFault hang;
    hang.Hang = true;
    farm->AddFault(hang);
    // A 60 second poll period keeps the poller's watchdog from ending the poller first.
    s->periods[int(Services::Period::Poll)] = 60000; // the poller's watchdog stays out of the way
    start();
    fillList();
    const QString fake = FakeVmrunFarm::Program();
    const QStringList list{QStringLiteral("list")};
    QVERIFY(app->My_ListRegisteredVMShell->Start(fake, list));
    QVERIFY(app->My_ListProcessVistrelShell->Start(fake, list));
    // The poller's timer is armed, to check that closing a running poller turns it off through the
    // poller's own completion.
    app->My_ListProcessVistrelShell->My_Timer->SetMode(ModeTimer::Single);
    QVERIFY(app->My_StopStartRunShell->Start(fake, list));
    auto &hostShells = app->My_StopStartRunShell->Host_Shell;
    // Three host shells, of which only the first and third are started.
    hostShells.push_back(std::make_unique<AsyncShell>());
    hostShells.push_back(std::make_unique<AsyncShell>()); // idle: left as it is
    hostShells.push_back(std::make_unique<AsyncShell>());
    QVERIFY(hostShells[0]->Start(fake, list));
    QVERIFY(hostShells[2]->Start(fake, list));
    QList<AsyncShell *> running{app->My_ListRegisteredVMShell.get(), app->My_ListProcessVistrelShell.get(),
                                app->My_StopStartRunShell.get(), hostShells[0].get(), hostShells[2].get()};
    for (AsyncShell *shell : running)
        QVERIFY(shell->IsRunning());
    // Each fake logs its call first: then it is up and hanging.
    QTRY_COMPARE(farm->Calls().size(), running.size());
    for (AsyncShell *shell : running)
        QVERIFY(shell->IsRunning());

    QVERIFY(!app->Event_CancelClose());
    for (AsyncShell *shell : running) {
        QTRY_VERIFY_WITH_TIMEOUT(!shell->IsRunning(), 5000);
        // A nonzero exit code shows that each command was ended by the quit rather than finishing.
        QVERIFY(shell->ExitCode() != 0);
    }
    QVERIFY(!hostShells[1]->IsRunning());
    // The running poller was closed, not its timer stopped; its own completion turns the timer off.
    QCOMPARE(app->My_ListProcessVistrelShell->My_Timer->GetMode(), ModeTimer::Off);

    // The lock is free: another instance can take it.
    QVERIFY(!app->My_Mutex->isLocked());
    // A second QLockFile on the same path gets the lock with tryLock(0) only if nothing holds it
    // any more.
    QLockFile next(lockPath());
    QVERIFY(next.tryLock(0));
    next.unlock();
    QVERIFY(QFileInfo::exists(dbPath()));
}

void TestQuitSequence::idlePollerTimerIsStopped()
{
    // A 50 ms period: an armed timer would fire almost at once unless the quit turns it off.
    s->periods[int(Services::Period::Poll)] = 50;
    start();
    fillList();
    ModeTimer *timer = app->My_ListProcessVistrelShell->My_Timer;
    timer->SetMode(ModeTimer::Single); // armed for the next poll cycle
    QVERIFY(!app->Event_CancelClose());
    // With the poller idle, the sequence itself has to turn off the armed timer.
    QCOMPARE(timer->GetMode(), ModeTimer::Off);
}

void TestQuitSequence::withoutVmrunStillSaves()
{
    QVERIFY(QDir().mkpath(SettingsDatabase::DataFolderPath(s->appData)));
    start(false);
    // With no vmrun path there are no runners to close, yet the list and hosts must still be
    // saved.
    QVERIFY(app->vmRun_String.isEmpty());
    fillList();
    const QString capture = app->CapturePath();
    QFile image(capture);
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.close();

    QVERIFY(!app->Event_CancelClose());
    QVERIFY(QFileInfo::exists(capture)); // no runners, and the capture file is left alone
    QList<SavedHost> hosts;
    QList<SavedVM> vms;
    QCOMPARE(SettingsDatabase::ReadMachines(s->appData, hosts, vms), SettingsDatabase::ReadResult::Ok);
    QCOMPARE(hosts.size(), 1);
    QCOMPARE(vms.size(), 3);
    // The remote row's host is written to the host table as well.
    QCOMPARE(vms[2].Host, hosts[0].Host);
    QVERIFY(!app->My_Mutex->isLocked());
}

void TestQuitSequence::fullScreenSavedAsMinusOnes()
{
    start();
    window->showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(!app->Event_CancelClose());
    std::optional<SavedWindow> saved;
    QCOMPARE(SettingsDatabase::ReadWindow(s->appData, saved), SettingsDatabase::ReadResult::Ok);
    // A full-screen window is saved in a form that IsFullScreen recognises, not as its screen
    // geometry.
    QVERIFY(saved && saved->IsFullScreen());
}

void TestQuitSequence::writeFailureIsShownAndQuitGoesOn()
{
    start();
    fillList();
    // Something that is not a folder where the data folder belongs.
    QVERIFY(QDir(SettingsDatabase::DataFolderPath(s->appData)).removeRecursively());
    QFile blocker(SettingsDatabase::DataFolderPath(s->appData));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The failed write does not cancel the quit: one caution message with the program's title is
    // shown, and the lock is still released.
    QVERIFY(!app->Event_CancelClose());
    QCOMPARE(s->messages.size(), 1);
    QCOMPARE(s->messages[0].text, FixedTexts::SaveFolderFailure);
    QVERIFY(s->messages[0].caution);
    QCOMPARE(s->messages[0].title, FixedTexts::Title);
    QVERIFY(!app->My_Mutex->isLocked());
}

void TestQuitSequence::folderUnusableAtStartLocksBeforeWriting_data()
{
    QTest::addColumn<QString>("unusable"); // what kept the data folder from use at start
    QTest::addColumn<bool>("heldByAnother");
    QTest::addColumn<bool>("fileAtQuit");
    QTest::newRow("folder, lock free at quit: written") << "folder" << false << false;
    QTest::newRow("folder, another instance holds the lock: left alone") << "folder" << true << false;
    QTest::newRow("folder, a file saved meanwhile: kept") << "folder" << false << true;
    QTest::newRow("lock, a file saved before: neither read nor replaced") << "lock" << false << true;
    QTest::newRow("lock, no file: written") << "lock" << false << false;
}

// Such a run read nothing at start and held no lock: it writes only where there is no file it
// could replace, and only under the lock.
void TestQuitSequence::folderUnusableAtStartLocksBeforeWriting()
{
    QFETCH(QString, unusable);
    QFETCH(bool, heldByAnother);
    QFETCH(bool, fileAtQuit);
    const QString folder = SettingsDatabase::DataFolderPath(s->appData);
    // "folder": a plain file where the data folder belongs. "lock": a folder where the lock file
    // belongs, optionally over a file an earlier run saved.
    if (unusable == QLatin1String("folder")) {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    } else {
        if (fileAtQuit)
            saveEarlierRun(s->appData);
        QVERIFY(QDir().mkpath(lockPath()));
    }
    start();
    // My_Mutex may not exist at all after such a start, and if it does it holds nothing.
    QVERIFY(!app->My_Mutex || !app->My_Mutex->isLocked());
    QVERIFY(app->FolderFailedAtStart());
    // Nothing was read at start: the earlier run's machine "Old" is not listed.
    for (int row = 0; row < list()->ListCount(); ++row)
        QVERIFY(list()->Cell(row, MachineCell::DisplayName) != QLatin1String("Old"));
    fillList();
    // The obstacle is cleared before the quit, so only the lock and a file saved meanwhile decide
    // whether the quit writes.
    if (unusable == QLatin1String("folder")) {
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        if (fileAtQuit)
            saveEarlierRun(s->appData);
    } else {
        QVERIFY(QDir(lockPath()).removeRecursively());
    }
    const QByteArray before = fileBytes(dbPath());
    QLockFile other(lockPath());
    if (heldByAnother)
        QVERIFY(other.tryLock(0));

    QVERIFY(!app->Event_CancelClose());
    // The quit writes only when the lock is free and no file is there; a file present at quit is
    // kept, since this run never read it.
    const bool written = !heldByAnother && !fileAtQuit;
    QCOMPARE(s->messages.size(), written ? 0 : 1);
    if (!written)
        QCOMPARE(s->messages[0].text, FixedTexts::SaveFolderFailure);
    if (fileAtQuit)
        QCOMPARE(fileBytes(dbPath()), before);
    else
        QCOMPARE(QFileInfo::exists(dbPath()), written);
    if (written) {
        QList<SavedHost> hosts;
        QList<SavedVM> vms;
        QCOMPARE(SettingsDatabase::ReadMachines(s->appData, hosts, vms), SettingsDatabase::ReadResult::Ok);
        QCOMPARE(vms.size(), 3);
    }
    // A lock held by the other instance stays with it; otherwise the quit made My_Mutex, took the
    // lock and released it again.
    if (heldByAnother) {
        QVERIFY(other.isLocked());
    } else {
        QVERIFY(app->My_Mutex);
        QVERIFY(!app->My_Mutex->isLocked());
        QVERIFY(other.tryLock(0));
    }
}

QTEST_MAIN(TestQuitSequence)
#include "test_quit_sequence.moc"
