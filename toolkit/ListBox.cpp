/*
 * A multi-column list widget built on Qt's model/view classes. A private table model stores rows
 * of cell texts and tags, a tree view subclass shows them as flat rows, and a delegate paints each
 * cell through the optional hooks. ListBox owns a Private object that the view reaches directly
 * and the model reaches through its onMove callback. Heading sorts and drag moves both build a
 * permutation that Private::Reorder gives to ListModel::ApplyOrder, which remaps persistent
 * indexes so that selection follows its rows. Own-row drags are recognised by a token tied to the
 * model. File drops pass a filter and are announced later from a zero-delay timer.
 */
#include "toolkit/ListBox.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {
// MIME format for drags of this list's own rows; the payload is only ListModel::Token, and the
// rows themselves stay in dragRows.
const QString RowsMimeType = QStringLiteral("application/x-zelquorn-listbox-rows");

// One list row. After Append, cells holds exactly one entry per column. Each tag list is either
// empty or, once a non-empty value is set, one entry per column.
struct Row
{
    QStringList cells;
    QStringList cellTags; // empty until a tag is set
    QStringList helpTags; // empty until a help tag is set
    QString rowTag;
};
} // namespace
// Marks Row as relocatable, so QList may move Rows in memory when it grows or removes entries.
Q_DECLARE_TYPEINFO(Row, Q_RELOCATABLE_TYPE);

namespace {

// A tag list that is empty or too short reads as empty strings, so an unset tag and an empty one
// cannot be told apart.
QString TagAt(const QStringList &tags, int column)
{
    return column < tags.size() ? tags.at(column) : QString();
}

// Grows the list to full width only for a non-empty value. For example, with 3 columns and no
// tags, setting column 1 to "x" gives ["", "x", ""], while setting "" leaves the list empty. The
// caller must pass column < columns.
void SetTagAt(QStringList &tags, int columns, int column, const QString &value)
{
    if (tags.size() < columns) {
        if (value.isEmpty())
            return;
        tags.resize(columns);
    }
    tags[column] = value;
}

// A tool tip that looks like markup would be rendered as such; escaping keeps the text as it is.
// Qt lays rich text out in a narrow column; here the lines keep their natural width, and only when
// one is wider than half the screen do they wrap, at that width.
QString ToolTipHtml(const QString &help, const QWidget *widget)
{
    // Half the available width of the widget's screen, for example 960 on a 1920-pixel-wide
    // screen. With no screen the wrap width is 0, so any line that has width takes the table
    // branch.
    const QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    const int wrapWidth = screen ? screen->availableGeometry().width() / 2 : 0;
    const QFontMetrics metrics(QToolTip::font());
    int widest = 0;
    for (const QString &line : help.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Lines are measured before escaping, because entities such as &amp; would make the escaped
    // text look wider than it draws.
    const QString text = help.toHtmlEscaped();
    if (widest <= wrapWidth)
        return QStringLiteral("<p style='white-space:pre'>") + text + QStringLiteral("</p>");
    return QStringLiteral("<table width='%1' cellspacing='0' cellpadding='0'><tr><td style='white-space:pre-wrap'>")
               .arg(wrapWidth) +
           text + QStringLiteral("</td></tr></table>");
}

// Flat table model: only the invisible root has rows, and every row has `columns` cells.
class ListModel : public QAbstractTableModel
{
public:
    // One empty heading per column, so headings.at(column) is valid for every column in range.
    ListModel(int columnCount, QObject *parent) : QAbstractTableModel(parent), columns(columnCount)
    {
        for (int i = 0; i < columns; ++i)
            headings.append(QString());
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : columns; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size())
            return QVariant();
        const Row &row = rows.at(index.row());
        if (role == Qt::DisplayRole)
            return row.cells.at(index.column());
        if (role == Qt::ToolTipRole) {
            const QString help = TagAt(row.helpTags, index.column());
            if (help.isEmpty())
                return QVariant();
            // The model's parent is the ListBox, so the tool tip is sized against the screen that
            // widget is on.
            return ToolTipHtml(help, qobject_cast<const QWidget *>(QObject::parent()));
        }
        return QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns)
            return headings.at(section);
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The invalid index stands for the area outside the rows; making it drop-enabled lets a
        // reorder drop land below the last row.
        if (!index.isValid())
            return dragReorder ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        if (dragReorder)
            f |= Qt::ItemIsDragEnabled;
        return f;
    }

    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    QStringList mimeTypes() const override { return {RowsMimeType}; }

