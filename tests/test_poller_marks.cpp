// The poller's marks fed with listing texts directly: matching that ignores letter case in every
// spelling and position, and rows whose path changed or moved between steps.
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "support/AppFixture.h"
#include "toolkit/ListBox.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

class TestPollerMarks : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void registeredIgnoresLetterCase_data();
    void registeredIgnoresLetterCase();
    void changedPathsAreSeen();
    void fileCheckLooksEveryTime();
    void fileCheckOfManyInOneFolder();

private:
    int addRemote(const QString &path);
    int addLocal(const QString &path);
    void registered(const QStringList &entries);
    bool missing(int row) const { return !list()->CellTag(row, MachineCellTag::Missing).isEmpty(); }
    ListProcessVistrel_Shell *p() const { return app->My_ListProcessVistrelShell.get(); }
};

void TestPollerMarks::init()
{
    prepareWithFarm();
    s->periods[int(Services::Period::Poll)] = 600000; // no cycle of its own
    start();
    QVERIFY(p());
    app->Host_Dictionary->SetValue(QStringLiteral("esxA"), QStringLiteral("-T esx -h esxA -u root -p \"pw\""));
}

void TestPollerMarks::cleanup()
{
    if (s)
        QVERIFY2(s->unexpected.isEmpty(), qPrintable(s->unexpected.join(QLatin1Char('\n'))));
    if (app)
        app->Quiting_Boolean = true;
    tearDown();
}

int TestPollerMarks::addRemote(const QString &path)
{
    list()->AddRow({QString(), QStringLiteral("m"), QStringLiteral("[ds1]"), QStringLiteral("esxA")});
    const int row = list()->LastIndex();
    list()->SetCellTag(row, MachineCellTag::Path, path);
    return row;
}

int TestPollerMarks::addLocal(const QString &path)
{
    list()->AddRow({QString(), QStringLiteral("m"), QStringLiteral("~"), QString()});
    const int row = list()->LastIndex();
    list()->SetCellTag(row, MachineCellTag::Path, path);
    return row;
}

void TestPollerMarks::registered(const QStringList &entries)
{
    QString text = QStringLiteral("Total registered VMs: %1\n").arg(entries.size());
    for (const QString &entry : entries)
        text += entry + QLatin1Char('\n');
    p()->Host_String = {QStringLiteral("esxA")};
    p()->RegisteredListingStep(0, text);
    p()->Host_String.clear();
}

void TestPollerMarks::registeredIgnoresLetterCase_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("found");

    QTest::newRow("same text") << "[ds1] a/a.vmx"
                               << "[ds1] a/a.vmx" << true;
    QTest::newRow("ASCII, other case") << "[DS1] Some Folder/Some Machine.VMX"
                                       << "[ds1] some folder/some machine.vmx" << true;
    QTest::newRow("ends of A-Z") << "[ds1] @AZ[/a.vmx"
                                 << "[ds1] @az[/a.vmx" << true;
    QTest::newRow("@ is not `") << "[ds1] @/a.vmx"
                                << "[ds1] `/a.vmx" << false;
    QTest::newRow("[ is not {") << "[ds1] [/a.vmx"
                                << "[ds1] {/a.vmx" << false;
    QTest::newRow("one letter differs") << "[ds1] a/a.vmx"
                                        << "[ds1] a/b.vmx" << false;
    QTest::newRow("longer by a blank") << "[ds1] a/a.vmx"
                                       << "[ds1] a/a.vmx " << false;
    QTest::newRow("shorter by a letter") << "[ds1] a/a.vmx"
                                         << "[ds1] a/a.vm" << false;
    // A letter outside ASCII at every offset within a group of four, before and after ASCII runs.
    for (int offset = 0; offset < 5; ++offset) {
        const QString pad(offset, QLatin1Char('x'));
        QTest::addRow("not ASCII after %d letters", offset) << "[ds1] " + pad + QStringLiteral("Ölberg/ÖLBERG.vmx")
                                                            << "[DS1] " + pad.toUpper() + "ölberg/ölberg.VMX" << true;
        QTest::addRow("surrogate pair after %d letters", offset)
            << pad + QStringLiteral("[ds1] \U00010400/a.vmx")
            << pad.toUpper() + QStringLiteral("[ds1] \U00010428/A.VMX") << true;
    }
    QTest::newRow("Kelvin sign for k") << QStringLiteral("[ds1] \u212Aate/kate.vmx") << "[ds1] kate/KATE.vmx" << true;
    QTest::newRow("other letter, not ASCII") << "[ds1] ä/a.vmx"
                                             << "[ds1] ö/a.vmx" << false;
    QTest::newRow("lone surrogate") << QStringLiteral("[ds1] a\xD801/a.vmx") << QStringLiteral("[ds1] a\xD801/A.vmx")
                                    << true;
}

