#pragma once

#include "toolkit/Controls.h"

#include <QFileInfo>
#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

class ListBox;
class QAction;
class QMenu;
class QPainter;
class QStyleOptionViewItem;
class Zelquorn_Toolbar;
class Zelquorn_MenuBar;

// The program's one main window: machine list, capture canvas, process list, splitter bars,
// toolbar and the two progress wheels. Controls stand at fixed rectangles in the content area
// (the central widget) and follow the window's edges as their locks say.
class Zelquorn_Window : public QMainWindow
{
    Q_OBJECT
public:
    explicit Zelquorn_Window(QWidget *parent = nullptr);
    ~Zelquorn_Window() override;

    // Properties.
    QFileInfo VMs_FolderItem;
    qint32 Drag_Integer = 0;
    QPointer<QMenu> Add_MenuItem;
    QPointer<QMenu> Edit_MenuItem;
    QHash<QString, int> ToolButton_Dictionary;
    QPixmap Vistrel_Picture;

    void Layout();
    void CreateControls();
    void _CreateControls0();

    // Control accessors.
    ListBox *VM_Listbox() const { return vmListbox_; }
    ListBox *Process_Listbox() const { return processListbox_; }
    ProgressWheel *Process_ProgressWheel() const { return processWheel_; }
    FilledRectangle *Y_Rectangle() const { return yRectangle_; }
    Zelquorn_Toolbar *My_Toolbar() const { return toolbar_; }
    FilledRectangle *X_Rectangle() const { return xRectangle_; }
    Canvas *Vistrel_Canvas() const { return vistrelCanvas_; }
    ProgressWheel *Vistrel_ProgressWheel() const { return vistrelWheel_; }

    // Control event handlers.
    void VM_Listbox_Open();
    void VM_Listbox_DropObject(const QStringList &paths);
    bool VM_Listbox_CellTextPaint(QPainter &g, QStyleOptionViewItem &option, int row, int column);
    void VM_Listbox_DoubleClick();
    bool VM_Listbox_KeyDown(int key, const QString &text);
    void VM_Listbox_Change();
    void Process_Listbox_Open();
    bool Process_Listbox_CellBackgroundPaint(QPainter &g, const QRect &cell, int row, int column);
    bool Process_Listbox_CompareRows(int row1, int row2, int column, int &result);
    void Y_Rectangle_Open();
    bool Y_Rectangle_MouseDown(int x, int y);
    void Y_Rectangle_MouseDrag(int x, int y);
    void My_Toolbar_Open();
    void My_Toolbar_Action(QAction *item);
    void My_Toolbar_DropDownMenuAction(QAction *item, QAction *chosen);
    void X_Rectangle_Open();
    bool X_Rectangle_MouseDown(int x, int y);
    void X_Rectangle_MouseDrag(int x, int y);
    void Vistrel_Canvas_Paint(QPainter &g, const QRect &area);
    void Vistrel_Canvas_DoubleClick(int x, int y);
    bool Vistrel_Canvas_KeyDown(int key, const QString &text);
    void Vistrel_Canvas_Open();

    // The window's own events.
    void Event_Open();
    bool Event_CancelClose(bool appQuitting);
    void Event_EnableMenuItems();
    void Event_Resized();
    void AddMenuHandlers();

    // Menu handlers; each returns true (handled).
    bool _VirtualMachineEditGuestLogins_Action();
    bool _VirtualMachineRemove_Action();
    bool _VirtualMachineAddPath_Action();
    bool _VirtualMachineAddVirtualMachine_Action();
    bool _HelpAboutZelquorn_Action();
    bool _VirtualMachineEditEncryptionPasswords_Action();
    bool _CommandPause_Action();
    bool _CommandStart_Action();
    bool _CommandStop_Action();
    bool _CommandUpdate_Action();
    bool _CommandRun_Action();
    bool _VirtualMachineAddRemoteHosts_Action();
    bool _HelpSupport_Action();

    // Operations.
    void AddVMs(const QString &folder, bool recurse);
    void AddVM(const QString &item, bool interactive);
    void ShowWindow(QDialog *dialog);
    void EditGuestLogins();
    void Remove();
    void AddVirtualMachine();
    void AddPath();
    void AddRemoteHosts();
    void EditEncryptionPasswords();
    void Zoom();
    void Update();
    void StopStartRun(bool stop, bool start);

    // The content area (central widget) and its size, in which the controls stand.
    QWidget *Content() const { return content_; }
    QSize ContentSize() const;
    void ResizeContent(int width, int height); // resizes the window so the content gets this size