    // Row selection yields one index per column, so each row is kept once and is remembered by its
    // column-0 index. dragRows is mutable because this override is const.
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        // Rows may come and go while the drag is under way, so they are remembered as persistent indexes.
        dragRows.clear();
        QList<int> seen;
        for (const QModelIndex &index : indexes) {
            if (index.isValid() && !seen.contains(index.row())) {
                seen.append(index.row());
                dragRows.append(QPersistentModelIndex(index.sibling(index.row(), 0)));
            }
        }
        auto *mime = new QMimeData;
        mime->setData(RowsMimeType, Token());
        return mime;
    }

    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &) const override
    {
        // Row, column and parent are ignored: any position is valid for a reorder, as long as the
        // data comes from this model's own drag.
        return dragReorder && action == Qt::MoveAction && IsOwnDrag(data);
    }

    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent) override
    {
        if (!canDropMimeData(data, action, row, 0, parent))
            return false;
        // A drop on a row inserts before that row, a drop between rows uses `row`, and a drop on
        // empty space appends. For example, dropping onto row 4 gives before = 4.
        int before = int(rows.size());
        if (parent.isValid())
            before = parent.row();
        else if (row >= 0)
            before = row;
        QList<int> moving;
        // Rows removed while the drag was under way have invalid persistent indexes and are
        // skipped.
        for (const QPersistentModelIndex &index : std::as_const(dragRows)) {
            if (index.isValid())
                moving.append(index.row());
        }
        dragRows.clear();
        if (moving.isEmpty())
            return false;
        // Ascending order, as MoveRows expects. Returning true does not make the view delete
        // source rows, because ListView::startDrag removes nothing after exec.
        std::sort(moving.begin(), moving.end());
        if (onMove)
            onMove(moving, before);
        return true;
    }

    bool IsOwnDrag(const QMimeData *data) const
    {
        // The token is unique to this model instance, so a drag from another ListBox with the same
        // format is not taken as a reorder.
        return data && data->hasFormat(RowsMimeType) && data->data(RowsMimeType) == Token();
    }

    // The model's address in hexadecimal.
    QByteArray Token() const { return QByteArray::number(quintptr(this), 16); }

    // order[newPosition] = old row. Persistent indexes (selection, current row) follow their rows.
    void ApplyOrder(const std::vector<int> &order)
    {
        // Views must be told before rows move so that they can save their persistent state;
        // layoutChanged below ends the change.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> newRowOf(order.size());
        QList<Row> reordered;
        reordered.reserve(rows.size());
        for (size_t position = 0; position < order.size(); ++position) {
            // newRowOf inverts order. For example, order {2,0,1} gives newRowOf {1,2,0}: old row 2
            // is now row 0. order must hold each old row exactly once.
            newRowOf[order[position]] = int(position);
            reordered.append(std::move(rows[order[position]]));
        }
        rows = std::move(reordered);
        // Every persistent index, including selection, current row and dragRows, is moved from its
        // old row to newRowOf of that row, keeping its column.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to.append(createIndex(newRowOf[index.row()], index.column()));
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    void Append(const QList<QStringList> &cellRows)
    {
        if (cellRows.isEmpty())
            return;
        const int first = int(rows.size());
        beginInsertRows(QModelIndex(), first, first + int(cellRows.size()) - 1);
        // Growth stays geometric, so appending row by row costs O(1) each.
        if (rows.size() + cellRows.size() > rows.capacity())
            rows.reserve(std::max(rows.size() + cellRows.size(), 2 * rows.capacity()));
        for (const QStringList &cells : cellRows) {
            Row row;
            // Fits each row to the column count. With 3 columns, {"a"} becomes {"a","",""}, and
            // {"a","b","c","d"} keeps only its first three cells.
            row.cells = cells.mid(0, columns);
            while (row.cells.size() < columns)
                row.cells.append(QString());
            rows.append(std::move(row));
        }
        endInsertRows();
    }

    void Remove(int row)
    {
        // The caller has already checked that row is valid.
        beginRemoveRows(QModelIndex(), row, row);
        rows.removeAt(row);
        endRemoveRows();
    }

    void Clear()
    {
        // A reset rather than a removal: all persistent indexes, and with them the selection,
        // become invalid.
        beginResetModel();
        rows.clear();
        endResetModel();
    }

    void CellChanged(int row, int column)
    {
        const QModelIndex i = index(row, column);
        Q_EMIT dataChanged(i, i);
    }

    void HeadingChanged(int column) { Q_EMIT headerDataChanged(Qt::Horizontal, column, column); }

    // Fixed at construction; ListBox makes sure it is at least 1.
    const int columns;
    QStringList headings;
    QList<Row> rows;
    bool dragReorder = false;
    // Set by ListBox to Private::Move; called with ascending rows and the insertion point.
    std::function<void(const QList<int> &rows, int before)> onMove;
    // Filled by mimeData, read and cleared by dropMimeData.
    mutable QList<QPersistentModelIndex> dragRows;
};
} // namespace

