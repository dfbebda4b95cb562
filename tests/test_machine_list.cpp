/*
 * Tests the main window's machine list as it comes up from a saved settings database, from a file
 * it cannot read, or from a first-run scan of the documents folder. Each test first writes its
 * starting files, through SettingsDatabase::Write or writeFile. open() then starts the application
 * through the fixture, and the test reads the results back through the ListBox cells, tags and
 * help tags and through the application's host table. cleanup fails any test for which the fixture
 * collected entries in `unexpected`. The last tests call the window's cell paint hook and key hook
 * directly.
 */
#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "toolkit/ListBox.h"
#include "vmlist/MachineItems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>

#include <sqlite3.h>

namespace {
// RS, character 30, separates a row tag's encryption password from its guest login. US, character
// 31, separates the parts of a guest login.
const QChar RS(30);
const QChar US(31);

// Parent folders are created first. The empty default content is enough for a .vmx file to be
// found by a scan. A failing QVERIFY leaves only this helper.
void writeFile(const QString &path, const QByteArray &content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A local machine is stored under /vms, and its display path is the folder itself.
SavedVM local(const QString &name, const QString &enc = {}, const QString &login = {})
{
    SavedVM vm;
    vm.Path = QStringLiteral("/vms/") + name + QStringLiteral(".vmx");
    vm.Name = name + QStringLiteral(".vmx");
    vm.DisplayPath = QStringLiteral("/vms");
    vm.DisplayName = name;
    vm.EncryptionPassword = enc;
    vm.GuestLogin = login;
    return vm;
}

// A remote machine has a datastore-style path, "[ds1] name/name.vmx", and a host name.
SavedVM remote(const QString &host, const QString &name)
{
    SavedVM vm;
    vm.Host = host;
    vm.Path = QStringLiteral("[ds1] ") + name + QLatin1Char('/') + name + QStringLiteral(".vmx");
    vm.Name = name + QStringLiteral(".vmx");
    vm.DisplayPath = QStringLiteral("[ds1] ") + name;
    vm.DisplayName = name;
    return vm;
}

QStringList column(ListBox *list, int column)
{
    QStringList cells;
    for (int row = 0; row < list->ListCount(); ++row)
        cells.append(list->Cell(row, column));
    return cells;
}
} // namespace

class TestMachineList : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void columnsAndSortColumn();
    void savedMachinesComeBackInRowOrder();
    void shiftSkipsTheSavedMachines();
    void unreadableFileReadsNothing_data();
    void unreadableFileReadsNothing();
    void emptySavedListScansTheDefaultFolder();
    void defaultFolder_data();
    void defaultFolder();
    void defaultFolderWithoutDocuments();
    void firstScanEndsSortedByHostPathName();
    void runningMarkAndRedCells();
    void returnKeyNeedsASelection();

private:
    void startWith(const QList<SavedHost> &hosts, const QList<SavedVM> &vms);
    Zelquorn_Window *open();
};

void TestMachineList::init()
{
    prepare();
}

void TestMachineList::cleanup()
{
    // Checks `unexpected` only when fixture state exists, then always tears the fixture down.
    if (s)
        QVERIFY2(s->unexpected.isEmpty(), qPrintable(s->unexpected.join(QLatin1Char('\n'))));
    tearDown();
}

void TestMachineList::startWith(const QList<SavedHost> &hosts, const QList<SavedVM> &vms)
{
    // All tests start from the same saved window position and size.
    QCOMPARE(SettingsDatabase::Write(s->appData, hosts, vms, SavedWindow{10, 20, 900, 700}),
             SettingsDatabase::WriteResult::Ok);
}

Zelquorn_Window *TestMachineList::open()
{
    start(false);
    return window;
}

void TestMachineList::columnsAndSortColumn()
{
    Zelquorn_Window *window = open();
    ListBox *list = window->VM_Listbox();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Column 0 is square and fixed; the others share the rest and can be resized.
    const QHeaderView *header = list->View()->header();
    QVERIFY(list->HeaderHeight() > 0);
    // Column 0's width equals the header's height, which makes it square.
    QCOMPARE(header->sectionSize(0), list->HeaderHeight());
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Fixed);
    for (int column = 1; column < 4; ++column)
        QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
    QCOMPARE(list->ColumnCount(), 4);
    QCOMPARE(list->Heading(0), QStringLiteral(" "));
    QCOMPARE(list->Heading(1), QStringLiteral("Virtual Machine"));
    QCOMPARE(list->Heading(2), QStringLiteral("Path"));
    QCOMPARE(list->Heading(3), QStringLiteral("Remote Host"));
    // The list opens sorted on column 3, the host column, ascending.
    QCOMPARE(list->SortColumn(), 3);
    QVERIFY(list->SortAscending());
}

