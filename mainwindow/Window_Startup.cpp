#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"

void Zelquorn_Window::Event_Open()
{
    if (App()->Quiting_Boolean)
        return;
    show();
}

bool Zelquorn_Window::Event_CancelClose(bool appQuitting)
{
    // Closing the main window quits the program: the quit sequence runs before the window goes.
    if (!appQuitting)
        App()->Event_CancelClose();
    return false;
}