// State shared by ListBox, ListView (through its d pointer) and the model's onMove callback.
class ListBox::Private
{
public:
    Private(ListBox *owner, int columnCount) : q(owner), columns(columnCount) {}

    bool IsRow(int row) const { return row >= 0 && row < model->rows.size(); }

    bool IsCell(int row, int column) const { return IsRow(row) && column >= 0 && column < columns; }

    int Compare(int row1, int row2, int column) const
    {
        int result = 0;
        // The hook decides first; result starts at 0 in case the hook returns true without setting
        // it.
        if (q->CompareRows && q->CompareRows(row1, row2, column, result))
            return result;
        return model->rows.at(row1).cells.at(column).compare(model->rows.at(row2).cells.at(column),
                                                             Qt::CaseInsensitive);
    }

    // Returns whether the order changed.
    bool Reorder(const std::vector<int> &order)
    {
        // An order that changes nothing causes neither a layout change nor RowsReordered.
        bool identity = true;
        for (size_t i = 0; i < order.size() && identity; ++i)
            identity = order[i] == int(i);
        if (identity)
            return false;
        // lastIndex follows its row to its new position. With order {2,0,1} and lastIndex 0, it
        // becomes 1.
        if (lastIndex >= 0)
            lastIndex = int(std::find(order.begin(), order.end(), lastIndex) - order.begin());
        // The selection model reports changes while indexes are remapped; this flag keeps
        // SelectionChanged from being sent for them.
        reordering = true;
        model->ApplyOrder(order);
        reordering = false;
        return true;
    }

