#include "toolkit/AsyncShell.h"
#include "toolkit/ModeTimer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <sys/wait.h>

class TestAsyncShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exitCodeAndOutputInOrder();
    void killedCommandCompletesAsFailure();
    void unstartableProgramCompletesAsFailure();
    void startInsideCompletionRuns();
    void startWhileRunningIsRefused();
    void failCompletesAsFailureOnTheLoop();
    void closeAfterExitKeepsTheRealResult();
    void modeTimerRestartsOnSetMode_data();
    void modeTimerRestartsOnSetMode();
    void modeTimerStops_data();
    void modeTimerStops();
    void modeTimerIsPrecise();
};

namespace {
// Qt keeps timers of up to 20 ms precise, and fires due timers in the order of their deadlines
// (equal ones in the order they were started). A reference timer started at a known moment then
// tells whether a mode timer's period started before or after it, with no wait that could be too
// short on a busy machine.
const int Period = 10;
} // namespace

void TestAsyncShell::exitCodeAndOutputInOrder()
{
    AsyncShell shell;
    QSignalSpy done(&shell, &AsyncShell::Completed);
    // The error text is printed first but still comes after the standard output.
    QVERIFY(shell.Start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("echo err >&2; sleep 0.05; echo out; exit 3")}));
    QVERIFY(shell.IsRunning());
    QVERIFY(done.wait(5000));
    QCOMPARE(done.count(), 1);
    QVERIFY(!shell.IsRunning());
    QCOMPARE(shell.ExitCode(), 3);
    QCOMPARE(shell.Result(), QStringLiteral("out\nerr\n"));
}

void TestAsyncShell::killedCommandCompletesAsFailure()
{
    // Exits 0 when asked to terminate: a close must end it outright and still count as a failure.
    QTemporaryDir dir;
    const QString ready = dir.filePath(QStringLiteral("ready"));
    AsyncShell shell;
    QSignalSpy done(&shell, &AsyncShell::Completed);
    QVERIFY(shell.Start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("trap 'exit 0' TERM; : > \"$0\"; sleep 30 >/dev/null 2>&1 & wait"), ready}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 5000); // the trap is set
    shell.Close();
    QVERIFY(done.wait(5000));
    QCOMPARE(done.count(), 1);
    QVERIFY(shell.ExitCode() != 0);
    QVERIFY(!shell.IsRunning());
}

void TestAsyncShell::unstartableProgramCompletesAsFailure()
{
    AsyncShell shell;
    QSignalSpy done(&shell, &AsyncShell::Completed);
    QVERIFY(shell.Start(QStringLiteral("/nonexistent/vmrun"), {QStringLiteral("list")}));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.count(), 1);
    QVERIFY(shell.ExitCode() != 0);
    QVERIFY(!shell.IsRunning());
    // Nothing more is pending: the next command's completion is the only one that follows.
    QVERIFY(shell.Start(QStringLiteral("/bin/echo"), {QStringLiteral("next")}));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.count(), 2);
    QCOMPARE(shell.Result(), QStringLiteral("next\n"));
}

void TestAsyncShell::startInsideCompletionRuns()
{
    AsyncShell shell;
    QStringList results;
    connect(&shell, &AsyncShell::Completed, this, [&](AsyncShell *s) {
        results.append(s->Result());
        if (results.size() < 3)
            QVERIFY(s->Start(QStringLiteral("/bin/echo"), {QString::number(results.size())}));
    });
    QVERIFY(shell.Start(QStringLiteral("/bin/echo"), {QStringLiteral("0")}));
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, 5000);
    QCOMPARE(results, (QStringList{QStringLiteral("0\n"), QStringLiteral("1\n"), QStringLiteral("2\n")}));
}

void TestAsyncShell::startWhileRunningIsRefused()
{
    AsyncShell shell;
    QSignalSpy done(&shell, &AsyncShell::Completed);
    QVERIFY(shell.Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.2; echo first")}));
    QVERIFY(!shell.Start(QStringLiteral("/bin/echo"), {QStringLiteral("second")}));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(shell.Result(), QStringLiteral("first\n"));
    // Once the completion is in, the next start is taken; the refused one added no completion.
    QVERIFY(shell.Start(QStringLiteral("/bin/echo"), {QStringLiteral("third")}));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.count(), 2);
    QCOMPARE(shell.Result(), QStringLiteral("third\n"));
}

void TestAsyncShell::failCompletesAsFailureOnTheLoop()
{
    AsyncShell shell;
    QSignalSpy done(&shell, &AsyncShell::Completed);
    QVERIFY(shell.Start(QStringLiteral("/bin/echo"), {QStringLiteral("before")}));
    QVERIFY(!shell.Fail()); // refused while a command runs, as a start is
    QVERIFY(done.wait(5000));
    QCOMPARE(shell.Result(), QStringLiteral("before\n"));

    // Never within the call: the caller finishes its own work before the completion runs.
    QVERIFY(shell.Fail());
    QVERIFY(shell.IsRunning());
    QCOMPARE(done.count(), 1);
    QVERIFY(!shell.Start(QStringLiteral("/bin/echo"), {QStringLiteral("during")}));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.count(), 2);
    QVERIFY(!shell.IsRunning());
    QCOMPARE(shell.ExitCode(), -1);
    QCOMPARE(shell.Result(), QString());
    // Nothing more is pending: the next command's completion is the only one that follows.
    QVERIFY(shell.Start(QStringLiteral("/bin/echo"), {QStringLiteral("after")}));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.count(), 3);
    QCOMPARE(shell.Result(), QStringLiteral("after\n"));
}

