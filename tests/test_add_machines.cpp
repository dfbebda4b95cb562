/*
 * Tests how machines are added to the main window's list. It covers the single-machine and folder
 * pickers, how each row's name and shown path come from its files, a folder walk that follows no
 * folder links and skips dangling links and unreadable folders, drops onto the list, and an
 * open-file dialog that treats a bundle as a file. Each test starts the fixture with an empty
 * "Virtual Machines" folder under documents, then builds its own files and checks list cells, the
 * messages TestServices recorded and which toolbar buttons are enabled. In cleanup, any prompt
 * that had no scripted answer fails the test.
 */
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/ListBox.h"
#include "vmlist/MachineFileDialog.h"
#include "vmlist/MachineItems.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Shown after adding to an empty list, never after later additions.
const QString Notice = FixedTexts::GuestLoginNotice;
const QStringList ToolCaptions = {"Add", "Edit", "Update", "Pause", "Stop", "Start", "Run", "Help"};
// Tools that need a machine in the list; each test starts with them disabled.
const QStringList MachineTools = {"Edit", "Update", "Pause", "Stop", "Start", "Run"};
const QStringList RunnerTools = {"Stop", "Start", "Run"}; // off for good here: this fixture has no vmrun

// Creates the parent folders first, so one call can write a file deep inside a new tree; the
// default content gives an empty file.
void writeFile(const QString &path, const QByteArray &content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed QVERIFY2 returns from this helper only; the failure is still recorded for the test.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// A minimal configuration carrying the displayName line the list reads: vmx("Win7") holds
// displayName = "Win7".
QByteArray vmx(const QByteArray &displayName)
{
    return QByteArray(".encoding = \"UTF-8\"\nconfig.version = \"8\"\ndisplayName = \"") + displayName +
           QByteArray("\"\nguestOS = \"other\"\n");
}

// Reads one column from top to bottom, so comparisons also check the order of the rows.
QStringList column(ListBox *list, int column)
{
    QStringList cells;
    for (int row = 0; row < list->ListCount(); ++row)
        cells.append(list->Cell(row, column));
    return cells;
}

// Keeps only the texts, so titles and icons play no part in the comparisons.
QStringList texts(const QList<TestServices::Message> &messages)
{
    QStringList result;
    for (const auto &message : messages)
        result.append(message.text);
    return result;
}
} // namespace

class TestAddMachines : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void addVM_data();
    void addVM();
    void displayPath_data();
    void displayPath();
    void addVirtualMachineTwice();
    void addVirtualMachineNotAMachine();
    void addPathWithAndWithoutSubfolders();
    void addPathFindingNothing();
    void walkSkipsLinksAndUnreadableItems();
    void dropCounts_data();
    void dropCounts();
    void dropIsHandledAfterTheDropEvent();
    void dropWhileAddIsDisabled();
    void newRowIsScrolledIntoView();
    void bundleCanBeChosenInTheDialog();

private:
    QString docs(const QString &relative) const { return QDir(s->documents).filePath(relative); }
};

void TestAddMachines::init()
{
    prepare();
    // The documents folder stays out of the way of the first scan: machines go under "Lab".
    QDir(s->documents).mkpath(QStringLiteral("Virtual Machines"));
    start(false);
    // A toolbar with the captions the machine list reaches, when the real one has none yet.
    if (window->ToolButton_Dictionary.isEmpty()) {
        for (const QString &caption : ToolCaptions) {
            window->ToolButton_Dictionary.insert(caption, window->My_Toolbar()->Count());
            window->My_Toolbar()->addAction(caption);
        }
    }
    for (const QString &caption : MachineTools)
        tool(caption)->setEnabled(false);
}

void TestAddMachines::cleanup()
{
    // The failure message lists every unanswered prompt.
    QVERIFY2(s->unexpected.isEmpty(), qPrintable(s->unexpected.join(QLatin1Char('\n'))));
    tearDown();
}

