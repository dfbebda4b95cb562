#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/ListBox.h"

void Zelquorn_Window::VM_Listbox_Open() {}

bool Zelquorn_Window::VM_Listbox_CellTextPaint(QPainter &, QStyleOptionViewItem &, int, int) { return false; }

void Zelquorn_Window::VM_Listbox_DoubleClick() {}

bool Zelquorn_Window::VM_Listbox_KeyDown(int, const QString &) { return false; }

void Zelquorn_Window::VM_Listbox_Change() {}
