// A save that dies part way (power loss, kill) must not lock the user out of the previous save.
// The test binary re-runs itself as the dying writer: a child that saves through the program's
// own writer and is killed while its commit writes pages into the file.
#include "app/SettingsDatabase.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <sqlite3.h>

using namespace SettingsDatabase;

namespace {

const char *const ChildSwitch = "--die-while-saving";

// The n-th write of a page into the database file itself kills the process on the spot, so the
// file holds part of the new save and the journal holds what it replaced.
struct KillFile
{
    sqlite3_file base;
    sqlite3_file *real;
    bool mainDb;
};

sqlite3_vfs *RealVfs = nullptr;
int WritesBeforeKill = 0;

sqlite3_file *Real(sqlite3_file *file)
{
    return reinterpret_cast<KillFile *>(file)->real;
}

int KillWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    if (reinterpret_cast<KillFile *>(file)->mainDb && WritesBeforeKill-- == 0)
        ::raise(SIGKILL);
    return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}

int KillClose(sqlite3_file *file)
{
    return Real(file)->pMethods->xClose(Real(file));
}

// Every other method goes straight to the real file.
const sqlite3_io_methods *KillMethods(const sqlite3_io_methods *real)
{
    static sqlite3_io_methods methods;
    methods = *real;
    methods.xClose = KillClose;
    methods.xWrite = KillWrite;
    methods.xRead = [](sqlite3_file *f, void *d, int n, sqlite3_int64 o) {
        return Real(f)->pMethods->xRead(Real(f), d, n, o);
    };
    methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); };
    methods.xSync = [](sqlite3_file *f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
    methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *s) { return Real(f)->pMethods->xFileSize(Real(f), s); };
    methods.xLock = [](sqlite3_file *f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
    methods.xUnlock = [](sqlite3_file *f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
    methods.xCheckReservedLock = [](sqlite3_file *f, int *r) {
        return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
    };
    methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
        return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    };
    methods.xSectorSize = [](sqlite3_file *f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file *f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
    // No shared memory and no memory mapping: the writer uses a rollback journal and plain writes.
    methods.iVersion = 1;
    return &methods;
}

int KillOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *wrapper = reinterpret_cast<KillFile *>(file);
    wrapper->real = reinterpret_cast<sqlite3_file *>(wrapper + 1);
    wrapper->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    wrapper->base.pMethods = nullptr;
    const int rc = RealVfs->xOpen(RealVfs, name, wrapper->real, flags, outFlags);
    if (rc == SQLITE_OK && wrapper->real->pMethods)
        wrapper->base.pMethods = KillMethods(wrapper->real->pMethods);
    return rc;
}

SavedVM Machine(const QString &name, int number)
{
    SavedVM vm;
    vm.Path = QStringLiteral("/home/ann/vmware/%1 %2/%1.vmx").arg(name).arg(number);
    vm.Name = name + QStringLiteral(".vmx");
    vm.DisplayPath = QStringLiteral("~/vmware/%1 %2").arg(name).arg(number);
    vm.DisplayName = QStringLiteral("%1 %2").arg(name).arg(number);
    vm.EncryptionPassword = QStringLiteral("-vp \"secret %1\"").arg(number);
    vm.GuestLogin = QStringLiteral("-gu admin") + QChar(31) + QStringLiteral("-gp \"pw %1\"").arg(number);
    return vm;
}

QList<SavedVM> Machines(const QString &name, int count)
{
    QList<SavedVM> vms;
    for (int i = 0; i < count; ++i)
        vms.append(Machine(name, i));
    return vms;
}

// The child: saves other machines over the file and is killed during the commit.
int DieWhileSaving(const QString &appData)
{
    RealVfs = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs vfs;
    vfs = *RealVfs;
    vfs.zName = "die-while-saving";
    vfs.szOsFile = int(sizeof(KillFile)) + RealVfs->szOsFile;
    vfs.xOpen = KillOpen;
    sqlite3_vfs_register(&vfs, 1);
    WritesBeforeKill = 3;
    Write(appData, {{QStringLiteral("esx9"), QStringLiteral("-T esx")}}, Machines(QStringLiteral("Other"), 400),
          SavedWindow{1, 2, 3, 4});
    return 3; // the kill never came: the test fails on the exit code
}

bool SameVM(const SavedVM &a, const SavedVM &b)
{
    return a.Host == b.Host && a.Path == b.Path && a.Name == b.Name && a.DisplayPath == b.DisplayPath &&
           a.DisplayName == b.DisplayName && a.EncryptionPassword == b.EncryptionPassword &&
           a.GuestLogin == b.GuestLogin;
}

} // namespace

class TestInterruptedSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSaveLeavesThePreviousSave()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString appData = dir.path();
        const QList<SavedHost> hosts{{QStringLiteral("esx1"), QStringLiteral("-T esx -h \"https://esx1/sdk\"")}};
        const QList<SavedVM> saved = Machines(QStringLiteral("Saved"), 300);
        QCOMPARE(Write(appData, hosts, saved, SavedWindow{10, 20, 800, 600}), WriteResult::Ok);

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildSwitch), appData});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // The kill left the state under test: a journal beside a half-written file.
        QVERIFY(QFileInfo(DatabasePath(appData) + QStringLiteral("-journal")).size() > 0);

        std::optional<SavedWindow> window;
        QCOMPARE(ReadWindow(appData, window), ReadResult::Ok);
        QVERIFY(window);
        QCOMPARE(window->Left, 10);
        QCOMPARE(window->Height, 600);

        QList<SavedHost> readHosts;
        QList<SavedVM> vms;
        QCOMPARE(ReadMachines(appData, readHosts, vms), ReadResult::Ok);
        QCOMPARE(readHosts.size(), 1);
        QCOMPARE(readHosts[0].Connection, hosts[0].Connection);
        QCOMPARE(vms.size(), saved.size());
        for (int i = 0; i < vms.size(); ++i)
            QVERIFY2(SameVM(vms[i], saved[i]), qPrintable(vms[i].DisplayName));
        QVERIFY(!QFileInfo::exists(DatabasePath(appData) + QStringLiteral("-journal")));

        // The next save goes through as usual.
        QCOMPARE(Write(appData, hosts, saved.mid(0, 5), SavedWindow{}), WriteResult::Ok);
        vms.clear();
        readHosts.clear();
        QCOMPARE(ReadMachines(appData, readHosts, vms), ReadResult::Ok);
        QCOMPARE(vms.size(), 5);
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], ChildSwitch) == 0)
        return DieWhileSaving(QFile::decodeName(argv[2]));
    QCoreApplication app(argc, argv);
    TestInterruptedSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_interrupted_save.moc"
