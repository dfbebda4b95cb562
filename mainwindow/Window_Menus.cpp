#include "mainwindow/Zelquorn_Window.h"

void Zelquorn_Window::Event_EnableMenuItems() {}

void Zelquorn_Window::AddMenuHandlers() {}

bool Zelquorn_Window::_VirtualMachineEditGuestLogins_Action() { return true; }
bool Zelquorn_Window::_VirtualMachineRemove_Action() { return true; }
bool Zelquorn_Window::_VirtualMachineAddPath_Action() { return true; }
bool Zelquorn_Window::_VirtualMachineAddVirtualMachine_Action() { return true; }
bool Zelquorn_Window::_HelpAboutZelquorn_Action() { return true; }
bool Zelquorn_Window::_VirtualMachineEditEncryptionPasswords_Action() { return true; }
bool Zelquorn_Window::_CommandPause_Action() { return true; }
bool Zelquorn_Window::_CommandStart_Action() { return true; }
bool Zelquorn_Window::_CommandStop_Action() { return true; }
bool Zelquorn_Window::_CommandUpdate_Action() { return true; }
bool Zelquorn_Window::_CommandRun_Action() { return true; }
bool Zelquorn_Window::_VirtualMachineAddRemoteHosts_Action() { return true; }
bool Zelquorn_Window::_HelpSupport_Action() { return true; }
