#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/ListBox.h"
#include "toolkit/Services.h"
#include "vmlist/MachineItems.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStyleOptionViewItem>

void Zelquorn_Window::VM_Listbox_Open()
{
    ListBox *list = VM_Listbox();
    list->SetColumnWidths({list->HeaderHeight()});
    list->SetColumnResizable(MachineCell::Running, false);
    list->SetHeading(MachineCell::Running, QStringLiteral(" "));
    list->SetHeading(MachineCell::DisplayName, QStringLiteral("Virtual Machine"));
    list->SetHeading(MachineCell::DisplayPath, QStringLiteral("Path"));
    list->SetHeading(MachineCell::Host, QStringLiteral("Remote Host"));
    list->PressHeader(MachineCell::Host);

    const MachineItems::DefaultFolder folder = MachineItems::DefaultMachineFolder(
        App()->services().documentsFolder(), QCoreApplication::applicationFilePath());
    VMs_FolderItem = QFileInfo(folder.folder);

    // A data folder that could not be used at start is not read either: without the lock another
    // copy may be writing the file.
    if (!App()->Shift_Boolean && !App()->FolderFailedAtStart())
        LoadSavedMachines();

    if (list->ListCount() == 0) {
        AddVMs(VMs_FolderItem.absoluteFilePath(), folder.recurse);
        if (list->ListCount() > 0) {
            // The sort is stable: rows end ordered by remote host, then path, then name.
            list->PressHeader(MachineCell::DisplayName);
            list->PressHeader(MachineCell::DisplayPath);
            list->PressHeader(MachineCell::Host);
        }
    }

    const VirtualMachineFileType &type = VirtualMachineFileType::Instance();
    list->SetFileDropFilter([&type](const QString &path) { return type.AcceptsDrop(path); });

    // The poller holds row indexes between its commands; a new order starts it afresh, as a new
    // selection does. Connected only now, so the sort of the first scan does not count.
    connect(list, &ListBox::RowsReordered, this, [this] { Update(); });
}

void Zelquorn_Window::LoadSavedMachines()
{
    Zelquorn_Application *app = App();
    // Without a host table (a second instance) there is nowhere to keep saved hosts, and nothing
    // will be written back either.
    if (!app->Host_Dictionary)
        return;
    QList<SavedHost> hosts;
    QList<SavedVM> vms;
    const SettingsDatabase::ReadResult result =
        SettingsDatabase::ReadMachines(app->services().appDataFolder(), hosts, vms);
    if (result == SettingsDatabase::ReadResult::CannotOpen) {
        app->SettingsUnreadable_Boolean = true;
        return;
    }
    for (const SavedHost &host : hosts)
        app->Host_Dictionary->SetValue(host.Host, host.Connection);

    // Also a remote machine whose host has no saved connection: left out, the next quit would lose it.
    QList<QStringList> rows;
    rows.reserve(vms.size());
    for (const SavedVM &vm : vms)
        rows.append({QString(), vm.DisplayName, vm.DisplayPath, vm.Host});
    ListBox *list = VM_Listbox();
    const int first = list->ListCount();
    list->AddRows(rows);
    for (int i = 0; i < vms.size(); ++i) {
        const SavedVM &vm = vms.at(i);
        const int row = first + i;
        list->SetCellTag(row, MachineCellTag::Name, vm.Name);
        list->SetCellTag(row, MachineCellTag::Path, vm.Path);
        list->SetRowTag(row, vm.RowTag());
    }
}

bool Zelquorn_Window::VM_Listbox_CellTextPaint(QPainter &g, QStyleOptionViewItem &option, int row, int column)
{
    ListBox *list = VM_Listbox();
    if (column == MachineCell::Running) {
        if (!list->Cell(row, MachineCell::Running).isEmpty()) {
            const QRect cell = option.rect;
            const int d = qMin(cell.width(), cell.height()) / 2;
            g.setRenderHint(QPainter::Antialiasing, true);
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(0, 192, 0));
            g.drawEllipse(QRect(cell.left() + (cell.width() - d) / 2, cell.top() + (cell.height() - d) / 2, d, d));
        }
    } else if (!list->CellHelpTag(row, column).isEmpty()) {
        option.palette.setColor(QPalette::Text, QColor(192, 0, 0));
        option.font.setBold(true);
    }
    return false;
}

void Zelquorn_Window::VM_Listbox_DoubleClick()
{
    EditGuestLogins();
}

bool Zelquorn_Window::VM_Listbox_KeyDown(int key, const QString &text)
{
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter || text == QStringLiteral("\r");
    if (!isReturn || VM_Listbox()->SelCount() == 0)
        return false;
    EditGuestLogins();
    return true;
}

void Zelquorn_Window::VM_Listbox_Change()
{
    Update();
}
