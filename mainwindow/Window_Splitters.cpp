/*
 * Lets the user drag the two splitter bars that divide the main window's content into the machine
 * list, the picture canvas and the process list. It also paints the picture scaled to fit the
 * canvas, and zooms the canvas over the whole content area and back. A mouse-down stores one
 * coordinate in Drag_Integer. Each drag event then moves a bar and resizes the panes on both sides
 * by the distance from that point, and calls Event_Resized. KeepBarsInWindow pulls the bars back
 * after the content shrinks, and leaves the canvas alone while zoomed_ is set.
 */
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/ListBox.h"

#include <QPainter>
#include <cmath>

namespace {

// The horizontal bar and everything it divides, up by d pixels (d > 0).
void moveYBarUp(Zelquorn_Window *w, int d)
{
    // The machine list, the vertical bar and the canvas share one height, the part above the
    // horizontal bar. The list shrinks first and the other two copy its new height.
    ListBox *vmList = w->VM_Listbox();
    vmList->resize(vmList->width(), vmList->height() - d);
    w->X_Rectangle()->resize(w->X_Rectangle()->width(), vmList->height());
    Canvas *canvas = w->Vistrel_Canvas();
    canvas->resize(canvas->width(), vmList->height());
    FilledRectangle *bar = w->Y_Rectangle();
    bar->move(bar->x(), bar->y() - d);
    // The process list keeps its bottom edge: its top moves up by d and its height grows by d.
    ListBox *list = w->Process_Listbox();
    list->move(list->x(), list->y() - d);
    list->resize(list->width(), list->height() + d);
    w->Event_Resized(); // recentres both wheels
}

// The vertical bar right by d pixels (d > 0).
void moveXBarRight(Zelquorn_Window *w, int d)
{
    // The canvas keeps its right edge while its left edge follows the bar, and the machine list on
    // the left widens by the same d.
    Canvas *canvas = w->Vistrel_Canvas();
    canvas->resize(canvas->width() - d, canvas->height());
    canvas->move(canvas->x() + d, canvas->y());
    FilledRectangle *bar = w->X_Rectangle();
    bar->move(bar->x() + d, bar->y());
    ListBox *vmList = w->VM_Listbox();
    vmList->resize(vmList->width() + d, vmList->height());
    w->Event_Resized();
}

} // namespace

void Zelquorn_Window::Y_Rectangle_Open()
{
    Y_Rectangle()->SetFillColor(palette().color(QPalette::Mid));
    Y_Rectangle()->setCursor(Qt::SplitVCursor);
}

bool Zelquorn_Window::Y_Rectangle_MouseDown(int, int y)
{
    Drag_Integer = y;
    return true;
}

void Zelquorn_Window::Y_Rectangle_MouseDrag(int, int y)
{
    // Only the size of the move comes from the difference. The direction comes from comparing y
    // with Drag_Integer, which stays as the mouse-down left it.
    const int d = std::abs(y - Drag_Integer);
    FilledRectangle *bar = Y_Rectangle();
    if (y < Drag_Integer) {
        // An upward move is refused if it would bring the bar's top to 0 or above; for example, a
        // bar at y 10 with d 10.
        if (bar->y() - d > 0)
            moveYBarUp(this, d);
        return;
    }
    // Downward, the bar must stay inside the content. With a content height of 600 and a bar 5
    // high, a new top of 595 or more is refused.
    if (bar->y() + d >= ContentSize().height() - bar->height())
        return;
    // This mirrors moveYBarUp: the process list gives up d at its top, and the panes above grow to
    // the bar's new top.
    ListBox *list = Process_Listbox();
    list->resize(list->width(), list->height() - d);
    list->move(list->x(), list->y() + d);
    bar->move(bar->x(), bar->y() + d);
    ListBox *vmList = VM_Listbox();
    vmList->resize(vmList->width(), vmList->height() + d);
    X_Rectangle()->resize(X_Rectangle()->width(), vmList->height());
    Vistrel_Canvas()->resize(Vistrel_Canvas()->width(), vmList->height());
    Event_Resized();
}

void Zelquorn_Window::X_Rectangle_Open()
{
    X_Rectangle()->SetFillColor(palette().color(QPalette::Mid));
    X_Rectangle()->setCursor(Qt::SplitHCursor);
}

bool Zelquorn_Window::X_Rectangle_MouseDown(int x, int)
{
    Drag_Integer = x;
    return true;
}

void Zelquorn_Window::X_Rectangle_MouseDrag(int x, int)
{
    const int d = std::abs(x - Drag_Integer);
    FilledRectangle *bar = X_Rectangle();
    if (x >= Drag_Integer) {
        if (bar->x() + d < ContentSize().width() - bar->width())
            moveXBarRight(this, d);
        return;
    }
    // Leftward, a move that would bring the bar's left edge to 0 or less is refused.
    if (bar->x() - d <= 0)
        return;
    // The machine list narrows by d and the canvas widens by d, its left edge following the bar so
    // its right edge stays put.
    ListBox *vmList = VM_Listbox();
    vmList->resize(vmList->width() - d, vmList->height());
    bar->move(bar->x() - d, bar->y());
    Canvas *canvas = Vistrel_Canvas();
    canvas->move(canvas->x() - d, canvas->y());
    canvas->resize(canvas->width() + d, canvas->height());
    Event_Resized();
}

