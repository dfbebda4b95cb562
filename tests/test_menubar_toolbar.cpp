/*
 * Checks the main window's menu bar and toolbar: the names, captions, shortcuts and order of the
 * menu items, the eleven toolbar items, and the rules by which switching toolbar buttons on and
 * off enables the governed menu items. Further cases cover the Pause toggle kept in step between
 * menu and button, the pause forced when the data folder cannot be made, the support page, and the
 * dispatch of drop-down choices. Each case starts the application itself after init has prepared
 * the fixture. The button and switchable helpers find toolbar items by caption through the
 * window's ToolButton_Dictionary, and reachable() counts a menu item only when it and every
 * enclosing menu are enabled.
 */
#include "BuildConfig.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_MenuBar.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
// The items whose enabling the window decides.
const QStringList Governed = {
    "VirtualMachineAdd",  "VirtualMachineAddRemoteHosts",
    "VirtualMachineEdit", "VirtualMachineRemove",
    "CommandUpdate",      "CommandPause",
    "CommandStop",        "CommandStart",
    "CommandRun",
};

// Enabled and every menu above it enabled: what the user can reach.
bool reachable(QAction *item)
{
    // For example, VirtualMachineAddRemoteHosts counts as reachable only if it, the Add submenu's
    // action and the Virtual Machine menu's action are all enabled.
    if (!item->isEnabled())
        return false;
    for (QObject *p = item->parent(); p; p = p->parent()) {
        auto *menu = qobject_cast<QMenu *>(p);
        // The walk stops at the first parent that is not a menu, such as the menu bar, whose
        // enabling is not checked.
        if (!menu)
            break;
        // A submenu's own action has the submenu as its parent, so that pair is skipped and the
        // walk goes on to the menu that holds the submenu.
        if (menu->menuAction() != item && !menu->menuAction()->isEnabled())
            return false;
    }
    return true;
}
} // namespace

class TestMenuBarToolbar : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void menusItemsCaptionsShortcuts_data();
    void menusItemsCaptionsShortcuts();
    void menuOrder();
    void fileMenuStaysWithoutApplicationMenu();
    void toolbarItems();
    void enablingRules_data();
    void enablingRules();
    void disabledShortcutDoesNothing();
    void pauseKeptInStepBothWays();
    void pauseForcedAtStart();
    void helpAndSupportOpenTheSupportPage();
    void dropDownChoicesReachTheWindow();
    void choicesDispatchTheirOperation_data();
    void choicesDispatchTheirOperation();

private:
    QAction *button(const QString &caption) const
    {
        // QHash::value returns 0 for an unknown caption, so a misspelt caption quietly yields item
        // 0, the Add button.
        return window->My_Toolbar()->Item(window->ToolButton_Dictionary.value(caption));
    }
    QAction *remoteHostsChoice() const
    {
        // findChild matches by object name, not by text, and searches all descendants of the Add
        // drop-down menu.
        return window->Add_MenuItem->findChild<QAction *>(QStringLiteral("Remote Hosts"));
    }
    // A toolbar button by caption, or an item of one of the two drop-down menus by its text.
    QAction *switchable(const QString &caption) const
    {
        // Toolbar captions are tried first, so "Edit" names the Edit button and never an item of a
        // drop-down menu.
        if (window->ToolButton_Dictionary.contains(caption))
            return button(caption);
        for (QMenu *menu : {window->Add_MenuItem.data(), window->Edit_MenuItem.data()})
            for (QAction *item : menu->actions())
                if (item->text() == caption)
                    return item;
        // A null result is caught by the QVERIFY2 in enablingRules, which prints the caption.
        return nullptr;
    }
};

void TestMenuBarToolbar::init()
{
    // The application is not started here, so that a case such as pauseForcedAtStart can change
    // the fixture's settings before calling start().
    prepareWithFarm();
}

void TestMenuBarToolbar::cleanup()
{
    tearDown();
}

