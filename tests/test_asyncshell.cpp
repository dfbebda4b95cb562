#include "toolkit/AsyncShell.h"
#include "toolkit/ModeTimer.h"

#include <QSignalSpy>
#include <QTest>

class TestAsyncShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exitCodeAndOutputInOrder();
    void killedCommandCompletesAsFailure();
    void unstartableProgramCompletesAsFailure();
    void startInsideCompletionRuns();
    void modeTimer();
};

void TestAsyncShell::exitCodeAndOutputInOrder()
{
    AsyncShell shell;
    QSignalSpy done(&shell, &AsyncShell::Completed);
    // The error text is printed first but still comes after the standard output.
    shell.Start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("echo err >&2; sleep 0.05; echo out; exit 3")});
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
    shell.Start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("trap 'exit 0' TERM; sleep 30 & wait")});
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
    shell.Start(QStringLiteral("/nonexistent/vmrun"), {QStringLiteral("list")});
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
            s->Start(QStringLiteral("/bin/echo"), {QString::number(results.size())});
    });
    shell.Start(QStringLiteral("/bin/echo"), {QStringLiteral("0")});
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, 5000);
    QCOMPARE(results, (QStringList{QStringLiteral("0\n"), QStringLiteral("1\n"), QStringLiteral("2\n")}));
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
