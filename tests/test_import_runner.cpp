// The remote import: registered listings read through the stand-in vmrun, rows added per host,
// the host table, the messages, several queued hosts, time-outs and quitting.
#include "app/Quoting.h"
#include "app/Zelquorn_Application.h"
#include "dialogs/Host_Window.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "poller/VmrunListing.h"
#include "runners/ListRegisteredVM_Shell.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/ListBox.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Toolbar captions that init() disables, so that a test can tell which of them a successful import
// enables again.
const QStringList MachineTools = {"Edit", "Update", "Pause", "Stop", "Start", "Run"};
// The failure text with its placeholder filled by a quoted '%1', so Failed.arg(host) gives the
// message with the host in single quotes; it is expected when a host gives no output, hangs, or
// has no usable option string.
const QString Failed = FixedTexts::filled(FixedTexts::ImportFailed, QStringLiteral("'%1'"));
const QString Continue = FixedTexts::ContinueQuestion;

// A password that a shell would have changed: it must reach vmrun byte for byte.
const QString Password = QStringLiteral("p$w`d\\ \"x\" -h esx1 \\");

// Builds the option string the way the import stores it in Host_Dictionary, with the password
// passed through Quoting::Quote; because Password itself holds " -h esx1 ", the host swap must
// look only at the real -h field.
QString options(const QString &host, const QString &password = Password)
{
    return "-T esx -h " + host + " -P 902 -u root -p " + Quoting::Quote(password, true);
}

// The argument list the fake vmrun records, with the raw password. Comparing it with options()
// shows that the quoting in the stored string is undone before the call.
QStringList arguments(const QString &host)
{
    return {"-T", "esx", "-h", host, "-P", "902", "-u", "root", "-p", Password, "listregisteredvm"};
}

// Builds a scripted reply for listregisteredvm on one host, with the given exit code and standard
// output; countMessages uses it without adding the host to the farm.
FakeFault answer(const QString &host, int exitCode, const QString &out)
{
    FakeFault fault;
    fault.Command = "listregisteredvm";
    fault.Host = host;
    fault.ExitCode = exitCode;
    fault.Stdout = out;
    return fault;
}

} // namespace

// QtTest runs each private slot as a test, with init() before and cleanup() after it; the *_data
// slots feed rows to the slot of the same name. AppFixture supplies s, app, window, farm, list()
// and tool().
class TestImportRunner : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void parseEntry_data();
    void parseEntry();
    void registeredListing_data();
    void registeredListing();

    void validListingAddsRows();
    void countMessages_data();
    void countMessages();
    void duplicates();
    void reimportReplacesOptions();
    void invalidListings_data();
    void invalidListings();
    void severalHostsWithQuestion_data();
    void severalHostsWithQuestion();
    void hangingHostIsClosed();
    void quittingDuringImport();
    void completionWithEmptyQueueIsIgnored();
    void optionsWithoutTheirHostFailThatHost();
    void withHostChangesOnlyTheHostField();
    void addRemoteHostsCancelled();
    void addRemoteHostsWithARange();

private:
    // The application's import runner; init() fails the test if it is absent, so every later use
    // may dereference it.
    ListRegisteredVM_Shell *runner() const { return app->My_ListRegisteredVMShell.get(); }
    void addHost(const QString &host, const QStringList &paths);
    // Queues the hosts and runs the import as the Add Remote Hosts command starts it.
    void import(const QStringList &hosts, const QString &hostOptions);
    // Both conditions are needed: import() disables "Add" before Run() and the runner enables it
    // again when the queue is done, while IsRunning() covers a command still in flight.
    bool finished() const { return tool("Add")->isEnabled() && !runner()->IsRunning(); }
    // Only the listregisteredvm calls, so that any other commands the fake logs do not disturb the
    // comparisons.
    QList<QStringList> importCalls() const;
    // Answers the remote host sheet that AddRemoteHosts shows: OK with these fields, or Cancel.
    void answerSheet(bool ok, const QString &name, const QString &password);
    // The services' recorded messages as plain texts.
    QStringList messageTexts() const;
};

