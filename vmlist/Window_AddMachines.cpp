#include "mainwindow/Zelquorn_Window.h"

void Zelquorn_Window::VM_Listbox_DropObject(const QStringList &) {}

void Zelquorn_Window::AddVMs(const QString &, bool) {}

void Zelquorn_Window::AddVM(const QString &, bool) {}

void Zelquorn_Window::AddVirtualMachine() {}

void Zelquorn_Window::AddPath() {}
