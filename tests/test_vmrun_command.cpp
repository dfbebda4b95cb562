// vmrun command lines: the text the program writes and the argument vector it really runs, the
// credentials that reach vmrun byte for byte, and paths that a shell would have run.
#include "app/HostTable.h"
#include "app/Quoting.h"
#include "poller/VmrunCommand.h"
#include "support/FakeVmrunFarm.h"
#include "toolkit/AsyncShell.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {

// These separate the parts of a row tag as rowTag builds it: RS comes after the encryption part
// and before the guest login, and US comes before the guest password.
const QString RS(QChar(30));
const QString US(QChar(31));
// This is kept quoted because the path has a blank; commandLines expects the builder to run
// /opt/vm tools/vmrun without the quotes, while Text keeps them.
const QString VmRun = QStringLiteral("\"/opt/vm tools/vmrun\"");
// This folder has a blank too, so the screenshot path built from it is quoted in Text but passed
// bare in Arguments.
const QString DataFolder = QStringLiteral("/home/the user/.local/share/Zelquorn");

// What the sheets store.
QString hostOptions(const QString &type, const QString &host, const QString &port, const QString &login,
                    const QString &password)
{
    QString options = "-T " + type + " -h " + host;
    if (!port.isEmpty())
        options += " -P " + port;
    // The login is quoted only when needed (root stays bare, LAB\ad min is quoted) and the
    // password always, with inner quotes escaped by a backslash.
    return options + " -u " + Quoting::Quote(login, false) + " -p " + Quoting::Quote(password, true);
}

QString rowTag(const QString &encryption, const QString &login, const QString &password)
{
    // An empty encryption leaves the tag starting with RS; a login adds -gu and a password adds US
    // and -gp, so rowTag("", "joe", "") is RS followed by -gu joe.
    QString tag = encryption.isEmpty() ? QString() : "-vp " + Quoting::Quote(encryption, true);
    tag += RS;
    if (!login.isEmpty())
        tag += "-gu " + Quoting::Quote(login, false);
    if (!password.isEmpty())
        tag += US + "-gp " + Quoting::Quote(password, true);
    return tag;
}

// Maps an operation word to a builder method; list and listregisteredvm take only the host, and
// every other word, unknown ones included, goes to RunnerCommand with the further text.
VmrunCommand build(const VmrunCommandBuilder &builder, const QString &operation, const VmrunMachine &machine,
                   const QString &further)
{
    if (operation == "list")
        return builder.List(machine.Host);
    if (operation == "listregisteredvm")
        return builder.ListRegistered(machine.Host);
    if (operation == "listprocessesinguest")
        return builder.ListProcesses(machine);
    if (operation == "capturescreen")
        return builder.CaptureScreen(machine);
    return builder.RunnerCommand(machine, operation, further);
}

struct Outcome
{
    // The -1 exit code and empty result are what runCommand returns when the process fails to
    // start or does not complete in time.
    int exitCode = -1;
    QString result;
};

// Runs a built command the way the runners do: a real child process, no shell.
Outcome runCommand(const VmrunCommand &command)
{
    AsyncShell shell;
    QSignalSpy completed(&shell, &AsyncShell::Completed);
    // Waits up to 10,000 ms for Completed; a failed Start and a timeout both give the default
    // Outcome.
    if (!shell.Start(command.Program, command.Arguments) || !completed.wait(10000))
        return {};
    return {shell.ExitCode(), shell.Result()};
}

} // namespace