// Each test starts from a fresh application whose fake vmrun farm has no hosts; the tests add the
// hosts they need.
void TestImportRunner::init()
{
    prepareWithFarm();
    QDir(s->documents).mkpath(QStringLiteral("Virtual Machines"));
    // Long enough for a slow start of the fake; only the hanging host waits for a time-out.
    s->periods[int(Services::Period::CommandTimeout)] = 10000;
    start();
    // Stops early if the application built no import runner, since every helper below calls
    // through runner().
    QVERIFY(runner());
    // The poller's own listings would mix with the import's in the fake's log.
    app->My_ListProcessVistrelShell.reset();
    // Starts with the machine tools off, so that a test can check that adding rows enables them
    // again.
    for (const QString &caption : MachineTools)
        tool(caption)->setEnabled(false);
}

void TestImportRunner::cleanup()
{
    // Fails the test if the services saw anything unexpected, such as a dialog or question with no
    // queued answer, and shows each one on its own line.
    QVERIFY2(s->unexpected.isEmpty(), qPrintable(s->unexpected.join(QLatin1Char('\n'))));
    tearDown();
}

void TestImportRunner::addHost(const QString &host, const QStringList &paths)
{
    // Uses the same type, login, password and port that options() writes, so options(host) is a
    // correct login for a host added here.
    farm->AddHost(host, "esx", "root", Password, "902");
    for (const QString &path : paths)
        farm->AddMachine(host, FakeMachine{.Path = path});
}

void TestImportRunner::import(const QStringList &hosts, const QString &hostOptions)
{
    // Appends to the queue, so hosts already queued stay ahead. Parameters_String holds the option
    // string of the first host only; the runner derives the strings for the later hosts from it.
    runner()->Host_String += hosts;
    window->SetToolButtonEnabled("Add", false);
    runner()->Parameters_String = hostOptions;
    // Run() must report that it started; the wait below then allows 30 s for all queued hosts
    // together.
    QVERIFY(runner()->Run());
    QTRY_VERIFY_WITH_TIMEOUT(finished(), 30000);
    // An import that finishes has taken every host off the queue.
    QVERIFY(runner()->Host_String.isEmpty());
}

QList<QStringList> TestImportRunner::importCalls() const
{
    QList<QStringList> calls;
    for (const QStringList &call : farm->Calls()) {
        if (call.contains("listregisteredvm"))
            calls.append(call);
    }
    return calls;
}

QStringList TestImportRunner::messageTexts() const
{
    QStringList texts;
    // Adds a caution flag as its own "(caution)" entry, so that a comparison with a plain list of
    // texts also checks that no message carried the flag.
    for (const TestServices::Message &message : s->messages) {
        texts.append(message.text);
        // An entry marks the message before it as a caution.
        if (message.caution)
            texts.append("(caution)");
    }
    return texts;
}

void TestImportRunner::parseEntry_data()
{
    // Each row gives a registered entry and the three fields ParseRegistered must derive from it.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("displayPath");

    QTest::newRow("folder") << "[datastore1] web/web.vmx"
                            << "web.vmx"
                            << "web"
                            << "[datastore1] web";
    QTest::newRow("two folders") << "[datastore1] a/b/db.vmx"
                                 << "db.vmx"
                                 << "db"
                                 << "[datastore1] a/b";
    // Without a folder, the display path is the datastore in brackets alone.
    QTest::newRow("datastore root") << "[datastore1] web.vmx"
                                    << "web.vmx"
                                    << "web"
                                    << "[datastore1]";
    // Only one ".vmx" ending is removed: "web.vmx.vmx" is shown as "web.vmx".
    QTest::newRow(".vmx twice") << "[ssd] web/web.vmx.vmx"
                                << "web.vmx.vmx"
                                << "web.vmx"
                                << "[ssd] web";
    // The file name also stands higher up: the folder is still the one that holds the file.
    QTest::newRow("datastore named like the file") << "[web.vmx] web.vmx"
                                                   << "web.vmx"
                                                   << "web"
                                                   << "[web.vmx]";
    QTest::newRow("folder named like the file") << "[ds] web.vmx/web.vmx"
                                                << "web.vmx"
                                                << "web"
                                                << "[ds] web.vmx";
    // The ending is matched in any letter case, and the name keeps the case it was written in.
    QTest::newRow("upper-case ending") << "[ds] Win/Win.VMX"
                                       << "Win.VMX"
                                       << "Win"
                                       << "[ds] Win";
    QTest::newRow("blanks in names") << "[My DS] Lab VMs/Web Server.vmx"
                                     << "Web Server.vmx"
                                     << "Web Server"
                                     << "[My DS] Lab VMs";
    // Everything after a second ']' is dropped, so the entry is read as "[ds] a/x.vmx".
    QTest::newRow("second bracket ends the field") << "[ds] a/x.vmx] b/y.vmx"
                                                   << "x.vmx"
                                                   << "x"
                                                   << "[ds] a";
    // An entry without a datastore in brackets yields empty fields.
    QTest::newRow("no bracket") << "web/web.vmx" << QString() << QString() << QString();
}