void TestAsyncShell::closeAfterExitKeepsTheRealResult()
{
    // The command has exited, but the event loop has not delivered its completion yet (a
    // watchdog firing in between): closing it must not turn its success into a failure.
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    AsyncShell shell;
    QSignalSpy done(&shell, &AsyncShell::Completed);
    QVERIFY(shell.Start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("echo out; echo $$ > \"$0\"; exit 0"), pidFile}));
    pid_t pid = 0;
    for (int i = 0; i < 500 && pid == 0; ++i) {
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly))
            pid = pid_t(file.readAll().trimmed().toLongLong());
        if (pid == 0)
            QThread::msleep(10);
    }
    QVERIFY(pid > 0);
    // Wait for the exit without reaping it and without running the event loop.
    siginfo_t info{};
    const int waited = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
    QVERIFY(waited == 0 || errno == ECHILD);
    QVERIFY(shell.IsRunning());
    shell.Close();
    QVERIFY(done.wait(5000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(shell.ExitCode(), 0);
    QCOMPARE(shell.Result(), QStringLiteral("out\n"));

    // A command still running when closed completes as a failure, also with an exit code of its own.
    QVERIFY(shell.Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30; exit 0")}));
    shell.Close();
    QVERIFY(done.wait(5000));
    QVERIFY(shell.ExitCode() != 0);
}

void TestAsyncShell::modeTimerRestartsOnSetMode_data()
{
    QTest::addColumn<int>("setAgain"); // the mode set once more after the reference started; -1: none
    QTest::addColumn<QStringList>("order");
    QTest::newRow("started before the reference") << -1 << QStringList{"mode", "reference"};
    QTest::newRow("Multiple set again") << int(ModeTimer::Multiple) << QStringList{"reference", "mode"};
    QTest::newRow("Single set again") << int(ModeTimer::Single) << QStringList{"reference", "mode"};
}

void TestAsyncShell::modeTimerRestartsOnSetMode()
{
    QFETCH(int, setAgain);
    QFETCH(QStringList, order);
    QStringList fired;
    ModeTimer timer;
    timer.SetPeriod(Period);
    timer.SetAction([&] {
        fired << QStringLiteral("mode");
        timer.SetMode(ModeTimer::Off);
    });
    QTimer reference;
    reference.setTimerType(Qt::PreciseTimer);
    reference.setSingleShot(true);
    connect(&reference, &QTimer::timeout, this, [&] { fired << QStringLiteral("reference"); });

    timer.SetMode(ModeTimer::Multiple);
    reference.start(Period);
    if (setAgain >= 0)
        timer.SetMode(ModeTimer::Mode(setAgain));
    QTRY_COMPARE(fired.size(), 2);
    QCOMPARE(fired, order);
}

void TestAsyncShell::modeTimerStops_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("firesBeforeStop");
    QTest::addColumn<bool>("setOff"); // set Off in the action of the last fire
    QTest::newRow("Single fires once and turns off") << int(ModeTimer::Single) << 1 << false;
    QTest::newRow("Multiple repeats until set off") << int(ModeTimer::Multiple) << 3 << true;
}

// After the last fire a reference timer of the same period starts: a mode timer still armed would
// be due no later than the reference, so it would fire first.
void TestAsyncShell::modeTimerStops()
{
    QFETCH(int, mode);
    QFETCH(int, firesBeforeStop);
    QFETCH(bool, setOff);
    int fired = 0;
    bool referenceFired = false;
    QTimer reference;
    reference.setTimerType(Qt::PreciseTimer);
    reference.setSingleShot(true);
    connect(&reference, &QTimer::timeout, this, [&] { referenceFired = true; });
    ModeTimer timer;
    timer.SetPeriod(Period);
    timer.SetAction([&] {
        if (++fired != firesBeforeStop)
            return;
        if (setOff)
            timer.SetMode(ModeTimer::Off);
        reference.start(Period);
    });

    timer.SetMode(ModeTimer::Mode(mode));
    QCOMPARE(timer.GetMode(), ModeTimer::Mode(mode));
    QTRY_VERIFY(referenceFired);
    QCOMPARE(fired, firesBeforeStop);
    QCOMPARE(timer.GetMode(), ModeTimer::Off);
}

// The poll pause, the poller's watchdog and the import's time-out must never end early.
void TestAsyncShell::modeTimerIsPrecise()
{
    ModeTimer timer;
    timer.SetPeriod(10000);
    timer.SetMode(ModeTimer::Single);
    QCOMPARE(timer.TimerType(), Qt::PreciseTimer);
}

QTEST_GUILESS_MAIN(TestAsyncShell)
#include "test_asyncshell.moc"
