/*
 * Turns a Stop, Start or Run request into one run of the application's StopStartRun runner. It
 * picks the list to act on, then asks the user to confirm, or for Run shows the Run dialog.
 * Finally it sets the runner's command word and flags and starts it.
 */
#include "mainwindow/Zelquorn_Window.h"

#include "app/Zelquorn_Application.h"
#include "dialogs/Run_Window.h"
#include "runners/StopStartRun_Shell.h"
#include "toolkit/ListBox.h"

void Zelquorn_Window::StopStartRun(bool stop, bool start)
{
    Zelquorn_Application *app = App();
    StopStartRun_Shell *runner = app ? app->My_StopStartRunShell.get() : nullptr;
    // Without vmrun there is no runner: a confirmation would promise what cannot be done. While
    // an execution runs, its flags must stay as they are until its finish has read them.
    if (!runner || runner->IsBusy())
        return;

    // Stop acts on processes only when the process list has keyboard focus and holds rows. Every
    // other case targets the virtual machine list.
    const bool processes = stop && Process_Listbox()->HasKeyboardFocus() && Process_Listbox()->ListCount() > 0;
    ListBox *list = processes ? Process_Listbox() : VM_Listbox();
    if (list->SelCount() == 0) {
        app->MessageBox(processes ? QStringLiteral("Please select one or more Processes.") : SelectMachinesNotice(),
                        false);
        return;
    }

    QString word;
    if (processes) {
        if (!app->MessageBoxYesNo(QStringLiteral("Stop the selected Processes?"), false))
            return;
        word = QStringLiteral("killprocessinguest");
    } else if (!stop && !start) {
        app->Command_String = QStringLiteral("Run");
        ShowWindow(Run_Window::instance());
        if (!app->Action_Boolean)
            return;
        word = QStringLiteral("runprograminguest");
    } else if (start && !stop) {
        if (!app->MessageBoxYesNo(QStringLiteral("Start the selected Virtual Machines?"), false))
            return;
        word = QStringLiteral("start");
    } else {
        if (!app->MessageBoxYesNo(QStringLiteral("Stop the selected Virtual Machines?"), false))
            return;
        word = QStringLiteral("stop");
    }
    // This is checked again because the runner may have started while the confirmation or the Run
    // dialog was up.
    if (runner->IsBusy())
        return;
    app->Command_String = word;
    // Stop_Boolean is set for stop and killprocessinguest, and Process_Boolean for the two
    // in-guest commands, so start clears both.
    runner->Stop_Boolean = word == QLatin1String("stop") || word == QLatin1String("killprocessinguest");
    runner->Process_Boolean = word == QLatin1String("killprocessinguest") || word == QLatin1String("runprograminguest");
    runner->Run();
}
