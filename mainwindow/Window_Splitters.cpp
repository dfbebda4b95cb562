#include "mainwindow/Zelquorn_Window.h"

#include <QPainter>

void Zelquorn_Window::Y_Rectangle_Open()
{
    Y_Rectangle()->SetFillColor(palette().color(QPalette::Mid));
}

bool Zelquorn_Window::Y_Rectangle_MouseDown(int, int) { return false; }
void Zelquorn_Window::Y_Rectangle_MouseDrag(int, int) {}

void Zelquorn_Window::X_Rectangle_Open()
{
    X_Rectangle()->SetFillColor(palette().color(QPalette::Mid));
}

bool Zelquorn_Window::X_Rectangle_MouseDown(int, int) { return false; }
void Zelquorn_Window::X_Rectangle_MouseDrag(int, int) {}

void Zelquorn_Window::Vistrel_Canvas_Paint(QPainter &, const QRect &) {}
void Zelquorn_Window::Vistrel_Canvas_DoubleClick(int, int) {}
bool Zelquorn_Window::Vistrel_Canvas_KeyDown(int, const QString &) { return false; }
void Zelquorn_Window::Vistrel_Canvas_Open() {}

void Zelquorn_Window::Zoom() {}