void TestAddMachines::addVM_data()
{
    QTest::addColumn<QString>("item"); // relative to Lab; a trailing "/" makes the item a bundle
    QTest::addColumn<QString>("file"); // file to write, relative to Lab ("" for none)
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("displayName");

    // The bundle's base name comes first and the display name follows in brackets: "Win7 (Windows
    // 7)".
    QTest::newRow("bundle with display name") << "Win7.vmwarevm/"
                                              << "Win7.vmwarevm/Win7.vmx" << vmx("Windows 7") << "Win7 (Windows 7)";
    // A display name equal to the base name, ignoring case, is not repeated.
    QTest::newRow("display name equals base name") << "Win7.vmwarevm/"
                                                   << "Win7.vmwarevm/Win7.vmx" << vmx("Win7") << "Win7";
    QTest::newRow("display name equals base name but for case") << "win7.vmwarevm/"
                                                                << "win7.vmwarevm/win7.vmx" << vmx("WIN7") << "win7";
    // The configuration must share the bundle's base name: other.vmx is ignored, leaving "Empty".
    QTest::newRow("bundle without configuration") << "Empty.vmwarevm/"
                                                  << "Empty.vmwarevm/other.vmx" << vmx("Other") << "Empty";
    // The .vmx extension is matched whatever its case.
    QTest::newRow("configuration differs in case") << "Box.vmwarevm/"
                                                   << "Box.vmwarevm/box.VMX" << vmx("Boxed") << "Box (Boxed)";
    // The displayName key is found whatever its case.
    QTest::newRow("plain file, lower-case marker")
        << "test.vmx"
        << "test.vmx" << QByteArray("displayname = \"Test Rig\"\n") << "test (Test Rig)";
    QTest::newRow("marker in mixed case")
        << "ubuntu.vmx"
        << "ubuntu.vmx" << QByteArray("DisplayName = \"Server\"") << "ubuntu (Server)";
    QTest::newRow("no marker") << "test.vmx"
                               << "test.vmx" << QByteArray("guestOS = \"other\"\n") << "test";
    QTest::newRow("empty display name") << "test.vmx"
                                        << "test.vmx" << vmx("") << "test";
    // Without a closing quote, the rest of the line is taken as the name.
    QTest::newRow("no closing quote") << "cut.vmx"
                                      << "cut.vmx" << QByteArray("displayName = \"Half") << "cut (Half)";
    QTest::newRow("team file") << "Lab.vmtm"
                               << "Lab.vmtm" << vmx("Class room") << "Lab (Class room)";
    QTest::newRow("ending in capitals") << "OLD.VMX"
                                        << "OLD.VMX" << vmx("Legacy") << "OLD (Legacy)";
    // Locked.vmx is made a folder, because the file is written inside it, so there is no
    // configuration to read and only the base name shows.
    QTest::newRow("unreadable configuration") << "Locked.vmwarevm/"
                                              << "Locked.vmwarevm/Locked.vmx/keep" << vmx("x") << "Locked";
    QTest::newRow("display name in UTF-8") << "jp.vmx"
                                           << "jp.vmx" << vmx("\xe6\x97\xa5\xe6\x9c\xac") << "jp (日本)";
}

void TestAddMachines::addVM()
{
    QFETCH(QString, item);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, displayName);
    // Machines lie under the home folder, so the path is shown from "~".
    const QDir lab(s->home + QStringLiteral("/Documents/Lab"));
    // A trailing "/" marks a bundle, whose folder is made before its configuration is written.
    const bool bundle = item.endsWith(QLatin1Char('/'));
    if (bundle)
        QVERIFY(lab.mkpath(item));
    writeFile(lab.filePath(file), content);
    // The path tag is the cleaned path, without the bundle's trailing "/".
    const QString path = QDir::cleanPath(lab.filePath(item));

    window->AddVM(lab.filePath(item), false);
    QCOMPARE(list()->ListCount(), 1);
    // A newly added row has empty running and host cells and no missing tag.
    QCOMPARE(list()->Cell(0, MachineCell::Running), QString());
    QCOMPARE(list()->Cell(0, MachineCell::DisplayName), displayName);
    QCOMPARE(list()->Cell(0, MachineCell::DisplayPath), QStringLiteral("~/Documents/Lab"));
    QCOMPARE(list()->Cell(0, MachineCell::Host), QString());
    QCOMPARE(list()->CellTag(0, MachineCellTag::Missing), QString());
    QCOMPARE(list()->CellTag(0, MachineCellTag::Name), QFileInfo(path).fileName());
    QCOMPARE(list()->CellTag(0, MachineCellTag::Path), path);
    QCOMPARE(list()->RowTag(0), QString());
    // AddVM shows no message itself; the count messages and the notice come through the pickers
    // and drops tested below.
    QVERIFY(s->messages.isEmpty());
}

