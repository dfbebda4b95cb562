/*
 * Tests drive a ListBox through its own calls and through its tree view, checking that sorting,
 * moving, dragging and removing rows carry each row's cells, tags, help tag and selection along as
 * one unit. The helper rows write their id into every tag, so any piece left behind on another row
 * fails VerifyRowsIntact. The drag tests build mime data from the view's own model and send an
 * enter event and then a drop event to the viewport, as a real drag would. Other tests cover the
 * compare hook, file drops, the rich-text tool tip's layout, the paint hooks over rows and over
 * the empty area below them, the mouse and key hooks, and column widths.
 */
#include "toolkit/ListBox.h"

#include <QAbstractItemModel>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <memory>

namespace {
// Rows "key|id": the key in column 1 decides the order, the id (column 0) tells the rows apart; each
// row's tags and help tag carry its id so that a tag left behind shows.
void AddTaggedRow(ListBox &list, const QString &id, const QString &key)
{
    // Column 1 holds the sort key, and column 2 holds "p" plus the id, so that a cell's text can
    // be checked as well as its tags.
    list.AddRow({id, key, "p" + id});
    // The tags are set on the row that LastIndex reports, which is the row this call has just
    // added.
    const int row = list.LastIndex();
    list.SetCellTag(row, 1, "name" + id);
    list.SetCellTag(row, 2, "path" + id);
    list.SetCellHelpTag(row, 1, "help" + id);
    list.SetRowTag(row, "tag" + id);
}

// Gives the column 0 ids in display order, joined by commas, for example "2,4,1,5,3".
QString Ids(const ListBox &list)
{
    QStringList ids;
    for (int row = 0; row < list.ListCount(); ++row)
        ids.append(list.Cell(row, 0));
    return ids.join(',');
}

// Each row's other cells and tags are compared with the id in its column 0, so a tag that moved
// without its row shows up as a mismatch.
void VerifyRowsIntact(const ListBox &list)
{
    for (int row = 0; row < list.ListCount(); ++row) {
        const QString id = list.Cell(row, 0);
        QCOMPARE(list.Cell(row, 2), "p" + id);
        QCOMPARE(list.CellTag(row, 1), "name" + id);
        QCOMPARE(list.CellTag(row, 2), "path" + id);
        QCOMPARE(list.CellHelpTag(row, 1), "help" + id);
        QCOMPARE(list.RowTag(row), "tag" + id);
    }
}

// The ids are listed in display order, not in the order the rows were selected.
QStringList SelectedIds(const ListBox &list)
{
    QStringList ids;
    for (int row = 0; row < list.ListCount(); ++row) {
        if (list.Selected(row))
            ids.append(list.Cell(row, 0));
    }
    return ids;
}

// A drop reaches only the widget that accepted the drag's entry, as in a real drag. Takes `data`.
void Drop(QWidget *target, QPoint at, QMimeData *data, Qt::DropActions actions, QDropEvent **kept = nullptr)
{
    // The mime data is freed here after both events; the events only point at it.
    std::unique_ptr<QMimeData> owned(data);
    QMimeData *mime = owned.get();
    QDragEnterEvent enter(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
    // Events are built already accepted. Clearing the flag means that the state after sending
    // shows what the widget decided, as in a real drag.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(target, &enter);
    // The drop event is made on the heap so that, through `kept`, the caller can read its accepted
    // state and drop action afterwards; the caller must then delete it.
    auto *event = new QDropEvent(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
    event->setAccepted(false);
    QCoreApplication::sendEvent(target, event);
    if (kept)
        *kept = event;
    else
        delete event;
}
} // namespace

class TestListBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headingSortKeepsRowsWhole();
    void compareHookAndTextOrder_data();
    void compareHookAndTextOrder();
    void rowsAddedAfterSortGoToTheEnd();
    void moveRowsKeepsRowsWhole();
    void dragDropOnViewMovesRows();
    void dragDisabledRejectsRowDrops();
    void removeRowsAndLastIndex();
    void fileDrops();
    void toolTipIsPlainText_data();
    void toolTipIsPlainText();
    void paintHooksShadeRowsAndEmptyArea();
    void userInput();
    void columnWidths();
};

// Keys b, A, c, a and B on ids 1 to 5 make two pairs of keys that are equal if case is ignored,
// which tests that the sort keeps equal keys in their earlier order.
void TestListBox::headingSortKeepsRowsWhole()
{
    ListBox list(3);
    AddTaggedRow(list, "1", "b");
    AddTaggedRow(list, "2", "A");
    AddTaggedRow(list, "3", "c");
    AddTaggedRow(list, "4", "a");
    AddTaggedRow(list, "5", "B");
    list.SetSelected(2, true); // id 3
    list.SetSelected(3, true); // id 4
    QSignalSpy reordered(&list, &ListBox::RowsReordered);
    QSignalSpy selection(&list, &ListBox::SelectionChanged);

    list.PressHeader(1);
    QCOMPARE(list.SortColumn(), 1);
    QVERIFY(list.SortAscending());
    // Equal keys (ignoring case) keep their previous order.
    QCOMPARE(Ids(list), "2,4,1,5,3");
    VerifyRowsIntact(list);
    // The selection follows the rows: ids 4 and 3 are now at rows 1 and 4, so they are listed as
    // "4,3".
    QCOMPARE(SelectedIds(list), QStringList({"4", "3"}));
    QCOMPARE(list.SelCount(), 2);
    // ListIndex moves with id 4, the row selected last, from row 3 to row 1.
    QCOMPARE(list.ListIndex(), 1);
    QCOMPARE(list.View()->header()->sortIndicatorSection(), 1);
    QCOMPARE(list.View()->header()->sortIndicatorOrder(), Qt::AscendingOrder);

    list.PressHeader(1);
    QVERIFY(!list.SortAscending());
    // Descending puts c, then b, then a. Within the b pair and the a pair, the ids keep their
    // earlier order (1,5 and 2,4); they are not reversed.
    QCOMPARE(Ids(list), "3,1,5,2,4");
    VerifyRowsIntact(list);
    QCOMPARE(SelectedIds(list), QStringList({"3", "4"}));
    QCOMPARE(list.View()->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // A new column starts ascending again.
    list.PressHeader(0);
    QVERIFY(list.SortAscending());
    // Column 0 holds the ids, so sorting it brings back the order the rows were added in.
    QCOMPARE(Ids(list), "1,2,3,4,5");
    VerifyRowsIntact(list);

    // Three sorts moved rows. Moving selected rows is not counted as a selection change.
    QCOMPARE(reordered.count(), 3);
    QCOMPARE(selection.count(), 0);

    // A sort that leaves the order as it is tells nobody.
    list.PressHeader(2);
    // Column 2 reads p1 to p5, which is already ascending after the column 0 sort, so the sort
    // changes no row and RowsReordered is not sent.
    QCOMPARE(list.SortColumn(), 2);
    QCOMPARE(reordered.count(), 3);
}

void TestListBox::compareHookAndTextOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("expected");
    // The hook compares numbers, so 9 sorts before 10 and 100. Text order would put "10" and "100"
    // first.
    QTest::newRow("numeric ids") << 0 << QStringList{"100", "9", "10", "9"} << QStringList{"9", "9", "10", "100"};
    QStringList many, manySorted;
    for (int i = 0; i < 60; ++i)
        many.append(QString::number(i % 3) + "." + QString::number(100 + i));
    // The expected list is built key by key; within each key the rows keep their input order.
    for (int key = 0; key < 3; ++key) {
        for (int i = key; i < 60; i += 3)
            manySorted.append(QString::number(key) + "." + QString::number(100 + i));
    }
    // Only the part before the dot counts for the hook: equal keys keep their order.
    QTest::newRow("stable for equal keys") << 0 << many << manySorted;
    // Column 1 falls back to text order ignoring case: "10" comes before "9" as text, and "Alpha"
    // and "ALPHA" are equal, so they keep their input order.
    QTest::newRow("text, ignoring case") << 1 << QStringList{"beta", "Alpha", "alpha2", "ALPHA", "10", "9"}
                                         << QStringList{"10", "9", "Alpha", "ALPHA", "alpha2", "beta"};
}

void TestListBox::compareHookAndTextOrder()
{
    QFETCH(int, column);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, expected);
    ListBox list(2);
    int hookCalls = 0;
    // The hook takes over column 0 only. For any other column it returns false, and the list
    // compares the text itself. hookCalls > 0 shows the hook is asked for every sort.
    list.CompareRows = [&](int row1, int row2, int col, int &result) {
        ++hookCalls;
        if (col != 0)
            return false;
        // The text before the first dot is the key, so "2.105" compares as 2.
        const double a = list.Cell(row1, 0).section('.', 0, 0).toDouble();
        const double b = list.Cell(row2, 0).section('.', 0, 0).toDouble();
        result = a == b ? 0 : (a > b ? 1 : -1);
        return true;
    };
    for (const QString &cell : cells)
        list.AddRow({cell, cell});
    list.PressHeader(column);
    QStringList got;
    for (int row = 0; row < list.ListCount(); ++row)
        got.append(list.Cell(row, column));
    QCOMPARE(got, expected);
    QVERIFY(hookCalls > 0);
}

