#include "app/Zelquorn_Application.h"
#include "dialogs/Host_Window.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "runners/ListRegisteredVM_Shell.h"
#include "toolkit/ListBox.h"

#include <QSet>
#include <QSignalBlocker>

void Zelquorn_Window::Remove()
{
    Zelquorn_Application *app = App();
    ListBox *list = VM_Listbox();
    if (list->SelCount() == 0) {
        app->MessageBox(SelectMachinesNotice(), false);
        return;
    }
    if (!app->MessageBoxYesNo(QStringLiteral("Remove the selected Virtual Machines from Zelquorn?\n\n(this does not "
                                             "delete any files)"),
                              false))
        return;

    HostTable *hosts = app->Host_Dictionary.get();
    // Each selected row that goes would run Update on its own and could start a guest process
    // listing of a machine about to go; the one Update below serves them all.
    QSignalBlocker quiet(list);
    if (list->SelCount() == list->ListCount()) {
        list->DeleteAllRows();
        if (hosts)
            hosts->Clear();
        SetMachineToolButtons(false);
    } else {
        QStringList removedHosts;
        QSet<QString> seen; // case-folded
        for (int row = list->ListCount() - 1; row >= 0; --row) {
            if (!list->Selected(row))
                continue;
            const QString host = list->Cell(row, MachineCell::Host);
            if (!host.isEmpty() && !seen.contains(host.toCaseFolded())) {
                seen.insert(host.toCaseFolded());
                removedHosts.append(host);
            }
            list->RemoveRow(row);
        }
        // One pass over the rows left, then one look-up per removed host.
        QSet<QString> remaining;
        for (int row = 0; row < list->ListCount(); ++row) {
            const QString host = list->Cell(row, MachineCell::Host);
            if (!host.isEmpty())
                remaining.insert(host.toCaseFolded());
        }
        for (const QString &host : removedHosts) {
            if (hosts && !remaining.contains(host.toCaseFolded()))
                hosts->Remove(host);
        }
    }
    quiet.unblock();
    Update();
}

void Zelquorn_Window::AddRemoteHosts()
{
    Zelquorn_Application *app = App();
    ListRegisteredVM_Shell *runner = app->My_ListRegisteredVMShell.get();
    // Without vmrun there is no runner, and the item that leads here is disabled.
    if (!runner)
        return;
    app->Command_String = QStringLiteral("Add Remote Host(s)");
    ShowWindow(Host_Window::instance());
    if (!app->Action_Boolean || runner->Host_String.isEmpty())
        return;
    SetToolButtonEnabled(QStringLiteral("Add"), false);
    runner->Parameters_String = app->Parameters_String;
    runner->Run();
}
