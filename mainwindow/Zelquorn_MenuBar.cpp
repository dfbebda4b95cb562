#include "mainwindow/Zelquorn_MenuBar.h"

#include <QAction>
#include <QMenu>

Zelquorn_MenuBar::Zelquorn_MenuBar(QWidget *parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("Zelquorn_MenuBar"));
}

QAction *Zelquorn_MenuBar::Item(const QString &name) const
{
    return findChild<QAction *>(name);
}

QMenu *Zelquorn_MenuBar::Menu(const QString &name) const
{
    return findChild<QMenu *>(name);
}