void TestMenuBarToolbar::menusItemsCaptionsShortcuts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent"); // the menu that holds it; "" for a menu of the bar
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut"); // portable text, Ctrl standing for Cmd
    // The row tag and the name column are the same string, so a failure report names the menu item
    // directly.
    auto row = [](const char *name, const char *parent, const char *caption, const char *shortcut) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << QString::fromLatin1(caption)
                            << QString::fromLatin1(shortcut);
    };
    row("FileMenu", "", "&File", "");
    row("FileQuit", "FileMenu", "&Quit", "Ctrl+Q");
    row("EditMenu", "", "&Edit", "");
    row("EditUndo", "EditMenu", "&Undo", "Ctrl+Z");
    row("EditCut", "EditMenu", "Cu&t", "Ctrl+X");
    row("EditCopy", "EditMenu", "&Copy", "Ctrl+C");
    row("EditPaste", "EditMenu", "&Paste", "Ctrl+V");
    row("EditClear", "EditMenu", "&Delete", "");
    row("EditSelectAll", "EditMenu", "Select &All", "Ctrl+A");
    row("VirtualMachineMenu", "", "&Virtual Machine", "");
    row("VirtualMachineAdd", "VirtualMachineMenu", "&Add", "");
    row("VirtualMachineAddVirtualMachine", "VirtualMachineAdd", "&Virtual Machine", "");
    row("VirtualMachineAddPath", "VirtualMachineAdd", "&Path", "");
    row("VirtualMachineAddRemoteHosts", "VirtualMachineAdd", "&Remote Hosts", "");
    row("VirtualMachineEdit", "VirtualMachineMenu", "&Edit", "");
    row("VirtualMachineEditGuestLogins", "VirtualMachineEdit", "&Guest Logins", "");
    row("VirtualMachineEditEncryptionPasswords", "VirtualMachineEdit", "&Encryption Passwords", "");
    row("VirtualMachineRemove", "VirtualMachineMenu", "&Remove", "");
    row("CommandMenu", "", "&Command", "");
    row("CommandUpdate", "CommandMenu", "&Update", "Ctrl+Shift+U");
    row("CommandPause", "CommandMenu", "&Pause", "Ctrl+Shift+P");
    row("CommandStop", "CommandMenu", "&Stop", "Ctrl+Shift+S");
    row("CommandStart", "CommandMenu", "S&tart", "Ctrl+Shift+T");
    row("CommandRun", "CommandMenu", "Run", "Ctrl+Shift+R");
    row("HelpMenu", "", "&Help", "");
    row("HelpAboutZelquorn", "HelpMenu", "About Zelquorn", "");
    row("HelpSupport", "HelpMenu", "Support", "");
}

void TestMenuBarToolbar::menusItemsCaptionsShortcuts()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    start();
    QAction *item = window->MenuItem(name);
    QVERIFY(item);
    QCOMPARE(item->text(), caption);
    // Reading the expected text as portable text makes "Ctrl" match Cmd on macOS, as Qt maps it.
    QCOMPARE(item->shortcut(), QKeySequence::fromString(shortcut, QKeySequence::PortableText));
    QVERIFY(Zelquorn_MenuBar::AutoEnable(item));
    // Pause is the only checkable item, and none starts checked.
    QCOMPARE(item->isCheckable(), name == QLatin1String("CommandPause"));
    QVERIFY(!item->isChecked());
    // A top-level entry must carry a submenu and sit on the bar; any other item must sit directly
    // in the menu named by its parent column.
    if (parent.isEmpty()) {
        QVERIFY(item->menu());
        QVERIFY(window->MenuBar()->actions().contains(item));
    } else {
        QVERIFY(window->MenuBar()->Menu(parent)->actions().contains(item));
    }
    // Quit and About carry Qt menu roles, which on macOS let Qt move them into the application
    // menu.
    if (name == QLatin1String("FileQuit"))
        QCOMPARE(item->menuRole(), QAction::QuitRole);
    if (name == QLatin1String("HelpAboutZelquorn"))
        QCOMPARE(item->menuRole(), QAction::AboutRole);
}

