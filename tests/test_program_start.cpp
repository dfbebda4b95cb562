// The real program starting against its data folder and the single-instance lock in it, as a user
// meets them after a full disk, a copy that died at the wrong moment, or a folder left with odd
// permissions.
#include "app/SettingsDatabase.h"
#include "support/Files.h"
#include "support/ProgramFolders.h"
#include "support/VirtualDisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock file names this process as its owner.
bool lockedBy(const ProgramFolders &folders, qint64 pid)
{
    QLockFile lock(folders.Lock());
    qint64 owner = 0;
    QString host, program;
    return pid > 0 && lock.getLockInfo(&owner, &host, &program) && owner == pid;
}

bool isRunning(const QProcess &child)
{
    return child.state() == QProcess::Running;
}

} // namespace

class TestProgramStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void lockThatCannotBeMade_data();
    void lockThatCannotBeMade();
    void lockFileLeftBehind_data();
    void lockFileLeftBehind();
    void startWhileTheHolderQuits();
    void ownFolderOfAnyMode_data();
    void ownFolderOfAnyMode();
};

void TestProgramStart::init()
{
    SKIP_WHERE_VMRUN_IS_INSTALLED();
}

void TestProgramStart::lockThatCannotBeMade_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("full disk") << "full";
    QTest::newRow("a folder where the lock file goes") << "folder";
    // A lock file that no copy holds any more may be removed only under the removal lock.
    QTest::newRow("a folder where the removal lock goes, over a lock that names no owner") << "removal-folder";
    QTest::newRow("a folder where the removal lock goes, over a killed copy's lock") << "removal-folder-killed";
}

// The program comes up as with a data folder it cannot use, and the quit leaves the saved file as it
// was; the start neither aborts nor passes for a second copy.
void TestProgramStart::lockThatCannotBeMade()
{
    QFETCH(QString, cause);
    ProgramFolders folders;
    saveEarlierRun(folders.data);
    const QByteArray before = fileBytes(folders.Database());
    QVERIFY(!before.isEmpty());
    const QString removal = folders.Lock() + QStringLiteral(".rmlock");
    if (cause == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(folders.Lock()));
    } else if (cause.startsWith(QLatin1String("removal-folder"))) {
        QVERIFY(cause.endsWith(QLatin1String("killed")) ? writeLockOfEndedProcess(folders.Lock())
                                                        : writeLockWithoutOwner(folders.Lock()));
        QVERIFY(setAge(folders.Lock(), 3600));
        QVERIFY(QDir().mkpath(removal));
    } else {
        // No file may grow: the lock file is made, but its owner cannot be written into it.
        struct rlimit noWrites;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &noWrites) == 0);
        noWrites.rlim_cur = 0;
        folders.childSetUp = [noWrites] {
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &noWrites);
        };
    }
    VirtualDisplay display;
    QVERIFY2(!display.Name().isEmpty(), "Xvfb did not start");

    QProcess child;
    QVERIFY(folders.Start(child, folders.dir.filePath(QStringLiteral("runtime")), display.Name()));
    const qint64 pid = child.processId();
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(child) || display.ShowsWindowOf(pid), 30000);
    QVERIFY2(isRunning(child), "the program ended at start");
    signalAndExpectCleanExit(child, SIGTERM);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fileBytes(folders.Database()), before);
    QCOMPARE(QFileInfo(folders.Lock()).isDir(), cause == QLatin1String("folder"));
    QCOMPARE(QFileInfo(removal).isDir(), cause.startsWith(QLatin1String("removal-folder")));
}

void TestProgramStart::lockFileLeftBehind_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("comesUp");
    QTest::newRow("names no owner, an hour old") << "ownerless-old" << true;
    QTest::newRow("names no owner yet, made a moment ago") << "ownerless-new" << false;
    QTest::newRow("held by a running copy, an hour old") << "running" << false;
    QTest::newRow("left by a killed copy") << "killed" << true;
    // A copy on another computer that shares this home cannot be seen from here.
    QTest::newRow("held on another computer, an hour old") << "elsewhere" << false;
    QTest::newRow("names no owner, an hour old, while another start removes it") << "removing" << false;
}

