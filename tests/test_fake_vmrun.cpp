// The stand-in for vmrun: its listings, its state, its credential checks, its faults and its
// strict argument parsing, each seen through a real child process.
#include "support/FakeVmrunFarm.h"

#include <QImage>
#include <QProcess>
#include <QtTest>

// This declaration lets FakeFault serve as a QTest data column in faults_data.
Q_DECLARE_METATYPE(FakeFault)

namespace {

// It holds the outcome of one child run. exitCode stays -1 unless the process exited normally.
struct Answer
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The function runs the farm's program with the given arguments, waits up to 10 s, then reads both
// streams. A crash is reported as -1, so it cannot pass for a real exit code.
Answer runFake(const QStringList &arguments)
{
    QProcess process;
    process.start(FakeVmrunFarm::Program(), arguments);
    process.waitForFinished(10000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// The empty host name is the key for local machines in every farm call.
const QString Local;
const QString Esx = QStringLiteral("esx1");
// These options match the host added in init (type esx, login root, password secret). The
// credentials rows change them one word at a time.
const QStringList EsxOptions = {"-T", "esx", "-h", "esx1", "-u", "root", "-p", "secret"};

} // namespace

class TestFakeVmrun : public QObject
{
    Q_OBJECT

private:
    // The farm is rebuilt in init and dropped in cleanup, so every test starts from the same
    // machines with an empty call log.
    std::unique_ptr<FakeVmrunFarm> farm;

private Q_SLOTS:
    void init()
    {
        farm = std::make_unique<FakeVmrunFarm>();
        QVERIFY(farm->IsValid());
        // Machine a is running, has guest credentials and has two guest processes. The second
        // command holds a blank and a comma, and the listing must keep them verbatim.
        FakeMachine a{.Path = "/vm/a.vmx", .Running = true, .GuestUser = "joe", .GuestPassword = "pw"};
        a.Processes = {{"10", "root", "/sbin/init"}, {"11", "joe", "/bin/sh -c a,b"}};
        farm->AddMachine(Local, a);
        // Path names the bundle directory, while ListedPath is the configuration inside it.
        // Listings print ListedPath, and stop accepts it (see "bundle by listed path").
        farm->AddMachine(Local, FakeMachine{.Path = "/vm/Bundle.vmwarevm",
                                            .ListedPath = "/vm/Bundle.vmwarevm/Bundle.vmx",
                                            .Running = true});
        farm->AddMachine(Local, FakeMachine{.Path = "/vm/off.vmx"});
        farm->AddHost(Esx, "esx", "root", "secret");
        // This remote machine needs the encryption password "enc" for every command. Its guest
        // login has no password.
        farm->AddMachine(
            Esx, FakeMachine{
                     .Path = "[ds1] web/web.vmx", .Running = true, .EncryptionPassword = "enc", .GuestUser = "admin"});
        farm->AddMachine(Esx, FakeMachine{.Path = "[ds1] db.vmx"});
        // It is marked running but unregistered, so it is absent from both remote listings and
        // stop refuses it with 255.
        farm->AddMachine(Esx, FakeMachine{.Path = "[ds2] gone/gone.vmx", .Running = true, .Registered = false});
    }
    void cleanup() { farm.reset(); }

    void listings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("expected");
        // A header with the count comes first, then one path per running machine in the order
        // added. The stopped /vm/off.vmx is not listed.
        QTest::newRow("local running") << QStringList{"list"}
                                       << QByteArray(
                                              "Total running VMs: 2\n/vm/a.vmx\n/vm/Bundle.vmwarevm/Bundle.vmx\n");
        QTest::newRow("remote running") << (EsxOptions + QStringList{"list"})
                                        << QByteArray("Total running VMs: 1\n[ds1] web/web.vmx\n");
        // The registered listing includes the stopped db machine but leaves out the unregistered
        // one.
        QTest::newRow("remote registered") << (EsxOptions + QStringList{"listregisteredvm"})
                                           << QByteArray("Total registered VMs: 2\n[ds1] web/web.vmx\n[ds1] db.vmx\n");
        QTest::newRow("processes") << QStringList{"-gu", "joe", "-gp", "pw", "listprocessesinguest", "/vm/a.vmx"}
                                   << QByteArray("Process list: 2\npid=10, owner=root, cmd=/sbin/init\n"
                                                 "pid=11, owner=joe, cmd=/bin/sh -c a,b\n");
        // A successful stop prints nothing at all.
        QTest::newRow("bundle by listed path") << QStringList{"stop", "/vm/Bundle.vmwarevm/Bundle.vmx"} << QByteArray();
    }
    void listings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, expected);
        const Answer answer = runFake(arguments);
        QCOMPARE(answer.exitCode, 0);
        QCOMPARE(answer.out, expected);
        // Calls() records each child's argument list, so the last entry is this row's.
        QCOMPARE(farm->Calls().last(), arguments);
    }

    // When a bundle has no ListedPath, its listing shows a configuration named after the bundle
    // inside it. Start and stop accept either path, and the blank in "My VM" stays inside one
    // argument.
    void bundleListedByItsConfiguration()
    {
        farm->AddMachine(Local, FakeMachine{.Path = "/vm/My VM.vmwarevm", .Running = true});
        farm->SetRunning(Local, "/vm/a.vmx", false);
        QCOMPARE(runFake({"list"}).out,
                 QByteArray("Total running VMs: 2\n/vm/Bundle.vmwarevm/Bundle.vmx\n/vm/My VM.vmwarevm/My VM.vmx\n"));
        QCOMPARE(runFake({"stop", "/vm/My VM.vmwarevm"}).exitCode, 0);
        QCOMPARE(runFake({"start", "/vm/My VM.vmwarevm/My VM.vmx"}).exitCode, 0);
        QVERIFY(farm->IsRunning(Local, "/vm/My VM.vmwarevm"));
    }

    // The header is still printed when the count is 0.
    void emptyListing()
    {
        farm->SetRunning(Local, "/vm/a.vmx", false);
        farm->SetRunning(Local, "/vm/Bundle.vmwarevm", false);
        QCOMPARE(runFake({"list"}).out, QByteArray("Total running VMs: 0\n"));
    }

    void stateChanges()
    {
        QCOMPARE(runFake({"stop", "/vm/a.vmx"}).exitCode, 0);
        QVERIFY(!farm->IsRunning(Local, "/vm/a.vmx"));
        // Stopping an already stopped machine fails, and so does listing guest processes on it.
        QCOMPARE(runFake({"stop", "/vm/a.vmx"}).exitCode, 255); // already off
        QCOMPARE(runFake({"-gu", "joe", "-gp", "pw", "listprocessesinguest", "/vm/a.vmx"}).exitCode, 255);
        QCOMPARE(runFake({"start", "/vm/a.vmx"}).exitCode, 0);
        QVERIFY(farm->IsRunning(Local, "/vm/a.vmx"));

        // The first kill removes pid 10, so the second kill finds no such process and fails.
        QCOMPARE(runFake({"-gu", "joe", "-gp", "pw", "killprocessinguest", "/vm/a.vmx", "10"}).exitCode, 0);
        QCOMPARE(runFake({"-gu", "joe", "-gp", "pw", "killprocessinguest", "/vm/a.vmx", "10"}).exitCode, 255);
        // The two flags come before the program, and "-d 1" is passed as a single argument.
        const QStringList run = {"-gu",       "joe",     "-gp",          "pw",           "runprograminguest",
                                 "/vm/a.vmx", "-nowait", "-interactive", "/usr/bin/top", "-d 1"};
        QCOMPARE(runFake(run).exitCode, 0);
        const QList<FakeProcess> processes = farm->Processes(Local, "/vm/a.vmx");
        QCOMPARE(processes.size(), 2);
        QCOMPARE(processes.at(0).Pid, QString("11"));
        // The started process gets pid 5000 and the guest login as its owner. Its Cmd is the
        // program and its argument joined by a blank, listed after the surviving pid 11.
        QCOMPARE(processes.at(1).Pid, QString("5000"));
        QCOMPARE(processes.at(1).Owner, QString("joe"));
        QCOMPARE(processes.at(1).Cmd, QString("/usr/bin/top -d 1"));

        // A remote encrypted machine needs its encryption password for everything.
        QCOMPARE(runFake(EsxOptions + QStringList{"stop", "[ds1] web/web.vmx"}).exitCode, 255);
        QCOMPARE(runFake(EsxOptions + QStringList{"-vp", "enc", "stop", "[ds1] web/web.vmx"}).exitCode, 0);
        QVERIFY(!farm->IsRunning(Esx, "[ds1] web/web.vmx"));
        // An unregistered machine cannot be reached.
        QCOMPARE(runFake(EsxOptions + QStringList{"stop", "[ds2] gone/gone.vmx"}).exitCode, 255);
    }

    void capture()
    {
        // The 5x3 screen is filled with one colour, so the bottom-right pixel (4, 2) checks both
        // the size and the colour. The directory name holds a blank.
        farm->SetScreen(Local, "/vm/a.vmx", 5, 3, "#ff8000");
        const QString file = farm->Dir() + "/shots here/Vistrel.png";
        QDir().mkpath(farm->Dir() + "/shots here");
        QCOMPARE(runFake({"-gu", "joe", "-gp", "pw", "capturescreen", "/vm/a.vmx", file}).exitCode, 0);
        QImage image(file, "PNG");
        QCOMPARE(image.size(), QSize(5, 3));
        QCOMPARE(image.pixel(4, 2), qRgb(0xff, 0x80, 0x00));

        const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1600000000);
        // After SetCaptureTime, a capture sets the written file's modification time to this stamp,
        // so the comparison does not depend on the clock.
        farm->SetCaptureTime(stamp);
        QCOMPARE(runFake({"-gu", "joe", "-gp", "pw", "capturescreen", "/vm/a.vmx", file}).exitCode, 0);
        QCOMPARE(QFileInfo(file).lastModified(), stamp);
    }

    // Every row parses but fails one check, and the answer is exit code 255 with "Error: " on
    // stdout. Comparisons are exact: "secreT", "Root" and "pw " each differ by a single character.
    void credentials_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("host password") << QStringList{"-T", "esx", "-h", "esx1", "-u", "root", "-p", "secreT", "list"};
        QTest::newRow("host login") << QStringList{"-T", "esx", "-h", "esx1", "-u", "Root", "-p", "secret", "list"};
        QTest::newRow("host type") << QStringList{"-T", "vc", "-h", "esx1", "-u", "root", "-p", "secret", "list"};
        // The host was added without a port, so giving -P 443 does not match it.
        QTest::newRow("port") << QStringList{"-T", "esx",  "-h", "esx1",   "-P",  "443",
                                             "-u", "root", "-p", "secret", "list"};
        QTest::newRow("unknown host") << QStringList{"-T", "esx", "-h", "esx2", "-u", "root", "-p", "secret", "list"};
        QTest::newRow("guest password") << QStringList{"-gu", "joe", "-gp", "pw ", "listprocessesinguest", "/vm/a.vmx"};
        // A missing guest password counts as a credential failure (255), not as malformed input
        // (99).
        QTest::newRow("no guest password") << QStringList{"-gu", "joe", "listprocessesinguest", "/vm/a.vmx"};
        QTest::newRow("no guest login") << QStringList{"listprocessesinguest", "/vm/a.vmx"};
        // The guest login admin needs no password, so this row fails only on "Enc" against "enc".
        QTest::newRow("encryption password")
            << (EsxOptions + QStringList{"-vp", "Enc", "-gu", "admin", "capturescreen", "[ds1] web/web.vmx", "/x.png"});
        QTest::newRow("unknown machine") << QStringList{"stop", "/vm/b.vmx"};
    }
    void credentials()
    {
        QFETCH(QStringList, arguments);
        const Answer answer = runFake(arguments);
        QCOMPARE(answer.exitCode, 255);
        QVERIFY(answer.out.startsWith("Error: "));
        // No refused call may change state: machine a is still running.
        QVERIFY(farm->IsRunning(Local, "/vm/a.vmx"));
    }

    // These rows break the argument grammar and get exit code 99, which is kept apart from the 255
    // of failed checks. Examples are the wrong case in LIST, a repeated -gu, an empty value, guest
    // options on commands that take none, and host options without -T.
    void malformed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown sub-command") << QStringList{"lst"};
        QTest::newRow("unknown option") << QStringList{"-x", "1", "list"};
        QTest::newRow("upper-case sub-command") << QStringList{"LIST"};
        QTest::newRow("extra word") << QStringList{"list", "now"};
        QTest::newRow("empty argument") << QStringList{"stop", ""};
        QTest::newRow("empty option value") << QStringList{"-vp", "", "stop", "/vm/a.vmx"};
        QTest::newRow("missing value") << QStringList{"-gu"};
        QTest::newRow("missing path") << QStringList{"stop"};
        QTest::newRow("repeated option") << QStringList{"-gu", "a", "-gu", "a", "listprocessesinguest", "/vm/a.vmx"};
        QTest::newRow("host options without -T") << QStringList{"-h", "esx1", "list"};
        QTest::newRow("-T without password") << QStringList{"-T", "esx", "-h", "esx1", "-u", "root", "list"};
        QTest::newRow("local registered listing") << QStringList{"listregisteredvm"};
        QTest::newRow("process id not digits")
            << QStringList{"-gu", "joe", "-gp", "pw", "killprocessinguest", "/vm/a.vmx", "1;2"};
        QTest::newRow("missing process id") << QStringList{"-gu", "joe", "killprocessinguest", "/vm/a.vmx"};
        QTest::newRow("repeated run flag")
            << QStringList{"-gu", "joe", "runprograminguest", "/vm/a.vmx", "-nowait", "-nowait", "/bin/true"};
        QTest::newRow("missing program") << QStringList{"-gu", "joe", "runprograminguest", "/vm/a.vmx", "-nowait"};
        QTest::newRow("guest login with stop") << QStringList{"-gu", "joe", "-gp", "pw", "stop", "/vm/a.vmx"};
        QTest::newRow("guest login with start") << QStringList{"-gu", "joe", "start", "/vm/off.vmx"};
        QTest::newRow("guest login with a listing") << QStringList{"-gu", "joe", "list"};
        QTest::newRow("encryption with a listing") << (EsxOptions + QStringList{"-vp", "enc", "listregisteredvm"});
        // Digits outside ASCII are refused as a process id just like "1;2".
        QTest::newRow("process id of other digits")
            << QStringList{"-gu", "joe", "-gp", "pw", "killprocessinguest", "/vm/a.vmx", QString::fromUtf8("١٠")};
        QTest::newRow("missing capture file") << QStringList{"-gu", "joe", "capturescreen", "/vm/a.vmx"};
    }
    void malformed()
    {
        QFETCH(QStringList, arguments);
        const Answer answer = runFake(arguments);
        QCOMPARE(answer.exitCode, 99);
        QCOMPARE(farm->Calls().last(), arguments); // logged all the same
        QVERIFY(farm->IsRunning(Local, "/vm/a.vmx"));
    }

    // Each row adds one fault, runs one command, and gives the expected exit code and stdout. A
    // fault bound to another host or machine must leave the output unchanged.
    void faults_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        const QByteArray running = "Total running VMs: 2\n/vm/a.vmx\n/vm/Bundle.vmwarevm/Bundle.vmx\n";
        QTest::newRow("exit code and text")
            << FakeFault{.Command = "list", .ExitCode = 3, .Stdout = "Error: busy\n", .Stderr = "more\n"}
            << QStringList{"list"} << 3 << QByteArray("Error: busy\n");
        // DropHeader removes the first line, so the expected output starts after the first
        // newline.
        QTest::newRow("header missing") << FakeFault{.Command = "list", .DropHeader = true} << QStringList{"list"} << 0
                                        << running.mid(running.indexOf('\n') + 1);
        // Header and Count replace only the header text or the number in it. The paths that follow
        // stay the same.
        QTest::newRow("header changed") << FakeFault{.Command = "list", .Header = QString("Total Running VMs:")}
                                        << QStringList{"list"} << 0
                                        << QByteArray(running).replace("running", "Running");
        QTest::newRow("wrong count") << FakeFault{.Command = "list", .Count = QString("0")} << QStringList{"list"} << 0
                                     << QByteArray(running).replace("VMs: 2", "VMs: 0");
        // chopped(1) removes only the final newline.
        QTest::newRow("no final line end")
            << FakeFault{.Command = "list", .NoFinalNewline = true} << QStringList{"list"} << 0 << running.chopped(1);
        // The fault is bound to host esx1, so its Garbage setting does not reach this local
        // listing.
        QTest::newRow("other host untouched")
            << FakeFault{.Command = "list", .Host = "esx1", .Garbage = true} << QStringList{"list"} << 0 << running;
        QTest::newRow("other machine untouched")
            << FakeFault{.Command = "stop", .Machine = "/vm/off.vmx", .ExitCode = 7} << QStringList{"stop", "/vm/a.vmx"}
            << 0 << QByteArray();
        QTest::newRow("machine hit") << FakeFault{.Command = "stop", .Machine = "/vm/a.vmx", .ExitCode = 7}
                                     << QStringList{"stop", "/vm/a.vmx"} << 7 << QByteArray();
    }
    void faults()
    {
        QFETCH(FakeFault, fault);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        farm->AddFault(fault);
        const Answer answer = runFake(arguments);
        QCOMPARE(answer.exitCode, exitCode);
        QCOMPARE(answer.out, out);
        // When the fault's exit code was returned, stderr must be the fault's text and the command
        // must not have run: machine a is still running.
        if (fault.ExitCode && exitCode == *fault.ExitCode) {
            QCOMPARE(answer.err, fault.Stderr.toUtf8());
            QVERIFY(farm->IsRunning(Local, "/vm/a.vmx")); // the command itself did not happen
        }
    }

    void garbageAndTimes()
    {
        // With Times = 1, the fault spoils only the first matching call. Its output has no header,
        // holds a NUL byte and still exits 0.
        farm->AddFault(FakeFault{.Command = "listregisteredvm", .Host = "esx1", .Times = 1, .Garbage = true});
        const Answer spoiled = runFake(EsxOptions + QStringList{"listregisteredvm"});
        QCOMPARE(spoiled.exitCode, 0);
        QVERIFY(!spoiled.out.startsWith("Total"));
        QVERIFY(spoiled.out.contains('\0'));
        // The second call gets the normal listing again.
        QVERIFY(runFake(EsxOptions + QStringList{"listregisteredvm"}).out.startsWith("Total registered VMs: 2\n"));
    }

    // Three children run at once. Gate "g" holds list until it is released, Hang keeps stop alive
    // until it is killed, and DelayMs holds start back for 400 ms.
    void delayHangAndGate()
    {
        farm->AddFault(FakeFault{.Command = "list", .Host = "", .Gate = "g"});
        farm->AddFault(FakeFault{.Command = "stop", .Hang = true});
        farm->AddFault(FakeFault{.Command = "start", .DelayMs = 400});

        QProcess held, hung, slow;
        held.start(FakeVmrunFarm::Program(), {"list"});
        hung.start(FakeVmrunFarm::Program(), {"stop", "/vm/a.vmx"});
        slow.start(FakeVmrunFarm::Program(), {"start", "/vm/off.vmx"});
        for (QProcess *process : {&held, &hung, &slow})
            QVERIFY(process->waitForStarted(5000));
        // The macro polls until the list child is waiting at the gate.
        QTRY_COMPARE(farm->GateWaiters("g"), 1);
        // With a 400 ms delay, start cannot finish within 100 ms, but it must finish within 5 s.
        QVERIFY(!slow.waitForFinished(100));
        QVERIFY(slow.waitForFinished(5000));
        QCOMPARE(slow.exitCode(), 0);
        QVERIFY(farm->IsRunning(Local, "/vm/off.vmx"));

        QCOMPARE(held.state(), QProcess::Running);
        farm->ReleaseGate("g");
        QVERIFY(held.waitForFinished(5000));
        // The listing is produced only after the release, so it counts 3: a, the bundle, and off,
        // which the delayed start has just started.
        QVERIFY(held.readAllStandardOutput().startsWith("Total running VMs: 3\n"));
        QCOMPARE(farm->GateWaiters("g"), 0);

        QCOMPARE(hung.state(), QProcess::Running);
        hung.kill();
        QVERIFY(hung.waitForFinished(5000));
        // Killing the hung stop leaves machine a running, because the stop never took effect.
        QVERIFY(farm->IsRunning(Local, "/vm/a.vmx"));
        // The log has one entry per child, including the hung one that was killed.
        QCOMPARE(farm->Calls().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestFakeVmrun)
#include "test_fake_vmrun.moc"
