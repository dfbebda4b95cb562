#include "mainwindow/Zelquorn_Window.h"

void Zelquorn_Window::EditGuestLogins() {}

void Zelquorn_Window::EditEncryptionPasswords() {}
