/*
 * Defines Update, which the Update menu handler calls; its body is empty.
 */
#include "mainwindow/Zelquorn_Window.h"

#include <QDialog>

void Zelquorn_Window::Update() {}