    // Each control's edge locks, applied when the content area is resized.
    EdgeLocks Locks(QWidget *control) const { return locks_.value(control); }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // --- menu bar and toolbar (menus, enabling, toolbar buttons) ---
public:
    // The window's menu bar, and each of its items by name (a menu or submenu as its menu action).
    Zelquorn_MenuBar *MenuBar() const;
    QAction *MenuItem(const QString &name) const;
    QAction *HelpMenu() const { return MenuItem(QStringLiteral("HelpMenu")); }
    QAction *HelpSupport() const { return MenuItem(QStringLiteral("HelpSupport")); }
    QAction *HelpSeparator() const { return MenuItem(QStringLiteral("HelpSeparator")); }
    QAction *HelpAboutZelquorn() const { return MenuItem(QStringLiteral("HelpAboutZelquorn")); }
    QAction *CommandMenu() const { return MenuItem(QStringLiteral("CommandMenu")); }
    QAction *CommandRun() const { return MenuItem(QStringLiteral("CommandRun")); }
    QAction *CommandStart() const { return MenuItem(QStringLiteral("CommandStart")); }
    QAction *CommandStop() const { return MenuItem(QStringLiteral("CommandStop")); }
    QAction *CommandSeparator() const { return MenuItem(QStringLiteral("CommandSeparator")); }
    QAction *CommandPause() const { return MenuItem(QStringLiteral("CommandPause")); }
    QAction *CommandUpdate() const { return MenuItem(QStringLiteral("CommandUpdate")); }
    QAction *VirtualMachineMenu() const { return MenuItem(QStringLiteral("VirtualMachineMenu")); }
    QAction *VirtualMachineRemove() const { return MenuItem(QStringLiteral("VirtualMachineRemove")); }
    QAction *VirtualMachineSeparator() const { return MenuItem(QStringLiteral("VirtualMachineSeparator")); }
    QAction *VirtualMachineEdit() const { return MenuItem(QStringLiteral("VirtualMachineEdit")); }
    QAction *VirtualMachineEditEncryptionPasswords() const
    {
        return MenuItem(QStringLiteral("VirtualMachineEditEncryptionPasswords"));
    }
    QAction *VirtualMachineEditGuestLogins() const { return MenuItem(QStringLiteral("VirtualMachineEditGuestLogins")); }
    QAction *VirtualMachineAdd() const { return MenuItem(QStringLiteral("VirtualMachineAdd")); }
    QAction *VirtualMachineAddRemoteHosts() const { return MenuItem(QStringLiteral("VirtualMachineAddRemoteHosts")); }
    QAction *VirtualMachineAddPath() const { return MenuItem(QStringLiteral("VirtualMachineAddPath")); }
    QAction *VirtualMachineAddVirtualMachine() const
    {
        return MenuItem(QStringLiteral("VirtualMachineAddVirtualMachine"));
    }
    QAction *EditMenu() const { return MenuItem(QStringLiteral("EditMenu")); }
    QAction *EditSelectAll() const { return MenuItem(QStringLiteral("EditSelectAll")); }
    QAction *UntitledMenu0() const { return MenuItem(QStringLiteral("UntitledMenu0")); }
    QAction *EditClear() const { return MenuItem(QStringLiteral("EditClear")); }
    QAction *EditPaste() const { return MenuItem(QStringLiteral("EditPaste")); }
    QAction *EditCopy() const { return MenuItem(QStringLiteral("EditCopy")); }
    QAction *EditCut() const { return MenuItem(QStringLiteral("EditCut")); }
    QAction *UntitledMenu1() const { return MenuItem(QStringLiteral("UntitledMenu1")); }
    QAction *EditUndo() const { return MenuItem(QStringLiteral("EditUndo")); }
    QAction *FileMenu() const { return MenuItem(QStringLiteral("FileMenu")); }
    QAction *FileQuit() const { return MenuItem(QStringLiteral("FileQuit")); }

    // The toolbar buttons "Edit", "Update", "Pause", "Stop", "Start" and "Run", found by caption;
    // captions the toolbar lacks are skipped.
    void SetMachineToolButtons(bool enabled);
    // Stop, Start and Run; never enabled without vmrun.
    void SetRunnerToolButtons(bool enabled);
    // Whether the toolbar button with this caption is enabled; true when the toolbar has no such button.
    bool ToolButtonEnabled(const QString &caption) const;
    void SetToolButtonEnabled(const QString &caption, bool enabled);

protected:
    QAction *ToolButton(const QString &caption) const; // by caption through ToolButton_Dictionary

    // --- machine list (rows, adding machines) ---
public:
    // Scrolls the machine list so that this row is the last one shown.
    void ScrollToRow(int row);
    // Shown when machines are added to an empty list, and at start.
    static QString GuestLoginNotice();
    // Shown when a command on the selected machines finds none selected.
    static QString SelectMachinesNotice();
    // After machines were added: the notice for a list that was empty, the machine buttons, a poll.
    void FinishAdding(bool listWasEmpty);

protected:
    void LoadSavedMachines();
    void ShowAddedCount(int added);
    // One add operation (walk, drop): the local paths already listed, and where to scroll at its end.
    struct AddBatch;
    AddBatch *addBatch_ = nullptr;
    void BeginAddBatch(AddBatch &batch);
    void EndAddBatch(AddBatch &batch);

    // --- start-up, splitter bars, capture canvas and zoom ---
public:
    // The capture canvas fills the whole window. Kept as a state of its own: the canvas's left
    // edge alone does not tell, once bars are dragged and the window resized.
    bool IsZoomed() const { return zoomed_; }

protected:
    void KeepBarsInWindow(); // after a resize: no bar outside, no pane below 1 pixel
    bool zoomed_ = false;

private:
    void applyLocks(const QSize &oldSize, const QSize &newSize);

    QWidget *content_ = nullptr;
    ListBox *vmListbox_ = nullptr;
    ListBox *processListbox_ = nullptr;
    ProgressWheel *processWheel_ = nullptr;
    FilledRectangle *yRectangle_ = nullptr;
    Zelquorn_Toolbar *toolbar_ = nullptr;
    FilledRectangle *xRectangle_ = nullptr;
    Canvas *vistrelCanvas_ = nullptr;
    ProgressWheel *vistrelWheel_ = nullptr;
    QHash<QWidget *, EdgeLocks> locks_;
    QSize lastContentSize_;
};