void TestMachineList::savedMachinesComeBackInRowOrder()
{
    // Deliberately not in "Remote Host" order, with a remote machine whose host row is gone.
    const QString login = QStringLiteral("-gu \"Ann Lee\"") + US + QStringLiteral("-gp \"pw\"");
    startWith({{QStringLiteral("esx1"), QStringLiteral("-T esx -h esx1 -u root -p \"x\"")},
               {QStringLiteral("vc2"), QStringLiteral("-T vc -h vc2 -u a -p \"y\"")}},
              {remote(QStringLiteral("vc2"), QStringLiteral("Web")), local(QStringLiteral("Zeta")),
               remote(QStringLiteral("gone"), QStringLiteral("Dead")),
               local(QStringLiteral("Alpha"), QStringLiteral("-vp \"k\""), login),
               remote(QStringLiteral("ESX1"), QStringLiteral("Db"))});
    writeFile(s->documents + QStringLiteral("/Scanned.vmx")); // never scanned: the list is not empty

    ListBox *list = open()->VM_Listbox();
    // The machine of the host without a saved connection is listed all the same: nothing saved is lost.
    QCOMPARE(column(list, MachineCell::DisplayName), (QStringList{"Web", "Zeta", "Dead", "Alpha", "Db"}));
    // Local machines have an empty host. "ESX1" keeps the case it was saved with, although the
    // host table holds "esx1".
    QCOMPARE(column(list, MachineCell::Host), (QStringList{"vc2", "", "gone", "", "ESX1"}));
    QCOMPARE(column(list, MachineCell::DisplayPath),
             (QStringList{"[ds1] Web", "/vms", "[ds1] Dead", "/vms", "[ds1] Db"}));
    QCOMPARE(column(list, MachineCell::Running), (QStringList{"", "", "", "", ""}));
    QCOMPARE(list->CellTag(0, MachineCellTag::Name), QStringLiteral("Web.vmx"));
    QCOMPARE(list->CellTag(0, MachineCellTag::Path), QStringLiteral("[ds1] Web/Web.vmx"));
    QCOMPARE(list->CellTag(2, MachineCellTag::Path), QStringLiteral("[ds1] Dead/Dead.vmx"));
    QCOMPARE(list->CellTag(3, MachineCellTag::Path), QStringLiteral("/vms/Alpha.vmx"));
    QCOMPARE(list->CellTag(1, MachineCellTag::Missing), QString());
    QCOMPARE(list->CellHelpTag(1, MachineCell::DisplayName), QString());
    // A machine never given credentials still comes back with the single separator.
    QCOMPARE(list->RowTag(1), QString(RS));
    QCOMPARE(list->RowTag(3), QStringLiteral("-vp \"k\"") + RS + login);
    QCOMPARE(list->SortColumn(), 3);

    // The host table holds only the saved connections: two entries, with none for "gone".
    HostTable &hosts = *app->Host_Dictionary;
    QCOMPARE(hosts.Count(), 2);
    QCOMPARE(hosts.Key(0), QStringLiteral("esx1"));
    QCOMPARE(hosts.Value(QStringLiteral("vc2")), QStringLiteral("-T vc -h vc2 -u a -p \"y\""));
    QVERIFY(!hosts.HasKey(QStringLiteral("gone")));
    // The file was read, so the unreadable flag stays clear and no message was shown.
    QVERIFY(!app->SettingsUnreadable_Boolean);
    QVERIFY(s->messages.isEmpty());
}

void TestMachineList::shiftSkipsTheSavedMachines()
{
    startWith({{QStringLiteral("esx1"), QStringLiteral("-T esx -h esx1")}}, {local(QStringLiteral("Saved"))});
    writeFile(s->documents + QStringLiteral("/Found.vmx"));
    // Starting with shift held skips both the saved machines and the saved hosts, so the scan
    // finds only Found and the host table is empty.
    s->shift = true;
    ListBox *list = open()->VM_Listbox();
    QCOMPARE(column(list, MachineCell::DisplayName), QStringList{QStringLiteral("Found")});
    QCOMPARE(app->Host_Dictionary->Count(), 0);
}

void TestMachineList::unreadableFileReadsNothing_data()
{
    QTest::addColumn<bool>("otherKey");
    // Two kinds of unreadable file: a real database keyed with another key, and text that is no
    // database at all.
    QTest::newRow("another key") << true;
    QTest::newRow("damaged") << false;
}

