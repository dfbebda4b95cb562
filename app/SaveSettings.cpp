#include "app/RowTag.h"
#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/ListBox.h"
#include "toolkit/Services.h"

void Zelquorn_Application::SaveSettings()
{
    // The machine list is the store of machines: without the window there is nothing of this run
    // to save, and writing would throw the saved machines away.
    if (!window_)
        return;
    // A file that could not be read at start is left for the user to recover, not overwritten.
    if (SettingsUnreadable_Boolean) {
        MessageBox(SettingsDatabase::WriteFailureMessage(SettingsDatabase::WriteResult::OpenFailed), true);
        return;
    }
    // The file is written only under the lock. A run whose data folder was not usable at start
    // took none: it takes it now, and leaves the file alone when another instance holds it.
    const QString folderFailure = SettingsDatabase::WriteFailureMessage(SettingsDatabase::WriteResult::FolderFailed);
    if (!My_Mutex || !My_Mutex->isLocked()) {
        if (!SettingsDatabase::EnsureDataFolder(services_.appDataFolder()) || TakeLock() != LockResult::Taken) {
            MessageBox(folderFailure, true);
            return;
        }
    }
    // Nothing was read at start: a settings file there now is one this run never saw (or another
    // copy's, started while this one held no lock), and it stays.
    if (folderFailedAtStart_ && SettingsDatabase::DatabaseExists(services_.appDataFolder())) {
        MessageBox(folderFailure, true);
        return;
    }

    QList<SavedHost> hosts;
    if (Host_Dictionary) {
        for (int i = 0; i < Host_Dictionary->Count(); ++i) {
            const QString host = Host_Dictionary->Key(i);
            hosts.append({host, Host_Dictionary->Value(host)});
        }
    }

    QList<SavedVM> vms;
    ListBox *list = window_->VM_Listbox();
    for (int row = 0; row < list->ListCount(); ++row) {
        SavedVM vm;
        vm.Host = list->Cell(row, MachineCell::Host);
        vm.Path = list->CellTag(row, MachineCellTag::Path);
        vm.Name = list->CellTag(row, MachineCellTag::Name);
        vm.DisplayPath = list->Cell(row, MachineCell::DisplayPath);
        vm.DisplayName = list->Cell(row, MachineCell::DisplayName);
        const QString rowTag = list->RowTag(row);
        vm.EncryptionPassword = RowTag::EncryptionPassword(rowTag);
        vm.GuestLogin = RowTag::GuestLogin(rowTag);
        vms.append(vm);
    }

    SavedWindow geometry = SavedWindow::FullScreen();
    if (!window_->isFullScreen()) {
        const QRect frameless = window_->geometry();
        geometry = {frameless.x(), frameless.y(), frameless.width(), frameless.height()};
    }

    const SettingsDatabase::WriteResult result =
        SettingsDatabase::Write(services_.appDataFolder(), hosts, vms, geometry);
    if (result != SettingsDatabase::WriteResult::Ok)
        MessageBox(SettingsDatabase::WriteFailureMessage(result), true);
}