void TestAddMachines::displayPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    // The shown path is the machine's folder, with the home prefix replaced by "~".
    QTest::newRow("in home") << "/Users/ann/Documents/Virtual Machines/Win7.vmwarevm"
                             << "/Users/ann"
                             << "~/Documents/Virtual Machines";
    // A machine lying directly in home shows as "~" alone.
    QTest::newRow("directly in home") << "/Users/ann/a.vmx"
                                      << "/Users/ann"
                                      << "~";
    // A trailing separator on home makes no difference.
    QTest::newRow("home with separator") << "/Users/ann/VMs/a.vmx"
                                         << "/Users/ann/"
                                         << "~/VMs";
    // Home must match whole folder names: /Users/anna is not under /Users/ann.
    QTest::newRow("home is only a prefix") << "/Users/anna/VMs/a.vmx"
                                           << "/Users/ann"
                                           << "/Users/anna/VMs";
    // Home counts only at the start of the path.
    QTest::newRow("home deeper in the path") << "/backup/Users/ann/a.vmx"
                                             << "/Users/ann"
                                             << "/backup/Users/ann";
    // Only the last part is dropped, even when the same name appears earlier in the path.
    QTest::newRow("name also in a folder") << "/vm/a.vmx/old/a.vmx"
                                           << "/Users/ann"
                                           << "/vm/a.vmx/old";
    // The home prefix is matched ignoring case, and the rest keeps its own case.
    QTest::newRow("home in other case") << "/users/ANN/x/a.vmx"
                                        << "/Users/ann"
                                        << "~/x";
    QTest::newRow("outside home") << "/Volumes/Data/a.vmx"
                                  << "/Users/ann"
                                  << "/Volumes/Data";
}

void TestAddMachines::displayPath()
{
    QFETCH(QString, path);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QCOMPARE(MachineItems::DisplayPath(path, home), expected);
}

void TestAddMachines::addVirtualMachineTwice()
{
    const QString machine = docs(QStringLiteral("Lab/Win7.vmwarevm"));
    writeFile(machine + QStringLiteral("/Win7.vmx"), vmx("Windows 7"));
    // Sets the remembered folder, so the first dialog starts in documents.
    window->VMs_FolderItem = QFileInfo(s->documents);

    s->openFileAnswers.enqueue({machine});
    window->AddVirtualMachine();
    // First machine into an empty list: the count message, then the guest login notice.
    QCOMPARE(texts(s->messages), (QStringList{FixedTexts::OneAdded, Notice}));
    QCOMPARE(list()->ListCount(), 1);
    // Once a machine is listed, each machine tool is on except the runner tools, which stay off
    // without vmrun.
    for (const QString &caption : MachineTools)
        QVERIFY2(tool(caption)->isEnabled() != RunnerTools.contains(caption), qPrintable(caption));

    s->messages.clear();
    s->openFileAnswers.enqueue({machine});
    window->AddVirtualMachine();
    // The same path is refused under its shown name, and the list stays at one row.
    QCOMPARE(texts(s->messages), QStringList{FixedTexts::filled(FixedTexts::AlreadyAdded, "Win7 (Windows 7)")});
    QCOMPARE(list()->ListCount(), 1);

    // A cancelled dialog does nothing; each dialog started where the last machine lies.
    s->messages.clear();
    // An empty answer list stands for a cancelled pick.
    s->openFileAnswers.enqueue({});
    window->AddVirtualMachine();
    QVERIFY(s->messages.isEmpty());
    // Documents first, then Lab, where the added machine lies.
    QCOMPARE(s->dialogStartFolders, (QStringList{s->documents, docs("Lab"), docs("Lab")}));
    QCOMPARE(s->dialogTitles, QStringList(3, FixedTexts::Title));

    // A second machine: no notice, the list was not empty.
    writeFile(docs(QStringLiteral("Other/b.vmx")));
    s->openFileAnswers.enqueue({docs(QStringLiteral("Other/b.vmx"))});
    window->AddVirtualMachine();
    QCOMPARE(texts(s->messages), QStringList{FixedTexts::OneAdded});
    // The remembered folder moves to the new machine's folder.
    QCOMPARE(window->VMs_FolderItem.absoluteFilePath(), docs("Other"));
}