// Only a copy that can still be running keeps a start out, however old its lock file; a lock that no
// one can hold any more is replaced, and the run saves as usual.
void TestProgramStart::lockFileLeftBehind()
{
    QFETCH(QString, lock);
    QFETCH(bool, comesUp);
    ProgramFolders folders;
    QVERIFY(QDir().mkpath(SettingsDatabase::DataFolderPath(folders.data)));

    QLockFile running(folders.Lock());
    QLockFile removal(folders.Lock() + QStringLiteral(".rmlock"));
    QFile unwritten(folders.Lock());
    QTimer stillWriting;
    if (lock == QLatin1String("running")) {
        QVERIFY(running.tryLock(0));
    } else if (lock == QLatin1String("killed") || lock == QLatin1String("elsewhere")) {
        const QByteArray host = lock == QLatin1String("elsewhere") ? "another-computer" : "";
        QVERIFY(writeLockOfEndedProcess(folders.Lock(), host));
    } else if (lock == QLatin1String("ownerless-new")) {
        QVERIFY(unwritten.open(QIODevice::WriteOnly)); // made, and held open by its maker
        // Made a moment ago, whenever the child looks, however slowly it starts.
        QObject::connect(&stillWriting, &QTimer::timeout, [&folders] { setAge(folders.Lock(), 0); });
        stillWriting.start(200);
    } else {
        QVERIFY(writeLockWithoutOwner(folders.Lock()));
        if (lock == QLatin1String("removing"))
            QVERIFY(removal.tryLock(0));
    }
    // Old enough that age alone keeps nobody out: only the owner named in it can.
    if (lock != QLatin1String("ownerless-new"))
        QVERIFY(setAge(folders.Lock(), 3600));

    QProcess child;
    QVERIFY(folders.Start(child, folders.dir.filePath(QStringLiteral("runtime"))));
    const qint64 pid = child.processId();
    if (!comesUp) {
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(child), 30000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(folders.Database())); // it wrote nothing
        QVERIFY(QFileInfo::exists(folders.Lock()));      // and left the lock to its owner
        if (lock == QLatin1String("removing"))
            QCOMPARE(fileBytes(folders.Lock()), QByteArray()); // nor made it its own
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(child) || lockedBy(folders, pid), 30000);
    QVERIFY2(isRunning(child), "the program quit as a second copy");
    QVERIFY(!QFileInfo::exists(folders.Lock() + QStringLiteral(".rmlock")));
    signalOnceLocked(child, folders, SIGTERM);
    if (QTest::currentTestFailed())
        return;
    expectScannedMachineSaved(folders);
}

// A start whose first try finds the lock of a running copy, which quits before the start looks at the
// lock file again: the start takes the lock and reads what that copy saved, as if it had come a moment
// later. The start is held at that look (a library loaded into it) until the copy has quit.
void TestProgramStart::startWhileTheHolderQuits()
{
    ProgramFolders folders;
    saveEarlierRun(folders.data);
    QProcess first;
    QVERIFY(folders.Start(first, folders.dir.filePath(QStringLiteral("runtime-first"))));
    QTRY_VERIFY_WITH_TIMEOUT(first.state() != QProcess::Running || lockedBy(folders, first.processId()), 30000);
    QVERIFY2(isRunning(first), "the first copy ended at start");

    const QString held = folders.dir.filePath(QStringLiteral("held"));
    folders.environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(HOLD_AT_LOOK_LIBRARY));
    folders.environment.insert(QStringLiteral("HOLD_AT_LOOK_PATH"), folders.Lock());
    folders.environment.insert(QStringLiteral("HOLD_AT_LOOK_MARK"), held);
    // A sanitized build checks that its runtime comes first among the loaded libraries.
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    folders.environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + (sanitizer.isEmpty() ? "" : ":") +
                                                                   QStringLiteral("verify_asan_link_order=0"));
    QProcess second;
    QVERIFY(folders.Start(second, folders.dir.filePath(QStringLiteral("runtime-second"))));
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(second) || QFileInfo::exists(held), 30000);
    QVERIFY2(QFileInfo::exists(held), "the start was never held at its look at the lock file");

    signalAndExpectCleanExit(first, SIGTERM);
    if (QTest::currentTestFailed())
        return;
    const qint64 pid = second.processId();
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(second) || lockedBy(folders, pid), 30000);
    QVERIFY2(isRunning(second), "the start quit as a second copy");
    QVERIFY2(lockedBy(folders, pid), "the start runs without the lock");
    signalOnceLocked(second, folders, SIGTERM);
    if (QTest::currentTestFailed())
        return;

    // What the first copy saved was read, and saved again.
    expectEarlierRunSaved(folders);
}

