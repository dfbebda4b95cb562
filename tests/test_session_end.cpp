// The end of the desktop session and the signals a shutdown or a terminal sends run the quit
// without asking anything: this run is saved, unless Shift was held at start, when nobody is there
// to agree to replacing the saved configuration.
#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/FixedTexts.h"
#include "support/ProgramFolders.h"
#include "support/VirtualDisplay.h"
#include "toolkit/ListBox.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <syslog.h>

class TestSessionEnd : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void asksNothing_data();
    void asksNothing();
    void writeFailureIsLoggedNotShown();
    void questionCutShortKeepsTheFile();
    void signalSavesAndReleasesTheLock_data();
    void signalSavesAndReleasesTheLock();
    void signalAfterShiftStartKeepsTheFile();
    void copyOfAnotherSessionQuitsAtStart();

private:
    void addMachine(const QString &name);
};

void TestSessionEnd::init()
{
    prepare();
}

void TestSessionEnd::cleanup()
{
    tearDown();
}

void TestSessionEnd::addMachine(const QString &name)
{
    ListBox *list = window->VM_Listbox();
    list->AddRow({QString(), name, QStringLiteral("~/VMs"), QString()});
    const int row = list->ListCount() - 1;
    list->SetCellTag(row, MachineCellTag::Name, name + QStringLiteral(".vmx"));
    list->SetCellTag(row, MachineCellTag::Path, s->home + QStringLiteral("/VMs/") + name + QStringLiteral(".vmx"));
}

void TestSessionEnd::asksNothing_data()
{
    QTest::addColumn<bool>("shift");
    QTest::newRow("this run is saved") << false;
    // Replacing the saved configuration needs someone's Yes.
    QTest::newRow("Shift held at start: the saved file stays") << true;
}

void TestSessionEnd::asksNothing()
{
    QFETCH(bool, shift);
    saveEarlierRun(s->appData);
    const QString db = SettingsDatabase::DatabasePath(s->appData);
    const QByteArray before = fileBytes(db);
    s->shift = shift;
    start();
    addMachine(QStringLiteral("Added"));
    QFile capture(app->CapturePath());
    QVERIFY(capture.open(QIODevice::WriteOnly));
    capture.close();

    app->QuitWithoutQuestions();
    QVERIFY(s->messages.isEmpty());
    QVERIFY(s->unexpected.isEmpty());
    QCOMPARE(s->quitRequests, 1);
    QVERIFY(app->Quiting_Boolean);
    QVERIFY(!QFileInfo::exists(app->CapturePath()));
    QLockFile next(SettingsDatabase::LockPath(s->appData));
    QVERIFY(next.tryLock(0));

    QList<SavedHost> hosts;
    QList<SavedVM> vms;
    QCOMPARE(SettingsDatabase::ReadMachines(s->appData, hosts, vms), SettingsDatabase::ReadResult::Ok);
    if (shift) {
        QCOMPARE(fileBytes(db), before);
    } else {
        // Without Shift the saved machine was read back at start, and the new one joins it.
        QCOMPARE(vms.size(), 2);
        QCOMPARE(vms[1].DisplayName, QStringLiteral("Added"));
    }
    QCOMPARE(vms[0].DisplayName, QStringLiteral("Old"));

    // A later request of any kind finds the sequence done and still ends the program.
    app->QuitWithoutQuestions();
    QCOMPARE(s->quitRequests, 2);
    QVERIFY(s->messages.isEmpty());
}

void TestSessionEnd::writeFailureIsLoggedNotShown()
{
    start();
    addMachine(QStringLiteral("Added"));
    QVERIFY(QDir(SettingsDatabase::DataFolderPath(s->appData)).removeRecursively());
    QFile blocker(SettingsDatabase::DataFolderPath(s->appData));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    app->QuitWithoutQuestions();
    QVERIFY(s->messages.isEmpty());
    QCOMPARE(s->logLines.size(), 1);
    QCOMPARE(s->logLines[0].first, LOG_ERR);
    QCOMPARE(s->logLines[0].second, FixedTexts::SaveFolderFailure);
    QVERIFY(!app->My_Mutex->isLocked());
    QCOMPARE(s->quitRequests, 1);
}

void TestSessionEnd::questionCutShortKeepsTheFile()
{
    // The session ends while the quit's own question is open: the question goes unanswered, and
    // unanswered it keeps what was saved before.
    saveEarlierRun(s->appData);
    const QByteArray before = fileBytes(SettingsDatabase::DatabasePath(s->appData));
    s->shift = true;
    start();
    addMachine(QStringLiteral("Added"));
    s->whileShown = [this](QMessageBox &) { app->QuitWithoutQuestions(); };
    s->answers.enqueue(false); // a box that the quit closes returns as "No" does
    app->Event_CancelClose();
    QCOMPARE(s->messages.size(), 1);
    QVERIFY(s->messages[0].question);
    QCOMPARE(fileBytes(SettingsDatabase::DatabasePath(s->appData)), before);
    QVERIFY(!app->My_Mutex->isLocked());
}

void TestSessionEnd::signalSavesAndReleasesTheLock_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The real program as a child process, in folders of its own: the signal comes while it shows
// its splash, with the machine of its first scan in the list.
void TestSessionEnd::signalSavesAndReleasesTheLock()
{
    SKIP_WHERE_VMRUN_IS_INSTALLED();
    QFETCH(int, signal);
    ProgramFolders folders;
    QProcess child;
    QVERIFY(folders.Start(child, folders.dir.filePath(QStringLiteral("runtime"))));
    signalOnceLocked(child, folders, signal);
    if (QTest::currentTestFailed())
        return;
    expectScannedMachineSaved(folders);
}

// Shift is held while the program starts (an X server of its own, with Shift locked down), then a
// shutdown sends SIGTERM: the configuration saved before is not replaced by this run's.
void TestSessionEnd::signalAfterShiftStartKeepsTheFile()
{
    SKIP_WHERE_VMRUN_IS_INSTALLED();
    ProgramFolders folders;
    saveEarlierRun(folders.data);
    const QString db = SettingsDatabase::DatabasePath(folders.data);
    const QByteArray before = fileBytes(db);
    VirtualDisplay display;
    QVERIFY2(!display.Name().isEmpty(), "Xvfb did not start");
    QVERIFY(display.HoldShift());

    QProcess child;
    QVERIFY(folders.Start(child, folders.dir.filePath(QStringLiteral("runtime")), display.Name()));
    signalOnceLocked(child, folders, SIGTERM);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fileBytes(db), before);
}

// A copy started from another login session (su, ssh, a terminal without the desktop's runtime
// folder) finds the lock of the running copy, as both use the same settings file.
void TestSessionEnd::copyOfAnotherSessionQuitsAtStart()
{
    SKIP_WHERE_VMRUN_IS_INSTALLED();
    ProgramFolders folders;
    QProcess first;
    QVERIFY(folders.Start(first, folders.dir.filePath(QStringLiteral("runtime-desktop"))));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folders.Lock()), 30000);

    QProcess second;
    QVERIFY(folders.Start(second, folders.dir.filePath(QStringLiteral("runtime-ssh"))));
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(SettingsDatabase::DatabasePath(folders.data))); // it wrote nothing
    QCOMPARE(first.state(), QProcess::Running);

    signalOnceLocked(first, folders, SIGTERM);
    if (QTest::currentTestFailed())
        return;
    expectScannedMachineSaved(folders);
}

QTEST_MAIN(TestSessionEnd)
#include "test_session_end.moc"
