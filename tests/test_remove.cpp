// Removing machines: the question, the rows, and the host table kept in step with the list.
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/ListBox.h"

#include <QAction>
#include <QDir>
#include <QtTest>

namespace {
// Enabled only while the list has rows: after a removal they follow whether any rows remain, while
// Add and Help keep their state.
const QStringList MachineTools = {"Edit", "Update", "Pause", "Stop", "Start", "Run"};
const QString Question = FixedTexts::RemoveQuestion;
const QString NoSelection = FixedTexts::SelectMachines;
} // namespace

class TestRemove : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void noSelection();
    void answeredNo();
    void removes_data();
    void removes();
    void lastRowOfAHostLater();
    void removedMachinesAreNotListed();
    void withoutVmrun();

private:
    void start(bool withVmrun);
    void select(const QList<int> &rows);
    QStringList names() const;
    QStringList hostKeys() const;
    QStringList messageTexts() const;
};

void TestRemove::init()
{
    prepare();
    QDir(s->documents).mkpath(QStringLiteral("Virtual Machines"));
    start(true);
}

void TestRemove::start(bool withVmrun)
{
    // The stand-in's path; these tests do not run it.
    s->candidates = withVmrun ? QStringList{QStringLiteral(FAKE_VMRUN_PATH)} : QStringList{};
    // Rows 0 to 6 are L1, a, b, c, d, e and L2; b names its host as "ESX1".
    AppFixture::start(false);

    // Local, three machines of esx1 (one spelt in other case), two of esx2, local; and a saved
    // host without any row.
    const QList<QStringList> rows = {{"L1", ""},    {"a", "esx1"}, {"b", "ESX1"}, {"c", "esx1"},
                                     {"d", "esx2"}, {"e", "esx2"}, {"L2", ""}};
    for (const QStringList &row : rows)
        list()->AddRow({QString(), row.at(0), "/vms", row.at(1)});
    // esx9 has no row, so it shows what removal does to a host the list never used.
    for (const QString &host : QStringList{"esx1", "esx2", "esx9"})
        app->Host_Dictionary->SetValue(host, "-T esx -h " + host + " -u u -p \"p\"");
    // All machine tools are enabled first, so a removal that turns them off can be seen.
    for (const QString &caption : MachineTools)
        tool(caption)->setEnabled(true);
}

void TestRemove::cleanup()
{
    // Fails the test if the fake services recorded any call they did not expect, listing those
    // calls.
    QVERIFY2(s->unexpected.isEmpty(), qPrintable(s->unexpected.join(QLatin1Char('\n'))));
    tearDown();
}

void TestRemove::select(const QList<int> &rows)
{
    // Clears the selection first, so only the given rows are selected afterwards.
    list()->ClearSelection();
    for (int row : rows)
        list()->SetSelected(row, true);
}

QStringList TestRemove::names() const
{
    QStringList names;
    for (int row = 0; row < list()->ListCount(); ++row)
        names << list()->Cell(row, MachineCell::DisplayName);
    return names;
}

QStringList TestRemove::hostKeys() const
{
    QStringList keys;
    for (int i = 0; i < app->Host_Dictionary->Count(); ++i)
        keys << app->Host_Dictionary->Key(i);
    return keys;
}

QStringList TestRemove::messageTexts() const
{
    QStringList texts;
    for (const TestServices::Message &message : s->messages)
        texts << message.text + (message.caution ? "(caution)" : "");
    return texts;
}

void TestRemove::noSelection()
{
    select({});
    window->Remove();
    // With nothing selected, no question is asked and nothing is removed.
    QCOMPARE(messageTexts(), QStringList{NoSelection});
    QCOMPARE(list()->ListCount(), 7);
    QCOMPARE(hostKeys().size(), 3);
}

void TestRemove::answeredNo()
{
    select({0, 1, 2, 3});
    s->answers.enqueue(false);
    window->Remove();
    QCOMPARE(messageTexts(), QStringList{Question});
    QVERIFY(s->messages.first().question);
    QCOMPARE(names(), (QStringList{"L1", "a", "b", "c", "d", "e", "L2"}));
    QCOMPARE(hostKeys(), (QStringList{"esx1", "esx2", "esx9"}));
    for (const QString &caption : MachineTools)
        QVERIFY(tool(caption)->isEnabled());
}

