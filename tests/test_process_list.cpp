/*
 * Checks the main window's process list: its six headings and starting sort column, ordering of
 * the Id column by number through Process_Listbox_CompareRows with equal keys kept in place, text
 * order on every other column, and grey shading of odd rows. The shading is checked by calling
 * Process_Listbox_CellBackgroundPaint on a plain image and by grabbing the list's viewport on
 * screen. Each test starts from the empty list the fixture builds.
 */
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/AppFixture.h"
#include "toolkit/ListBox.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QTest>
#include <QTreeView>

class TestProcessList : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void headingsAndSortColumn();
    void idSortsByNumber_data();
    void idSortsByNumber();
    void equalIdsCompareEqual();
    void otherColumnsUseTextOrder();
    void shadingHook();
    void shadedRowsOnScreen();

private:
    ListBox *list = nullptr;
    void addProcess(const QString &id, const QString &owner, const QString &machine = QStringLiteral("VM"));
    QStringList column(int c) const;
    QRgb pixelIn(int row, int column); // the background of a cell, right of any text
};

void TestProcessList::init()
{
    prepare();
    build();
    // The list is taken from the window built by the fixture, so each test starts with no rows.
    list = window->Process_Listbox();
}

void TestProcessList::cleanup()
{
    tearDown();
}

void TestProcessList::addProcess(const QString &id, const QString &owner, const QString &machine)
{
    // Six cells in column order: id, owner, command, machine, path and an empty remote host.
    list->AddRow({id, owner, QStringLiteral("/bin/x"), machine, QStringLiteral("~/VMs/x.vmx"), QString()});
}

QStringList TestProcessList::column(int c) const
{
    // Cells are read top to bottom as the list holds them now, so after a sort they show the new
    // order.
    QStringList cells;
    for (int row = 0; row < list->ListCount(); ++row)
        cells << list->Cell(row, c);
    return cells;
}

void TestProcessList::headingsAndSortColumn()
{
    QCOMPARE(list->ColumnCount(), 6);
    const QStringList expected{"Id", "Owner", "Command", "Virtual Machine", "Path", "Remote Host"};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(list->Heading(c), expected.at(c));
    // Column 5, Remote Host, is the sort column before any heading is pressed.
    QCOMPARE(list->SortColumn(), 5);
    QVERIFY(list->SortAscending()); // as a first click on the heading gives
    QCOMPARE(list->ListCount(), 0);
}

void TestProcessList::idSortsByNumber_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("ascending");
    // By text the order would be "10", "100", "9".
    QTest::newRow("9 10 100") << QStringList{"100", "9", "10"} << QStringList{"9", "10", "100"};
    // "abc", "nan" and the empty id all count as 0 and stay in the order they were added, ahead of
    // 2 and 7.
    QTest::newRow("not numbers count as 0, in their order")
        << QStringList{"7", "abc", "nan", "", "2"} << QStringList{"abc", "nan", "", "2", "7"};
}

void TestProcessList::idSortsByNumber()
{
    QFETCH(QStringList, ids);
    QFETCH(QStringList, ascending);
    for (const QString &id : ids)
        addProcess(id, QStringLiteral("root"));
    // The first press sorts ascending; the second press below turns it to descending.
    list->PressHeader(ProcessCell::Id);
    QCOMPARE(list->SortColumn(), ProcessCell::Id);
    QCOMPARE(column(ProcessCell::Id), ascending);
    list->PressHeader(ProcessCell::Id);
    QVERIFY(!list->SortAscending());
    QStringList descending;
    // Equal keys keep their order in both directions (stable sort).
    for (int i = ascending.size() - 1; i >= 0; --i)
        descending << ascending.at(i);
    // Reversing would also reverse the three zero keys, but a stable sort keeps them as added,
    // after 7 and 2.
    if (ids.contains(QStringLiteral("abc")))
        descending = QStringList{"7", "2", "abc", "nan", ""};
    QCOMPARE(column(ProcessCell::Id), descending);
}

void TestProcessList::equalIdsCompareEqual()
{
    addProcess(QStringLiteral("42"), QStringLiteral("root"), QStringLiteral("A"));
    addProcess(QStringLiteral("42"), QStringLiteral("root"), QStringLiteral("B"));
    addProcess(QStringLiteral("41"), QStringLiteral("root"), QStringLiteral("C"));
    // 99 shows whether the compare wrote a result at all.
    int result = 99;
    // On the Id column the compare answers with 0, 1 or -1: 42 against 42 gives 0, 42 against 41
    // gives 1, 41 against 42 gives -1.
    QVERIFY(window->Process_Listbox_CompareRows(0, 1, ProcessCell::Id, result));
    QCOMPARE(result, 0);
    QVERIFY(window->Process_Listbox_CompareRows(0, 2, ProcessCell::Id, result));
    QCOMPARE(result, 1);
    QVERIFY(window->Process_Listbox_CompareRows(2, 0, ProcessCell::Id, result));
    QCOMPARE(result, -1);
    list->PressHeader(ProcessCell::Id);
    // C with 41 comes first; A and B, both 42, keep the order they were added in.
    QCOMPARE(column(ProcessCell::DisplayName), (QStringList{"C", "A", "B"}));
}