// Checks that a built command's Text, Program and Arguments agree, that bad input is refused, and,
// through a fake vmrun, what really reaches the child process.
class TestVmrunCommand : public QObject
{
    Q_OBJECT

private:
    // Filled once in initTestCase and shared by the slots that pass &hosts; credentialsReachVmrun
    // builds its own table.
    HostTable hosts;

private Q_SLOTS:
    void initTestCase()
    {
        hosts.SetValue("esx1", hostOptions("esx", "esx1", "", "root", "secret"));
        hosts.SetValue("vc.lab", hostOptions("vc", "vc.lab", "8443", "LAB\\ad min", "p \"w\""));
        // This is stored raw, not through hostOptions, so that stop on this host is refused with
        // MalformedOptions.
        hosts.SetValue("broken", "-T esx -h broken -u root -p secret"); // password not quoted
        // The port is taken as typed: it may read like the option word that follows it.
        hosts.SetValue("odd", hostOptions("server", "odd", "-u", "-u", "-p"));
    }

    // An empty host means a local machine with no host options; text is the expected written line,
    // and arguments is the expected vector without the program.
    void commandLines_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("further");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("arguments");

        // The stored options as they appear in Text, each followed by the same options split into
        // arguments, with quotes removed and escaped quotes restored.
        const QString esx = "-T esx -h esx1 -u root -p \"secret\"";
        const QStringList esxArgs = {"-T", "esx", "-h", "esx1", "-u", "root", "-p", "secret"};
        const QString vc = "-T vc -h vc.lab -P 8443 -u \"LAB\\ad min\" -p \"p \\\"w\\\"\"";
        const QStringList vcArgs = {"-T", "vc", "-h", "vc.lab", "-P", "8443", "-u", "LAB\\ad min", "-p", "p \"w\""};
        const QString joe = rowTag("", "joe", "");
        const QString joePw = rowTag("", "joe", "pw");
        const QString full = rowTag("e p", "Jo Doe", "x\"y");
        const QStringList fullArgs = {"-vp", "e p", "-gu", "Jo Doe", "-gp", "x\"y"};
        const QString capture = "\"/home/the user/.local/share/Zelquorn/Vistrel.png\"";
        const QString captureArg = "/home/the user/.local/share/Zelquorn/Vistrel.png";