void TestAddMachines::addVirtualMachineNotAMachine()
{
    writeFile(docs(QStringLiteral("Notes/readme.txt")));
    window->VMs_FolderItem = QFileInfo(s->documents);
    s->openFileAnswers.enqueue({docs(QStringLiteral("Notes/readme.txt"))});
    window->AddVirtualMachine();
    // A file of another kind is refused by name, and the remembered folder and tools stay as they
    // were.
    QCOMPARE(texts(s->messages), QStringList{FixedTexts::filled(FixedTexts::NotAMachine, "readme.txt")});
    QCOMPARE(list()->ListCount(), 0);
    QCOMPARE(window->VMs_FolderItem.absoluteFilePath(), s->documents);
    QVERIFY(!tool("Edit")->isEnabled());
}

void TestAddMachines::addPathWithAndWithoutSubfolders()
{
    const QDir root(docs(QStringLiteral("Tree")));
    writeFile(root.filePath(QStringLiteral("a.vmx")));
    writeFile(root.filePath(QStringLiteral("B.vmwarevm/B.vmx")));
    // A .vmx inside a bundle is never listed on its own: the bundle stands for it.
    writeFile(root.filePath(QStringLiteral("B.vmwarevm/inner/never.vmx")));
    writeFile(root.filePath(QStringLiteral("notes.txt")));
    writeFile(root.filePath(QStringLiteral("sub/c.vmx")));
    writeFile(root.filePath(QStringLiteral("sub/deeper/D.vmwarevm/D.vmx")));
    // Old.vmwarevm.backup is a plain folder, not a bundle, so e.vmx inside it is a machine of its
    // own.
    writeFile(root.filePath(QStringLiteral("Old.vmwarevm.backup/e.vmx")));

    s->folderAnswers.enqueue(root.path());
    // No to the subfolder question: only a and B, at the top level, are found.
    s->answers.enqueue(false);
    window->AddPath();
    QCOMPARE(texts(s->messages), (QStringList{FixedTexts::IncludeSubfoldersQuestion,
                                              FixedTexts::filled(FixedTexts::ManyAdded, "2"), Notice}));
    QCOMPARE(column(list(), 1), (QStringList{"a", "B"}));
    // The remembered folder becomes the folder that was chosen.
    QCOMPARE(window->VMs_FolderItem.absoluteFilePath(), root.path());
    QVERIFY(tool("Update")->isEnabled());
    QVERIFY(!tool("Run")->isEnabled());

    // With subfolders: the machines already listed are skipped silently and not counted.
    s->messages.clear();
    s->folderAnswers.enqueue(root.path());
    // Yes: the walk descends, and a and B are already listed and skipped, leaving e, c and D, a
    // count of 3.
    s->answers.enqueue(true);
    window->AddPath();
    QCOMPARE(texts(s->messages),
             (QStringList{FixedTexts::IncludeSubfoldersQuestion, FixedTexts::filled(FixedTexts::ManyAdded, "3")}));
    // A folder's own items come before its subfolders, which are taken in name order:
    // Old.vmwarevm.backup before sub, then sub's c before deeper's D.
    QCOMPARE(column(list(), 1), (QStringList{"a", "B", "e", "c", "D"}));
    // The path tag of a bundle is the bundle folder, not its .vmx.
    QCOMPARE(list()->CellTag(4, MachineCellTag::Path), root.filePath(QStringLiteral("sub/deeper/D.vmwarevm")));
}

void TestAddMachines::addPathFindingNothing()
{
    QVERIFY(QDir(s->documents).mkpath(QStringLiteral("Nothing/here")));
    window->VMs_FolderItem = QFileInfo(s->documents);
    s->folderAnswers.enqueue(docs(QStringLiteral("Nothing")));
    s->answers.enqueue(true);
    window->AddPath();
    // Finding nothing gives one message and leaves the remembered folder on documents.
    QCOMPARE(texts(s->messages), (QStringList{FixedTexts::IncludeSubfoldersQuestion, FixedTexts::NoneFound}));
    QCOMPARE(window->VMs_FolderItem.absoluteFilePath(), s->documents);
    QVERIFY(!tool("Edit")->isEnabled());

    // An empty folder answer is a cancelled pick: no question and no message follow.
    s->folderAnswers.enqueue(QString()); // cancelled
    window->AddPath();
    QCOMPARE(s->messages.size(), 2);
    // Both dialogs start in documents, because nothing was added the first time.
    QCOMPARE(s->dialogStartFolders, (QStringList{s->documents, s->documents}));
    QCOMPARE(s->dialogTitles, QStringList(2, FixedTexts::Title));
}