void TestImportRunner::parseEntry()
{
    QFETCH(QString, entry);
    const VmrunListing::RegisteredMachine machine = VmrunListing::ParseRegistered(entry);
    QTEST(machine.Name, "name");
    QTEST(machine.DisplayName, "displayName");
    QTEST(machine.DisplayPath, "displayPath");
}

void TestImportRunner::registeredListing_data()
{
    // Each row gives vmrun's exit code and output, whether the listing counts as valid, and the
    // entries taken from it.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("entries");

    const QStringList two = {"[ds] a/a.vmx", "[ds] b/b.vmx"};
    QTest::newRow("two entries") << 0 << "Total registered VMs: 2\n[ds] a/a.vmx\n[ds] b/b.vmx\n" << true << two;
    // The count "10" is judged by its first digit, which is not zero, and the entries come from
    // the lines, not from the count: two lines give two entries.
    QTest::newRow("count read by its first digit") << 0 << "Total registered VMs: 10\n[ds] a/a.vmx\n[ds] b/b.vmx\n"
                                                   << true << two;
    QTest::newRow("header in other case") << 0 << "TOTAL REGISTERED VMS: 2\n[ds] a/a.vmx\n[ds] b/b.vmx\n"
                                          << true << two;
    // Only lines that end in a line feed are taken, so the last entry of output that is not ended
    // by one is lost.
    QTest::newRow("no final line feed loses the last entry")
        << 0 << "Total registered VMs: 2\n[ds] a/a.vmx\n[ds] b/b.vmx" << true << QStringList{"[ds] a/a.vmx"};
    QTest::newRow("header and count only") << 0 << "Total registered VMs: 1\n" << true << QStringList();
    QTest::newRow("no line feed at all") << 0 << "Total registered VMs: 1" << true << QStringList();
    // A header with nothing after the colon still counts as valid, with no entries.
    QTest::newRow("too short for a count") << 0 << "Total registered VMs:" << true << QStringList();
    // A count starting with 0 makes the listing invalid even though the header is right.
    QTest::newRow("count 0") << 0 << "Total registered VMs: 0\n" << false << QStringList();
    QTest::newRow("exit code") << 255 << "Total registered VMs: 2\n[ds] a/a.vmx\n[ds] b/b.vmx\n"
                               << false << QStringList();
    QTest::newRow("other header") << 0 << "Total running VMs: 2\n[ds] a/a.vmx\n" << false << QStringList();
    // The header must be the very first line.
    QTest::newRow("blank line first") << 0 << "\nTotal registered VMs: 1\n[ds] a/a.vmx\n" << false << QStringList();
    QTest::newRow("empty") << 0 << QString() << false << QStringList();
    // Registered entries name the configuration file; nothing is cut.
    QTest::newRow("bundle entry kept whole") << 0 << "Total registered VMs: 1\n[ds] a.vmwarevm/a.vmx\n"
                                             << true << QStringList{"[ds] a.vmwarevm/a.vmx"};
}

void TestImportRunner::registeredListing()
{
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    // In every row an invalid listing also yields no entries.
    QTEST(VmrunListing::IsValid(VmrunListing::Kind::Registered, exitCode, text), "valid");
    QTEST(VmrunListing::Entries(VmrunListing::Kind::Registered, exitCode, text), "entries");
}

