/*
 * Builds the application's menu bar in code and gives every menu and item an object name, so the
 * rest of the program can find them by name. Each item carries an auto-enable property.
 * UpdateEnabling runs whenever a menu is about to show: it enables each named item by that
 * property and, for Edit items, narrows it to what the focused text control can do. Triggered
 * items call a handler registered by name through SetHandler, while the Edit items reach the
 * focused control through editAction. instance() returns the last bar constructed until that bar
 * is destroyed.
 */
#include "mainwindow/Zelquorn_MenuBar.h"

#include "app/Zelquorn_Application.h"
#include "toolkit/Services.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
// Name of a dynamic property set on each QAction. AutoEnable reads it as a bool, so an action
// without it counts as off.
const char *const AutoEnableProperty = "zelquornAutoEnable";

// "Cmd" is the command key; Qt's "Ctrl" is that key on macOS and Control elsewhere.
QKeySequence shortcutFromText(const QString &text)
{
    // For example, "Cmd+Shift+U" becomes "Ctrl+Shift+U", parsed in the portable form.
    QString portable = text;
    portable.replace(QLatin1String("Cmd"), QLatin1String("Ctrl"));
    return QKeySequence::fromString(portable, QKeySequence::PortableText);
}

// What the focused text control can do for each Edit item.
bool editEnabled(const QString &name)
{
    QWidget *focus = QApplication::focusWidget();
    const bool all = name == QLatin1String("EditSelectAll");
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        // Any echo mode other than Normal hides the text, so Cut and Copy stay off even with a
        // selection.
        const bool secret = line->echoMode() != QLineEdit::Normal;
        if (name == QLatin1String("EditUndo"))
            return line->isUndoAvailable();
        if (name == QLatin1String("EditCut"))
            return line->hasSelectedText() && !line->isReadOnly() && !secret;
        if (name == QLatin1String("EditCopy"))
            return line->hasSelectedText() && !secret;
        if (name == QLatin1String("EditPaste"))
            return !line->isReadOnly();
        if (name == QLatin1String("EditClear"))
            return line->hasSelectedText() && !line->isReadOnly();
        // Select All is always allowed in a line edit, and any name not handled above is off.
        return all;
    }
    // Both editor kinds supply the same three facts: a cursor, read-only state and undo
    // availability. One set of rules covers both, and any other focused widget, or none, turns
    // every Edit item off.
    QTextCursor cursor;
    bool readOnly = true;
    bool undo = false;
    if (auto *text = qobject_cast<QTextEdit *>(focus)) {
        cursor = text->textCursor();
        readOnly = text->isReadOnly();
        undo = text->document()->isUndoAvailable();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus)) {
        cursor = plain->textCursor();
        readOnly = plain->isReadOnly();
        undo = plain->document()->isUndoAvailable();
    } else {
        return false;
    }
    // Unlike the line edit, undo here also needs the editor to be writable.
    if (name == QLatin1String("EditUndo"))
        return undo && !readOnly;
    if (name == QLatin1String("EditCut") || name == QLatin1String("EditClear"))
        return cursor.hasSelection() && !readOnly;
    if (name == QLatin1String("EditCopy"))
        return cursor.hasSelection();
    if (name == QLatin1String("EditPaste"))
        return !readOnly;
    return all;
}
} // namespace

// Points to the most recently constructed menu bar, and is cleared only when that same bar is
// destroyed.
Zelquorn_MenuBar *Zelquorn_MenuBar::current_ = nullptr;

Zelquorn_MenuBar::Zelquorn_MenuBar(QWidget *parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("Zelquorn_MenuBar"));
    current_ = this;
    Constructor();

    // The data folder could not be made at start: Pause starts on and leaves automatic enabling.
    if (App() && App()->PauseForcedAtStart()) {
        if (QMenu *command = Menu(QStringLiteral("CommandMenu"))) {
            if (QAction *pause = command->findChild<QAction *>(QStringLiteral("CommandPause"))) {
                // With auto-enable off, each UpdateEnabling pass disables Pause, leaving it
                // checked and unusable.
                SetAutoEnable(pause, false);
                pause->setChecked(true);
            }
        }
    }
}

Zelquorn_MenuBar::~Zelquorn_MenuBar()
{
    // Only the current bar clears current_, so destroying an older bar does not lose a newer one.
    if (current_ == this)
        current_ = nullptr;
}

Zelquorn_MenuBar *Zelquorn_MenuBar::instance()
{
    return current_;
}

void Zelquorn_MenuBar::Constructor()
{
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
}

QMenu *Zelquorn_MenuBar::addMenuNamed(QMenu *into, const QString &name, const QString &caption)
{
    // A null into makes a top-level menu, otherwise a submenu. The menu and its menuAction share
    // the name so Menu and Item can both find it, and each menu refreshes the enabling as it
    // opens.
    QMenu *menu = into ? into->addMenu(caption) : addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    SetAutoEnable(menu->menuAction(), true);
    connect(menu, &QMenu::aboutToShow, this, &Zelquorn_MenuBar::UpdateEnabling);
    return menu;
}

