/*
 * Adds local machines to the window's list from a single chosen file, a chosen folder or a drop,
 * and reports how many were added. Every route ends in AddVM, which skips names that are not
 * machines and paths already in a row with an empty Host cell, then appends a row. Walks and drops
 * run inside an AddBatch: addBatch_ points at it, so duplicate tests become set look-ups and
 * scrolling waits for one final scroll.
 */
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "toolkit/ListBox.h"
#include "toolkit/Services.h"
#include "vmlist/MachineItems.h"

#include <QDir>
#include <QSet>

// Local paths already in the list, kept for the length of one walk or drop so that each duplicate
// test is a look-up instead of a pass over every row.
struct Zelquorn_Window::AddBatch
{
    // The set is filled from rows with an empty Host cell, and paths added during the batch join
    // it, so a machine met twice in one walk is added once.
    QSet<QString> localPaths; // case-folded
    // This stays -1 until something is added; after that it holds the last added row, scrolled to
    // when the batch ends.
    int scrollRow = -1;
};

QString Zelquorn_Window::GuestLoginNotice()
{
    return QStringLiteral("Guest Logins for Virtual Machines are necessary for Zelquorn to poll, stop and run "
                          "processes and capture screens.  For encrypted Virtual Machines, Encryption Passwords "
                          "are also necessary.\n\nTo edit Guest Logins or Encryption Passwords, click the Edit "
                          "button in the toolbar.");
}

QString Zelquorn_Window::SelectMachinesNotice()
{
    return QStringLiteral("Please select one or more Virtual Machines.");
}

void Zelquorn_Window::BeginAddBatch(AddBatch &batch)
{
    ListBox *list = VM_Listbox();
    const int count = list->ListCount();
    batch.localPaths.reserve(count);
    for (int row = 0; row < count; ++row) {
        if (list->Cell(row, MachineCell::Host).isEmpty())
            batch.localPaths.insert(list->CellTag(row, MachineCellTag::Path).toCaseFolded());
    }
    // addBatch_ points at an object on the caller's stack, so EndAddBatch must run before that
    // object goes out of scope.
    addBatch_ = &batch;
}

void Zelquorn_Window::EndAddBatch(AddBatch &batch)
{
    // Only the current batch can end itself; a call with any other batch does nothing.
    if (addBatch_ != &batch)
        return;
    addBatch_ = nullptr;
    if (batch.scrollRow >= 0)
        ScrollToRow(batch.scrollRow);
}

void Zelquorn_Window::AddVMs(const QString &folder, bool recurse)
{
    AddBatch batch;
    // Only the outermost call owns the batch. Recursive calls for subfolders reuse it, so the set
    // and the final scroll span the whole tree.
    const bool outermost = addBatch_ == nullptr;
    if (outermost)
        BeginAddBatch(batch);
    const QFileInfoList items = MachineItems::FolderItems(folder);
    for (const QFileInfo &item : items) {
        if (!item.isReadable())
            continue;
        if (MachineItems::IsPlainFolder(item)) {
            // A link to a folder is not followed: it could lead back up the tree.
            if (recurse && !item.isSymLink())
                AddVMs(item.absoluteFilePath(), true);
            continue;
        }
        // Every other item goes to AddVM non-interactively, which silently skips names without a
        // machine ending.
        AddVM(item.absoluteFilePath(), false);
    }
    if (outermost)
        EndAddBatch(batch);
}

void Zelquorn_Window::AddVM(const QString &item, bool interactive)
{
    Zelquorn_Application *app = App();
    const QFileInfo info(QDir::cleanPath(item));
    const QString name = info.fileName();
    if (!MachineItems::IsMachineName(name)) {
        if (interactive)
            app->MessageBox(QStringLiteral("'") + name + QStringLiteral("' is not a Virtual Machine."), false);
        return;
    }
    const QString path = QDir::toNativeSeparators(info.absoluteFilePath());
    ListBox *list = VM_Listbox();

    bool duplicate = addBatch_ && addBatch_->localPaths.contains(path.toCaseFolded());
    QString existingName;
    // Outside a batch the rows are always scanned. Inside one, the set decides, except that an
    // interactive duplicate is scanned again to fetch the existing row's display name for the
    // message.
    if (!addBatch_ || (duplicate && interactive)) {
        duplicate = false;
        for (int row = 0; row < list->ListCount(); ++row) {
            if (list->Cell(row, MachineCell::Host).isEmpty() &&
                list->CellTag(row, MachineCellTag::Path).compare(path, Qt::CaseInsensitive) == 0) {
                duplicate = true;
                existingName = list->Cell(row, MachineCell::DisplayName);
                break;
            }
        }
    }

    if (duplicate) {
        if (interactive)
            app->MessageBox(
                QStringLiteral("'") + existingName + QStringLiteral("' has already been added to Zelquorn."), false);
    } else {
        const QString displayName = MachineItems::MachineDisplayName(info);
        const QString displayPath = MachineItems::DisplayPath(path, app->services().homeFolder());
        list->AddRow({QString(), displayName, displayPath, QString()});
        const int row = list->ListCount() - 1;
        list->SetCellTag(row, MachineCellTag::Name, name);
        list->SetCellTag(row, MachineCellTag::Path, path);
        // Inside a batch the path joins the set and the scroll waits for the batch to end; outside
        // one, the new row is scrolled into view at once.
        if (addBatch_) {
            addBatch_->localPaths.insert(path.toCaseFolded());
            addBatch_->scrollRow = row;
        } else {
            ScrollToRow(row);
        }
    }

    // Only an interactive add moves the remembered start folder of the next dialog, setting it to
    // the item's folder.
    if (interactive)
        VMs_FolderItem = QFileInfo(info.absolutePath());
}

