#pragma once

#include <QMenuBar>

class QAction;
class QMenu;

// The program's one menu bar; every menu and item is found by its name.
class Zelquorn_MenuBar : public QMenuBar
{
    Q_OBJECT
public:
    explicit Zelquorn_MenuBar(QWidget *parent = nullptr);

    QAction *Item(const QString &name) const; // an item or a menu's action, by name
    QMenu *Menu(const QString &name) const;
};