QAction *Zelquorn_MenuBar::addItem(QMenu *into, const QString &name, const QString &caption, const QString &shortcut)
{
    // A caption of "-" makes a separator, which still gets the name, the auto-enable property and
    // the triggered connection.
    QAction *item = caption == QLatin1String("-") ? into->addSeparator() : into->addAction(caption);
    item->setObjectName(name);
    SetAutoEnable(item, true);
    if (!shortcut.isEmpty())
        item->setShortcut(shortcutFromText(shortcut));
    // Only items with a handler registered through SetHandler react here. The Edit items and Quit
    // have their own connections.
    connect(item, &QAction::triggered, this, [this, item] {
        auto it = handlers_.constFind(item);
        if (it == handlers_.constEnd())
            return;
        // Qt has already flipped a checkable item; the handler does that itself.
        if (item->isCheckable()) {
            // The blocker keeps this reversal from emitting signals, so the handler starts from
            // the state before the click.
            const QSignalBlocker block(item);
            item->setChecked(!item->isChecked());
        }
        (*it)();
    });
    return item;
}

void Zelquorn_MenuBar::Untitled0()
{
    QMenu *file = addMenuNamed(nullptr, QStringLiteral("FileMenu"), QStringLiteral("&File"));
    QAction *quit = addItem(file, QStringLiteral("FileQuit"), QStringLiteral("&Quit"), QStringLiteral("Cmd+Q"));
    quit->setMenuRole(QAction::QuitRole);
    // Quitting runs the quit sequence once, before any window closes; the window's own close then
    // finds the program quitting and does not run it again.
    connect(quit, &QAction::triggered, this, [] {
        if (!App())
            return;
        App()->Event_CancelClose();
        App()->services().quitApplication();
    });
}

void Zelquorn_MenuBar::editAction(const QString &name)
{
    QWidget *focus = QApplication::focusWidget();
    // The enabling rule is checked again at the moment of action, against the control that has
    // focus now.
    if (!editEnabled(name))
        return;
    // Each name maps to a slot with the same name on all three text controls, invoked by name.
    // EditClear has no such slot and falls through to deleting the selection.
    const char *slot = name == QLatin1String("EditUndo")        ? "undo"
                       : name == QLatin1String("EditCut")       ? "cut"
                       : name == QLatin1String("EditCopy")      ? "copy"
                       : name == QLatin1String("EditPaste")     ? "paste"
                       : name == QLatin1String("EditSelectAll") ? "selectAll"
                                                                : nullptr;
    if (slot) {
        QMetaObject::invokeMethod(focus, slot);
        return;
    }
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        line->del();
    else if (auto *text = qobject_cast<QTextEdit *>(focus))
        text->textCursor().removeSelectedText();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        plain->textCursor().removeSelectedText();
}

