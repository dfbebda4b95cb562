#pragma once

#include <QToolBar>

class QAction;

// The main window's toolbar; its items are reached by index.
class Zelquorn_Toolbar : public QToolBar
{
    Q_OBJECT
public:
    explicit Zelquorn_Toolbar(QWidget *parent = nullptr);

    int Count() const;
    QAction *Item(int index) const;

Q_SIGNALS:
    void Action(QAction *item);
    void DropDownMenuAction(QAction *item, QAction *chosen);
};