void TestAddMachines::walkSkipsLinksAndUnreadableItems()
{
    const QDir root(docs(QStringLiteral("Loop")));
    writeFile(root.filePath(QStringLiteral("a.vmx")));
    writeFile(root.filePath(QStringLiteral("sub/b.vmx")));
    // sub/up points back to the root, a loop a walk following folder links would never leave.
    QVERIFY(QFile::link(root.path(), root.filePath(QStringLiteral("sub/up"))));
    // again is a second route into sub; following it would list b twice.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("sub")), root.filePath(QStringLiteral("again"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("missing.vmx")), root.filePath(QStringLiteral("gone.vmx"))));
    // A link to an existing file is listed like the file, as alias; gone.vmx, which dangles, is
    // not.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("a.vmx")), root.filePath(QStringLiteral("alias.vmx"))));

    // A named pipe is never opened: reading it would wait for a writer.
    QCOMPARE(::mkfifo(QFile::encodeName(root.filePath(QStringLiteral("pipe.vmx"))).constData(), 0600), 0);

    window->AddVMs(root.path(), true);
    // b is listed once, reached only through the real sub folder.
    QCOMPARE(column(list(), 1), (QStringList{"a", "alias", "pipe", "b"}));
    QVERIFY(s->messages.isEmpty());

    // Root can read any folder, so the unreadable case is checked only for other users.
    if (::geteuid() != 0) {
        writeFile(root.filePath(QStringLiteral("closed/c.vmx")));
        // With every permission removed, closed cannot be read, so c is not found and the list
        // stays at four rows.
        QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("closed")), QFileDevice::Permissions()));
        window->AddVMs(root.path(), true);
        // Permissions are restored so the temporary folder can be removed.
        QFile::setPermissions(root.filePath(QStringLiteral("closed")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(list()->ListCount(), 4);
    }
}

void TestAddMachines::dropCounts_data()
{
    QTest::addColumn<QStringList>("items"); // relative to the documents folder
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("added");
    // known.vmx is listed already and notes.txt is no machine, so nothing is added and the drop
    // says so.
    QTest::newRow("nothing new") << QStringList{"Drop/known.vmx", "Drop/notes.txt"} << FixedTexts::NoneFound << 0;
    QTest::newRow("one") << QStringList{"Drop/new.vmx"} << FixedTexts::OneAdded << 1;
    // The copy of "known" inside f1 is skipped without a word and not counted.
    QTest::newRow("two folders") << QStringList{"Drop/f1", "Drop/f2"} << FixedTexts::filled(FixedTexts::ManyAdded, "3")
                                 << 3;
    // X plus f1's a and b make three; f1's known is skipped.
    QTest::newRow("bundle and folder") << QStringList{"Drop/f2/X.vmwarevm", "Drop/f1"}
                                       << FixedTexts::filled(FixedTexts::ManyAdded, "3") << 3;
}

void TestAddMachines::dropCounts()
{
    QFETCH(QStringList, items);
    QFETCH(QString, message);
    QFETCH(int, added);
    // The whole tree is written for every row, so rows differ only in what is dropped.
    for (const char *file : {"Drop/known.vmx", "Drop/notes.txt", "Drop/new.vmx", "Drop/f1/a.vmx", "Drop/f1/sub/b.vmx",
                             "Drop/f1/known.vmx", "Drop/f2/X.vmwarevm/X.vmx"})
        writeFile(docs(QString::fromLatin1(file)));
    window->AddVM(docs(QStringLiteral("Drop/known.vmx")), false);
    // Both known machines are listed first, so a drop counts them as already added.
    window->AddVM(docs(QStringLiteral("Drop/f1/known.vmx")), false);
    QCOMPARE(list()->ListCount(), 2);

    QStringList paths;
    for (const QString &item : items)
        paths.append(docs(item));
    window->VM_Listbox_DropObject(paths);
    // The list held machines before: no guest login notice.
    QCOMPARE(texts(s->messages), QStringList{message});
    QCOMPARE(list()->ListCount(), 2 + added);
    // Edit is on only when the drop added something.
    QCOMPARE(tool("Edit")->isEnabled(), added > 0);
    QVERIFY(!tool("Stop")->isEnabled());
}