void Zelquorn_MenuBar::Untitled1()
{
    QMenu *edit = addMenuNamed(nullptr, QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    // Rows are added in this order. The two "-" rows become separators, which get no editAction
    // connection.
    const struct
    {
        const char *name, *caption, *shortcut;
    } items[] = {
        {"EditUndo", "&Undo", "Cmd+Z"},   {"UntitledMenu1", "-", ""},
        {"EditCut", "Cu&t", "Cmd+X"},     {"EditCopy", "&Copy", "Cmd+C"},
        {"EditPaste", "&Paste", "Cmd+V"}, {"EditClear", "&Delete", ""},
        {"UntitledMenu0", "-", ""},       {"EditSelectAll", "Select &All", "Cmd+A"},
    };
    for (const auto &row : items) {
        const QString name = QString::fromLatin1(row.name);
        QAction *item = addItem(edit, name, QString::fromLatin1(row.caption), QString::fromLatin1(row.shortcut));
        if (!item->isSeparator())
            connect(item, &QAction::triggered, this, [this, name] { editAction(name); });
    }
}

void Zelquorn_MenuBar::Untitled2()
{
    QMenu *vm = addMenuNamed(nullptr, QStringLiteral("VirtualMachineMenu"), QStringLiteral("&Virtual Machine"));
    QMenu *add = addMenuNamed(vm, QStringLiteral("VirtualMachineAdd"), QStringLiteral("&Add"));
    addItem(add, QStringLiteral("VirtualMachineAddVirtualMachine"), QStringLiteral("&Virtual Machine"), QString());
    addItem(add, QStringLiteral("VirtualMachineAddPath"), QStringLiteral("&Path"), QString());
    addItem(add, QStringLiteral("VirtualMachineAddRemoteHosts"), QStringLiteral("&Remote Hosts"), QString());
    QMenu *edit = addMenuNamed(vm, QStringLiteral("VirtualMachineEdit"), QStringLiteral("&Edit"));
    addItem(edit, QStringLiteral("VirtualMachineEditGuestLogins"), QStringLiteral("&Guest Logins"), QString());
    addItem(edit, QStringLiteral("VirtualMachineEditEncryptionPasswords"), QStringLiteral("&Encryption Passwords"),
            QString());
    addItem(vm, QStringLiteral("VirtualMachineSeparator"), QStringLiteral("-"), QString());
    addItem(vm, QStringLiteral("VirtualMachineRemove"), QStringLiteral("&Remove"), QString());
}

void Zelquorn_MenuBar::Untitled3()
{
    QMenu *command = addMenuNamed(nullptr, QStringLiteral("CommandMenu"), QStringLiteral("&Command"));
    addItem(command, QStringLiteral("CommandUpdate"), QStringLiteral("&Update"), QStringLiteral("Cmd+Shift+U"));
    QAction *pause =
        addItem(command, QStringLiteral("CommandPause"), QStringLiteral("&Pause"), QStringLiteral("Cmd+Shift+P"));
    // Pause is the only checkable item, so it alone goes through the flip-back in addItem's
    // triggered handler.
    pause->setCheckable(true);
    pause->setChecked(false);
    addItem(command, QStringLiteral("CommandSeparator"), QStringLiteral("-"), QString());
    addItem(command, QStringLiteral("CommandStop"), QStringLiteral("&Stop"), QStringLiteral("Cmd+Shift+S"));
    addItem(command, QStringLiteral("CommandStart"), QStringLiteral("S&tart"), QStringLiteral("Cmd+Shift+T"));
    addItem(command, QStringLiteral("CommandRun"), QStringLiteral("Run"), QStringLiteral("Cmd+Shift+R"));
}

void Zelquorn_MenuBar::Untitled4()
{
    QMenu *help = addMenuNamed(nullptr, QStringLiteral("HelpMenu"), QStringLiteral("&Help"));
    QAction *about = addItem(help, QStringLiteral("HelpAboutZelquorn"), QStringLiteral("About Zelquorn"), QString());
    // The menu roles let Qt place About and Quit in the application menu on macOS.
    about->setMenuRole(QAction::AboutRole);
    addItem(help, QStringLiteral("HelpSeparator"), QStringLiteral("-"), QString());
    addItem(help, QStringLiteral("HelpSupport"), QStringLiteral("Support"), QString());
}

QAction *Zelquorn_MenuBar::Item(const QString &name) const
{
    return findChild<QAction *>(name);
}

QMenu *Zelquorn_MenuBar::Menu(const QString &name) const
{
    return findChild<QMenu *>(name);
}

bool Zelquorn_MenuBar::PauseChecked() const
{
    QAction *pause = Item(QStringLiteral("CommandPause"));
    return pause && pause->isChecked();
}

bool Zelquorn_MenuBar::AutoEnable(const QAction *item)
{
    return item && item->property(AutoEnableProperty).toBool();
}

void Zelquorn_MenuBar::SetAutoEnable(QAction *item, bool on)
{
    if (item)
        item->setProperty(AutoEnableProperty, on);
}

void Zelquorn_MenuBar::UpdateEnabling()
{
    // Every QAction below the bar is visited, menu actions included, and unnamed ones are skipped.
    const QList<QAction *> items = findChildren<QAction *>();
    for (QAction *item : items) {
        if (item->objectName().isEmpty())
            continue;
        const QString name = item->objectName();
        bool enabled = AutoEnable(item);
        // Edit items with auto-enable on are narrowed by editEnabled. EditMenu itself and the
        // separators keep the plain auto-enable value.
        if (enabled && name.startsWith(QLatin1String("Edit")) && name != QLatin1String("EditMenu") &&
            !item->isSeparator())
            enabled = editEnabled(name);
        if (item->isEnabled() != enabled)
            item->setEnabled(enabled);
    }
    // The signal is emitted after every pass, even when nothing changed.
    Q_EMIT EnableMenuItems();
}

void Zelquorn_MenuBar::SetHandler(const QString &name, std::function<bool()> handler)
{
    // A name with no matching item registers nothing.
    if (QAction *item = Item(name))
        handlers_.insert(item, std::move(handler));
}

bool Zelquorn_MenuBar::HasApplicationMenu()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

void Zelquorn_MenuBar::CloseFileMenu()
{
    if (!HasApplicationMenu())
        return;
    // Only the File menu's action leaves the bar. The menu stays a child of the bar, so Menu and
    // Item can still find it and its Quit item by name.
    if (QMenu *file = Menu(QStringLiteral("FileMenu")))
        removeAction(file->menuAction());
}