        QTest::newRow("local list") << "list"
                                    << ""
                                    << ""
                                    << ""
                                    << "" << VmRun + " list" << QStringList{"list"};
        QTest::newRow("remote list, port and quoted login")
            << "list"
            << "vc.lab"
            << ""
            << ""
            << "" << VmRun + " " + vc + " list" << (vcArgs + QStringList{"list"});
        // The values -u, -u and -p each stay one argument after their option word, and only the
        // password gets quotes in Text.
        QTest::newRow("port and login that read like option words")
            << "listregisteredvm"
            << "odd"
            << ""
            << ""
            << "" << VmRun + " -T server -h odd -P -u -u -u -p \"-p\" listregisteredvm"
            << QStringList{"-T", "server", "-h", "odd", "-P", "-u", "-u", "-u", "-p", "-p", "listregisteredvm"};
        QTest::newRow("remote registered listing")
            << "listregisteredvm"
            << "esx1"
            << ""
            << ""
            << "" << VmRun + " " + esx + " listregisteredvm" << (esxArgs + QStringList{"listregisteredvm"});
        // For listprocessesinguest and capturescreen, the empty encryption part still leaves two
        // blanks after the program in Text, yet adds no argument.
        QTest::newRow("no encryption, login without password")
            << "listprocessesinguest"
            << ""
            << "/vm/a.vmx" << joe << "" << VmRun + "  -gu joe listprocessesinguest /vm/a.vmx"
            << QStringList{"-gu", "joe", "listprocessesinguest", "/vm/a.vmx"};
        QTest::newRow("login with password")
            << "listprocessesinguest"
            << ""
            << "/vm/a.vmx" << joePw << "" << VmRun + "  -gu joe -gp \"pw\" listprocessesinguest /vm/a.vmx"
            << QStringList{"-gu", "joe", "-gp", "pw", "listprocessesinguest", "/vm/a.vmx"};
        QTest::newRow("remote, all credentials")
            << "listprocessesinguest"
            << "esx1"
            << "[ds1] web/web.vmx" << full << ""
            << VmRun + " " + esx +
                   " -vp \"e p\" -gu \"Jo Doe\" -gp \"x\\\"y\" listprocessesinguest \"[ds1] web/web.vmx\""
            << (esxArgs + fullArgs + QStringList{"listprocessesinguest", "[ds1] web/web.vmx"});
        // Anything after a second RS in the tag is ignored, so the other login never appears.
        QTest::newRow("a second RS ends the guest login")
            << "listprocessesinguest"
            << ""
            << "/vm/a.vmx" << joe + RS + "-gu other"
            << "" << VmRun + "  -gu joe listprocessesinguest /vm/a.vmx"
            << QStringList{"-gu", "joe", "listprocessesinguest", "/vm/a.vmx"};
        // A path with a blank is quoted in Text, while Arguments carries it bare.
        QTest::newRow("path with a blank")
            << "listprocessesinguest"
            << ""
            << "/vm/my vm.vmx" << joe << "" << VmRun + "  -gu joe listprocessesinguest \"/vm/my vm.vmx\""
            << QStringList{"-gu", "joe", "listprocessesinguest", "/vm/my vm.vmx"};
        QTest::newRow("path with a blank and a quote")
            << "listprocessesinguest"
            << ""
            << "/vm/my \"best\" vm.vmx" << joe << ""
            << VmRun + "  -gu joe listprocessesinguest \"/vm/my \\\"best\\\" vm.vmx\""
            << QStringList{"-gu", "joe", "listprocessesinguest", "/vm/my \"best\" vm.vmx"};
        // A quote without a blank leaves the path bare in Text, and Arguments matches it exactly.
        QTest::newRow("path with a quote, no blank")
            << "listprocessesinguest"
            << ""
            << "/vm/a\"b.vmx" << joe << "" << VmRun + "  -gu joe listprocessesinguest /vm/a\"b.vmx"
            << QStringList{"-gu", "joe", "listprocessesinguest", "/vm/a\"b.vmx"};
        // The characters $ and ; are not escaped in Text; shellTextRunsNothing shows what that
        // means if a shell gets the line.
        QTest::newRow("path with $ and ;")
            << "listprocessesinguest"
            << ""
            << "/vm/$HOME;id.vmx" << joe << "" << VmRun + "  -gu joe listprocessesinguest /vm/$HOME;id.vmx"
            << QStringList{"-gu", "joe", "listprocessesinguest", "/vm/$HOME;id.vmx"};
        // The screenshot goes to Vistrel.png in DataFolder as the last argument, quoted in Text
        // because of the blank in the folder.
        QTest::newRow("capture into a folder with a blank")
            << "capturescreen"
            << ""
            << "/vm/a.vmx" << joePw << "" << VmRun + "  -gu joe -gp \"pw\" capturescreen /vm/a.vmx " + capture
            << QStringList{"-gu", "joe", "-gp", "pw", "capturescreen", "/vm/a.vmx", captureArg};
        QTest::newRow("remote capture") << "capturescreen"
                                        << "esx1"
                                        << "[ds1] web/web.vmx" << full << ""
                                        << VmRun + " " + esx +
                                               " -vp \"e p\" -gu \"Jo Doe\" -gp \"x\\\"y\" capturescreen "
                                               "\"[ds1] web/web.vmx\" " +
                                               capture
                                        << (esxArgs + fullArgs +
                                            QStringList{"capturescreen", "[ds1] web/web.vmx", captureArg});
        // Here stop keeps no part of the tag: the guest login and password in joePw are dropped,
        // and a single blank follows the program.
        QTest::newRow("stop: no doubled blank, no guest login")
            << "stop"
            << ""
            << "/vm/a.vmx" << joePw << "" << VmRun + " stop /vm/a.vmx" << QStringList{"stop", "/vm/a.vmx"};
        // start keeps only the encryption option from the full tag, placed after the host options
        // and before the command word.
        QTest::newRow("start a remote encrypted machine")
            << "start"
            << "esx1"
            << "[ds1] web/web.vmx" << full << "" << VmRun + " " + esx + " -vp \"e p\" start \"[ds1] web/web.vmx\""
            << (esxArgs + QStringList{"-vp", "e p", "start", "[ds1] web/web.vmx"});
        QTest::newRow("start without a row tag")
            << "start"
            << ""
            << "/vm/a b.vmx"
            << ""
            << "" << VmRun + " start \"/vm/a b.vmx\"" << QStringList{"start", "/vm/a b.vmx"};
        // The further text 1234 is the process id and becomes the last argument.
        QTest::newRow("kill a guest process")
            << "killprocessinguest"
            << ""
            << "/vm/a.vmx" << joePw << "1234" << VmRun + " -gu joe -gp \"pw\" killprocessinguest /vm/a.vmx 1234"
            << QStringList{"-gu", "joe", "-gp", "pw", "killprocessinguest", "/vm/a.vmx", "1234"};
        // The further text is split like a command line: each quoted piece becomes one argument
        // with escaped quotes restored, so the last one is -x "a b".
        QTest::newRow("run with options and arguments")
            << "runprograminguest"
            << "vc.lab"
            << "[ds1] w/w.vmx" << full << "-nowait -activewindow \"C:\\Program Files\\app.exe\" \"-x \\\"a b\\\"\""
            << VmRun + " " + vc +
                   " -vp \"e p\" -gu \"Jo Doe\" -gp \"x\\\"y\" runprograminguest \"[ds1] w/w.vmx\" -nowait "
                   "-activewindow \"C:\\Program Files\\app.exe\" \"-x \\\"a b\\\"\""
            << (vcArgs + fullArgs +
                QStringList{"runprograminguest", "[ds1] w/w.vmx", "-nowait", "-activewindow",
                            "C:\\Program Files\\app.exe", "-x \"a b\""});
        QTest::newRow("run a bare program")
            << "runprograminguest"
            << ""
            << "/vm/a.vmx" << joe << "-interactive /bin/true"
            << VmRun + " -gu joe runprograminguest /vm/a.vmx -interactive /bin/true"
            << QStringList{"-gu", "joe", "runprograminguest", "/vm/a.vmx", "-interactive", "/bin/true"};
        QTest::newRow("run a program ending in a backslash")
            << "runprograminguest"
            << ""
            << "/vm/a.vmx" << joe << "\"C:\\My Tools\\\" x\\\""
            << VmRun + " -gu joe runprograminguest /vm/a.vmx \"C:\\My Tools\\\" x\\\""
            << QStringList{"-gu", "joe", "runprograminguest", "/vm/a.vmx", "C:\\My Tools\\", "x\\\""};
    }
    void commandLines()
    {
        QFETCH(QString, operation);
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, tag);
        QFETCH(QString, further);
        QFETCH(QString, text);
        QFETCH(QStringList, arguments);
        // Each row gets a fresh builder over the shared hosts table; the machine is given as host,
        // path and tag.
        const VmrunCommandBuilder builder(VmRun, &hosts, DataFolder);
        const VmrunCommand command = build(builder, operation, {host, path, tag}, further);
        QVERIFY(command.Valid);
        QCOMPARE(command.Text, text);
        QCOMPARE(command.Program, QString("/opt/vm tools/vmrun"));
        QCOMPARE(command.Arguments, arguments);
        // No argument may be empty, not even where an empty encryption part leaves a doubled blank
        // in Text.
        QVERIFY(!command.Arguments.contains(QString()));
    }

    // With an unquoted vmrun path and a folder without blanks, the capture path is written bare
    // and the program is used as given.
    void capturePathBareWithoutBlank()
    {
        const VmrunCommandBuilder builder("/usr/bin/vmrun", &hosts, "/home/ann/.local/share/Zelquorn");
        const VmrunCommand command = builder.CaptureScreen({"", "/vm/a.vmx", RS + "-gu joe"});
        QVERIFY(command.Valid);
        QCOMPARE(
            command.Text,
            QString("/usr/bin/vmrun  -gu joe capturescreen /vm/a.vmx /home/ann/.local/share/Zelquorn/Vistrel.png"));
        QCOMPARE(command.Program, QString("/usr/bin/vmrun"));
        QCOMPARE(command.Arguments.last(), QString("/home/ann/.local/share/Zelquorn/Vistrel.png"));
    }

    // Every row must give an invalid command carrying that problem, with empty Text and Arguments.
    void refused_data()
    {
        QTest::addColumn<QString>("vmRun");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("further");
        QTest::addColumn<int>("problem");
        using P = VmrunCommand::Problem;
        const QString joe = rowTag("", "joe", "pw");
        // The host gone is not in the hosts table, and the lookup fails for list and stop as well
        // as for guest commands.
        QTest::newRow("host left the table") << VmRun << "listprocessesinguest"
                                             << "gone" << joe << "" << int(P::UnknownHost);
        QTest::newRow("list of a host not in the table") << VmRun << "list"
                                                         << "gone"
                                                         << ""
                                                         << "" << int(P::UnknownHost);
        QTest::newRow("stop on a host not in the table") << VmRun << "stop"
                                                         << "gone"
                                                         << ""
                                                         << "" << int(P::UnknownHost);
        // A process id with anything besides digits, or no id at all, is refused.
        QTest::newRow("process id with a command") << VmRun << "killprocessinguest"
                                                   << "" << joe << "12;reboot" << int(P::BadProcessId);
        QTest::newRow("empty process id") << VmRun << "killprocessinguest"
                                          << "" << joe << "" << int(P::BadProcessId);
        // An encryption option alone is no guest login: runprograminguest and capturescreen both
        // need -gu.
        QTest::newRow("guest command without login")
            << VmRun << "runprograminguest"
            << "" << rowTag("e", "", "") << "/bin/true" << int(P::NoGuestLogin);
        QTest::newRow("capture without login") << VmRun << "capturescreen"
                                               << ""
                                               << ""
                                               << "" << int(P::NoGuestLogin);
        QTest::newRow("stored host options malformed") << VmRun << "stop"
                                                       << "broken"
                                                       << ""
                                                       << "" << int(P::MalformedOptions);
        // The encryption option and the guest password must be quoted, and so must a login with a
        // blank; the next rows show each of these refused.
        QTest::newRow("encryption option unquoted") << VmRun << "start"
                                                    << ""
                                                    << "-vp secret" + RS << "" << int(P::MalformedOptions);
        QTest::newRow("guest password unquoted") << VmRun << "listprocessesinguest"
                                                 << "" << RS + "-gu a" + US + "-gp b"
                                                 << "" << int(P::MalformedOptions);
        QTest::newRow("login with a blank, unquoted") << VmRun << "listprocessesinguest"
                                                      << "" << RS + "-gu a b"
                                                      << "" << int(P::MalformedOptions);
        // runprograminguest needs further text naming what to run.
        QTest::newRow("empty run options") << VmRun << "runprograminguest"
                                           << "" << joe << "" << int(P::MalformedOptions);
        // build passes suspend on to RunnerCommand, which does not accept it.
        QTest::newRow("unknown command word") << VmRun << "suspend"
                                              << "" << joe << "" << int(P::BadCommandWord);
        // An empty vmrun path is refused even for a plain local list.
        QTest::newRow("no vmrun") << ""
                                  << "list"
                                  << ""
                                  << ""
                                  << "" << int(P::NoVmrun);
    }
    void refused()
    {
        QFETCH(QString, vmRun);
        QFETCH(QString, operation);
        QFETCH(QString, host);
        QFETCH(QString, tag);
        QFETCH(QString, further);
        QFETCH(int, problem);
        const VmrunCommandBuilder builder(vmRun, &hosts, DataFolder);
        const VmrunCommand command = build(builder, operation, {host, "/vm/a.vmx", tag}, further);
        QVERIFY(!command.Valid);
        QCOMPARE(int(command.problem), problem);
        QVERIFY(command.Text.isEmpty());
        QVERIFY(command.Arguments.isEmpty());
    }

    // Each secret holds characters that a shell or the quoting rules treat specially: $, backtick,
    // backslash, quote, blank or option words.
    void credentialsReachVmrun_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("dollar") << "pa$word";
        QTest::newRow("two dollars") << "a$$b";
        QTest::newRow("backtick") << "x`id`y";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("domain login") << "DOMAIN\\user";
        QTest::newRow("trailing backslash") << "pw\\";
        QTest::newRow("double quote") << "say \"hi\"";
        QTest::newRow("blank, quote, trailing backslash") << "a \"b\\";
        QTest::newRow("option words inside") << "x -p \"y\" -u z";
    }
    void credentialsReachVmrun()
    {
        QFETCH(QString, secret);
        FakeVmrunFarm farm;
        // The same secret serves as host login, host password, encryption password, guest user and
        // guest password, so a change to it anywhere fails the run.
        farm.AddHost("esx1", "esx", secret, secret);
        const QString path = "[ds1] m/m.vmx";
        farm.AddMachine("esx1", FakeMachine{.Path = path,
                                            .Running = true,
                                            .EncryptionPassword = secret,
                                            .GuestUser = secret,
                                            .GuestPassword = secret});
        HostTable table;
        table.SetValue("esx1", hostOptions("esx", "esx1", "", secret, secret));
        // The linked program's path contains the blank in vm tools, so it is quoted just as VmRun
        // is.
        const VmrunCommandBuilder builder(Quoting::Quote(farm.LinkProgram("vm tools/vmrun"), false), &table,
                                          farm.Dir());

        const VmrunCommand command = builder.ListProcesses({"esx1", path, rowTag(secret, secret, secret)});
        QVERIFY(command.Valid);
        const Outcome outcome = runCommand(command);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(outcome.result.startsWith("Process list: 0\n"));
        // The farm records the arguments it received, and they must equal the built Arguments byte
        // for byte.
        QCOMPARE(farm.Calls().last(), command.Arguments);
        // Five arguments equal the secret: the host -u and -p values, then the -vp, -gu and -gp
        // values.
        QCOMPARE(command.Arguments.count(secret), 5);

        // One character off in any credential is refused.
        const QString wrong = secret + "\\";
        const VmrunCommand guestWrong = builder.ListProcesses({"esx1", path, rowTag(secret, secret, wrong)});
        const VmrunCommand encryptionWrong =
            builder.RunnerCommand({"esx1", path, rowTag(wrong, secret, secret)}, "stop");
        // This changes only after guestWrong and encryptionWrong are built, so hostWrong alone
        // carries the wrong host password.
        table.SetValue("esx1", hostOptions("esx", "esx1", "", secret, wrong));
        const VmrunCommand hostWrong = builder.ListRegistered("esx1");
        for (const VmrunCommand &refused : {guestWrong, encryptionWrong, hostWrong}) {
            QVERIFY(refused.Valid);
            const Outcome failure = runCommand(refused);
            // The fake exits with 255 and prints an Error: line for each refused credential.
            QCOMPARE(failure.exitCode, 255);
            QVERIFY(failure.result.startsWith("Error: "));
        }
        // The stop with the wrong encryption password left the machine running.
        QVERIFY(farm.IsRunning("esx1", path));
    }

    void shellTextRunsNothing()
    {
        FakeVmrunFarm farm;
        const QString x = farm.Dir() + "/X";
        const QString y = farm.Dir() + "/Y";
        // The remote path hides a command substitution and a second command after ;, and the local
        // path a backtick and a $( ) substitution; the files X and Y show whether any of them ran.
        const QString remotePath = "[ds1] $(touch " + x + ")/m;touch " + y + ".vmx";
        const QString localPath = farm.Dir() + "/`touch " + x + "`$(touch " + y + ").vmx";
        farm.AddHost("esx1", "esx", "root", "secret");
        farm.AddMachine("esx1", FakeMachine{.Path = remotePath, .Running = true, .GuestUser = "joe"});
        farm.AddMachine("", FakeMachine{.Path = localPath, .Running = true, .GuestUser = "joe"});
        // The shared hosts table already holds esx1 as root and secret, matching the farm.
        const VmrunCommandBuilder builder(Quoting::Quote(FakeVmrunFarm::Program(), false), &hosts, farm.Dir());

        // The import reads the path from the host's listing, exactly as listed.
        const Outcome listing = runCommand(builder.ListRegistered("esx1"));
        QCOMPARE(listing.exitCode, 0);
        // The listing returns the path unchanged, and its second line is used below as an import
        // would use it.
        QCOMPARE(listing.result, "Total registered VMs: 1\n" + remotePath + "\n");
        const QString listed = listing.result.split('\n').at(1);

        const QString tag = rowTag("", "joe", "");
        // Listing, capture and stop on the remote path, a local list, then listing and stop on the
        // local path.
        const QList<VmrunCommand> commands = {
            builder.ListProcesses({"esx1", listed, tag}),         builder.CaptureScreen({"esx1", listed, tag}),
            builder.RunnerCommand({"esx1", listed, tag}, "stop"), builder.List(""),
            builder.ListProcesses({"", localPath, tag}),          builder.RunnerCommand({"", localPath, tag}, "stop"),
        };
        for (const VmrunCommand &command : commands) {
            QVERIFY(command.Valid);
            QCOMPARE(runCommand(command).exitCode, 0);
            // The fake received exactly the built argument vector, so each path arrives as listed.
            QCOMPARE(farm.Calls().last(), command.Arguments);
        }
        // Both stops reached their machines, yet neither X nor Y exists, so no part of any path
        // was run as a command.
        QVERIFY(!farm.IsRunning("esx1", remotePath));
        QVERIFY(!farm.IsRunning("", localPath));
        QVERIFY(!QFile::exists(x));
        QVERIFY(!QFile::exists(y));

        // The same line handed to a shell would have run them.
        QProcess shell;
        // The first command's Text puts the remote path in double quotes, inside which sh still
        // expands $( ) but not ;, so X is the file to check.
        shell.start("/bin/sh", {"-c", commands.first().Text});
        QVERIFY(shell.waitForFinished(10000));
        QVERIFY(QFile::exists(x));
    }

    void unquoteIsQuoteInverse_data()
    {
        QTest::addColumn<QString>("text");
        // The rows include empty text, a lone blank, lone quotes and trailing backslashes, and
        // each text is its own row name.
        for (const char *text : {"plain", "a b", "\"", "\" \"", "a\"b", "\"quoted\"", "\"a b\"", "a \\\"b", "\\",
                                 "tail \\", "x\\\" y", "$(id) `id`", "", " ", "\"\""})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void unquoteIsQuoteInverse()
    {
        QFETCH(QString, text);
        // Unforced quoting, undone by Unquote, must give back the text exactly.
        QCOMPARE(Quoting::Unquote(Quoting::Quote(text, false)), text);
        QString value;
        // Forced quoting is undone by UnquoteAlways, which reports success and writes the result
        // into value.
        QVERIFY(Quoting::UnquoteAlways(Quoting::Quote(text, true), value));
        QCOMPARE(value, text);
    }
};

// Creates a core application without a GUI, which the signal waits and child processes above rely
// on.
QTEST_GUILESS_MAIN(TestVmrunCommand)
#include "test_vmrun_command.moc"