void TestAddMachines::dropIsHandledAfterTheDropEvent()
{
    writeFile(docs(QStringLiteral("Drop/f1/a.vmx")));
    writeFile(docs(QStringLiteral("Drop/f2/X.vmwarevm/X.vmx")), vmx("Ten"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(docs(QStringLiteral("Drop/f1"))), QUrl::fromLocalFile(docs(QStringLiteral("Drop/f2")))});
    QWidget *target = list()->View()->viewport();
    const QPoint at(20, 20);
    // The enter event must be accepted before the view will take the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    // Nothing yet: the messages must not run inside the drop.
    QCOMPARE(list()->ListCount(), 0);
    QVERIFY(s->messages.isEmpty());
    // The adding runs on a later event-loop turn; QTRY waits for it.
    QTRY_COMPARE(list()->ListCount(), 2);
    // The list was empty, so the notice follows the count.
    QCOMPARE(texts(s->messages), (QStringList{FixedTexts::filled(FixedTexts::ManyAdded, "2"), Notice}));
    QCOMPARE(column(list(), 1), (QStringList{"a", "X (Ten)"}));

    // Files of other kinds are not taken.
    QMimeData other;
    // The refusal comes from the file's kind, not from the file being absent, since it is written
    // before the enter event.
    other.setUrls({QUrl::fromLocalFile(docs(QStringLiteral("notes.txt")))});
    writeFile(docs(QStringLiteral("notes.txt")));
    QDragEnterEvent enterOther(at, Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enterOther);
    QVERIFY(!enterOther.isAccepted());
}

void TestAddMachines::dropWhileAddIsDisabled()
{
    writeFile(docs(QStringLiteral("Drop/a.vmx")));
    // With Add disabled, a drop is ignored without any message.
    tool("Add")->setEnabled(false);
    window->VM_Listbox_DropObject({docs(QStringLiteral("Drop/a.vmx"))});
    QCOMPARE(list()->ListCount(), 0);
    QVERIFY(s->messages.isEmpty());
    tool("Add")->setEnabled(true);
    window->VM_Listbox_DropObject({docs(QStringLiteral("Drop/a.vmx"))});
    QCOMPARE(list()->ListCount(), 1);
}

void TestAddMachines::newRowIsScrolledIntoView()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Ten rows put straight into the list, m0 to m9, without AddVM.
    for (int i = 0; i < 10; ++i)
        list()->AddRow({QString(), QStringLiteral("m%1").arg(i), QStringLiteral("~"), QString()});
    const int rowHeight = list()->RowHeight();
    QVERIFY(rowHeight > 0);
    // Five whole rows and a part of one.
    list()->resize(list()->width(), list()->HeaderHeight() + 5 * rowHeight + rowHeight / 2);
    writeFile(docs(QStringLiteral("Lab/eleven.vmx")));
    window->AddVM(docs(QStringLiteral("Lab/eleven.vmx")), false);
    QCOMPARE(list()->LastIndex(), 10);
    // The new row at index 10 becomes the last whole row, so with five whole rows showing, row 6
    // is at the top.
    QTRY_COMPARE(list()->View()->indexAt(QPoint(1, 1)).row(), 6);
}

void TestAddMachines::bundleCanBeChosenInTheDialog()
{
    const QString bundle = docs(QStringLiteral("Pick/Win7.vmwarevm"));
    writeFile(bundle + QStringLiteral("/Win7.vmx"));
    writeFile(docs(QStringLiteral("Pick/plain/a.vmx")));
    const QString filter = VirtualMachineFileType::Instance().DialogFilter();
    // Bundles appear in the filter beside the two file kinds.
    QCOMPARE(filter, QStringLiteral("Virtual Machine (*.vmx *.vmtm *.vmwarevm)"));

    {
        MachineFileDialog dialog(nullptr, QStringLiteral("Zelquorn"), docs(QStringLiteral("Pick")), filter);
        dialog.open();
        // Selecting a bundle and accepting returns the bundle itself as the chosen file.
        dialog.selectFile(bundle);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Chosen(), bundle);
    }
    {
        // Entering a bundle picks it instead of browsing into it; a plain folder is browsed.
        MachineFileDialog dialog(nullptr, QStringLiteral("Zelquorn"), docs(QStringLiteral("Pick")), filter);
        dialog.open();
        dialog.selectFile(docs(QStringLiteral("Pick/plain")));
        dialog.accept();
        // Accepting a plain folder browses into it: the dialog stays open and nothing is chosen.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.Chosen(), QString());
        dialog.selectFile(docs(QStringLiteral("Pick/plain/a.vmx")));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Chosen(), docs(QStringLiteral("Pick/plain/a.vmx")));
    }
}

QTEST_MAIN(TestAddMachines)
#include "test_add_machines.moc"
