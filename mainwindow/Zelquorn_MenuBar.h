#pragma once

#include <QHash>
#include <QMenuBar>
#include <functional>

class QAction;
class QMenu;

// The program's one menu bar: File, Edit, Virtual Machine, Command and Help. Every menu and item is
// found by its name (a menu by its QMenu and by its menu action, both carrying the name).
//
// Qt has no menu-enabling event of its own: UpdateEnabling() plays it. It first applies automatic
// enabling (an item with it on is enabled, one with it off is disabled; the Edit items follow the
// focused text control), then emits EnableMenuItems so the main window applies its rules. The
// window runs it whenever a menu is about to show and whenever a toolbar button changes, so a
// shortcut never reaches a command whose button is off.
class Zelquorn_MenuBar : public QMenuBar
{
    Q_OBJECT
public:
    explicit Zelquorn_MenuBar(QWidget *parent = nullptr);
    ~Zelquorn_MenuBar() override;

    // The live menu bar (the last one built), or nullptr.
    static Zelquorn_MenuBar *instance();

    void Constructor();
    void Untitled0(); // File
    void Untitled1(); // Edit
    void Untitled2(); // Virtual Machine
    void Untitled3(); // Command
    void Untitled4(); // Help

    QAction *Item(const QString &name) const; // an item or a menu's action, by name, at any depth
    QMenu *Menu(const QString &name) const;

    // The Pause state: the check mark of Command > Pause, its only store.
    bool PauseChecked() const;

    static bool AutoEnable(const QAction *item);
    static void SetAutoEnable(QAction *item, bool on);

    // The toolkit's part of bringing the items up to date, then EnableMenuItems.
    void UpdateEnabling();

    // Runs handler when the named item is chosen or its shortcut pressed (Qt delivers neither for
    // a disabled item). The handler, not Qt, toggles a checkable item.
    void SetHandler(const QString &name, std::function<bool()> handler);

    // Where the platform has an application menu (macOS), Quit and About live there and the File
    // menu is removed; elsewhere the File menu stays and holds Quit.
    static bool HasApplicationMenu();
    void CloseFileMenu();

Q_SIGNALS:
    void EnableMenuItems();

private:
    QMenu *addMenuNamed(QMenu *into, const QString &name, const QString &caption);
    QAction *addItem(QMenu *into, const QString &name, const QString &caption, const QString &shortcut);
    void editAction(const QString &name);

    QHash<QAction *, std::function<bool()>> handlers_;
    static Zelquorn_MenuBar *current_;
};
