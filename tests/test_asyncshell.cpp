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
    void closeAfterExitKeepsTheRealResult();
    void modeTimer();
};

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
    AsyncShell shell;
    QSignalSpy done(&shell, &AsyncShell::Completed);
    // Exits 0 on SIGTERM: a close must still count as a failure.
    QVERIFY(shell.Start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("trap 'exit 0' TERM; sleep 30 & wait")}));
    QTest::qWait(50);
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
    QTest::qWait(20);
    QCOMPARE(done.count(), 1);
    QVERIFY(shell.ExitCode() != 0);
    QVERIFY(!shell.IsRunning());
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
    QTest::qWait(100);
    QCOMPARE(done.count(), 1);
    QCOMPARE(shell.Result(), QStringLiteral("first\n"));
    // Once the completion is in, the next start is taken.
    QVERIFY(shell.Start(QStringLiteral("/bin/echo"), {QStringLiteral("third")}));
    QVERIFY(done.wait(5000));
    QCOMPARE(shell.Result(), QStringLiteral("third\n"));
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

void TestAsyncShell::modeTimer()
{
    ModeTimer timer;
    int fired = 0;
    timer.SetAction([&] { ++fired; });
    timer.SetPeriod(20);
    timer.SetMode(ModeTimer::Single);
    QTRY_COMPARE(fired, 1);
    QTest::qWait(60);
    QCOMPARE(fired, 1);
    QCOMPARE(timer.GetMode(), ModeTimer::Off);
    timer.SetMode(ModeTimer::Multiple);
    QTRY_VERIFY(fired >= 3);
    timer.SetMode(ModeTimer::Off);
    const int seen = fired;
    QTest::qWait(60);
    QCOMPARE(fired, seen);
}

QTEST_GUILESS_MAIN(TestAsyncShell)
#include "test_asyncshell.moc"
