/*
 * Builds the main window around an 800 by 600 content area and keeps its controls placed as that
 * area changes size. The constructor runs Layout, which sets up the menu bar, the content widget
 * and its size bounds. It then runs CreateControls, which creates each control at its design
 * rectangle and records its edge locks in locks_, and finally each control's Open handler. The
 * window filters resize events on its own content widget. Each change is applied to every locked
 * control as a width and height delta from lastContentSize_. The bars are then kept inside the
 * window and the progress wheels recentred.
 */
#include "mainwindow/Zelquorn_Window.h"

#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_MenuBar.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "toolkit/ListBox.h"

#include <QCloseEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QTreeView>

namespace {
// The design rectangles add up to this size: 398 + 4 + 398 = 800 across the top panes, and 298 + 4
// + 298 = 600 down.
constexpr int DesignWidth = 800;
constexpr int DesignHeight = 600;
} // namespace

Zelquorn_Window::Zelquorn_Window(QWidget *parent) : QMainWindow(parent)
{
    // Layout must come first: CreateControls parents its controls to content_, which Layout
    // creates.
    Layout();
    CreateControls();
    // The controls' open handlers, in creation order; the window's own Event_Open runs once the
    // event loop runs (see PostOpenEvents in app/ZelquornQApplication.cpp).
    VM_Listbox_Open();
    Process_Listbox_Open();
    Y_Rectangle_Open();
    My_Toolbar_Open();
    X_Rectangle_Open();
    Vistrel_Canvas_Open();
}

Zelquorn_Window::~Zelquorn_Window() = default;

void Zelquorn_Window::Layout()
{
    setMenuBar(new Zelquorn_MenuBar(this));
    setWindowTitle(QStringLiteral("Zelquorn"));
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("Content"));
    content_->setMinimumSize(DesignWidth, DesignHeight);
    content_->setMaximumSize(DesignWidth, DesignHeight);
    content_->resize(DesignWidth, DesignHeight);
    // The filter watches the content widget, not the window, so the deltas measure only the area
    // the controls stand in, without menu bar or toolbar.
    content_->installEventFilter(this);
    setCentralWidget(content_);
    // The base for the first resize delta; it matches the size the design rectangles were laid out
    // for.
    lastContentSize_ = QSize(DesignWidth, DesignHeight);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                   Qt::WindowFullscreenButtonHint);
}

void Zelquorn_Window::CreateControls()
{
    _CreateControls0();
}

void Zelquorn_Window::_CreateControls0()
{
    // Sets a control's name and design rectangle and records its locks. Only controls passed
    // through here are moved by applyLocks.
    auto place = [this](QWidget *control, const char *name, QRect rect, EdgeLocks locks) {
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(rect);
        locks_.insert(control, locks);
    };

    vmListbox_ = new ListBox(MachineCell::Count, content_);
    place(vmListbox_, "VM_Listbox", {0, 0, 398, 298}, {true, true, true, false});
    vmListbox_->SetDragReorder(true);
    vmListbox_->CellTextPaint = [this](QPainter &g, QStyleOptionViewItem &option, int row, int column) {
        return VM_Listbox_CellTextPaint(g, option, row, column);
    };
    connect(vmListbox_, &ListBox::FilesDropped, this,
            [this](const QStringList &paths) { VM_Listbox_DropObject(paths); });
    connect(vmListbox_, &ListBox::DoubleClicked, this, [this](int) { VM_Listbox_DoubleClick(); });
    vmListbox_->KeyDown = [this](int key, const QString &text) { return VM_Listbox_KeyDown(key, text); };
    connect(vmListbox_, &ListBox::SelectionChanged, this, [this] { VM_Listbox_Change(); });

    processListbox_ = new ListBox(ProcessCell::Count, content_);
    place(processListbox_, "Process_Listbox", {0, 302, 800, 298}, {true, true, true, true});
    processListbox_->CellBackgroundPaint = [this](QPainter &g, const QRect &cell, int row, int column) {
        return Process_Listbox_CellBackgroundPaint(g, cell, row, column);
    };
    processListbox_->CompareRows = [this](int row1, int row2, int column, int &result) {
        return Process_Listbox_CompareRows(row1, row2, column, result);
    };

    processWheel_ = new ProgressWheel(content_);
    // With no locks, applyLocks never moves the wheel; Event_Resized recentres it over the process
    // list instead.
    place(processWheel_, "Process_ProgressWheel", {392, 443, 16, 16}, {false, false, false, false});
    processWheel_->hide();

    yRectangle_ = new FilledRectangle(content_);
    place(yRectangle_, "Y_Rectangle", {0, 298, 800, 4}, {true, true, true, false});
    yRectangle_->MouseDown = [this](int x, int y) { return Y_Rectangle_MouseDown(x, y); };
    yRectangle_->MouseDrag = [this](int x, int y) { Y_Rectangle_MouseDrag(x, y); };

    // The toolbar lives in the main window's toolbar area, outside content_ and locks_, so
    // resizing never moves it.
    toolbar_ = new Zelquorn_Toolbar(this);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    connect(toolbar_, &Zelquorn_Toolbar::Action, this, [this](QAction *item) { My_Toolbar_Action(item); });
    connect(toolbar_, &Zelquorn_Toolbar::DropDownMenuAction, this,
            [this](QAction *item, QAction *chosen) { My_Toolbar_DropDownMenuAction(item, chosen); });

    xRectangle_ = new FilledRectangle(content_);
    place(xRectangle_, "X_Rectangle", {398, 0, 4, 298}, {false, true, true, false});
    xRectangle_->MouseDown = [this](int x, int y) { return X_Rectangle_MouseDown(x, y); };
    xRectangle_->MouseDrag = [this](int x, int y) { X_Rectangle_MouseDrag(x, y); };

    vistrelCanvas_ = new Canvas(content_);
    place(vistrelCanvas_, "Vistrel_Canvas", {402, 0, 398, 298}, {false, true, true, false});
    // In the Tab chain between the lists; Tab itself moves the focus on and never reaches KeyDown.
    vistrelCanvas_->setFocusPolicy(Qt::StrongFocus);
    vistrelCanvas_->Paint = [this](QPainter &g, const QRect &area) { Vistrel_Canvas_Paint(g, area); };
    vistrelCanvas_->DoubleClick = [this](int x, int y) { Vistrel_Canvas_DoubleClick(x, y); };
    vistrelCanvas_->KeyDown = [this](int key, const QString &text) { return Vistrel_Canvas_KeyDown(key, text); };

    vistrelWheel_ = new ProgressWheel(content_);
    place(vistrelWheel_, "Vistrel_ProgressWheel", {593, 141, 16, 16}, {false, false, false, false});
    vistrelWheel_->hide();

    // The lists take the focus through their views (a list itself has no focus policy, which
    // setTabOrder would silently ignore).
    setTabOrder(vmListbox_->View(), vistrelCanvas_);
    setTabOrder(vistrelCanvas_, processListbox_->View());
}

