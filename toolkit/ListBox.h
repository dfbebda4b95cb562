#pragma once

#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QPainter;
class QTreeView;
class QStyleOptionViewItem;

// Multi-column list: cell texts, cell tags, a help tag per cell (plain-text tool tip), a row tag,
// multiple selection, heading sort (stable, only on a heading click) and optional drag reordering.
// Rows are appended at the end and never re-sorted by an insertion.
class ListBox : public QWidget
{
    Q_OBJECT
public:
    explicit ListBox(int columnCount, QWidget *parent = nullptr);
    ~ListBox() override;

    int ColumnCount() const;
    void SetHeading(int column, const QString &text);
    QString Heading(int column) const;
    // Widths of the first columns; the columns after them share the remaining width.
    void SetColumnWidths(const QList<int> &widths);
    void SetColumnResizable(int column, bool resizable);

    int ListCount() const;
    int LastIndex() const; // row added last, -1 when none was added since the last DeleteAllRows
    void AddRow(const QStringList &cells);
    // Appends many rows at once (one insertion); same result as AddRow for each.
    void AddRows(const QList<QStringList> &rows);
    void RemoveRow(int row);
    void DeleteAllRows();

    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString &text);
    QString CellTag(int row, int column) const;
    void SetCellTag(int row, int column, const QString &tag);
    // The same texts without a copy, for loops over many rows; valid until the list next changes.
    QStringView CellView(int row, int column) const;
    QStringView CellTagView(int row, int column) const;
    QString CellHelpTag(int row, int column) const;
    void SetCellHelpTag(int row, int column, const QString &text);
    QString RowTag(int row) const; // "" when never set
    void SetRowTag(int row, const QString &tag);
    void InvalidateCell(int row, int column);

    bool Selected(int row) const;
    void SetSelected(int row, bool selected);
    int SelCount() const;
    int ListIndex() const; // first selected row, -1 for none
    void SelectAll();
    void ClearSelection();

    // Sorting by a heading: the column and whether ascending; SortColumn is -1 while unsorted.
    int SortColumn() const;
    bool SortAscending() const;
    // Same as a click on the heading: a first click sorts ascending, a second one descending.
    void PressHeader(int column);

    void SetDragReorder(bool enabled);
    bool DragReorder() const;
    // Moves rows (ascending indexes) so that they stand before row `before` (ListCount for the end).
    void MoveRows(const QList<int> &rows, int before);

    void SetScrollPosition(int row);
    int RowHeight() const;
    int HeaderHeight() const;
    bool HasKeyboardFocus() const;

    QTreeView *View() const;

    // Hooks. CompareRows returns true and sets result (-1, 0, 1) when it decides the order of two
    // rows for a column; false lets the list compare the cell texts (ignoring letter case).
    std::function<bool(int row1, int row2, int column, int &result)> CompareRows;
    // Paints a cell's background before the list's own drawing; true means fully handled.
    std::function<bool(QPainter &painter, const QRect &cell, int row, int column)> CellBackgroundPaint;
    // May change the font and colour of a cell's text before it is drawn; true means the hook
    // drew the text itself.
    std::function<bool(QPainter &painter, QStyleOptionViewItem &option, int row, int column)> CellTextPaint;
    // A key press while the list has the focus; true stops the list's own handling of the key.
    std::function<bool(int key, const QString &text)> KeyDown;

Q_SIGNALS:
    void SelectionChanged();
    // A double click on a row, or -1 below the last row.
    void DoubleClicked(int row);
    // Rows were put into another order by a heading sort or a drag (not sent when the order stayed).
    void RowsReordered();
    // Files or folders dropped onto the list (local paths, in drop order).
    void FilesDropped(const QStringList &paths);

public:
    // Accept drops of local files and folders whose names pass `accept`.
    void SetFileDropFilter(std::function<bool(const QString &path)> accept);

    class Private; // implementation detail, shared with the view and the delegate

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Private> d;
};
