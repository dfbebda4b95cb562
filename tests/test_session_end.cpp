// The end of the desktop session and the signals a shutdown or a terminal sends save this run
// as a quit does, without asking anything.
#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/AppFixture.h"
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
    void asksNothingAndSavesThisRun();
    void writeFailureIsLoggedNotShown();
    void questionCutShortStillSaves();
    void signalSavesAndReleasesTheLock_data();
    void signalSavesAndReleasesTheLock();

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

void TestSessionEnd::asksNothingAndSavesThisRun()
{
    // Shift held at start would ask whether to replace the saved configuration.
    s->shift = true;
    start(false);
    addMachine(QStringLiteral("Added"));

    app->QuitWithoutQuestions();
    QVERIFY(s->messages.isEmpty());
    QVERIFY(s->unexpected.isEmpty());
    QCOMPARE(s->quitRequests, 1);
    QVERIFY(app->Quiting_Boolean);

    QList<SavedHost> hosts;
    QList<SavedVM> vms;
    QCOMPARE(SettingsDatabase::ReadMachines(s->appData, hosts, vms), SettingsDatabase::ReadResult::Ok);
    QCOMPARE(vms.size(), 1);
    QCOMPARE(vms[0].DisplayName, QStringLiteral("Added"));
    QLockFile next(s->runtime + QStringLiteral("/org.zelquorn.Zelquorn.lock"));
    QVERIFY(next.tryLock(0));

    // A later request of any kind finds the sequence done and still ends the program.
    app->QuitWithoutQuestions();
    QCOMPARE(s->quitRequests, 2);
    QVERIFY(s->messages.isEmpty());
}

void TestSessionEnd::writeFailureIsLoggedNotShown()
{
    start(false);
    addMachine(QStringLiteral("Added"));
    QVERIFY(QDir(SettingsDatabase::DataFolderPath(s->appData)).removeRecursively());
    QFile blocker(SettingsDatabase::DataFolderPath(s->appData));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    app->QuitWithoutQuestions();
    QVERIFY(s->messages.isEmpty());
    QCOMPARE(s->logLines.size(), 1);
    QCOMPARE(s->logLines[0].first, LOG_ERR);
    QCOMPARE(s->logLines[0].second, QStringLiteral("Unable to create 'Zelquorn' in the application data folder.  "
                                                   "Restore functionality will not be available."));
    QVERIFY(!app->My_Mutex->isLocked());
    QCOMPARE(s->quitRequests, 1);
}

void TestSessionEnd::questionCutShortStillSaves()
{
    // The session ends while the quit's own question is open: the question goes unanswered and
    // this run is saved all the same.
    s->shift = true;
    start(false);
    addMachine(QStringLiteral("Added"));
    s->whileShown = [this](QMessageBox &) { app->QuitWithoutQuestions(); };
    s->answers.enqueue(false); // a box that the quit closes returns as "No" does
    app->Event_CancelClose();
    QCOMPARE(s->messages.size(), 1);
    QVERIFY(s->messages[0].question);
    QList<SavedHost> hosts;
    QList<SavedVM> vms;
    QCOMPARE(SettingsDatabase::ReadMachines(s->appData, hosts, vms), SettingsDatabase::ReadResult::Ok);
    QCOMPARE(vms.size(), 1);
}

void TestSessionEnd::signalSavesAndReleasesTheLock_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The real program as a child process, in folders of its own: its first scan adds the machine
// it finds in the documents folder, then the signal comes while it shows its splash.
void TestSessionEnd::signalSavesAndReleasesTheLock()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const QString bundle = home + QStringLiteral("/Documents/Virtual Machines/Alpha.vmwarevm");
    QVERIFY(QDir().mkpath(bundle));
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    QFile vmx(bundle + QStringLiteral("/Alpha.vmx"));
    QVERIFY(vmx.open(QIODevice::WriteOnly));
    vmx.write("displayName = \"Alpha\"\n");
    vmx.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(ZELQUORN_PROGRAM_PATH), {});
    QVERIFY(child.waitForStarted());

    // The lock is taken right before the window is built in the same step of the event loop, so
    // the signal is handled with the scanned machine in the list.
    const QString lock = runtime + QStringLiteral("/org.zelquorn.Zelquorn.lock");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock), 30000);
    QVERIFY(::kill(pid_t(child.processId()), signal) == 0);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    QList<SavedHost> hosts;
    QList<SavedVM> vms;
    QCOMPARE(SettingsDatabase::ReadMachines(data, hosts, vms), SettingsDatabase::ReadResult::Ok);
    QCOMPARE(vms.size(), 1);
    QCOMPARE(vms[0].Path, QDir::cleanPath(bundle));
    QVERIFY(!QFileInfo::exists(lock));
}

QTEST_MAIN(TestSessionEnd)
#include "test_session_end.moc"
