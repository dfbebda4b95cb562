/*
 * Runs the built program as a child process in a private set of folders under dir: a home with one
 * machine bundle, and separate data, config, cache and runtime folders set through HOME and the
 * XDG variables. The helpers below seed the settings database with an earlier run, send signals
 * and expect a clean exit, and check what the program saved. They use QTest macros, so a failure
 * returns only from the helper, and the caller must check the test state before going on.
 */
#include "support/ProgramFolders.h"

#include "app/SettingsDatabase.h"
#include "toolkit/Services.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

// The bundle's .vmx holds a display name, so a scan of the home finds exactly one machine.
// expectScannedMachineSaved relies on this.
ProgramFolders::ProgramFolders() : program(QStringLiteral(ZELQUORN_PROGRAM_PATH))
{
    home = dir.filePath(QStringLiteral("home"));
    data = dir.filePath(QStringLiteral("data"));
    bundle = home + QStringLiteral("/Documents/Virtual Machines/Alpha.vmwarevm");
    QDir().mkpath(bundle);
    QDir().mkpath(data);
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    QDir().mkpath(dir.filePath(QStringLiteral("cache")));
    QFile vmx(bundle + QStringLiteral("/Alpha.vmx"));
    if (vmx.open(QIODevice::WriteOnly))
        vmx.write("displayName = \"Alpha\"\n");
}

bool ProgramFolders::Start(QProcess &child, const QString &runtime, const QString &display) const
{
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // With no display the child runs on Qt's offscreen platform. Otherwise it runs under xcb on
    // that display.
    if (display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    // The test's own variables are inserted last, so they override everything set above.
    for (auto variable = environment.cbegin(); variable != environment.cend(); ++variable)
        env.insert(variable.key(), variable.value());
    child.setProcessEnvironment(env);
    // The child's stderr goes straight to the test's stderr, while stdout stays readable through
    // child.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (childSetUp)
        child.setChildProcessModifier(childSetUp);
    child.start(program, {});
    return child.waitForStarted();
}

QString installedVmrun()
{
    // Returns the first production candidate that exists on disk, or an empty string when none
    // does.
    for (const QString &candidate : ProductionServices().vmrunCandidates())
        if (QFileInfo::exists(candidate))
            return candidate;
    return QString();
}

QString ProgramFolders::Lock() const
{
    return SettingsDatabase::LockPath(data);
}

QString ProgramFolders::Database() const
{
    return SettingsDatabase::DatabasePath(data);
}

void saveEarlierRun(const QString &appData)
{
    SavedVM earlier;
    earlier.Path = QStringLiteral("/old/Old.vmx");
    earlier.Name = QStringLiteral("Old.vmx");
    earlier.DisplayName = QStringLiteral("Old");
    earlier.DisplayPath = QStringLiteral("/old");
    // QCOMPARE in a void helper returns from here only, so the caller must check for failure.
    QCOMPARE(SettingsDatabase::Write(appData, {{QStringLiteral("oldhost"), QStringLiteral("-T esx -h oldhost")}},
                                     {earlier}, {10, 20, 300, 200}),
             SettingsDatabase::WriteResult::Ok);
}

void signalAndExpectCleanExit(QProcess &child, int signal)
{
    QVERIFY(::kill(pid_t(child.processId()), signal) == 0);
    // The child must end within 30 s by exiting normally with code 0 after the signal, not by
    // being killed by it.
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

void signalOnceLocked(QProcess &child, const ProgramFolders &folders, int signal)
{
    // Waits up to 30 s for the lock file, so the signal arrives only after the program has taken
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folders.Lock()), 30000);
    signalAndExpectCleanExit(child, signal);
    // The lock check is skipped once the signal step has failed, so that failure stays the one
    // reported.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!QFileInfo::exists(folders.Lock()));
}

void expectScannedMachineSaved(const ProgramFolders &folders)
{
    QList<SavedHost> hosts;
    QList<SavedVM> vms;
    QCOMPARE(SettingsDatabase::ReadMachines(folders.data, hosts, vms), SettingsDatabase::ReadResult::Ok);
    QCOMPARE(vms.size(), 1);
    // The stored path is compared with the cleaned bundle path from the constructor.
    QCOMPARE(vms[0].Path, QDir::cleanPath(folders.bundle));
}

void expectEarlierRunSaved(const ProgramFolders &folders)
{
    // This checks the host and VM that saveEarlierRun writes.
    QList<SavedHost> hosts;
    QList<SavedVM> vms;
    QCOMPARE(SettingsDatabase::ReadMachines(folders.data, hosts, vms), SettingsDatabase::ReadResult::Ok);
    QCOMPARE(hosts.size(), 1);
    QCOMPARE(hosts[0].Host, QStringLiteral("oldhost"));
    QCOMPARE(vms.size(), 1);
    QCOMPARE(vms[0].DisplayName, QStringLiteral("Old"));
}