void TestImportRunner::validListingAddsRows()
{
    // Five entries that match rows of parseEntry_data, so the table below follows those results
    // row by row.
    addHost("esx1", {"[datastore1] web/web.vmx", "[datastore1] a/b/db.vmx", "[datastore1] web.vmx",
                     "[ssd] web/web.vmx.vmx", "[web.vmx] web.vmx"});
    import({"esx1"}, options("esx1"));

    // Exactly one vmrun call, with the password unquoted.
    QCOMPARE(importCalls(), QList<QStringList>{arguments("esx1")});
    QCOMPARE(list()->ListCount(), 5);
    // Per row: display name, display path, name tag, path tag.
    const QList<QStringList> expected = {
        {"web", "[datastore1] web", "web.vmx", "[datastore1] web/web.vmx"},
        {"db", "[datastore1] a/b", "db.vmx", "[datastore1] a/b/db.vmx"},
        {"web", "[datastore1]", "web.vmx", "[datastore1] web.vmx"},
        {"web.vmx", "[ssd] web", "web.vmx.vmx", "[ssd] web/web.vmx.vmx"},
        {"web", "[web.vmx]", "web.vmx", "[web.vmx] web.vmx"},
    };
    for (int row = 0; row < 5; ++row) {
        const QStringList actual = {
            list()->Cell(row, MachineCell::DisplayName), list()->Cell(row, MachineCell::DisplayPath),
            list()->CellTag(row, MachineCellTag::Name), list()->CellTag(row, MachineCellTag::Path)};
        QCOMPARE(actual, expected.at(row));
        // A new row has no running mark, names its host, and has no missing tag or row tag.
        QCOMPARE(list()->Cell(row, MachineCell::Running), QString());
        QCOMPARE(list()->Cell(row, MachineCell::Host), QStringLiteral("esx1"));
        QCOMPARE(list()->CellTag(row, MachineCellTag::Missing), QString());
        QCOMPARE(list()->RowTag(row), QString());
    }
    // The host's option string is stored in its quoted form.
    QCOMPARE(app->Host_Dictionary->Value("esx1"), options("esx1"));
    // The list had no machines before, so the count message is followed by the notice.
    QCOMPARE(messageTexts(),
             (QStringList{FixedTexts::filled(FixedTexts::ManyAddedFrom, "5", "'esx1'"), FixedTexts::GuestLoginNotice}));
    for (const QString &caption : MachineTools)
        QVERIFY2(tool(caption)->isEnabled(), qPrintable(caption));
    QVERIFY(tool("Add")->isEnabled());
    // The runner's timer is off once the import has finished.
    QCOMPARE(runner()->My_Timer->GetMode(), ModeTimer::Off);
}

void TestImportRunner::countMessages_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("message");

    // A valid header without entries counts as finding nothing on the host.
    QTest::newRow("0: header without entries") << "Total registered VMs: 1\n"
                                               << FixedTexts::filled(FixedTexts::NoneFoundOn, "'esx1'");
    // An entry already in the list for this host is not added again.
    QTest::newRow("0: only machines already listed") << "Total registered VMs: 1\n[ds] old/old.vmx\n"
                                                     << FixedTexts::filled(FixedTexts::NoneFoundOn, "'esx1'");
    QTest::newRow("1") << "Total registered VMs: 2\n[ds] old/old.vmx\n[ds] new/new.vmx\n"
                       << FixedTexts::filled(FixedTexts::OneAddedFrom, "'esx1'");
    // The message reports the 3 rows added, not the 12 in the header.
    QTest::newRow("n") << "Total registered VMs: 12\n[ds] a/a.vmx\n[ds] b/b.vmx\n[ds] c/c.vmx\n"
                       << FixedTexts::filled(FixedTexts::ManyAddedFrom, "3", "'esx1'");
}

// Into a list that already holds a machine of the host: no notice; the host is stored in every case.
void TestImportRunner::countMessages()
{
    QFETCH(QString, listing);
    // The pre-existing row for esx1; its path tag is what the duplicate check compares against.
    list()->AddRow({QString(), "old", "[ds] old", "esx1"});
    list()->SetCellTag(0, MachineCellTag::Path, "[ds] old/old.vmx");
    // The scripted reply alone answers the call: esx1 is not added to the farm here.
    farm->AddFault(answer("esx1", 0, listing));
    import({"esx1"}, options("esx1"));

    QFETCH(QString, message);
    QCOMPARE(messageTexts(), QStringList{message});
    QCOMPARE(app->Host_Dictionary->Value("esx1"), options("esx1"));
    // MachineTools were disabled in init(), so "Edit" comes back only when the import added a row.
    const bool added = list()->ListCount() > 1;
    QCOMPARE(tool("Edit")->isEnabled(), added);
}