void TestPollerMarks::registeredIgnoresLetterCase()
{
    QFETCH(QString, path);
    QFETCH(QString, entry);
    QFETCH(bool, found);
    const int row = addRemote(path);
    // Many other entries, so that the looked-up one shares its table with them.
    QStringList entries;
    for (int i = 0; i < 300; ++i)
        entries << QStringLiteral("[ds1] other %1/other %1.vmx").arg(i);
    entries.insert(150, entry);
    registered(entries);
    QCOMPARE(!missing(row), found);
}

void TestPollerMarks::changedPathsAreSeen()
{
    const int a = addRemote(QStringLiteral("[ds1] a/a.vmx"));
    const int b = addRemote(QStringLiteral("[ds1] b/b.vmx"));
    registered({"[ds1] a/a.vmx"});
    QVERIFY(!missing(a));
    QVERIFY(missing(b));

    // A path set anew without any change to the rows themselves.
    list()->SetCellTag(a, MachineCellTag::Path, QStringLiteral("[ds1] c/c.vmx"));
    list()->SetCellTag(b, MachineCellTag::Path, QStringLiteral("[ds1] a/a.vmx"));
    registered({"[ds1] a/a.vmx"});
    QVERIFY(missing(a));
    QVERIFY(!missing(b));

    // Rows put in another order: the marks follow the paths, not the places.
    list()->MoveRows({1}, 0);
    registered({"[ds1] c/c.vmx"});
    QCOMPARE(list()->CellTag(0, MachineCellTag::Path), QStringLiteral("[ds1] a/a.vmx"));
    QVERIFY(missing(0));
    QVERIFY(!missing(1));

    // A row gone and another added: the same number of rows, another path in the last one.
    list()->RemoveRow(1);
    const int d = addRemote(QStringLiteral("[ds1] d/d.vmx"));
    registered({"[ds1] a/a.vmx", "[ds1] c/c.vmx"});
    QVERIFY(!missing(0));
    QVERIFY(missing(d));
}

void TestPollerMarks::fileCheckLooksEveryTime()
{
    const QString folder = QDir(s->home).filePath(QStringLiteral("vms"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/Ünïcode machine.vmx");
    const int row = addLocal(file);
    QVERIFY(p()->LocalFileCheck());
    QVERIFY(missing(row));

    QFile(file).open(QIODevice::WriteOnly);
    p()->LocalFileCheck();
    QVERIFY(!missing(row));

    list()->SetCellTag(row, MachineCellTag::Path, folder + QStringLiteral("/other.vmx"));
    p()->LocalFileCheck();
    QVERIFY(missing(row));

    list()->SetCellTag(row, MachineCellTag::Path, folder);
    p()->LocalFileCheck();
    QVERIFY(!missing(row));

    list()->SetCellTag(row, MachineCellTag::Path, file);
    QVERIFY(QFile::remove(file));
    p()->LocalFileCheck();
    QVERIFY(missing(row));
}

void TestPollerMarks::fileCheckOfManyInOneFolder()
{
    const QString folder = QDir(s->home).filePath(QStringLiteral("vms"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    for (const char *name : {"a.vmx", "c.vmx", "e.vmx"})
        QFile(folder + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
    // Rows one after another in the same folder, in other folders between them, and paths that
    // cannot be cut into a folder and a name.
    const QList<QPair<QString, bool>> cases = {
        {folder + "/a.vmx", true},       {folder + "/b.vmx", false},       {folder + "/c.vmx", true},
        {folder + "/sub", true},         {folder + "/sub/", true},         {folder + "/sub/..", true},
        {folder + "/a.vmx/x", false},    {folder + "/a.vmx/y", false},     {folder + "/gone/a.vmx", false},
        {folder + "/gone/c.vmx", false}, {folder + "/e.vmx", true},        {folder + "/d.vmx", false},
        {folder + "/f.vmx", false},      {folder + "/e.vmx", true},        {QStringLiteral("/"), true},
        {folder + "/a.vmx", true},       {folder + "/sub/../c.vmx", true}, {folder + "/sub/../d.vmx", false},
    };
    for (const auto &[path, exists] : cases)
        addLocal(path);
    p()->LocalFileCheck();
    for (int row = 0; row < cases.size(); ++row)
        QVERIFY2(missing(row) != cases.at(row).second, qPrintable(cases.at(row).first));

    // The folder's files change between checks.
    QVERIFY(QFile::remove(folder + "/c.vmx"));
    QFile(folder + "/b.vmx").open(QIODevice::WriteOnly);
    p()->LocalFileCheck();
    QVERIFY(!missing(1));
    QVERIFY(missing(2));
    QVERIFY(missing(16));
}

QTEST_MAIN(TestPollerMarks)
#include "test_poller_marks.moc"