    void Sort()
    {
        // Starts from the current order. stable_sort keeps rows that compare equal in their
        // present order, in both directions, because descending uses > 0 rather than reversing the
        // ascending result.
        std::vector<int> order(model->rows.size());
        std::iota(order.begin(), order.end(), 0);
        // Sort is called only from PressHeader, after sortColumn has been set to a valid column.
        const int column = sortColumn;
        if (ascending)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(a, b, column) < 0; });
        else
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(a, b, column) > 0; });
        if (Reorder(order))
            Q_EMIT q->RowsReordered();
    }

    void Move(const QList<int> &moving, int before)
    {
        const int count = int(model->rows.size());
        // before is clamped into 0..count. Out-of-range and repeated indexes in `moving` are
        // ignored by the marking below.
        before = std::clamp(before, 0, count);
        std::vector<char> isMoving(count, 0);
        for (int row : moving) {
            if (row >= 0 && row < count)
                isMoving[row] = 1;
        }
        std::vector<int> order;
        order.reserve(count);
        // Three passes build the new order: unmoved rows above `before`, then moved rows in index
        // order, then unmoved rows from `before` on. With 5 rows, moving {1,3} to before 0 gives
        // {1,3,0,2,4}; moving {0} to before 3 gives {1,2,0,3,4}.
        for (int row = 0; row < before; ++row) {
            if (!isMoving[row])
                order.push_back(row);
        }
        for (int row = 0; row < count; ++row) {
            if (isMoving[row])
                order.push_back(row);
        }
        for (int row = before; row < count; ++row) {
            if (!isMoving[row])
                order.push_back(row);
        }
        if (Reorder(order))
            Q_EMIT q->RowsReordered();
    }

    void FitColumns();

    bool AcceptsFiles(const QMimeData *mime) const
    {
        // With no filter set, file drops are refused. Otherwise one local path that passes the
        // filter is enough to accept the drop.
        if (!fileFilter || !mime || !mime->hasUrls())
            return false;
        const QList<QUrl> urls = mime->urls();
        return std::any_of(urls.begin(), urls.end(),
                           [this](const QUrl &url) { return url.isLocalFile() && fileFilter(url.toLocalFile()); });
    }

    void DropFiles(const QMimeData *mime)
    {
        // Every local path in the drop is collected; the filter was only used to decide whether to
        // accept it.
        QStringList paths;
        const QList<QUrl> urls = mime->urls();
        for (const QUrl &url : urls) {
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        }
        // Sent after the drop returns, so a message shown by the receiver does not hold up the drag source.
        QPointer<ListBox> list(q);
        // QPointer skips the signal if the list has been destroyed before the timer runs.
        QTimer::singleShot(0, q, [list, paths] {
            if (list)
                Q_EMIT list->FilesDropped(paths);
        });
    }

    void RowsLeaving(int firstRow, int lastRow, const std::function<void()> &remove)
    {
        // Whether a selected row is leaving must be checked before the rows go.
        bool selectedGoes = false;
        for (int row = firstRow; row <= lastRow && !selectedGoes; ++row)
            selectedGoes = q->Selected(row);
        // The selectionChanged handler sets selectionSent, so after remove() it shows whether the
        // selection model already reported the change. If it did not, SelectionChanged is sent
        // here once. For an empty list the range is 0..-1 and nothing is checked.
        selectionSent = false;
        remove();
        if (selectedGoes && !selectionSent)
            Q_EMIT q->SelectionChanged();
    }

    ListBox *q;
    const int columns;
    ListModel *model = nullptr;
    QTreeView *view = nullptr;
    // Row most recently appended, kept in step by removals and reorders.
    int lastIndex = -1;
    // -1 until the first heading press.
    int sortColumn = -1;
    bool ascending = true;
    bool reordering = false;
    bool selectionSent = false;
    // Widths of the leading columns; the columns after them share the rest.
    QList<int> fixedWidths;
    // True while FitColumns resizes sections, so that those resizes are not taken as user sizing.
    bool fitting = false;
    // Set once the user drags a column edge; it stops automatic fitting until SetColumnWidths is
    // called.
    bool userSizedColumns = false;
    std::function<bool(const QString &)> fileFilter;
};

namespace {
// Tree view showing flat rows. It routes file drops, double clicks and resizes to Private, and
// extends background painting below the last row.
class ListView : public QTreeView
{
public:
    ListView(ListBox::Private *shared, QWidget *parent) : QTreeView(parent), d(shared) {}

    int DefaultRowHeight() const
    {
        // Row heights are uniform, so row 0 gives the height of every row. With no rows, the
        // delegate's size hint for an empty index is used.
        if (model() && model()->rowCount() > 0)
            return rowHeight(model()->index(0, 0));
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return itemDelegate()->sizeHint(option, QModelIndex()).height();
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        // Column 0 only, so each selected row is dragged once.
        const QModelIndexList rows = selectionModel()->selectedRows(0);
        if (rows.isEmpty())
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(model()->mimeData(rows));
        // The drop reorders the rows itself; nothing is removed here afterwards.
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // File drops are decided first; anything else goes to the base class, which asks the
        // model's canDropMimeData.
        if (AcceptFiles(event))
            return;
        QTreeView::dragEnterEvent(event);
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (AcceptFiles(event))
            return;
        QTreeView::dragMoveEvent(event);
    }

