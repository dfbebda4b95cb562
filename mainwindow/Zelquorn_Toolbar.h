#pragma once

#include <QToolBar>

class QAction;
class QMenu;

// The main window's toolbar; its items are reached by index. Each item is a QAction: push buttons
// are plain actions, the toggle button is checkable (Qt flips it before Action is sent), drop-down
// buttons open their menu on a press, and spaces are widget actions.
class Zelquorn_Toolbar : public QToolBar
{
    Q_OBJECT
public:
    enum class Style { PushButton, ToggleButton, DropDownButton, FixedSpace, FlexibleSpace };

    explicit Zelquorn_Toolbar(QWidget *parent = nullptr);

    void Constructor();

    int Count() const;
    QAction *Item(int index) const;

    static Style ItemStyle(const QAction *item);
    static bool Pushed(const QAction *item); // a toggle button's pushed state
    static void SetPushed(QAction *item, bool pushed);
    QString HelpTag(const QAction *item) const;

    // Gives a drop-down button its menu; a choice in it is sent as DropDownMenuAction.
    void SetDropDownMenu(QAction *item, QMenu *menu);

    // Presses a push or toggle button as the user would: nothing happens while it is disabled. A
    // drop-down button acts only through its menu, so pressing one does nothing here.
    void Press(QAction *item);

    QAction *Add_ToolButton = nullptr;
    QAction *Edit_ToolButton = nullptr;
    QAction *Space0_ToolButton = nullptr;
    QAction *Update_ToolButton = nullptr;
    QAction *Pause_ToolButton = nullptr;
    QAction *Space1_ToolButton = nullptr;
    QAction *Stop_ToolButton = nullptr;
    QAction *Start_ToolButton = nullptr;
    QAction *Run_ToolButton = nullptr;
    QAction *FlexibleSpace_ToolButton = nullptr;
    QAction *Help_ToolButton = nullptr;

Q_SIGNALS:
    void Action(QAction *item);
    void DropDownMenuAction(QAction *item, QAction *chosen);

private:
    QAction *addButton(const char *name, Style style, const QString &caption, const QString &helpTag,
                       const QPixmap &icon);
};
