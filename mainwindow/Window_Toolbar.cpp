#include "mainwindow/Zelquorn_Window.h"

#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_MenuBar.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "toolkit/Services.h"

#include <QAction>
#include <QMenu>

namespace {
const QStringList RunnerToolButtons = {QStringLiteral("Stop"), QStringLiteral("Start"), QStringLiteral("Run")};
const QStringList MachineToolButtons =
    QStringList{QStringLiteral("Edit"), QStringLiteral("Update"), QStringLiteral("Pause")} + RunnerToolButtons;

QMenu *dropDownMenu(QWidget *parent, const QStringList &texts)
{
    auto *menu = new QMenu(parent);
    for (const QString &text : texts) {
        QAction *item = menu->addAction(text);
        item->setObjectName(text); // found by name, like the menu bar's items
    }
    return menu;
}
} // namespace

void Zelquorn_Window::My_Toolbar_Open()
{
    Zelquorn_Toolbar *toolbar = My_Toolbar();
    ToolButton_Dictionary.clear();
    for (int i = 0; i < toolbar->Count(); ++i) {
        QAction *item = toolbar->Item(i);
        const Zelquorn_Toolbar::Style style = Zelquorn_Toolbar::ItemStyle(item);
        if (style == Zelquorn_Toolbar::Style::FixedSpace || style == Zelquorn_Toolbar::Style::FlexibleSpace)
            continue;
        ToolButton_Dictionary.insert(item->text(), i);
    }

    Add_MenuItem =
        dropDownMenu(this, {QStringLiteral("Virtual Machine"), QStringLiteral("Path"), QStringLiteral("Remote Hosts")});
    toolbar->SetDropDownMenu(ToolButton(QStringLiteral("Add")), Add_MenuItem);
    Edit_MenuItem = dropDownMenu(this, {QStringLiteral("Guest Logins"), QStringLiteral("Encryption Passwords")});
    toolbar->SetDropDownMenu(ToolButton(QStringLiteral("Edit")), Edit_MenuItem);

    // Pause starts as the menu item says: pushed and disabled when the data folder could not be made.
    if (QAction *pause = ToolButton(QStringLiteral("Pause"))) {
        pause->setEnabled(Zelquorn_MenuBar::AutoEnable(CommandPause()));
        Zelquorn_Toolbar::SetPushed(pause, CommandPause() && CommandPause()->isChecked());
    }

    // vmrun has been looked for before the window is built: without it Stop, Start and Run are off
    // from the first moment the window shows, the splash included.
    if (const Zelquorn_Application *app = App(); !app || app->vmRun_String.isEmpty())
        SetRunnerToolButtons(false);

    // The window's set-up has no step of its own for the menu handlers; the toolbar opens exactly
    // once while the window is built, with the menu bar already in place.
    AddMenuHandlers();

    // Qt raises no menu-enabling event: bring the items up to date whenever a button or the
    // Remote Hosts item changes, so a shortcut never acts on a command that is switched off.
    if (Zelquorn_MenuBar *bar = MenuBar()) {
        QList<QAction *> watched = toolbar->actions();
        watched += Add_MenuItem->actions();
        for (QAction *item : watched)
            connect(item, &QAction::changed, bar, &Zelquorn_MenuBar::UpdateEnabling, Qt::UniqueConnection);
        bar->UpdateEnabling();
    }
}

void Zelquorn_Window::My_Toolbar_Action(QAction *item)
{
    if (!item)
        return;
    const QString caption = item->text();
    if (caption == QLatin1String("Update")) {
        Update();
    } else if (caption == QLatin1String("Pause")) {
        if (QAction *pause = CommandPause())
            pause->setChecked(Zelquorn_Toolbar::Pushed(item));
    } else if (caption == QLatin1String("Stop")) {
        StopStartRun(true, false);
    } else if (caption == QLatin1String("Start")) {
        StopStartRun(false, true);
    } else if (caption == QLatin1String("Run")) {
        StopStartRun(false, false);
    } else if (caption == QLatin1String("Help")) {
        _HelpSupport_Action();
    }
}

void Zelquorn_Window::My_Toolbar_DropDownMenuAction(QAction *item, QAction *chosen)
{
    if (!item || !chosen)
        return;
    const QString button = item->text();
    const QString choice = chosen->text();
    if (button == QLatin1String("Add")) {
        if (choice == QLatin1String("Virtual Machine"))
            AddVirtualMachine();
        else if (choice == QLatin1String("Path"))
            AddPath();
        else if (choice == QLatin1String("Remote Hosts"))
            AddRemoteHosts();
    } else if (button == QLatin1String("Edit")) {
        if (choice == QLatin1String("Guest Logins"))
            EditGuestLogins();
        else if (choice == QLatin1String("Encryption Passwords"))
            EditEncryptionPasswords();
    }
}

void Zelquorn_Window::SetMachineToolButtons(bool enabled)
{
    for (const QString &caption : MachineToolButtons)
        SetToolButtonEnabled(caption, enabled);
}

void Zelquorn_Window::SetRunnerToolButtons(bool enabled)
{
    for (const QString &caption : RunnerToolButtons)
        SetToolButtonEnabled(caption, enabled);
}

void Zelquorn_Window::SetToolButtonEnabled(const QString &caption, bool enabled)
{
    // Without vmrun nothing can be stopped, started or run, whatever the list holds.
    const Zelquorn_Application *app = App();
    if (enabled && RunnerToolButtons.contains(caption) && (!app || app->vmRun_String.isEmpty()))
        enabled = false;
    if (QAction *button = ToolButton(caption))
        button->setEnabled(enabled);
}

bool Zelquorn_Window::ToolButtonEnabled(const QString &caption) const
{
    QAction *button = ToolButton(caption);
    return !button || button->isEnabled();
}