void TestListBox::rowsAddedAfterSortGoToTheEnd()
{
    ListBox list(4);
    // The sort column is set while the list is still empty. The rows added after it are not placed
    // by their column 3 text (z, a, m, empty) but are appended in the order they were added.
    list.PressHeader(3); // empty list, as at open
    QCOMPARE(list.SortColumn(), 3);
    list.AddRow({"", "b", "", "z"});
    list.AddRow({"", "a", "", "a"});
    // The second row passed to AddRows has only two cells; the list pads it to four.
    list.AddRows({{"", "c", "", "m"}, {"", "d"}});
    QCOMPARE(list.ListCount(), 4);
    QCOMPARE(list.LastIndex(), 3);
    QCOMPARE(list.Cell(0, 1), "b");
    QCOMPARE(list.Cell(1, 1), "a");
    QCOMPARE(list.Cell(2, 1), "c");
    QCOMPARE(list.Cell(3, 1), "d");
    QCOMPARE(list.Cell(3, 3), QString()); // short rows are padded
}

void TestListBox::moveRowsKeepsRowsWhole()
{
    ListBox list(3);
    list.SetDragReorder(true);
    for (int i = 0; i < 5; ++i)
        AddTaggedRow(list, QString::number(i), "k");
    list.SetSelected(0, true);
    list.SetSelected(2, true);
    QSignalSpy reordered(&list, &ListBox::RowsReordered);
    QSignalSpy selection(&list, &ListBox::SelectionChanged);

    // The target index counts in the old rows. Ids 0 and 2 go before old row 4 (id 4), and ids 1
    // and 3 close up ahead of them: "1,3,0,2,4".
    list.MoveRows({0, 2}, 4);
    QCOMPARE(Ids(list), "1,3,0,2,4");
    VerifyRowsIntact(list);
    QCOMPARE(SelectedIds(list), QStringList({"0", "2"}));
    QCOMPARE(list.LastIndex(), 4); // the row added last stays the same row

    // Row 3 now holds id 2, which moves to the front.
    list.MoveRows({3}, 0);
    QCOMPARE(Ids(list), "2,1,3,0,4");
    // Moving the last row to the end leaves the order as it is, so this call sends no
    // RowsReordered; that is why the count is 2.
    list.MoveRows({4}, list.ListCount());
    QCOMPARE(Ids(list), "2,1,3,0,4");
    VerifyRowsIntact(list);

    QCOMPARE(reordered.count(), 2);
    QCOMPARE(selection.count(), 0);
}