    void dropEvent(QDropEvent *event) override
    {
        if (AcceptFiles(event)) {
            d->DropFiles(event->mimeData());
            return;
        }
        QTreeView::dropEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // The base class runs first so the click updates the selection. The signal carries -1 for
        // a double click on space below the rows.
        QTreeView::mouseDoubleClickEvent(event);
        if (event->button() != Qt::LeftButton)
            return;
        const QModelIndex index = indexAt(event->position().toPoint());
        Q_EMIT d->q->DoubleClicked(index.isValid() ? index.row() : -1);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QTreeView::resizeEvent(event);
        // Keeps the shared column widths matched to the new viewport width.
        d->FitColumns();
    }

    void paintEvent(QPaintEvent *event) override
    {
        QTreeView::paintEvent(event);
        PaintEmptyRows();
    }

private:
    // Files are taken as a copy: accepting a move would let the source delete them.
    bool AcceptFiles(QDropEvent *event)
    {
        // The list's own row drags are never handled as file drops.
        if (d->model->IsOwnDrag(event->mimeData()) || !d->AcceptsFiles(event->mimeData()))
            return false;
        if (event->possibleActions() & Qt::CopyAction)
            event->setDropAction(Qt::CopyAction);
        else if (event->possibleActions() & Qt::LinkAction)
            event->setDropAction(Qt::LinkAction);
        else
            return false;
        event->accept();
        return true;
    }

    // The background hook also sees the rows below the last one, so stripes run to the bottom.
    void PaintEmptyRows()
    {
        if (!d->q->CellBackgroundPaint)
            return;
        // Rows below the last one continue its numbering, so the hook receives row indexes from
        // ListCount upwards.
        const int count = model()->rowCount();
        const int height = DefaultRowHeight();
        if (height <= 0)
            return;
        int top = 0;
        // The top of the empty area comes from the last row's on-screen rectangle, which already
        // includes scrolling. For example, 3 rows of height 20 end at y 59, so painting starts at
        // 60; with a viewport 130 high, rows 3 to 6 are painted at 60, 80, 100 and 120.
        if (count > 0) {
            const QRect last = visualRect(model()->index(count - 1, 0));
            top = last.bottom() + 1;
        }
        const int bottom = viewport()->height();
        if (top >= bottom)
            return;
        QPainter painter(viewport());
        for (int row = count; top < bottom; ++row, top += height) {
            for (int column = 0; column < header()->count(); ++column) {
                if (header()->isSectionHidden(column))
                    continue;
                // Each cell is clipped, so the hook cannot paint into a neighbouring cell. Hidden
                // columns are skipped.
                const QRect cell(header()->sectionViewportPosition(column), top, header()->sectionSize(column), height);
                painter.save();
                painter.setClipRect(cell);
                d->q->CellBackgroundPaint(painter, cell, row, column);
                painter.restore();
            }
        }
    }

    ListBox::Private *d;
};

// Draws each cell in two layers, background and then text, giving each layer's hook a chance to
// take over.
class ListDelegate : public QStyledItemDelegate
{
public:
    ListDelegate(ListBox *owner, QObject *parent) : QStyledItemDelegate(parent), list(owner) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A copy filled with the cell's text and state; CellTextPaint may change it.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const int row = index.row();
        const int column = index.column();

        bool backgroundDone = false;
        if (list->CellBackgroundPaint) {
            painter->save();
            painter->setClipRect(opt.rect);
            // true from the hook replaces the style's item panel, including its selection
            // highlight.
            backgroundDone = list->CellBackgroundPaint(*painter, opt.rect, row, column);
            painter->restore();
        }
        if (!backgroundDone)
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

