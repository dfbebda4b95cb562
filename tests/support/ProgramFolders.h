#pragma once

#include <QHash>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

// The real program as a child process, in folders of its own: a home whose documents folder holds
// one machine, which the program's first scan adds, and the user's data folder.
class ProgramFolders
{
public:
    ProgramFolders();

    // Starts the program as a child; runtime is its runtime folder (one per login session),
    // display an X server to use in place of the offscreen platform.
    bool Start(QProcess &child, const QString &runtime, const QString &display = QString()) const;

    QString Lock() const;
    QString Database() const;

    QTemporaryDir dir;
    QString home, data, bundle;
    QString program;                     // the program started; the build's own unless a test copies it elsewhere
    std::function<void()> childSetUp;    // runs in the child before the program does
    QHash<QString, QString> environment; // further variables for the child
};

// The first of the program's own vmrun paths where something stands; "" when none does.
QString installedVmrun();

// A child looks for vmrun at the program's own paths, which a test cannot move: where a vmrun is
// installed there, the child would run it, and what the test sees would depend on this computer.
#define SKIP_WHERE_VMRUN_IS_INSTALLED()                                                                                \
    do {                                                                                                               \
        const QString installed = installedVmrun();                                                                    \
        if (!installed.isEmpty())                                                                                      \
            QSKIP(                                                                                                     \
                qPrintable(QStringLiteral("a vmrun is installed at %1, which the program would run").arg(installed))); \
    } while (false)

// What an earlier run saved: one host and one machine ("Old").
void saveEarlierRun(const QString &appData);

// Signals the program once it holds the lock: the lock is taken right before the window is built
// in the same step of the event loop, so the signal is handled with the scanned machine in the list.
// The child must end by itself with exit code 0 and leave no lock behind.
void signalOnceLocked(QProcess &child, const ProgramFolders &folders, int signal);

// Ends the child with the signal: exit code 0, at once.
void signalAndExpectCleanExit(QProcess &child, int signal);

// The machine of the child's first scan is what the settings file holds.
void expectScannedMachineSaved(const ProgramFolders &folders);

// The settings file holds what saveEarlierRun saved: its host and its machine.
void expectEarlierRunSaved(const ProgramFolders &folders);