void TestRemove::removes_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("hosts");

    QTest::newRow("local rows only") << QList<int>{0, 6} << QStringList{"a", "b", "c", "d", "e"}
                                     << QStringList{"esx1", "esx2", "esx9"};
    QTest::newRow("two of three rows of a host")
        << QList<int>{1, 2} << QStringList{"L1", "c", "d", "e", "L2"} << QStringList{"esx1", "esx2", "esx9"};
    // A host whose rows all went loses its entry; one with a row left, and one never met, keep theirs.
    QTest::newRow("rows of two hosts") << QList<int>{1, 2, 3, 4, 6} << QStringList{"L1", "e"}
                                       << QStringList{"esx2", "esx9"};
    // With the list emptied, even esx9, which never had a row, leaves the host table.
    QTest::newRow("all rows") << QList<int>{0, 1, 2, 3, 4, 5, 6} << QStringList() << QStringList();
}

void TestRemove::removes()
{
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, names);
    const bool addBefore = tool("Add")->isEnabled();
    const bool helpBefore = tool("Help")->isEnabled();
    select(selected);
    s->answers.enqueue(true);
    window->Remove();

    QCOMPARE(messageTexts(), QStringList{Question});
    QCOMPARE(this->names(), names);
    QTEST(hostKeys(), "hosts");
    // The removal leaves nothing selected.
    QCOMPARE(list()->SelCount(), 0);
    for (const QString &caption : MachineTools)
        QCOMPARE(tool(caption)->isEnabled(), !names.isEmpty());
    QCOMPARE(tool("Add")->isEnabled(), addBefore);
    QCOMPARE(tool("Help")->isEnabled(), helpBefore);
}

void TestRemove::lastRowOfAHostLater()
{
    // Removing a and c leaves b, spelt "ESX1", which still counts as a row of esx1: the entry goes
    // only when b is removed as well.
    select({1, 3});
    s->answers.enqueue(true);
    window->Remove();
    QCOMPARE(hostKeys(), (QStringList{"esx1", "esx2", "esx9"}));

    QCOMPARE(list()->Cell(1, MachineCell::DisplayName), QStringLiteral("b"));
    select({1});
    s->answers.enqueue(true);
    window->Remove();
    QCOMPARE(names(), (QStringList{"L1", "d", "e", "L2"}));
    QCOMPARE(hostKeys(), (QStringList{"esx2", "esx9"}));
}

// Removing selected rows one by one must not start a guest process listing of a machine that
// is about to go: one Update at the end, with nothing selected.
void TestRemove::removedMachinesAreNotListed()
{
    select({1, 3, 5});
    // Rows 1 and 3 are marked running with a guest login, the conditions under which a process
    // listing could be started for them.
    for (int row : {1, 3}) {
        list()->SetCell(row, MachineCell::Running, QStringLiteral("running"));
        list()->SetRowTag(row, QChar(30) + QStringLiteral("-gu joe"));
    }
    // A process row of machine "a", which must be cleared along with its machine.
    window->Process_Listbox()->AddRow({"42", "root", "/bin/sh", "a", "/vms", ""});
    ListProcessVistrel_Shell *poller = app->My_ListProcessVistrelShell.get();
    QVERIFY(!poller->IsRunning());
    s->answers.enqueue(true);
    window->Remove();
    QCOMPARE(names(), (QStringList{"L1", "b", "d", "L2"}));
    QCOMPARE(window->Process_Listbox()->ListCount(), 0);
    // The poller is still not running after the removal: no listing was started for a removed
    // machine.
    QVERIFY(!poller->IsRunning());
}

// Without vmrun the rows still go, and the saved hosts are kept in step all the same.
void TestRemove::withoutVmrun()
{
    // Starts again with no vmrun candidates, so vmRun_String stays empty.
    start(false);
    QVERIFY(app->vmRun_String.isEmpty());
    // d and e are esx2's only rows, so esx2 goes while esx1 and the unused esx9 stay.
    select({4, 5});
    s->answers.enqueue(true);
    window->Remove();
    QCOMPARE(names(), (QStringList{"L1", "a", "b", "c", "L2"}));
    QCOMPARE(hostKeys(), (QStringList{"esx1", "esx9"}));

    // Removing every row also empties the host table, esx9 included, and disables every machine
    // tool.
    list()->SelectAll();
    s->answers.enqueue(true);
    window->Remove();
    QCOMPARE(list()->ListCount(), 0);
    QCOMPARE(hostKeys(), QStringList());
    for (const QString &caption : MachineTools)
        QVERIFY(!tool(caption)->isEnabled());
}

QTEST_MAIN(TestRemove)
#include "test_remove.moc"
