#include "mainwindow/Zelquorn_Window.h"

void Zelquorn_Window::Remove() {}

void Zelquorn_Window::AddRemoteHosts() {}