void TestImportRunner::duplicates()
{
    // The same path under another host and as a local machine: neither counts.
    list()->AddRow({QString(), "web", "[ds] web", "esx2"});
    list()->SetCellTag(0, MachineCellTag::Path, "[ds] web/web.vmx");
    list()->AddRow({QString(), "local", "/vms", QString()});
    list()->SetCellTag(1, MachineCellTag::Path, "[ds] web/web.vmx");
    // Listed already for this host, spelt in other letter case.
    list()->AddRow({QString(), "db", "[ds] db", "ESX1"});
    // Host and path are compared in any letter case, so this row blocks "[ds] db/db.vmx" from
    // esx1.
    list()->SetCellTag(2, MachineCellTag::Path, "[DS] DB/db.vmx");
    // The listing names "new" twice; it is added only once.
    farm->AddFault(answer("esx1", 0,
                          "Total registered VMs: 4\n[ds] web/web.vmx\n[ds] db/db.vmx\n[ds] new/new.vmx\n"
                          "[ds] new/new.vmx\n"));
    import({"esx1"}, options("esx1"));

    // Three rows before, plus web for esx1 and one row for new; db is skipped.
    QCOMPARE(list()->ListCount(), 5);
    // web is added as a new row for esx1 despite the rows for esx2 and the local machine.
    QCOMPARE(list()->CellTag(3, MachineCellTag::Path), QStringLiteral("[ds] web/web.vmx"));
    QCOMPARE(list()->Cell(3, MachineCell::Host), QStringLiteral("esx1"));
    QCOMPARE(list()->CellTag(4, MachineCellTag::Path), QStringLiteral("[ds] new/new.vmx"));
    // The count in the message matches the two rows added.
    QCOMPARE(messageTexts(), QStringList{FixedTexts::filled(FixedTexts::ManyAddedFrom, "2", "'esx1'")});
}

void TestImportRunner::reimportReplacesOptions()
{
    addHost("esx1", {"[ds] a/a.vmx"});
    import({"esx1"}, options("esx1"));
    // Keeps only the messages of the second import.
    s->messages.clear();

    // The host's password changed on the host; the new entry's option string replaces the old one.
    const QString changed = QStringLiteral("new secret");
    // A new farm whose only host has the changed password, so only the new option string can log
    // in.
    farm.reset();
    farm = std::make_unique<FakeVmrunFarm>();
    farm->AddHost("esx1", "esx", "root", changed, "902");
    farm->AddMachine("esx1", FakeMachine{.Path = "[ds] a/a.vmx"});
    import({"esx1"}, options("esx1", changed));

    // The machine is already listed, so no row is added and NoneFoundOn is reported, yet the
    // stored entry still changes.
    QCOMPARE(list()->ListCount(), 1);
    QCOMPARE(app->Host_Dictionary->Count(), 1);
    // The one dictionary entry now holds the new option string.
    QCOMPARE(app->Host_Dictionary->Value("esx1"), options("esx1", changed));
    QCOMPARE(messageTexts(), QStringList{FixedTexts::filled(FixedTexts::NoneFoundOn, "'esx1'")});
}

void TestImportRunner::invalidListings_data()
{
    // Each row gives a reply and the message expected for it: the host, an empty line, then
    // vmrun's output.
    QTest::addColumn<FakeFault>("fault");
    QTest::addColumn<QString>("message");

    // The expected text here is the fake's answer to a wrong password.
    QTest::newRow("vmrun's error") << FakeFault{} << "esx1\n\nError: The host login is incorrect.\n";
    QTest::newRow("exit code with a listing") << answer("esx1", 1, "Total registered VMs: 1\n[ds] a/a.vmx\n")
                                              << "esx1\n\nTotal registered VMs: 1\n[ds] a/a.vmx\n";
    QTest::newRow("count 0") << answer("esx1", 0, "Total registered VMs: 0\n") << "esx1\n\nTotal registered VMs: 0\n";
    QTest::newRow("other header") << answer("esx1", 0, "Registered VMs: 1\n[ds] a/a.vmx\n")
                                  << "esx1\n\nRegistered VMs: 1\n[ds] a/a.vmx\n";
    // A header with 10000 entries; first collects the header and the first 39 entries, 40 lines in
    // all.
    QString entries = QStringLiteral("Total registered VMs: 10000\n"), first = entries;
    for (int i = 0; i < 10000; ++i) {
        const QString entry = QStringLiteral("[ds] m%1/m%1.vmx\n").arg(i);
        entries += entry;
        if (i < 39)
            first += entry;
    }
    // Long output is cut to its first 40 lines and ended with an ellipsis.
    QTest::newRow("huge output: its first 40 lines") << answer("esx1", 1, entries) << "esx1\n\n" + first + "…";
    // A single line of 10000 characters is cut to its first 3998, then a line feed and an
    // ellipsis.
    const QString longLine(10000, QLatin1Char('e'));
    QTest::newRow("one huge line: its first characters")
        << answer("esx1", 1, longLine + "\n") << "esx1\n\n" + longLine.left(3998) + "\n…";
    // With no output, the failure text is shown, whether the exit code is 0 or 3.
    QTest::newRow("no output") << answer("esx1", 0, QString()) << Failed.arg("esx1");
    QTest::newRow("no output, exit code") << answer("esx1", 3, QString()) << Failed.arg("esx1");
}

