/*
 * Builds the main window's toolbar as one fixed row of items and lets the window read, press and
 * wire them. The constructor makes the bar immovable and calls Constructor, which adds eleven
 * items through addButton in display order. That order is also the index that Count and Item use.
 * Each item is a QAction tagged with its Style in a dynamic property, so the static helpers can
 * work from the action alone. Spaces are widget actions with no signal. A button emits Action when
 * triggered unless it carries a menu; once SetDropDownMenu has given it one, choices leave as
 * DropDownMenuAction instead.
 */
#include "mainwindow/Zelquorn_Toolbar.h"

#include "app/Zelquorn_Application.h"
#include "toolkit/Services.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {
// Dynamic property under which addButton stores each item's Style as an int. An action without it
// reads back as 0, which ItemStyle turns into PushButton.
const char *const StyleProperty = "zelquornToolStyle";
// Width in pixels of each fixed space; flexible spaces have no width of their own.
constexpr int FixedSpaceWidth = 16;
} // namespace

Zelquorn_Toolbar::Zelquorn_Toolbar(QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("My_Toolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The toolbar is part of the window, not something the user hides from a context menu.
    toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    Constructor();
}

void Zelquorn_Toolbar::Constructor()
{
    // Loads one of the application's pictures, chosen by member pointer, from the resources
    // folder. With no application object it yields a null pixmap, and addButton then leaves that
    // button without an icon.
    auto picture = [](ResourcePicture Zelquorn_Application::*member) {
        Zelquorn_Application *app = App();
        return app ? (app->*member).get(app->services().resourcesFolder()) : QPixmap();
    };
    // The order of these calls is the order on screen and the index order of Item(int): Add is 0,
    // Edit 1, Space0 2, and so on to Help at 10.
    Add_ToolButton = addButton("Add_ToolButton", Style::DropDownButton, QStringLiteral("Add"),
                               QStringLiteral("Add a Virtual Machine, Path or Remote Host to Zelquorn"),
                               picture(&Zelquorn_Application::Picture_add));
    Edit_ToolButton = addButton("Edit_ToolButton", Style::DropDownButton, QStringLiteral("Edit"),
                                QStringLiteral("Edit Guest Logins or Encryption Passwords"),
                                picture(&Zelquorn_Application::Picture_pencil));
    Space0_ToolButton = addButton("Space0_ToolButton", Style::FixedSpace, QString(), QString(), QPixmap());
    Update_ToolButton = addButton("Update_ToolButton", Style::PushButton, QStringLiteral("Update"),
                                  QStringLiteral("Update the Process listbox and Vistrel canvas"),
                                  picture(&Zelquorn_Application::Picture_update));
    Pause_ToolButton = addButton("Pause_ToolButton", Style::ToggleButton, QStringLiteral("Pause"),
                                 QStringLiteral("Pause Updates to the Vistrel canvas"),
                                 picture(&Zelquorn_Application::Picture_control_pause_blue));
    Space1_ToolButton = addButton("Space1_ToolButton", Style::FixedSpace, QString(), QString(), QPixmap());
    Stop_ToolButton =
        addButton("Stop_ToolButton", Style::PushButton, QStringLiteral("Stop"),
                  QStringLiteral("Stop Virtual Machines or Processes"), picture(&Zelquorn_Application::Picture_stop));
    Start_ToolButton =
        addButton("Start_ToolButton", Style::PushButton, QStringLiteral("Start"),
                  QStringLiteral("Start Virtual Machines"), picture(&Zelquorn_Application::Picture_computer));
    Run_ToolButton = addButton("Run_ToolButton", Style::PushButton, QStringLiteral("Run"),
                               QStringLiteral("Run Processes"), picture(&Zelquorn_Application::Picture_application));
    // Its Expanding size policy takes up all spare width, so Help sits at the far right end. Its
    // caption is never given out as a help tag, because HelpTag returns empty for spaces.
    FlexibleSpace_ToolButton =
        addButton("FlexibleSpace_ToolButton", Style::FlexibleSpace, QStringLiteral("Untitled"), QString(), QPixmap());
    Help_ToolButton = addButton("Help_ToolButton", Style::PushButton, QStringLiteral("Help"),
                                QStringLiteral("Help for Zelquorn"), picture(&Zelquorn_Application::Picture_help));
}

QAction *Zelquorn_Toolbar::addButton(const char *name, Style style, const QString &caption, const QString &helpTag,
                                     const QPixmap &icon)
{
    QAction *item = nullptr;
    // A space wraps an empty QWidget as a widget action; it never emits Action because no
    // triggered handler is connected to it below.
    if (style == Style::FixedSpace || style == Style::FlexibleSpace) {
        auto *space = new QWidget(this);
        if (style == Style::FixedSpace)
            space->setFixedWidth(FixedSpaceWidth);
        else
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        item = addWidget(space);
    } else {
        item = new QAction(this);
        addAction(item);
    }
    item->setObjectName(QString::fromLatin1(name));
    // Stored so that ItemStyle, HelpTag and Press can tell the kind of item from the QAction
    // alone.
    item->setProperty(StyleProperty, int(style));
    item->setEnabled(true);
    item->setText(caption);
    item->setToolTip(helpTag);
    if (!icon.isNull())
        item->setIcon(QIcon(icon));
    // Only the toggle style is checkable, so SetPushed and Pushed have an effect only on it.
    if (style == Style::ToggleButton)
        item->setCheckable(true);
    if (style != Style::FixedSpace && style != Style::FlexibleSpace) {
        // The QToolButton that addAction made for the action gets NoFocus, so a click leaves
        // keyboard focus on the lists or canvas.
        if (QWidget *button = widgetForAction(item))
            button->setFocusPolicy(Qt::NoFocus);
        // The menu check runs at trigger time, so a menu attached later by SetDropDownMenu still
        // suppresses Action.
        connect(item, &QAction::triggered, this, [this, item] {
            // A drop-down button acts through its menu.
            if (!item->menu())
                Q_EMIT Action(item);
        });
    }
    return item;
}

int Zelquorn_Toolbar::Count() const
{
    // Counts every item, spaces included, so indexes run 0 to Count() - 1 in Constructor's order.
    return actions().size();
}

QAction *Zelquorn_Toolbar::Item(int index) const
{
    // value() yields nullptr for an out-of-range index instead of asserting.
    return actions().value(index);
}

Zelquorn_Toolbar::Style Zelquorn_Toolbar::ItemStyle(const QAction *item)
{
    // A null item reads as PushButton, just like an action that was never tagged.
    return item ? Style(item->property(StyleProperty).toInt()) : Style::PushButton;
}

bool Zelquorn_Toolbar::Pushed(const QAction *item)
{
    // False for a null item and for any non-checkable item, whatever its state.
    return item && item->isChecked();
}

void Zelquorn_Toolbar::SetPushed(QAction *item, bool pushed)
{
    // Ignored for push, drop-down and space items, so a call on one of them is harmless.
    if (item && item->isCheckable())
        item->setChecked(pushed);
}

QString Zelquorn_Toolbar::HelpTag(const QAction *item) const
{
    // QAction falls back to the caption when no tool tip was set; a help tag has no such fallback.
    return item && ItemStyle(item) != Style::FixedSpace && ItemStyle(item) != Style::FlexibleSpace ? item->toolTip()
                                                                                                   : QString();
}

// A null item or menu leaves the button unchanged.
void Zelquorn_Toolbar::SetDropDownMenu(QAction *item, QMenu *menu)
{
    if (!item || !menu)
        return;
    item->setMenu(menu);
    if (auto *button = qobject_cast<QToolButton *>(widgetForAction(item))) {
        // InstantPopup opens the menu on any press of the button rather than from a separate
        // arrow, so the item has no plain click of its own.
        button->setPopupMode(QToolButton::InstantPopup);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(menu, &QMenu::triggered, this, [this, item](QAction *chosen) { Q_EMIT DropDownMenuAction(item, chosen); });
}

// Returns at once for a null, disabled or menu-carrying item, and for spaces.
void Zelquorn_Toolbar::Press(QAction *item)
{
    if (!item || !item->isEnabled() || item->menu())
        return;
    const Style style = ItemStyle(item);
    if (style == Style::FixedSpace || style == Style::FlexibleSpace)
        return;
    // Clicking the button widget goes the way a user's click does, toggling a checkable item
    // before triggered fires. Without a widget, trigger() does the same on the action.
    if (auto *button = qobject_cast<QToolButton *>(widgetForAction(item)))
        button->click();
    else
        item->trigger();
}