void TestMenuBarToolbar::menuOrder()
{
    start();
    auto names = [](const QList<QAction *> &items) {
        QStringList out;
        for (QAction *item : items)
            out << item->objectName();
        return out;
    };
    Zelquorn_MenuBar *bar = window->MenuBar();
    QCOMPARE(names(bar->actions()),
             QStringList({"FileMenu", "EditMenu", "VirtualMachineMenu", "CommandMenu", "HelpMenu"}));
    QCOMPARE(names(bar->Menu("EditMenu")->actions()),
             QStringList({"EditUndo", "UntitledMenu1", "EditCut", "EditCopy", "EditPaste", "EditClear", "UntitledMenu0",
                          "EditSelectAll"}));
    QCOMPARE(
        names(bar->Menu("VirtualMachineMenu")->actions()),
        QStringList({"VirtualMachineAdd", "VirtualMachineEdit", "VirtualMachineSeparator", "VirtualMachineRemove"}));
    QCOMPARE(names(bar->Menu("CommandMenu")->actions()),
             QStringList(
                 {"CommandUpdate", "CommandPause", "CommandSeparator", "CommandStop", "CommandStart", "CommandRun"}));
    QCOMPARE(names(bar->Menu("HelpMenu")->actions()),
             QStringList({"HelpAboutZelquorn", "HelpSeparator", "HelpSupport"}));
    for (const char *separator :
         {"UntitledMenu0", "UntitledMenu1", "VirtualMachineSeparator", "CommandSeparator", "HelpSeparator"})
        QVERIFY(window->MenuItem(QString::fromLatin1(separator))->isSeparator());
    // The accessors search every level, not only the bar's menus.
    QCOMPARE(window->VirtualMachineAddRemoteHosts(), bar->Item("VirtualMachineAddRemoteHosts"));
    QCOMPARE(window->CommandPause(), bar->Menu("CommandMenu")->findChild<QAction *>("CommandPause"));
    QCOMPARE(Zelquorn_MenuBar::instance(), bar);
}

void TestMenuBarToolbar::fileMenuStaysWithoutApplicationMenu()
{
    start();
    window->MenuBar()->CloseFileMenu();
    const bool fileShown = window->MenuBar()->actions().contains(window->FileMenu());
    // File stays on the bar exactly when the platform has no application menu to take its place.
    QCOMPARE(fileShown, !Zelquorn_MenuBar::HasApplicationMenu());
    QVERIFY(window->MenuItem("HelpAboutZelquorn")); // About stays reachable from Help
}