// A single host that fails: its message, no question, nothing stored, "Add" back.
void TestImportRunner::invalidListings()
{
    QFETCH(FakeFault, fault);
    QFETCH(QString, message);
    addHost("esx1", {"[ds] a/a.vmx"});
    QString hostOptions = options("esx1");
    // A fault with a non-zero exit code is queued as the host's reply; otherwise the options carry
    // the password "wrong", which differs from the one the host was added with.
    if (fault.ExitCode)
        farm->AddFault(fault);
    else
        hostOptions = options("esx1", "wrong");
    import({"esx1"}, hostOptions);

    // One message and no question: with no further host queued, there is nothing to ask about.
    QCOMPARE(messageTexts(), QStringList{message});
    QCOMPARE(list()->ListCount(), 0);
    QCOMPARE(app->Host_Dictionary->Count(), 0);
    // "Edit" stays off, because no row was added.
    QVERIFY(!tool("Edit")->isEnabled());
}

void TestImportRunner::severalHostsWithQuestion_data()
{
    // The answer to the question asked after the failed host.
    QTest::addColumn<bool>("goOn");
    QTest::newRow("continue") << true;
    QTest::newRow("stop") << false;
}

// Three hosts of one entry, the second fails: one question, then the third or nothing more.
void TestImportRunner::severalHostsWithQuestion()
{
    QFETCH(bool, goOn);
    addHost("10.0.0.1", {"[ds] a/a.vmx"});
    addHost("10.0.0.3", {"[ds] c/c.vmx", "[ds] d/d.vmx"});
    // Answers the single question the failure raises.
    s->answers.enqueue(goOn);
    import({"10.0.0.1", "10.0.0.2", "10.0.0.3"}, options("10.0.0.1"));

    // The notice comes only after the first host that adds a row; the third host's count message
    // has none.
    QStringList expected = {FixedTexts::filled(FixedTexts::OneAddedFrom, "'10.0.0.1'"), FixedTexts::GuestLoginNotice,
                            "10.0.0.2\n\nError: Unable to connect to host.\n", Continue};
    // The third call happens only when the answer is to continue.
    QList<QStringList> calls = {arguments("10.0.0.1"), arguments("10.0.0.2")};
    if (goOn) {
        expected << FixedTexts::filled(FixedTexts::ManyAddedFrom, "2", "'10.0.0.3'");
        calls << arguments("10.0.0.3");
    }
    QCOMPARE(messageTexts(), expected);
    QCOMPARE(importCalls(), calls);
    QCOMPARE(list()->ListCount(), goOn ? 3 : 1);
    // A successful host is stored under its own option string, derived from the one given for
    // 10.0.0.1.
    QCOMPARE(app->Host_Dictionary->Value("10.0.0.1"), options("10.0.0.1"));
    QCOMPARE(app->Host_Dictionary->HasKey("10.0.0.2"), false);
    // When stopped, the third host is never queried, so nothing is stored for it.
    QCOMPARE(app->Host_Dictionary->Value("10.0.0.3"), goOn ? options("10.0.0.3") : QString());
}

void TestImportRunner::hangingHostIsClosed()
{
    addHost("esx1", {"[ds] a/a.vmx"});
    addHost("esx2", {"[ds] b/b.vmx"});
    // The fake never completes the listing for esx1.
    FakeFault hang;
    hang.Command = "listregisteredvm";
    hang.Host = "esx1";
    hang.Hang = true;
    farm->AddFault(hang);
    // Shortens the runner's timer to 1000 ms, so the hanging call is given up on well within the
    // 30 s wait of import().
    runner()->My_Timer->SetPeriod(1000);
    s->answers.enqueue(true);
    import({"esx1", "esx2"}, options("esx1"));

    // The hung host gets the same failure text as a host with no output; the question is answered
    // yes, so esx2 is imported next.
    QCOMPARE(messageTexts(),
             (QStringList{Failed.arg("esx1"), Continue, FixedTexts::filled(FixedTexts::OneAddedFrom, "'esx2'"),
                          FixedTexts::GuestLoginNotice}));
    QCOMPARE(list()->ListCount(), 1);
    QCOMPARE(list()->Cell(0, MachineCell::Host), QStringLiteral("esx2"));
}