QSize Zelquorn_Window::ContentSize() const
{
    return content_->size();
}

// Chrome is the window size minus the content size. If the window is 800x660 around 800x600
// content, chrome is 0x60, and asking for 1000x700 resizes the window to 1000x760.
void Zelquorn_Window::ResizeContent(int width, int height)
{
    const QSize chrome = size() - content_->size();
    resize(width + chrome.width(), height + chrome.height());
    // Activating the layout gives the central widget its new geometry now rather than on a later
    // layout pass.
    if (QLayout *l = layout())
        l->activate();
}

bool Zelquorn_Window::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == content_ && event->type() == QEvent::Resize) {
        const QSize newSize = static_cast<QResizeEvent *>(event)->size();
        // An unchanged size is skipped, so repeated resize events never apply the same delta
        // twice.
        if (newSize != lastContentSize_) {
            // Order matters: controls move first, then the base is updated, then the bars are
            // checked against the new rectangles. The wheels are recentred last, over the final
            // positions.
            applyLocks(lastContentSize_, newSize);
            lastContentSize_ = newSize;
            KeepBarsInWindow();
            Event_Resized();
        }
    }
    // The event is never consumed, so the content widget still handles its own resize.
    return QMainWindow::eventFilter(watched, event);
}

// A control locked on both left and right stretches by dw; one locked on the right only moves by
// dw; otherwise it stays put. Height works the same way. With 800 growing to 1000 (dw = 200), a
// pane at x = 402, w = 398 either moves to x = 602 or grows to w = 598.
void Zelquorn_Window::applyLocks(const QSize &oldSize, const QSize &newSize)
{
    const int dw = newSize.width() - oldSize.width();
    const int dh = newSize.height() - oldSize.height();
    for (auto it = locks_.constBegin(); it != locks_.constEnd(); ++it) {
        QWidget *control = it.key();
        const EdgeLocks &lock = it.value();
        QRect r = control->geometry();
        if (lock.right) {
            if (lock.left)
                r.setWidth(r.width() + dw);
            else
                r.moveLeft(r.left() + dw);
        }
        if (lock.bottom) {
            if (lock.top)
                r.setHeight(r.height() + dh);
            else
                r.moveTop(r.top() + dh);
        }
        control->setGeometry(r);
    }
}

void Zelquorn_Window::Event_Resized()
{
    ListBox *list = Process_Listbox();
    ProgressWheel *wheel = Process_ProgressWheel();
    // Centres the wheel in the process list. At the design size this gives x = 400 - 8 = 392 and y
    // = 302 + 149 - 8 = 443, its starting rectangle.
    wheel->move(list->width() / 2 - wheel->width() / 2, list->y() + list->height() / 2 - wheel->height() / 2);
    Canvas *canvas = Vistrel_Canvas();
    ProgressWheel *vistrelWheel = Vistrel_ProgressWheel();
    // Centres the wheel over the canvas. At the design size this gives x = 402 + 199 - 8 = 593 and
    // y = 149 - 8 = 141.
    vistrelWheel->move(canvas->x() + canvas->width() / 2 - vistrelWheel->width() / 2,
                       canvas->height() / 2 - vistrelWheel->height() / 2);
}

void Zelquorn_Window::closeEvent(QCloseEvent *event)
{
    // Passes false as the quitting flag when there is no application object. A true answer from
    // Event_CancelClose ignores the event and keeps the window open.
    if (Event_CancelClose(App() && App()->Quiting_Boolean))
        event->ignore();
    else
        event->accept();
}
