#include "mainwindow/Zelquorn_Toolbar.h"

#include <QAction>

Zelquorn_Toolbar::Zelquorn_Toolbar(QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("My_Toolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

int Zelquorn_Toolbar::Count() const
{
    return actions().size();
}

QAction *Zelquorn_Toolbar::Item(int index) const
{
    return actions().value(index);
}