void TestListBox::dragDropOnViewMovesRows()
{
    ListBox list(3);
    list.SetDragReorder(true);
    list.resize(300, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < 5; ++i)
        AddTaggedRow(list, QString::number(i), "k");
    list.SetSelected(3, true);
    list.SetSelected(4, true);
    QSignalSpy reordered(&list, &ListBox::RowsReordered);

    QTreeView *view = list.View();
    QAbstractItemModel *model = view->model();
    // Rows can be dragged only after SetDragReorder(true); the next test checks the case without
    // it.
    QVERIFY(model->flags(model->index(3, 0)) & Qt::ItemIsDragEnabled);
    const QRect row1 = view->visualRect(model->index(1, 0));

    // Into the upper half of row 1: the dragged rows stand before it.
    QDropEvent *event = nullptr;
    // The drop point is 2 pixels into row 1, in its upper half. The mime data comes from the
    // view's selected rows, which hold ids 3 and 4.
    Drop(view->viewport(), row1.topLeft() + QPoint(5, 2), model->mimeData(view->selectionModel()->selectedRows()),
         Qt::MoveAction, &event);
    QVERIFY(event->isAccepted());
    QCOMPARE(event->dropAction(), Qt::MoveAction);
    delete event;
    // Ids 3 and 4 now stand before id 1, and ids 1 and 2 follow them.
    QCOMPARE(Ids(list), "0,3,4,1,2");
    VerifyRowsIntact(list);
    QCOMPARE(SelectedIds(list), QStringList({"3", "4"}));
    QCOMPARE(reordered.count(), 1);

    // Below the last row: to the end.
    list.ClearSelection();
    list.SetSelected(0, true);
    const QRect last = view->visualRect(model->index(4, 0));
    // The point lies 20 pixels below the last row, outside every row, and a drop there appends the
    // dragged rows.
    Drop(view->viewport(), QPoint(5, last.bottom() + 20), model->mimeData(view->selectionModel()->selectedRows()),
         Qt::MoveAction);
    QCOMPARE(Ids(list), "3,4,1,2,0");
    VerifyRowsIntact(list);
    QCOMPARE(SelectedIds(list), QStringList({"0"}));
}