void TestImportRunner::quittingDuringImport()
{
    addHost("esx1", {"[ds] a/a.vmx"});
    FakeFault gate;
    gate.Command = "listregisteredvm";
    // The fake holds the call at the gate "held" until released.
    gate.Gate = "held";
    farm->AddFault(gate);
    // Queues the hosts by hand instead of calling import(), because import() would wait for a
    // finish that quitting prevents.
    runner()->Host_String = {"esx1", "esx2"};
    window->SetToolButtonEnabled("Add", false);
    runner()->Parameters_String = options("esx1");
    QVERIFY(runner()->Run());
    // Waits until the one call is blocked at the gate, so the quit happens while a command is in
    // flight.
    QTRY_COMPARE_WITH_TIMEOUT(farm->GateWaiters("held"), 1, 20000);

    // Quits the application while the import is running.
    app->Event_CancelClose();
    QTRY_VERIFY_WITH_TIMEOUT(!runner()->IsRunning(), 20000);

    // Quitting shows nothing, adds nothing, stores nothing and leaves the whole queue as it was.
    QCOMPARE(messageTexts(), QStringList());
    QCOMPARE(runner()->Host_String, (QStringList{"esx1", "esx2"}));
    QCOMPARE(list()->ListCount(), 0);
    QVERIFY(!app->Host_Dictionary->HasKey("esx1"));
    // "Add" stays disabled after the quit.
    QVERIFY(!tool("Add")->isEnabled());
    QCOMPARE(runner()->My_Timer->GetMode(), ModeTimer::Off);
    // Only the first host was queried.
    QCOMPARE(importCalls().size(), 1);
}

// A completion that no command of an import caused finds an empty queue.
void TestImportRunner::completionWithEmptyQueueIsIgnored()
{
    // Calls the completion handler directly with no host queued: a valid listing and a failure
    // both leave no trace.
    runner()->ImportListing(0, "Total registered VMs: 1\n[ds] a/a.vmx\n");
    runner()->ImportListing(1, QString());
    QCOMPARE(list()->ListCount(), 0);
    QCOMPARE(app->Host_Dictionary->Count(), 0);
    QCOMPARE(messageTexts(), QStringList());
}

// An option string that does not name the queued host is never run for another host.
void TestImportRunner::optionsWithoutTheirHostFailThatHost()
{
    addHost("esx1", {"[ds] a/a.vmx"});
    s->answers.enqueue(true);
    import({"esx0", "esx1"}, QStringLiteral("-T esx -h elsewhere -u root -p \"x\""));
    // esx0 fails to connect; after the yes answer, esx1 fails without a vmrun call of its own.
    QCOMPARE(messageTexts(),
             (QStringList{"esx0\n\nError: Unable to connect to host.\n", Continue, Failed.arg("esx1")}));
    QCOMPARE(importCalls().size(), 1);
    QCOMPARE(list()->ListCount(), 0);

    s->messages.clear();
    import({"esx1"}, QString());
    QCOMPARE(messageTexts(), QStringList{Failed.arg("esx1")});
    // importCalls() counts every call since init(), so the count stays 1 from the first import.
    QCOMPARE(importCalls().size(), 1);
}