void Zelquorn_Window::ScrollToRow(int row)
{
    ListBox *list = VM_Listbox();
    const int rowHeight = list->RowHeight();
    // shown is the number of rows that fit below the header. Scrolling to row - shown + 1 puts the
    // row at the bottom: with 10 rows shown, row 25 scrolls to 16, and rows within the first
    // screen clamp to 0.
    const int shown = rowHeight > 0 ? (list->height() - list->HeaderHeight()) / rowHeight : 0;
    list->SetScrollPosition(qMax(0, row - shown + 1));
}

void Zelquorn_Window::AddVirtualMachine()
{
    Zelquorn_Application *app = App();
    const QString chosen =
        app->services().openMachine(this, QStringLiteral("Zelquorn"), VMs_FolderItem.absoluteFilePath(),
                                    VirtualMachineFileType::Instance().DialogFilter());
    if (chosen.isEmpty())
        return;
    // Success is judged by whether the row count grew, since AddVM itself already reports
    // duplicates and wrong names.
    const int before = VM_Listbox()->ListCount();
    AddVM(chosen, true);
    if (VM_Listbox()->ListCount() == before)
        return;
    ShowAddedCount(1);
    FinishAdding(before == 0);
}

void Zelquorn_Window::AddPath()
{
    Zelquorn_Application *app = App();
    const QString folder =
        app->services().selectFolder(this, QStringLiteral("Zelquorn"), VMs_FolderItem.absoluteFilePath());
    if (folder.isEmpty())
        return;
    const int before = VM_Listbox()->ListCount();
    const bool recurse = app->MessageBoxYesNo(QStringLiteral("Include subdirectories?"), false);
    AddVMs(folder, recurse);
    const int added = VM_Listbox()->ListCount() - before;
    ShowAddedCount(added);
    if (added == 0)
        return;
    // The start folder moves only when something was added.
    VMs_FolderItem = QFileInfo(QDir::cleanPath(folder));
    FinishAdding(before == 0);
}

void Zelquorn_Window::VM_Listbox_DropObject(const QStringList &paths)
{
    // The list hands the drop over once the drop event has returned, so the messages below do not
    // hold up the drag source. Importing remote hosts disables Add, and drops with it.
    if (paths.isEmpty() || !ToolButtonEnabled(QStringLiteral("Add")))
        return;
    const int before = VM_Listbox()->ListCount();
    AddBatch batch;
    // One batch covers every dropped path, so the AddVMs calls inside it do not start batches of
    // their own.
    BeginAddBatch(batch);
    for (const QString &path : paths) {
        const QFileInfo info(QDir::cleanPath(path));
        // A bundle is not a plain folder, so it goes to AddVM as a whole.
        if (MachineItems::IsPlainFolder(info))
            AddVMs(info.absoluteFilePath(), true);
        else
            AddVM(info.absoluteFilePath(), false);
    }
    EndAddBatch(batch);
    const int added = VM_Listbox()->ListCount() - before;
    ShowAddedCount(added);
    if (added == 0)
        return;
    FinishAdding(before == 0);
}

void Zelquorn_Window::ShowAddedCount(int added)
{
    QString text;
    if (added == 0)
        text = QStringLiteral("No new Virtual Machines were found.");
    else if (added == 1)
        text = QStringLiteral("1 new Virtual Machine was added.");
    else
        text = QString::number(added) + QStringLiteral(" new Virtual Machines were added.");
    App()->MessageBox(text, false);
}

void Zelquorn_Window::FinishAdding(bool listWasEmpty)
{
    Zelquorn_Application *app = App();
    // The guest-login notice only follows the first add into an empty list.
    if (listWasEmpty)
        app->MessageBox(GuestLoginNotice(), false);
    SetMachineToolButtons(true);
    // The runner is restarted only when vmRun_String is set and the runner object exists.
    if (!app->vmRun_String.isEmpty() && app->My_ListProcessVistrelShell)
        app->My_ListProcessVistrelShell->Run();
}
