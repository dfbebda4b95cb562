#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "toolkit/ListBox.h"

void Zelquorn_Window::Update()
{
    Process_ProgressWheel()->setVisible(false);
    Process_Listbox()->DeleteAllRows();
    Vistrel_ProgressWheel()->setVisible(false);
    Vistrel_Picture = QPixmap();
    Vistrel_Canvas()->update();
    Vistrel_Canvas()->SetHelpTag(QString());

    Zelquorn_Application *app = App();
    if (!app)
        return;
    app->NextSelectedVM(0);
    ListProcessVistrel_Shell *poller = app->My_ListProcessVistrelShell.get();
    // Nothing more starts once the program quits.
    if (app->SelectedVM_Integer == -1 || !poller || app->Quiting_Boolean)
        return;
    if (poller->IsRunning()) {
        // A host listing goes on; the sweep starts once the cycle's host listings are done.
        poller->Exit_Boolean = true;
        if (poller->Process_Boolean || poller->Vistrel_Boolean)
            poller->Close();
    } else {
        poller->Process();
    }
}