void TestImportRunner::withHostChangesOnlyTheHostField()
{
    // The same text in the login and the password stays as it is.
    const QString before = "-T vc -h 10.0.0.1 -u \" -h 10.0.0.1 \" -p \" -h 10.0.0.1 \"";
    // Only the -h field outside quotes changes; the same text inside the quoted login and password
    // stays.
    QCOMPARE(ListRegisteredVM_Shell::WithHost(before, "10.0.0.1", "10.0.0.2"),
             QStringLiteral("-T vc -h 10.0.0.2 -u \" -h 10.0.0.1 \" -p \" -h 10.0.0.1 \""));
    QCOMPARE(ListRegisteredVM_Shell::WithHost("-T vc -h a.b -P 1 -u u -p \"p\"", "a.b", "a.c"),
             QStringLiteral("-T vc -h a.c -P 1 -u u -p \"p\""));
    // The host must match the whole field: "a.bc" is not "a.b", so the result is empty.
    QCOMPARE(ListRegisteredVM_Shell::WithHost("-T vc -h a.bc -u u -p \"p\"", "a.b", "a.c"), QString());
    // The only "-h a.b" is inside quotes, so no host field is found and the result is empty.
    QCOMPARE(ListRegisteredVM_Shell::WithHost("-T vc -u u -p \" -h a.b \"", "a.b", "a.c"), QString());
}

void TestImportRunner::answerSheet(bool ok, const QString &name, const QString &password)
{
    // Queues the answer for the next dialog; a dialog that is not the host sheet is rejected.
    s->dialogHandlers.enqueue([=](QDialog &dialog) {
        auto *sheet = qobject_cast<Host_Window *>(&dialog);
        if (!sheet)
            return int(QDialog::Rejected);
        sheet->My_PopupMenu()->setCurrentIndex(1);
        // Fields 0 to 3 get the name, port 902, login root and the password, matching what addHost
        // and options() use.
        const QStringList texts{name, "902", "root", password};
        for (int i = 0; i < 4; ++i)
            sheet->My_TextField(i)->setText(texts[i]);
        sheet->My_PushButton(ok ? 0 : 1)->click();
        // Returns the result that the button click set on the sheet.
        return sheet->result();
    });
}

void TestImportRunner::addRemoteHostsCancelled()
{
    answerSheet(false, "esx1", Password);
    window->AddRemoteHosts();
    // Exactly one dialog, the host sheet, was shown.
    QCOMPARE(s->dialogsShown, QStringList{"Host_Window"});
    // The sheet's OK button carries the caption for adding remote hosts.
    QCOMPARE(Host_Window::instance()->My_PushButton(0)->text(), FixedTexts::AddRemoteHostsCaption);
    QVERIFY(tool("Add")->isEnabled());
    QVERIFY(!runner()->IsRunning());
    QVERIFY(runner()->Host_String.isEmpty());
    QCOMPARE(runner()->My_Timer->GetMode(), ModeTimer::Off);
    // Cancelling queues nothing and calls vmrun for no host.
    QCOMPARE(farm->Calls().size(), 0);
}

// One command for the range's first host at once; then host after host in ascending order, each
// line differing only in the host, with the typed password reaching vmrun unchanged.
void TestImportRunner::addRemoteHostsWithARange()
{
    for (int n = 1; n <= 3; ++n)
        addHost("10.0.0." + QString::number(n), {"[ds] vm" + QString::number(n) + "/vm.vmx"});
    // The name carries blanks around it and a range, which become three hosts in ascending order.
    answerSheet(true, "  10.0.0.1-3 ", Password);
    window->AddRemoteHosts();

    // The import is still running when AddRemoteHosts returns; the queue holds all three hosts,
    // with the options of the first host.
    QVERIFY(runner()->IsRunning());
    QCOMPARE(runner()->Host_String, (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    QCOMPARE(runner()->Parameters_String, options("10.0.0.1"));
    // The runner's timer is in single-shot mode while the import runs.
    QCOMPARE(runner()->My_Timer->GetMode(), ModeTimer::Single);
    QVERIFY(!tool("Add")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(finished(), 30000);

    // One call per host, each with the raw password.
    QCOMPARE(importCalls(), (QList<QStringList>{arguments("10.0.0.1"), arguments("10.0.0.2"), arguments("10.0.0.3")}));
    // The notice follows only the first host's message.
    QCOMPARE(messageTexts(),
             (QStringList{FixedTexts::filled(FixedTexts::OneAddedFrom, "'10.0.0.1'"), FixedTexts::GuestLoginNotice,
                          FixedTexts::filled(FixedTexts::OneAddedFrom, "'10.0.0.2'"),
                          FixedTexts::filled(FixedTexts::OneAddedFrom, "'10.0.0.3'")}));
    QCOMPARE(list()->ListCount(), 3);
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(app->Host_Dictionary->Value("10.0.0." + QString::number(n)), options("10.0.0." + QString::number(n)));
}

QTEST_MAIN(TestImportRunner)
#include "test_import_runner.moc"