        // The selection and the text colour are taken before the text hook runs, so a colour
        // chosen by the hook can be detected below.
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        const QColor plainText = opt.palette.color(group, QPalette::Text);
        if (list->CellTextPaint) {
            painter->save();
            const bool drawn = list->CellTextPaint(*painter, opt, row, column);
            painter->restore();
            if (drawn)
                return;
        }
        // The background and highlight are drawn above; draw the text alone, in the highlight's text
        // colour unless the hook chose a colour of its own.
        if (selected && !backgroundDone && opt.palette.color(group, QPalette::Text) == plainText)
            opt.palette.setColor(group, QPalette::Text, opt.palette.color(group, QPalette::HighlightedText));
        // The highlight has already been drawn, or deliberately replaced by the hook. Clearing the
        // selected state and the brush makes drawControl draw only the text and icon.
        opt.state &= ~QStyle::State_Selected;
        opt.backgroundBrush = Qt::NoBrush;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

private:
    ListBox *list;
};
} // namespace

// Fixed widths go to the leading columns, and the other columns share what is left, with the last
// one stretching. For example, viewport 600, 4 columns and widths {100}: each = 500/3 = 166, so
// columns 1 and 2 get 166 and column 3 stretches over the remaining 168. Nothing happens after the
// user has sized a column.
void ListBox::Private::FitColumns()
{
    if (userSizedColumns || !view)
        return;
    QHeaderView *header = view->header();
    const int available = view->viewport()->width();
    int fixedSum = 0;
    int shared = 0;
    for (int column = 0; column < columns; ++column) {
        if (column < fixedWidths.size())
            fixedSum += fixedWidths.at(column);
        else
            ++shared;
    }
    fitting = true;
    for (int column = 0; column < columns && column < fixedWidths.size(); ++column)
        header->resizeSection(column, fixedWidths.at(column));
    if (shared > 0) {
        // The header's minimum section size is the floor when little width remains.
        const int each = std::max(header->minimumSectionSize(), (available - fixedSum) / shared);
        // The last column stretches over what is left.
        for (int column = int(fixedWidths.size()); column < columns - 1; ++column)
            header->resizeSection(column, each);
    }
    fitting = false;
}

ListBox::ListBox(int columnCount, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>(this, std::max(1, columnCount)))
{
    d->model = new ListModel(d->columns, this);
    // A drop of own rows ends in Private::Move, the same path as MoveRows.
    d->model->onMove = [this](const QList<int> &rows, int before) { d->Move(rows, before); };

    auto *view = new ListView(d.get(), this);
    d->view = view;
    view->setModel(d->model);
    view->setItemDelegate(new ListDelegate(this, view));
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setIndentation(0);
    // Uniform row heights are what let DefaultRowHeight measure row 0 alone.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setHeaderHidden(false);
    // No horizontal scroll bar, because FitColumns keeps the columns at the viewport's width.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Drops are always accepted, for files. Dragging rows starts only after SetDragReorder(true).
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDragEnabled(false);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setDropIndicatorShown(true);
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The filter routes the view's key presses to the KeyDown hook.
    view->installEventFilter(this);

    QHeaderView *header = view->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // A heading click sorts through PressHeader.
    connect(header, &QHeaderView::sectionClicked, this, &ListBox::PressHeader);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        // Only a resize counts as user sizing: not during FitColumns, not of the stretched last
        // column, and not before the view is shown, when layout resizes sections.
        if (!d->fitting && column < d->columns - 1 && d->view->isVisible())
            d->userSizedColumns = true;
    });

    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                // Removing rows above the selection reports an empty change: the same rows stay selected.
                if (d->reordering || (selected.isEmpty() && deselected.isEmpty()))
                    return;
                // Lets RowsLeaving know this change has already been reported.
                d->selectionSent = true;
                Q_EMIT SelectionChanged();
            });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    setFocusProxy(view);
}

ListBox::~ListBox()
{
    // The view and the model call back into d; they go first.
    delete d->view;
    delete d->model;
}