void TestListBox::dragDisabledRejectsRowDrops()
{
    ListBox list(2);
    list.resize(300, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.AddRow({"0"});
    list.AddRow({"1"});
    QTreeView *view = list.View();
    QAbstractItemModel *model = view->model();
    // Without SetDragReorder, items are not draggable and the view has dragging turned off. A drop
    // of this list's own row data then changes nothing.
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsDragEnabled));
    QVERIFY(!view->dragEnabled());
    Drop(view->viewport(), QPoint(5, 200), model->mimeData({model->index(0, 0)}), Qt::MoveAction);
    QCOMPARE(list.Cell(0, 0), "0");

    // Rows of another list never land here.
    ListBox other(2);
    other.SetDragReorder(true);
    list.SetDragReorder(true);
    other.AddRow({"x"});
    // Both lists now allow reordering, but rows dragged from another list are refused: neither
    // list gains or loses a row.
    Drop(view->viewport(), QPoint(5, 200), other.View()->model()->mimeData({other.View()->model()->index(0, 0)}),
         Qt::MoveAction);
    QCOMPARE(list.ListCount(), 2);
    QCOMPARE(other.ListCount(), 1);
    QCOMPARE(Ids(list), "0,1");
}

void TestListBox::removeRowsAndLastIndex()
{
    ListBox list(2);
    // An empty list reports -1 for both the last added row and the current row.
    QCOMPARE(list.LastIndex(), -1);
    QCOMPARE(list.ListIndex(), -1);
    for (int i = 0; i < 4; ++i)
        list.AddRow({QString::number(i)});
    // A row that was never given tags reads back empty strings.
    QCOMPARE(list.RowTag(1), QString());
    QCOMPARE(list.CellTag(1, 1), QString());
    list.SetSelected(2, true);
    QSignalSpy selection(&list, &ListBox::SelectionChanged);

    // Removing row 0 shifts the selected row from 2 to 1. The set of selected rows does not
    // change, so no SelectionChanged is sent.
    list.RemoveRow(0);
    QCOMPARE(Ids(list), "1,2,3");
    QCOMPARE(list.LastIndex(), 2);
    QCOMPARE(list.ListIndex(), 1);
    QCOMPARE(selection.count(), 0);

    // Removing the selected row empties the selection and sends one SelectionChanged.
    list.RemoveRow(1); // the selected one
    QCOMPARE(list.SelCount(), 0);
    QCOMPARE(selection.count(), 1);
    list.RemoveRow(7); // out of range: nothing
    QCOMPARE(Ids(list), "1,3");

    list.SelectAll();
    QCOMPARE(list.SelCount(), 2);
    selection.clear();
    // DeleteAllRows drops the selection with a single signal, and LastIndex goes back to -1.
    list.DeleteAllRows();
    QCOMPARE(list.ListCount(), 0);
    QCOMPARE(list.LastIndex(), -1);
    QCOMPARE(list.SelCount(), 0);
    QCOMPARE(selection.count(), 1);
    list.AddRow({"new"});
    QCOMPARE(list.LastIndex(), 0);
    // The new row reuses index 0 but carries none of the old row 0's tags.
    QCOMPARE(list.RowTag(0), QString());
}