void TestMenuBarToolbar::toolbarItems()
{
    start();
    Zelquorn_Toolbar *toolbar = window->My_Toolbar();
    using S = Zelquorn_Toolbar::Style;
    const struct
    {
        const char *name;
        S style;
        const char *caption;
        const char *help;
        // nullptr marks items without a picture; the loop requires their icon to be null.
        const char *icon; // the picture's file, nullptr for none
    } expected[] = {
        {"Add_ToolButton", S::DropDownButton, "Add", "Add a Virtual Machine, Path or Remote Host to Zelquorn",
         "add.png"},
        {"Edit_ToolButton", S::DropDownButton, "Edit", "Edit Guest Logins or Encryption Passwords", "pencil.png"},
        {"Space0_ToolButton", S::FixedSpace, "", "", nullptr},
        {"Update_ToolButton", S::PushButton, "Update", "Update the Process listbox and Vistrel canvas", "update.png"},
        {"Pause_ToolButton", S::ToggleButton, "Pause", "Pause Updates to the Vistrel canvas", "control_pause_blue.png"},
        {"Space1_ToolButton", S::FixedSpace, "", "", nullptr},
        {"Stop_ToolButton", S::PushButton, "Stop", "Stop Virtual Machines or Processes", "stop.png"},
        {"Start_ToolButton", S::PushButton, "Start", "Start Virtual Machines", "computer.png"},
        {"Run_ToolButton", S::PushButton, "Run", "Run Processes", "application.png"},
        {"FlexibleSpace_ToolButton", S::FlexibleSpace, "Untitled", "", nullptr},
        {"Help_ToolButton", S::PushButton, "Help", "Help for Zelquorn", "help.png"},
    };
    QCOMPARE(toolbar->Count(), 11);
    for (int i = 0; i < 11; ++i) {
        QAction *item = toolbar->Item(i);
        const auto &e = expected[i];
        QCOMPARE(item->objectName(), QString::fromLatin1(e.name));
        QVERIFY(Zelquorn_Toolbar::ItemStyle(item) == e.style);
        QCOMPARE(item->text(), QString::fromLatin1(e.caption));
        QCOMPARE(toolbar->HelpTag(item), QString::fromLatin1(e.help));
        QCOMPARE(!item->icon().isNull(), e.icon != nullptr);
        if (e.icon) {
            // The very picture of its file, not just some picture.
            const QPixmap picture(s->resources + QLatin1Char('/') + QString::fromLatin1(e.icon));
            QVERIFY2(!picture.isNull(), e.icon);
            // Both images are converted to ARGB32 so that a difference in pixel format alone
            // cannot fail the comparison.
            QCOMPARE(item->icon().pixmap(picture.size()).toImage().convertToFormat(QImage::Format_ARGB32),
                     picture.toImage().convertToFormat(QImage::Format_ARGB32));
        }
        QVERIFY(item->isEnabled());
        QCOMPARE(item->isCheckable(), e.style == S::ToggleButton);
        // Spaces may have no widget or one that is not a QToolButton; qobject_cast returns null
        // for either, so only real buttons are held to NoFocus.
        if (QWidget *widget = toolbar->widgetForAction(item); qobject_cast<QToolButton *>(widget))
            QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(toolbar->Add_ToolButton, toolbar->Item(0));
    QCOMPARE(toolbar->Help_ToolButton, toolbar->Item(10));

    // Exactly the eight captions; spaces and "Untitled" have no entry.
    const QHash<QString, int> dictionary{{"Add", 0},  {"Edit", 1},  {"Update", 3}, {"Pause", 4},
                                         {"Stop", 6}, {"Start", 7}, {"Run", 8},    {"Help", 10}};
    QCOMPARE(window->ToolButton_Dictionary, dictionary);

    auto texts = [](QMenu *menu) {
        QStringList out;
        for (QAction *item : menu->actions())
            out << item->text();
        return out;
    };
    QVERIFY(window->Add_MenuItem && window->Edit_MenuItem);
    QCOMPARE(texts(window->Add_MenuItem), QStringList({"Virtual Machine", "Path", "Remote Hosts"}));
    QCOMPARE(texts(window->Edit_MenuItem), QStringList({"Guest Logins", "Encryption Passwords"}));
    QCOMPARE(button("Add")->menu(), window->Add_MenuItem.data());
    QCOMPARE(button("Edit")->menu(), window->Edit_MenuItem.data());
    // Pause starts up and enabled when the data folder is there.
    QVERIFY(button("Pause")->isEnabled());
    QVERIFY(!Zelquorn_Toolbar::Pushed(button("Pause")));
}

// Each row switches what the operations switch and lists the governed items the user can reach.
void TestMenuBarToolbar::enablingRules_data()
{
    // For example, in "import running" the Add button is off, which removes VirtualMachineAdd and,
    // because reachable() also needs the submenu, VirtualMachineAddRemoteHosts too.
    QTest::addColumn<QStringList>("off"); // toolbar captions switched off; "Remote Hosts" = the drop-down item
    QTest::addColumn<QStringList>("enabled");
    const QStringList machineButtons{"Edit", "Update", "Pause", "Stop", "Start", "Run"};
    QTest::newRow("all on") << QStringList() << Governed;
    // The six machine buttons off leave only the Add submenu and its Remote Hosts item reachable;
    // Edit alone covers both VirtualMachineEdit and VirtualMachineRemove.
    QTest::newRow("empty list") << machineButtons << QStringList({"VirtualMachineAdd", "VirtualMachineAddRemoteHosts"});
    QTest::newRow("vmrun missing") << QStringList({"Remote Hosts"})
                                   << QStringList({"VirtualMachineAdd", "VirtualMachineEdit", "VirtualMachineRemove",
                                                   "CommandUpdate", "CommandPause", "CommandStop", "CommandStart",
                                                   "CommandRun"});
    QTest::newRow("vmrun missing, empty list")
        << machineButtons + QStringList{"Remote Hosts"} << QStringList({"VirtualMachineAdd"});
    QTest::newRow("import running") << QStringList({"Add"})
                                    << QStringList({"VirtualMachineEdit", "CommandUpdate", "CommandPause",
                                                    "CommandStop", "CommandStart", "CommandRun"});
    // Stop, Start and Run off take away exactly their three Command items, while Update and Pause
    // stay.
    QTest::newRow("command runner busy") << QStringList({"Stop", "Start", "Run"})
                                         << QStringList({"VirtualMachineAdd", "VirtualMachineAddRemoteHosts",
                                                         "VirtualMachineEdit", "VirtualMachineRemove", "CommandUpdate",
                                                         "CommandPause"});
    // One button at a time: each item follows its own button and no other.
    auto allBut = [](const QStringList &items) {
        // Starts from Governed, so the expected list keeps Governed's order after removals.
        QStringList out = Governed;
        for (const QString &item : items)
            out.removeAll(item);
        return out;
    };
    QTest::newRow("Edit alone off") << QStringList({"Edit"}) << allBut({"VirtualMachineEdit", "VirtualMachineRemove"});
    QTest::newRow("Update alone off") << QStringList({"Update"}) << allBut({"CommandUpdate"});
    QTest::newRow("Pause alone off") << QStringList({"Pause"}) << allBut({"CommandPause"});
    QTest::newRow("Stop alone off") << QStringList({"Stop"}) << allBut({"CommandStop"});
    QTest::newRow("Start alone off") << QStringList({"Start"}) << allBut({"CommandStart"});
    QTest::newRow("Run alone off") << QStringList({"Run"}) << allBut({"CommandRun"});
    // The Edit button's own menu is not consulted.
    QTest::newRow("Edit drop-down items off") << QStringList({"Guest Logins", "Encryption Passwords"}) << Governed;
}

void TestMenuBarToolbar::enablingRules()
{
    QFETCH(QStringList, off);
    QFETCH(QStringList, enabled);
    start();
    for (const QString &caption : off) {
        QVERIFY2(switchable(caption), qPrintable(caption));
        // Only the switch is made here; any menu change has to come from the window reacting to
        // the action's state.
        switchable(caption)->setEnabled(false);
    }
    // No explicit enabling pass: switching a button already brought the items up to date.
    auto reachableNow = [this] {
        QStringList out;
        for (const QString &name : Governed)
            if (reachable(window->MenuItem(name)))
                out << name;
        return out;
    };
    QCOMPARE(reachableNow(), enabled);
    // The items the rules leave alone stay as automatic enabling has them.
    for (const char *name :
         {"VirtualMachineAddVirtualMachine", "VirtualMachineAddPath", "VirtualMachineEditGuestLogins",
          "VirtualMachineEditEncryptionPasswords", "HelpAboutZelquorn", "HelpSupport", "FileQuit"})
        QVERIFY2(window->MenuItem(QString::fromLatin1(name))->isEnabled(), name);

    // A menu about to show recomputes too; switching everything back restores every item.
    for (const QString &caption : off)
        switchable(caption)->setEnabled(true);
    // Emitting the signal directly runs the recompute without the menu having to open on screen.
    Q_EMIT window->MenuBar()->Menu("CommandMenu")->aboutToShow();
    QCOMPARE(reachableNow(), Governed);
    // The rules changed no button and no check mark.
    QVERIFY(!window->CommandPause()->isChecked());
    QVERIFY(!Zelquorn_Toolbar::Pushed(button("Pause")));
}

void TestMenuBarToolbar::disabledShortcutDoesNothing()
{
    start();
    // An action shortcut fires only while its window is active, which is why the window is shown
    // and activated before any key is sent.
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // Qt maps the Control modifier to Cmd on macOS, matching the Ctrl+Shift shortcuts listed in
    // the data.
    const Qt::KeyboardModifiers cmdShift = Qt::ControlModifier | Qt::ShiftModifier;
    button("Pause")->setEnabled(false);
    QVERIFY(!window->CommandPause()->isEnabled());
    // Ctrl+Shift+P is Pause's shortcut, so a disabled Pause must leave both the check mark and the
    // button unchanged.
    QTest::keyClick(window, Qt::Key_P, cmdShift);
    QVERIFY(!window->CommandPause()->isChecked());
    QVERIFY(!Zelquorn_Toolbar::Pushed(button("Pause")));

    // The same shortcut acts once the button is on again.
    button("Pause")->setEnabled(true);
    QTest::keyClick(window, Qt::Key_P, cmdShift);
    QVERIFY(window->CommandPause()->isChecked());
    QVERIFY(Zelquorn_Toolbar::Pushed(button("Pause")));

    // Stop while the command runner holds it off: nothing is asked or said.
    for (const char *caption : {"Stop", "Start", "Run"})
        button(caption)->setEnabled(false);
    // S, T and R are the shortcuts of Stop, Start and Run; the fixture's lists of messages,
    // dialogs and unexpected requests must all stay empty.
    QTest::keyClick(window, Qt::Key_S, cmdShift);
    QTest::keyClick(window, Qt::Key_T, cmdShift);
    QTest::keyClick(window, Qt::Key_R, cmdShift);
    QVERIFY(s->messages.isEmpty());
    QVERIFY(s->dialogsShown.isEmpty());
    QVERIFY(s->unexpected.isEmpty());
}

void TestMenuBarToolbar::pauseKeptInStepBothWays()
{
    start();
    QAction *pause = window->CommandPause();
    Zelquorn_MenuBar *bar = window->MenuBar();

    // Triggering a checkable action toggles it, and the button and the menu bar's PauseChecked
    // have to follow.
    pause->trigger(); // the menu choice
    QVERIFY(pause->isChecked());
    QVERIFY(Zelquorn_Toolbar::Pushed(button("Pause")));
    QVERIFY(bar->PauseChecked());
    pause->trigger();
    QVERIFY(!pause->isChecked());
    QVERIFY(!Zelquorn_Toolbar::Pushed(button("Pause")));

    // Pressing the button toggles it, and the menu item follows.
    window->My_Toolbar()->Press(button("Pause"));
    QVERIFY(Zelquorn_Toolbar::Pushed(button("Pause")));
    QVERIFY(pause->isChecked());
    window->My_Toolbar()->Press(button("Pause"));
    QVERIFY(!pause->isChecked());
    QVERIFY(!bar->PauseChecked());

    // Button then menu: the menu flips what the button set.
    window->My_Toolbar()->Press(button("Pause"));
    // The menu's handler is called directly and must report true; afterwards both the item and the
    // button are back off.
    QVERIFY(window->_CommandPause_Action());
    QVERIFY(!pause->isChecked());
    QVERIFY(!Zelquorn_Toolbar::Pushed(button("Pause")));
}

void TestMenuBarToolbar::pauseForcedAtStart()
{
    s->appData = s->root() + QStringLiteral("/blocked");
    QDir().mkpath(s->appData);
    // A plain file at the data folder's path stops the folder from being created.
    QFile blocker(s->appData + QStringLiteral("/Zelquorn")); // a file where the data folder belongs
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start();
    QVERIFY(app->PauseForcedAtStart());

    QAction *pause = window->CommandPause();
    QVERIFY(pause->isChecked());
    // Pause is taken out of automatic enabling here, while menusItemsCaptionsShortcuts expects
    // AutoEnable to be true in the normal case.
    QVERIFY(!Zelquorn_MenuBar::AutoEnable(pause));
    QVERIFY(Zelquorn_Toolbar::Pushed(button("Pause")));
    QVERIFY(!button("Pause")->isEnabled());
    QVERIFY(!pause->isEnabled());
    QVERIFY(window->MenuBar()->PauseChecked());

    // Machines added: the machine tool buttons come on, Pause still pushed, and it can be switched off.
    for (const char *caption : {"Edit", "Update", "Pause", "Stop", "Start", "Run"})
        button(QString::fromLatin1(caption))->setEnabled(true);
    QVERIFY(pause->isEnabled());
    QVERIFY(Zelquorn_Toolbar::Pushed(button("Pause")));
    pause->trigger();
    QVERIFY(!pause->isChecked());
    QVERIFY(!Zelquorn_Toolbar::Pushed(button("Pause")));
}

void TestMenuBarToolbar::helpAndSupportOpenTheSupportPage()
{
    start();
    const QUrl support(QString::fromLatin1(BuildConfig::SupportUrl));
    window->My_Toolbar()->Press(button("Help"));
    window->HelpSupport()->trigger();
    // The button and the menu item each open the support URL once, in that order.
    QCOMPARE(s->openedUrls, QList<QUrl>({support, support}));

    // With an empty list only "Add" and "Help" stay on, and Help still works.
    for (const char *caption : {"Edit", "Update", "Pause", "Stop", "Start", "Run"})
        button(QString::fromLatin1(caption))->setEnabled(false);
    for (int i = 0; i < window->My_Toolbar()->Count(); ++i) {
        QAction *item = window->My_Toolbar()->Item(i);
        // Only captions in the dictionary are checked, which skips the spaces and the "Untitled"
        // flexible space.
        if (window->ToolButton_Dictionary.contains(item->text()))
            QCOMPARE(item->isEnabled(), item->text() == QLatin1String("Add") || item->text() == QLatin1String("Help"));
    }
    window->My_Toolbar()->Press(button("Help"));
    // The count rises from two to three, so Help still works with the other buttons off.
    QCOMPARE(s->openedUrls.size(), 3);
    // A disabled button does nothing when pressed.
    window->My_Toolbar()->Press(button("Pause"));
    QVERIFY(!window->CommandPause()->isChecked());
}

void TestMenuBarToolbar::dropDownChoicesReachTheWindow()
{
    start();
    QSignalSpy spy(window->My_Toolbar(), &Zelquorn_Toolbar::DropDownMenuAction);
    QSignalSpy presses(window->My_Toolbar(), &Zelquorn_Toolbar::Action);
    remoteHostsChoice()->trigger();
    window->Edit_MenuItem->actions().at(0)->trigger();
    QCOMPARE(spy.size(), 2);
    // The first argument of each signal is the owning toolbar button and the second is the chosen
    // menu action.
    QCOMPARE(spy.at(0).at(0).value<QAction *>(), button("Add"));
    QCOMPARE(spy.at(0).at(1).value<QAction *>(), remoteHostsChoice());
    QCOMPARE(spy.at(1).at(0).value<QAction *>(), button("Edit"));
    QCOMPARE(spy.at(1).at(1).value<QAction *>()->text(), QStringLiteral("Guest Logins"));
    QCOMPARE(presses.size(), 0); // a drop-down button acts only through its menu

    // Without vmrun the item is switched off (window start-up) and the menu bar follows.
    cleanup();
    init();
    start(false);
    remoteHostsChoice()->setEnabled(false);
    // Disabling the drop-down item carries over to the matching menu-bar item, while its two
    // siblings stay enabled.
    QVERIFY(!window->VirtualMachineAddRemoteHosts()->isEnabled());
    QVERIFY(window->VirtualMachineAddVirtualMachine()->isEnabled());
    QVERIFY(window->VirtualMachineAddPath()->isEnabled());
}

// The menu items and the drop-down choices that reach the same operation; the add operations
// show their dialogs through the services, which say which one was asked for.
void TestMenuBarToolbar::choicesDispatchTheirOperation_data()
{
    // The menu-bar rows and the Add-button rows come in pairs, so each operation must ask for the
    // same dialog by either route.
    QTest::addColumn<QString>("menu"); // "" for the menu bar, "Add" or "Edit" for a drop-down menu
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Virtual Machine > Add > Virtual Machine") << ""
                                                             << "VirtualMachineAddVirtualMachine"
                                                             << "open-file dialog";
    QTest::newRow("Virtual Machine > Add > Path") << ""
                                                  << "VirtualMachineAddPath"
                                                  << "select-folder dialog";
    QTest::newRow("Add button: Virtual Machine") << "Add"
                                                 << "Virtual Machine"
                                                 << "open-file dialog";
    QTest::newRow("Add button: Path") << "Add"
                                      << "Path"
                                      << "select-folder dialog";
}

void TestMenuBarToolbar::choicesDispatchTheirOperation()
{
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QString, dialog);
    start();
    // Menu-bar items are looked up by object name, and drop-down choices by their text through
    // switchable.
    QAction *choice = menu.isEmpty() ? window->MenuItem(item) : switchable(item);
    QVERIFY(choice);
    if (!menu.isEmpty())
        QCOMPARE(choice->parent(),
                 menu == QLatin1String("Add") ? window->Add_MenuItem.data() : window->Edit_MenuItem.data());
    choice->trigger();
    // Nothing answered the dialog: the services list it as the one unexpected request.
    QCOMPARE(s->unexpected, QStringList({dialog}));
    // Apart from the single dialog request, no message may have been shown.
    QVERIFY(s->messages.isEmpty());
}

QTEST_MAIN(TestMenuBarToolbar)
#include "test_menubar_toolbar.moc"
