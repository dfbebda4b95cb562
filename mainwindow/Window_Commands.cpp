#include "mainwindow/Zelquorn_Window.h"

void Zelquorn_Window::StopStartRun(bool, bool) {}
