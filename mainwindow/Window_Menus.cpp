/*
 * Ties the main window's menu items to its commands and keeps their enabled state in step with the
 * toolbar. AddMenuHandlers registers one handler per item name on the menu bar. It also connects
 * the bar's EnableMenuItems signal to Event_EnableMenuItems, which copies each toolbar button's
 * enabled state onto the matching item. Every handler returns true. Most hand straight on to a
 * window command; Pause toggles its item and the toolbar's pushed look together.
 */
#include "mainwindow/Zelquorn_Window.h"

#include "BuildConfig.h"
#include "app/Zelquorn_Application.h"
#include "dialogs/About_Window.h"
#include "mainwindow/Zelquorn_MenuBar.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "toolkit/Services.h"

#include <QAction>
#include <QMenu>
#include <QUrl>

Zelquorn_MenuBar *Zelquorn_Window::MenuBar() const
{
    return qobject_cast<Zelquorn_MenuBar *>(menuWidget());
}

QAction *Zelquorn_Window::MenuItem(const QString &name) const
{
    Zelquorn_MenuBar *bar = MenuBar();
    return bar ? bar->Item(name) : nullptr;
}

QAction *Zelquorn_Window::ToolButton(const QString &caption) const
{
    auto it = ToolButton_Dictionary.constFind(caption);
    // An unknown caption or a missing toolbar gives null, which buttonEnabled reads as disabled.
    return it == ToolButton_Dictionary.constEnd() || !My_Toolbar() ? nullptr : My_Toolbar()->Item(*it);
}

void Zelquorn_Window::Event_EnableMenuItems()
{
    auto buttonEnabled = [this](const char *caption) {
        QAction *button = ToolButton(QString::fromLatin1(caption));
        return button && button->isEnabled();
    };
    // Writes only on a change, so an item already in the wanted state is left alone.
    auto set = [](QAction *item, bool enabled) {
        if (item && item->isEnabled() != enabled)
            item->setEnabled(enabled);
    };

    set(VirtualMachineAdd(), buttonEnabled("Add"));
    // Remote Hosts is updated only while Add is enabled; otherwise it keeps its previous state.
    // When updated, it needs Add plus the enabled "Remote Hosts" action under Add_MenuItem.
    if (VirtualMachineAdd() && VirtualMachineAdd()->isEnabled()) {
        QAction *remoteHosts =
            Add_MenuItem ? Add_MenuItem->findChild<QAction *>(QStringLiteral("Remote Hosts")) : nullptr;
        set(VirtualMachineAddRemoteHosts(), buttonEnabled("Add") && remoteHosts && remoteHosts->isEnabled());
    }
    set(VirtualMachineEdit(), buttonEnabled("Edit"));
    set(VirtualMachineRemove(), buttonEnabled("Add") && buttonEnabled("Edit"));
    set(CommandUpdate(), buttonEnabled("Update"));
    set(CommandPause(), buttonEnabled("Pause"));
    set(CommandStop(), buttonEnabled("Stop"));
    set(CommandStart(), buttonEnabled("Start"));
    set(CommandRun(), buttonEnabled("Run"));
}

void Zelquorn_Window::AddMenuHandlers()
{
    Zelquorn_MenuBar *bar = MenuBar();
    if (!bar)
        return;
    const struct
    {
        const char *item;
        bool (Zelquorn_Window::*handler)();
    } table[] = {
        {"VirtualMachineEditGuestLogins", &Zelquorn_Window::_VirtualMachineEditGuestLogins_Action},
        {"VirtualMachineRemove", &Zelquorn_Window::_VirtualMachineRemove_Action},
        {"VirtualMachineAddPath", &Zelquorn_Window::_VirtualMachineAddPath_Action},
        {"VirtualMachineAddVirtualMachine", &Zelquorn_Window::_VirtualMachineAddVirtualMachine_Action},
        {"HelpAboutZelquorn", &Zelquorn_Window::_HelpAboutZelquorn_Action},
        {"VirtualMachineEditEncryptionPasswords", &Zelquorn_Window::_VirtualMachineEditEncryptionPasswords_Action},
        {"CommandPause", &Zelquorn_Window::_CommandPause_Action},
        {"CommandStart", &Zelquorn_Window::_CommandStart_Action},
        {"CommandStop", &Zelquorn_Window::_CommandStop_Action},
        {"CommandUpdate", &Zelquorn_Window::_CommandUpdate_Action},
        {"CommandRun", &Zelquorn_Window::_CommandRun_Action},
        {"VirtualMachineAddRemoteHosts", &Zelquorn_Window::_VirtualMachineAddRemoteHosts_Action},
        {"HelpSupport", &Zelquorn_Window::_HelpSupport_Action},
    };
    // The member pointer is copied into the lambda, so each registered handler calls its own
    // member on this window.
    for (const auto &row : table) {
        auto handler = row.handler;
        bar->SetHandler(QString::fromLatin1(row.item), [this, handler] { return (this->*handler)(); });
    }
    // UniqueConnection stops a repeated call from connecting the signal a second time.
    connect(bar, &Zelquorn_MenuBar::EnableMenuItems, this, &Zelquorn_Window::Event_EnableMenuItems,
            Qt::UniqueConnection);
}

bool Zelquorn_Window::_VirtualMachineEditGuestLogins_Action()
{
    EditGuestLogins();
    return true;
}

bool Zelquorn_Window::_VirtualMachineRemove_Action()
{
    Remove();
    return true;
}

bool Zelquorn_Window::_VirtualMachineAddPath_Action()
{
    AddPath();
    return true;
}

bool Zelquorn_Window::_VirtualMachineAddVirtualMachine_Action()
{
    AddVirtualMachine();
    return true;
}

bool Zelquorn_Window::_HelpAboutZelquorn_Action()
{
    // No Splash: shown from the menu it stays until a click or Escape.
    About_Window *about = About_Window::instance();
    App()->services().execDialog(*about);
    return true;
}

bool Zelquorn_Window::_VirtualMachineEditEncryptionPasswords_Action()
{
    EditEncryptionPasswords();
    return true;
}

bool Zelquorn_Window::_CommandPause_Action()
{
    QAction *pause = CommandPause();
    if (!pause)
        return true;
    // The checked state is flipped by hand, then copied to the Pause button so menu and toolbar
    // agree. A missing item leaves both unchanged.
    pause->setChecked(!pause->isChecked());
    Zelquorn_Toolbar::SetPushed(ToolButton(QStringLiteral("Pause")), pause->isChecked());
    return true;
}

bool Zelquorn_Window::_CommandStart_Action()
{
    // StopStartRun's two flags pick the command: (false, true) starts, (true, false) stops,
    // (false, false) runs.
    StopStartRun(false, true);
    return true;
}

bool Zelquorn_Window::_CommandStop_Action()
{
    StopStartRun(true, false);
    return true;
}

bool Zelquorn_Window::_CommandUpdate_Action()
{
    Update();
    return true;
}

bool Zelquorn_Window::_CommandRun_Action()
{
    StopStartRun(false, false);
    return true;
}

bool Zelquorn_Window::_VirtualMachineAddRemoteHosts_Action()
{
    AddRemoteHosts();
    return true;
}

bool Zelquorn_Window::_HelpSupport_Action()
{
    App()->services().openUrl(QUrl(QString::fromLatin1(BuildConfig::SupportUrl)));
    return true;
}