void TestProcessList::otherColumnsUseTextOrder()
{
    addProcess(QStringLiteral("9"), QStringLiteral("bob"));
    addProcess(QStringLiteral("10"), QStringLiteral("Alice"));
    addProcess(QStringLiteral("100"), QStringLiteral("carl"));
    for (int c = 1; c < 6; ++c) {
        int result = 99;
        // On every other column the compare returns false and leaves the result at 99.
        QVERIFY(!window->Process_Listbox_CompareRows(0, 1, c, result));
        QCOMPARE(result, 99);
    }
    list->PressHeader(ProcessCell::Owner);
    // Sorted by owner, the rows follow the owner text.
    QCOMPARE(column(ProcessCell::Owner), (QStringList{"Alice", "bob", "carl"}));
    // Text order on the Id column's neighbours would put "10" before "9"; the Owner sort did not
    // touch the numbers' own order.
    QCOMPARE(column(ProcessCell::Id), (QStringList{"10", "9", "100"}));
}

void TestProcessList::shadingHook()
{
    const QColor grey(239, 239, 239);
    // Rows 0 to 3 and 1001 cover both parities, and 1001 is far past any row in the list: 1001 % 2
    // = 1, so it expects grey.
    for (int row : {0, 1, 2, 3, 1001}) {
        for (int c : {0, 5}) {
            // A white 40 by 16 image with the cell at x 10 to 29; pixel (15, 5) is inside the cell
            // and (5, 5) left of it.
            QImage image(40, 16, QImage::Format_RGB32);
            image.fill(Qt::white);
            bool handled = true;
            {
                // The painter lives in its own block so it is finished before the pixels are read.
                QPainter painter(&image);
                handled = window->Process_Listbox_CellBackgroundPaint(painter, QRect(10, 2, 20, 10), row, c);
            }
            QVERIFY(!handled); // the list's own selection highlight still follows
            const QColor inside = image.pixelColor(15, 5);
            QCOMPARE(inside, row % 2 ? grey : QColor(Qt::white));
            QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white)); // only the cell
        }
    }
}

QRgb TestProcessList::pixelIn(int row, int c)
{
    QTreeView *view = list->View();
    // The cell's rectangle in viewport coordinates, read from the model index of that row and
    // column.
    const QRect cell = view->visualRect(view->model()->index(row, c));
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Two pixels left of the cell's right edge, halfway down, so the text at the left of the cell
    // does not hit the sample.
    return image.pixel(cell.right() - 2, cell.center().y());
}

void TestProcessList::shadedRowsOnScreen()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Added as 300, 100, 200, 400; rows 1 and 3 are odd and get grey.
    for (const char *id : {"300", "100", "200", "400"})
        addProcess(QString::fromLatin1(id), QStringLiteral("root"));
    const QRgb grey = qRgb(239, 239, 239);
    QCOMPARE(pixelIn(1, 5), grey);
    QCOMPARE(pixelIn(3, 2), grey);
    QVERIFY(pixelIn(0, 5) != grey);
    QVERIFY(pixelIn(2, 5) != grey);

    // Stripes go by position, not by content.
    list->PressHeader(ProcessCell::Id);
    // After sorting, the rows hold other ids, yet row 1 stays grey and row 0 does not.
    QCOMPARE(column(ProcessCell::Id), (QStringList{"100", "200", "300", "400"}));
    QCOMPARE(pixelIn(1, 5), grey);
    QVERIFY(pixelIn(0, 5) != grey);

    // Below the last row the stripes go on.
    QTreeView *view = list->View();
    // The last row's rectangle gives the row height used to sample the empty area below it.
    const QRect last = view->visualRect(view->model()->index(3, 5));
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int x = last.right() - 2;
    // For rows 20 px high ending at y, row 4 is sampled at y + 11 and row 5 at y + 31; the even
    // slot stays unshaded and the odd slot is grey.
    QVERIFY(image.pixel(x, last.bottom() + 1 + last.height() / 2) != grey);                // row 4
    QCOMPARE(image.pixel(x, last.bottom() + 1 + last.height() + last.height() / 2), grey); // row 5

    // A selected odd row shows the highlight, not the grey.
    list->SetSelected(1, true);
    // Row 1 is odd and was grey before it was selected.
    QVERIFY(pixelIn(1, 5) != grey);
}

QTEST_MAIN(TestProcessList)
#include "test_process_list.moc"