void TestMachineList::unreadableFileReadsNothing()
{
    QFETCH(bool, otherKey);
    const QString path = SettingsDatabase::DatabasePath(s->appData);
    QVERIFY(QDir().mkpath(SettingsDatabase::DataFolderPath(s->appData)));
    if (otherKey) {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_key(db, "another", 7);
        // The table has the shape of the real one and holds a row, so only the key stops the
        // application from reading it.
        QCOMPARE(sqlite3_exec(db,
                              "Create Table VM (Host Text, Path Text, Name Text, DisplayPath Text, DisplayName Text, "
                              "EncryptionPassword Text, GuestLogin Text, Row Integer);"
                              "Insert Into VM Values ('', '/a.vmx', 'a.vmx', '/', 'a', '', '', 0)",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    } else {
        writeFile(path, QByteArray("not a database at all\n").repeated(100));
    }
    // The bytes are kept so the test can show the application never rewrote the file it could not
    // read.
    const QByteArray before = fileBytes(path);
    writeFile(s->documents + QStringLiteral("/Found.vmx"));

    ListBox *list = open()->VM_Listbox();
    // Nothing read, nothing said; the first scan fills the list as after a first start.
    QCOMPARE(column(list, MachineCell::DisplayName), QStringList{QStringLiteral("Found")});
    QVERIFY(s->messages.isEmpty());
    // The flag is set, but no message is shown, and the first scan fills the list.
    QVERIFY(app->SettingsUnreadable_Boolean);
    QCOMPARE(fileBytes(path), before);
}

void TestMachineList::emptySavedListScansTheDefaultFolder()
{
    // A host saved twice keeps one entry, with the later connection.
    startWith({{QStringLiteral("esx1"), QStringLiteral("-T esx -h esx1 -u a -p \"old\"")},
               {QStringLiteral("esx1"), QStringLiteral("-T esx -h esx1")}},
              {});
    writeFile(s->documents + QStringLiteral("/Found.vmx"));
    ListBox *list = open()->VM_Listbox();
    QCOMPARE(column(list, MachineCell::DisplayName), QStringList{QStringLiteral("Found")});
    // The later of the two connections saved for esx1 wins, leaving one entry. The empty machine
    // list lets the scan run.
    QCOMPARE(app->Host_Dictionary->Count(), 1);
    QCOMPARE(app->Host_Dictionary->Value(QStringLiteral("esx1")), QStringLiteral("-T esx -h esx1"));
}

void TestMachineList::defaultFolder_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("found");
    // When both folders exist, "Virtual Machines" is chosen. Finding "deep" shows that the chosen
    // folder is searched into subfolders.
    QTest::newRow("Virtual Machines") << QStringList{"Virtual Machines", "My Virtual Machines"} << "Virtual Machines"
                                      << QStringList{"deep", "top"};
    QTest::newRow("My Virtual Machines") << QStringList{"My Virtual Machines"} << "My Virtual Machines"
                                         << QStringList{"deep", "top"};
    // With neither folder, the documents folder itself is scanned without subfolders: only
    // direct.vmx is found, not Other/top.vmx.
    QTest::newRow("documents alone") << QStringList{"Other"} << "" << QStringList{"direct"};
}

void TestMachineList::defaultFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    QFETCH(QStringList, found);
    const QDir documents(s->documents);
    writeFile(documents.filePath(QStringLiteral("direct.vmx")));
    for (const QString &folder : folders) {
        writeFile(documents.filePath(folder + QStringLiteral("/top.vmx")));
        writeFile(documents.filePath(folder + QStringLiteral("/sub/deep.vmx")));
    }
    Zelquorn_Window *window = open();
    // When a named folder is chosen, direct.vmx, which sits in the documents folder, is not
    // expected among the machines found.
    const QString folder = expected.isEmpty() ? s->documents : documents.filePath(expected);
    QCOMPARE(window->VM_Listbox()->ListCount(), found.size());
    QStringList names = column(window->VM_Listbox(), MachineCell::DisplayName);
    names.sort();
    QCOMPARE(names, found);
    QCOMPARE(window->VMs_FolderItem.absoluteFilePath(), QFileInfo(folder).absoluteFilePath());
}

void TestMachineList::defaultFolderWithoutDocuments()
{
    s->documents = s->root() + QStringLiteral("/no such folder");
    Zelquorn_Window *window = open();
    // With no documents folder, nothing is scanned and the list stays empty.
    QCOMPARE(window->VM_Listbox()->ListCount(), 0);
    const auto expected = MachineItems::DefaultMachineFolder(s->documents, QCoreApplication::applicationFilePath());
    QCOMPARE(window->VMs_FolderItem.absoluteFilePath(), expected.folder);
    // The folder that is used instead is not searched into subfolders.
    QVERIFY(!expected.recurse);
#ifdef Q_OS_MACOS
    // On macOS the folder is the one holding the application bundle.
    QCOMPARE(MachineItems::DefaultMachineFolder(s->documents, "/Apps/Z.app/Contents/MacOS/zelquorn").folder,
             QStringLiteral("/Apps"));
#else
    // Elsewhere the folder lies two levels above the executable's folder.
    QCOMPARE(MachineItems::DefaultMachineFolder(s->documents, "/opt/apps/zelquorn/bin/zelquorn").folder,
             QStringLiteral("/opt/apps"));
#endif
}

