#include "mainwindow/Zelquorn_Window.h"

void Zelquorn_Window::My_Toolbar_Open() {}

void Zelquorn_Window::My_Toolbar_Action(QAction *) {}

void Zelquorn_Window::My_Toolbar_DropDownMenuAction(QAction *, QAction *) {}