void Zelquorn_Window::KeepBarsInWindow()
{
    // A bar dragged far in a large window would otherwise end outside a smaller one, with a pane
    // of negative size (which Qt keeps as 0, losing the layout) and no way to drag it back. The
    // panes are placed again from the bars' positions; the window's resize handling then recentres
    // the wheels.
    const QSize size = ContentSize();
    FilledRectangle *yBar = Y_Rectangle();
    // The bar is kept one pixel above the bottom. Example: with content height 600 and a bar 5
    // high, lowestTop is 594, and the process list is set to top 599 with height 1.
    const int lowestTop = size.height() - yBar->height() - 1;
    if (yBar->y() > lowestTop) {
        yBar->move(yBar->x(), lowestTop);
        ListBox *vmList = VM_Listbox();
        vmList->resize(vmList->width(), lowestTop);
        X_Rectangle()->resize(X_Rectangle()->width(), lowestTop);
        ListBox *list = Process_Listbox();
        list->setGeometry(list->x(), lowestTop + yBar->height(), list->width(),
                          size.height() - lowestTop - yBar->height());
        // While zoomed, the canvas covers the whole content area, so its geometry is left for Zoom
        // to restore.
        if (!zoomed_)
            Vistrel_Canvas()->resize(Vistrel_Canvas()->width(), lowestTop);
    }
    FilledRectangle *xBar = X_Rectangle();
    if (xBar->x() < 1) {
        xBar->move(1, xBar->y());
        // The machine list keeps a width of 1 on the bar's left, and the canvas is laid again from
        // just right of the bar to the content's right edge.
        VM_Listbox()->resize(1, VM_Listbox()->height());
        if (!zoomed_) {
            Canvas *canvas = Vistrel_Canvas();
            const int left = xBar->x() + xBar->width();
            canvas->setGeometry(left, canvas->y(), size.width() - left, canvas->height());
        }
    }
}

void Zelquorn_Window::Vistrel_Canvas_Paint(QPainter &g, const QRect &)
{
    if (Vistrel_Picture.isNull())
        return;
    const int canvasWidth = Vistrel_Canvas()->width();
    const int canvasHeight = Vistrel_Canvas()->height();
    if (canvasWidth <= 0 || canvasHeight <= 0)
        return;
    const double pictureWidth = Vistrel_Picture.width();
    const double pictureHeight = Vistrel_Picture.height();
    // pr and gr are the width-to-height ratios of the picture and the canvas, and comparing them
    // picks which side fills the canvas. Example: a 100x100 picture on a 400x200 canvas gives pr 1
    // and gr 2, so the target is 200x200 at x 100. On a 200x400 canvas it is 200x200 at y 100.
    const double pr = pictureWidth / pictureHeight;
    const double gr = double(canvasWidth) / double(canvasHeight);
    QRect target;
    if (pr < gr) {
        const double scaled = pr * canvasHeight;
        target = QRect(int(canvasWidth - scaled) / 2, 0, int(std::floor(scaled)), canvasHeight);
    } else {
        const double scaled = pictureHeight / pictureWidth * canvasWidth;
        target = QRect(0, int(canvasHeight - scaled) / 2, canvasWidth, int(std::floor(scaled)));
    }
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.drawPixmap(target, Vistrel_Picture, Vistrel_Picture.rect());
}

void Zelquorn_Window::Vistrel_Canvas_DoubleClick(int, int)
{
    Zoom();
}

bool Zelquorn_Window::Vistrel_Canvas_KeyDown(int key, const QString &text)
{
    // A carriage return in the text or the Return key toggles the zoom. Any other key returns
    // false and is left unhandled here.
    if (text == QString(QChar(13)) || key == Qt::Key_Return) {
        Zoom();
        return true;
    }
    return false;
}

void Zelquorn_Window::Vistrel_Canvas_Open() {}

void Zelquorn_Window::Zoom()
{
    const QList<QWidget *> panes{VM_Listbox(), X_Rectangle(), Y_Rectangle(), Process_Listbox()};
    Canvas *canvas = Vistrel_Canvas();
    const QSize size = ContentSize();
    if (!zoomed_) {
        // Zooming in needs a picture; zooming out is always allowed.
        if (Vistrel_Picture.isNull())
            return;
        // All four panes, the two bars included, are disabled and hidden, leaving only the canvas,
        // which is set to the full content size.
        for (QWidget *pane : panes)
            pane->setEnabled(false);
        for (QWidget *pane : panes)
            pane->hide();
        canvas->setGeometry(0, 0, size.width(), size.height());
        locks_[canvas] = EdgeLocks{true, true, true, true};
        zoomed_ = true;
        Event_Resized();
        return;
    }
    // Zooming out restores the canvas's split-layout edge locks. It then takes the machine list's
    // height and spans from just right of the vertical bar to the content's right edge, where the
    // drag handlers expect it.
    locks_[canvas] = EdgeLocks{false, true, true, false};
    FilledRectangle *bar = X_Rectangle();
    canvas->resize(canvas->width(), VM_Listbox()->height());
    canvas->resize(size.width() - bar->x() - bar->width(), canvas->height());
    canvas->move(bar->x() + bar->width(), canvas->y());
    Event_Resized();
    for (QWidget *pane : panes)
        pane->show();
    for (QWidget *pane : panes)
        pane->setEnabled(true);
    zoomed_ = false;
}