void TestMachineList::firstScanEndsSortedByHostPathName()
{
    const QDir vms(s->documents + QStringLiteral("/Virtual Machines"));
    writeFile(vms.filePath(QStringLiteral("b/Beta.vmx")));
    writeFile(vms.filePath(QStringLiteral("a/Zulu.vmx")));
    writeFile(vms.filePath(QStringLiteral("a/Alpha.vmx")));
    writeFile(vms.filePath(QStringLiteral("Gamma.vmx")));
    ListBox *list = open()->VM_Listbox();
    // The scan ends sorted on host (empty for all), then path, then name. Gamma's folder is the
    // top folder, so it comes first, then a/Alpha, a/Zulu and b/Beta.
    QCOMPARE(column(list, MachineCell::DisplayName), (QStringList{"Gamma", "Alpha", "Zulu", "Beta"}));
    QCOMPARE(list->SortColumn(), 3);
    QVERIFY(s->messages.isEmpty());
}

void TestMachineList::runningMarkAndRedCells()
{
    Zelquorn_Window *window = open();
    ListBox *list = window->VM_Listbox();
    // The single space in column 0 marks row 0 as running. Row 1's empty cell marks it as stopped.
    list->AddRow({QStringLiteral(" "), QStringLiteral("Win7"), QStringLiteral("~"), QString()});
    list->AddRow({QString(), QStringLiteral("Gone"), QStringLiteral("~"), QString()});
    // A failure help tag on row 0 makes the name cell red and bold.
    list->SetCellHelpTag(0, MachineHelpTag::Failure, QStringLiteral("Error: the guest is busy"));
    // A help tag on the running column leaves that cell's text colour as it is, as checked below.
    list->SetCellHelpTag(0, MachineCell::Running, QStringLiteral("ignored in column 0"));

    QImage image(20, 17, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter g(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 20, 17);
        const QColor plain = option.palette.color(QPalette::Text);
        QVERIFY(!window->VM_Listbox_CellTextPaint(g, option, 0, MachineCell::Running));
        QCOMPARE(option.palette.color(QPalette::Text), plain);
    }
    // Diameter 8 at left 6, top 4.
    QCOMPARE(QColor(image.pixel(10, 8)), QColor(0, 192, 0));
    QCOMPARE(QColor(image.pixel(4, 8)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(10, 2)), QColor(Qt::white));

    QImage stopped(20, 17, QImage::Format_ARGB32);
    stopped.fill(Qt::white);
    QPainter g(&stopped);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 20, 17);
    // Row 1 is not running, so the centre pixel stays white.
    QVERIFY(!window->VM_Listbox_CellTextPaint(g, option, 1, MachineCell::Running));
    QCOMPARE(QColor(stopped.pixel(10, 8)), QColor(Qt::white));

    QVERIFY(!window->VM_Listbox_CellTextPaint(g, option, 0, MachineCell::DisplayName));
    QCOMPARE(option.palette.color(QPalette::Text), QColor(192, 0, 0));
    QVERIFY(option.font.bold());

    QStyleOptionViewItem plainCell;
    plainCell.rect = option.rect;
    // The path cell of the failing row keeps its normal font and colour; only the name cell is
    // marked.
    QVERIFY(!window->VM_Listbox_CellTextPaint(g, plainCell, 0, MachineCell::DisplayPath));
    QVERIFY(!plainCell.font.bold());
    QVERIFY(plainCell.palette.color(QPalette::Text) != QColor(192, 0, 0));
}

void TestMachineList::returnKeyNeedsASelection()
{
    Zelquorn_Window *window = open();
    ListBox *list = window->VM_Listbox();
    list->AddRow({QString(), QStringLiteral("Win7"), QStringLiteral("~"), QString()});
    // Return with no row selected is not taken.
    QVERIFY(!window->VM_Listbox_KeyDown(Qt::Key_Return, QStringLiteral("\r")));
    list->SetSelected(0, true);
    // With a row selected, a key other than Return is still not taken.
    QVERIFY(!window->VM_Listbox_KeyDown(Qt::Key_A, QStringLiteral("a")));
    // The guest login sheet may or may not be there yet; either way the key is taken.
    s->dialogHandlers.enqueue([](QDialog &) { return int(QDialog::Rejected); });
    QVERIFY(window->VM_Listbox_KeyDown(Qt::Key_Return, QStringLiteral("\r")));
    // Clears any handler left unused, so it cannot answer a dialog opened later.
    s->dialogHandlers.clear();
}

QTEST_MAIN(TestMachineList)
#include "test_machine_list.moc"