void TestProgramStart::ownFolderOfAnyMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("0000") << 0000;
    QTest::newRow("0300") << 0300;
    QTest::newRow("0500") << 0500;
    QTest::newRow("0755") << 0755;
}

// A data folder of the user's own is set to 0700 whatever its mode, and the file in it is read. The
// program runs as an ordinary user: root may open any folder, so as root it runs as "nobody".
void TestProgramStart::ownFolderOfAnyMode()
{
    QFETCH(int, mode);
    ProgramFolders folders;
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid == 0) {
        const struct passwd *nobody = ::getpwnam("nobody");
        uid = nobody ? nobody->pw_uid : 65534;
        gid = nobody ? nobody->pw_gid : 65534;
    }
    // A copy of the program that the other user may run, wherever the build lies.
    const QString bin = folders.dir.filePath(QStringLiteral("app/bin"));
    const QString resources = folders.dir.filePath(QStringLiteral("app/Resources"));
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(resources));
    folders.program = bin + QStringLiteral("/zelquorn");
    QVERIFY(QFile::copy(QStringLiteral(ZELQUORN_PROGRAM_PATH), folders.program));
    for (const QFileInfo &picture :
         QDir(QStringLiteral(ZELQUORN_BINARY_DIR "/Resources")).entryInfoList({QStringLiteral("*.png")}, QDir::Files))
        QVERIFY(QFile::copy(picture.filePath(), resources + QLatin1Char('/') + picture.fileName()));

    saveEarlierRun(folders.data);
    const QByteArray before = fileBytes(folders.Database());
    const QString runtime = folders.dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(::chmod(QFile::encodeName(folders.dir.path()).constData(), 0755) == 0);
    QDirIterator all(folders.dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
    while (all.hasNext())
        QVERIFY(::lchown(QFile::encodeName(all.next()).constData(), uid, gid) == 0);
    const QString folder = SettingsDatabase::DataFolderPath(folders.data);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);
    // Whatever happens, the folder must be removable again afterwards.
    struct Restore
    {
        QByteArray path;
        ~Restore() { ::chmod(path.constData(), 0700); }
    } restore{QFile::encodeName(folder)};

    folders.childSetUp = [uid, gid] {
        if (::geteuid() != uid &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() != uid))
            ::_exit(127);
    };
    QProcess child;
    QVERIFY(folders.Start(child, runtime));
    const qint64 pid = child.processId();
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(child) || lockedBy(folders, pid), 30000);
    QVERIFY2(isRunning(child), "the program ended at start");
    QCOMPARE(QFileInfo(folders.Lock()).ownerId(), uint(uid));
    signalOnceLocked(child, folders, SIGTERM);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(modeOf(folder), 0700);

    // Read at start and saved again at the quit: the earlier run's host and machine, in new bytes.
    QVERIFY(::chown(QFile::encodeName(folder).constData(), ::geteuid(), ::getegid()) == 0);
    QVERIFY(fileBytes(folders.Database()) != before);
    expectEarlierRunSaved(folders);
}

QTEST_MAIN(TestProgramStart)
#include "test_program_start.moc"