void TestListBox::fileDrops()
{
    ListBox list(2);
    list.resize(300, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QWidget *viewport = list.View()->viewport();
    QSignalSpy dropped(&list, &ListBox::FilesDropped);

    // The mime data is made on the heap because Drop takes ownership of it.
    auto mime = [](const QList<QUrl> &urls) {
        auto *data = new QMimeData;
        data->setUrls(urls);
        return data;
    };
    // Without a filter nothing is taken. The signal is posted: one sent for this drop would come
    // before the last drop's, which the end checks.
    Drop(viewport, QPoint(5, 5), mime({QUrl::fromLocalFile("/vms/a.vmx")}), Qt::CopyAction | Qt::MoveAction);

    list.SetFileDropFilter([](const QString &path) { return path.endsWith(".vmx", Qt::CaseInsensitive); });
    QDropEvent *event = nullptr;
    // When no path passes the filter, the drop is refused.
    Drop(viewport, QPoint(5, 5), mime({QUrl::fromLocalFile("/vms/notes.txt")}), Qt::CopyAction | Qt::MoveAction,
         &event);
    QVERIFY(!event->isAccepted());
    delete event;

    // The drop mixes a rejected file, a non-local URL, a matching file whose name is upper case,
    // and a folder.
    Drop(viewport, QPoint(5, 5),
         mime({QUrl::fromLocalFile("/vms/notes.txt"), QUrl("https://host/x.vmx"), QUrl::fromLocalFile("/vms/B.VMX"),
               QUrl::fromLocalFile("/vms/dir")}),
         Qt::CopyAction | Qt::MoveAction, &event);
    QVERIFY(event->isAccepted());
    QCOMPARE(event->dropAction(), Qt::CopyAction); // a move would let the source delete the files
    delete event;
    QVERIFY(dropped.wait(1000));
    QCOMPARE(dropped.count(), 1);
    // Once the drop is taken, the signal carries every local path in it, including the ones the
    // filter rejects, in drop order. The https URL is left out.
    QCOMPARE(dropped.at(0).at(0).toStringList(), QStringList({"/vms/notes.txt", "/vms/B.VMX", "/vms/dir"}));
    // Dropped files add no rows by themselves.
    QCOMPARE(list.ListCount(), 0);
}

void TestListBox::toolTipIsPlainText_data()
{
    QTest::addColumn<QString>("help");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("markup, two lines, double blank") << "<b>Not bold</b> & \"quoted\"\nsecond  line" << false;
    QTest::newRow("a capture's error")
        << "Error: The encryption password is incorrect.\nError:  The virtual machine cannot be found." << false;
    // The long line, repeated 20 times, is wider than half the screen, so this row is expected to
    // wrap.
    QTest::newRow("a line wider than half the screen")
        << "Error: " + QString("The guest did not answer in time. ").repeated(20) + "\nlast line" << true;
}

// The tip is rich text, so that a help tag that looks like markup shows as it stands; Qt lays rich
// text out in a narrow column unless told otherwise. Laid out as the tool tip does (adjustSize), each
// line keeps its natural width and only a line wider than about half the screen wraps.
void TestListBox::toolTipIsPlainText()
{
    QFETCH(QString, help);
    QFETCH(bool, wraps);
    ListBox list(2);
    list.AddRow({"a", "b"});
    list.SetCellHelpTag(0, 1, help);
    const QAbstractItemModel *model = list.View()->model();
    // Column 0 has no help tag, so it has no tool tip value at all.
    QVERIFY(!model->data(model->index(0, 0), Qt::ToolTipRole).isValid());
    const QString tip = model->data(model->index(0, 1), Qt::ToolTipRole).toString();
    // Even plain help text comes back as rich text.
    QVERIFY(Qt::mightBeRichText(tip));
    QTextDocument document;
    document.setDefaultFont(QToolTip::font());
    document.setHtml(tip);
    const QString plain = document.toPlainText(); // a table stands between two empty blocks
    QVERIFY2(plain == help || plain == QLatin1Char('\n') + help + QLatin1Char('\n'), qPrintable(plain));

    document.adjustSize();
    int lines = 0;
    // Empty blocks, such as those around a table, add no lines to the count.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.text().isEmpty() ? 0 : block.layout()->lineCount();
    // One line per newline plus one, so the first data row expects 2.
    const int helpLines = int(help.count(QLatin1Char('\n'))) + 1;
    const qreal halfScreen = list.screen()->availableGeometry().width() / 2.0;
    // The ideal width less both margins is the width the text itself needs.
    const qreal width = document.idealWidth() - 2 * document.documentMargin();
    QVERIFY2(width <= halfScreen, qPrintable(QString::number(width)));
    if (wraps) {
        QVERIFY2(lines > helpLines, qPrintable(QString::number(lines)));
        // In the wrapping case, the column grew close to the half-screen limit before it wrapped,
        // instead of staying narrow.
        QVERIFY2(width >= 0.9 * halfScreen, qPrintable(QString::number(width)));
    } else {
        QCOMPARE(lines, helpLines);
    }
}

void TestListBox::paintHooksShadeRowsAndEmptyArea()
{
    ListBox list(2);
    list.resize(300, 300);
    const QColor grey(239, 239, 239);
    // The background hook shades every odd row grey.
    list.CellBackgroundPaint = [&](QPainter &painter, const QRect &cell, int row, int) {
        if (row % 2 != 0)
            painter.fillRect(cell, grey);
        return false;
    };
    QList<QPoint> textCells;
    const QColor green(0, 192, 0);
    // The text hook records every cell it is asked to paint, draws a 5-by-5 green square in row 3,
    // column 0, and turns the text of column 1 red.
    list.CellTextPaint = [&](QPainter &painter, QStyleOptionViewItem &option, int row, int column) {
        textCells.append({row, column});
        if (column == 0 && row == 3)
            painter.fillRect(QRect(option.rect.center() - QPoint(2, 2), QSize(5, 5)), green);
        if (column == 1)
            option.palette.setColor(QPalette::Text, QColor(192, 0, 0));
        return false;
    };
    for (int i = 0; i < 4; ++i)
        list.AddRow({"", ""});
    list.SetSelected(3, true);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QTreeView *view = list.View();
    const QImage image = view->viewport()->grab().toImage();
    auto colourAt = [&](int row, int column = 1) {
        const QRect rect = view->visualRect(view->model()->index(row, column));
        return image.pixelColor(rect.center());
    };
    QVERIFY(colourAt(0) != grey);
    QCOMPARE(colourAt(1), grey);
    QVERIFY(colourAt(2) != grey);
    // Row 3 is odd but selected, so the highlight shows instead of the grey.
    QCOMPARE(colourAt(3), view->palette().color(QPalette::Active, QPalette::Highlight));
    // What the text hook draws stays above the highlight.
    QCOMPARE(colourAt(3, 0), green);
    // Rows 4 and 5 lie below the last row: row 5 is striped too.
    const int height = list.RowHeight();
    // `below` is the first pixel under row 3. The empty area is checked in steps of RowHeight, one
    // step for each row that would follow: row 4 is even and unshaded, and row 5 is grey.
    const int below = view->visualRect(view->model()->index(3, 0)).bottom() + 1;
    QVERIFY(image.pixelColor(10, below + height / 2) != grey);
    QCOMPARE(image.pixelColor(10, below + height + height / 2), grey);
    QVERIFY(textCells.contains(QPoint(3, 1)));
}

void TestListBox::userInput()
{
    ListBox list(1);
    for (int i = 0; i < 3; ++i)
        list.AddRow({QString::number(i)});
    list.resize(200, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTreeView *view = list.View();

    QSignalSpy selection(&list, &ListBox::SelectionChanged);
    QSignalSpy doubleClicked(&list, &ListBox::DoubleClicked);
    const QPoint row2 = view->visualRect(view->model()->index(2, 0)).center();
    // A click on row 2 makes it current and sends one SelectionChanged.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row2);
    QCOMPARE(list.ListIndex(), 2);
    QCOMPARE(selection.count(), 1);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row2);
    // A double-click 5 pixels above the viewport's bottom, below all three rows, is still
    // reported, with row -1.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 5));
    QCOMPARE(doubleClicked.count(), 2);
    QCOMPARE(doubleClicked.at(0).at(0).toInt(), 2);
    QCOMPARE(doubleClicked.at(1).at(0).toInt(), -1);
    QVERIFY(list.HasKeyboardFocus());
    list.View()->setFocus();
    list.SetSelected(0, true);
    list.View()->setCurrentIndex(list.View()->model()->index(0, 0));
    bool handle = true;
    QList<int> keys;
    // The hook sees each key. Returning true swallows the key, so the current row stays 0;
    // returning false lets the view move it to row 1.
    list.KeyDown = [&](int key, const QString &) {
        keys.append(key);
        return handle;
    };
    QTest::keyClick(list.View(), Qt::Key_Down);
    QCOMPARE(list.View()->currentIndex().row(), 0);
    handle = false;
    QTest::keyClick(list.View(), Qt::Key_Down);
    QCOMPARE(list.View()->currentIndex().row(), 1);
    QCOMPARE(keys, QList<int>({Qt::Key_Down, Qt::Key_Down}));
}

void TestListBox::columnWidths()
{
    ListBox list(4);
    list.resize(398, 298);
    // The header's height is used as column 0's width, so that column is square.
    const int square = list.HeaderHeight();
    QVERIFY(square > 0);
    // Only one width is given, so only column 0 gets a set width; the rest are sized by the list.
    list.SetColumnWidths({square});
    list.SetColumnResizable(0, false);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QHeaderView *header = list.View()->header();
    QCOMPARE(header->sectionSize(0), square);
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Fixed);
    // The other columns share what is left, without a horizontal scroll bar.
    const int width = list.View()->viewport()->width();
    QCOMPARE(header->sectionSize(1), header->sectionSize(2));
    // Columns 1 to 3 share the leftover width. The remainder of the split can leave column 3 up to
    // 3 pixels off.
    QVERIFY(qAbs(header->sectionSize(3) - header->sectionSize(1)) <= 3);
    // The header is exactly as wide as the viewport, so no horizontal scroll bar is needed.
    QCOMPARE(header->length(), width);
}

QTEST_MAIN(TestListBox)
#include "test_listbox.moc"