int ListBox::ColumnCount() const
{
    return d->columns;
}

void ListBox::SetHeading(int column, const QString &text)
{
    if (column < 0 || column >= d->columns)
        return;
    d->model->headings[column] = text;
    d->model->HeadingChanged(column);
}

QString ListBox::Heading(int column) const
{
    return column >= 0 && column < d->columns ? d->model->headings.at(column) : QString();
}

void ListBox::SetColumnWidths(const QList<int> &widths)
{
    // Widths beyond the column count are dropped, and any earlier user sizing is forgotten so that
    // fitting resumes.
    d->fixedWidths = widths.mid(0, d->columns);
    // A narrow column (a square one as wide as the header is high) is below the style's minimum.
    QHeaderView *header = d->view->header();
    for (int width : std::as_const(d->fixedWidths)) {
        // The minimum is only ever lowered, to the narrowest positive width given, so a narrow
        // fixed column is not widened.
        if (width > 0 && width < header->minimumSectionSize())
            header->setMinimumSectionSize(width);
    }
    d->userSizedColumns = false;
    d->FitColumns();
}

void ListBox::SetColumnResizable(int column, bool resizable)
{
    if (column < 0 || column >= d->columns)
        return;
    // Fixed mode stops the user from dragging this column's edge.
    d->view->header()->setSectionResizeMode(column, resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
}

int ListBox::ListCount() const
{
    return int(d->model->rows.size());
}

int ListBox::LastIndex() const
{
    return d->lastIndex;
}

void ListBox::AddRow(const QStringList &cells)
{
    d->model->Append({cells});
    // The row just appended is the last one.
    d->lastIndex = ListCount() - 1;
}

void ListBox::AddRows(const QList<QStringList> &rows)
{
    if (rows.isEmpty())
        return;
    d->model->Append(rows);
    d->lastIndex = ListCount() - 1;
}

void ListBox::RemoveRow(int row)
{
    if (!d->IsRow(row))
        return;
    d->RowsLeaving(row, row, [this, row] { d->model->Remove(row); });
    // lastIndex keeps pointing at the same row. For example, with lastIndex 5, removing row 2
    // makes it 4; removing row 5 itself makes it -1.
    if (d->lastIndex == row)
        d->lastIndex = -1;
    else if (d->lastIndex > row)
        --d->lastIndex;
}

void ListBox::DeleteAllRows()
{
    // On an empty list the range is 0..-1, so no selection check happens and the reset still runs.
    d->RowsLeaving(0, ListCount() - 1, [this] { d->model->Clear(); });
    d->lastIndex = -1;
}

QString ListBox::Cell(int row, int column) const
{
    return d->IsCell(row, column) ? d->model->rows.at(row).cells.at(column) : QString();
}

void ListBox::SetCell(int row, int column, const QString &text)
{
    if (!d->IsCell(row, column))
        return;
    d->model->rows[row].cells[column] = text;
    d->model->CellChanged(row, column);
}

QString ListBox::CellTag(int row, int column) const
{
    return d->IsCell(row, column) ? TagAt(d->model->rows.at(row).cellTags, column) : QString();
}

void ListBox::SetCellTag(int row, int column, const QString &tag)
{
    if (d->IsCell(row, column))
        SetTagAt(d->model->rows[row].cellTags, d->columns, column, tag);
}

QStringView ListBox::CellView(int row, int column) const
{
    // The view points into the string stored in the row.
    return d->IsCell(row, column) ? QStringView(d->model->rows.at(row).cells.at(column)) : QStringView();
}

QStringView ListBox::CellTagView(int row, int column) const
{
    if (!d->IsCell(row, column))
        return QStringView();
    const QStringList &tags = d->model->rows.at(row).cellTags;
    return column < tags.size() ? QStringView(tags.at(column)) : QStringView();
}

QString ListBox::CellHelpTag(int row, int column) const
{
    return d->IsCell(row, column) ? TagAt(d->model->rows.at(row).helpTags, column) : QString();
}

void ListBox::SetCellHelpTag(int row, int column, const QString &text)
{
    if (!d->IsCell(row, column))
        return;
    SetTagAt(d->model->rows[row].helpTags, d->columns, column, text);
    d->model->CellChanged(row, column);
}

QString ListBox::RowTag(int row) const
{
    return d->IsRow(row) ? d->model->rows.at(row).rowTag : QString();
}

void ListBox::SetRowTag(int row, const QString &tag)
{
    if (d->IsRow(row))
        d->model->rows[row].rowTag = tag;
}

void ListBox::InvalidateCell(int row, int column)
{
    if (d->IsCell(row, column))
        d->model->CellChanged(row, column);
}

bool ListBox::Selected(int row) const
{
    return d->IsRow(row) && d->view->selectionModel()->isRowSelected(row, QModelIndex());
}

void ListBox::SetSelected(int row, bool selected)
{
    if (!d->IsRow(row))
        return;
    // The Rows flag selects or clears every column of the row, matching the view's row selection.
    const auto flags =
        (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    d->view->selectionModel()->select(d->model->index(row, 0), flags);
}

int ListBox::SelCount() const
{
    // Counts rows with all their columns selected, which under row selection means each selected
    // row.
    return int(d->view->selectionModel()->selectedRows(0).size());
}

int ListBox::ListIndex() const
{
    const QModelIndexList rows = d->view->selectionModel()->selectedRows(0);
    // selectedRows keeps the order in which rows were selected, so the smallest row is searched
    // for.
    int first = -1;
    for (const QModelIndex &index : rows) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

void ListBox::SelectAll()
{
    d->view->selectAll();
}

void ListBox::ClearSelection()
{
    d->view->selectionModel()->clearSelection();
}

int ListBox::SortColumn() const
{
    return d->sortColumn;
}

bool ListBox::SortAscending() const
{
    return d->ascending;
}

void ListBox::PressHeader(int column)
{
    if (column < 0 || column >= d->columns)
        return;
    // A second press on the same column flips the direction; a new column starts ascending.
    if (column == d->sortColumn) {
        d->ascending = !d->ascending;
    } else {
        d->sortColumn = column;
        d->ascending = true;
    }
    QHeaderView *header = d->view->header();
    // The indicator appears from the first press on; before that the list stays unsorted.
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, d->ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    d->Sort();
}

void ListBox::SetDragReorder(bool enabled)
{
    // The model's flag controls item drag flags and the acceptance of drops; the view's flag
    // controls whether a drag can start.
    d->model->dragReorder = enabled;
    d->view->setDragEnabled(enabled);
}

bool ListBox::DragReorder() const
{
    return d->model->dragReorder;
}

void ListBox::MoveRows(const QList<int> &rows, int before)
{
    d->Move(rows, before);
}

void ListBox::SetScrollPosition(int row)
{
    if (ListCount() == 0)
        return;
    // Out-of-range rows are clamped, so a large value scrolls to the last row.
    row = std::clamp(row, 0, ListCount() - 1);
    d->view->scrollTo(d->model->index(row, 0), QAbstractItemView::PositionAtTop);
}

int ListBox::RowHeight() const
{
    // The cast holds because the constructor always creates d->view as a ListView.
    return static_cast<ListView *>(d->view)->DefaultRowHeight();
}

int ListBox::HeaderHeight() const
{
    const QHeaderView *header = d->view->header();
    // A hidden header reports its preferred height instead of its current one.
    return header->isVisible() ? header->height() : header->sizeHint().height();
}

bool ListBox::HasKeyboardFocus() const
{
    return d->view->hasFocus();
}

QTreeView *ListBox::View() const
{
    return d->view;
}

void ListBox::SetFileDropFilter(std::function<bool(const QString &path)> accept)
{
    d->fileFilter = std::move(accept);
}

bool ListBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only key presses on the view reach KeyDown; true consumes the key before the view sees
        // it.
        if (KeyDown && KeyDown(key->key(), key->text()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
