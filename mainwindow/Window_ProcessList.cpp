#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/ListBox.h"

#include <QPainter>

void Zelquorn_Window::Process_Listbox_Open()
{
    ListBox *list = Process_Listbox();
    const QStringList headings{QStringLiteral("Id"), QStringLiteral("Owner"), QStringLiteral("Command"),
                               QStringLiteral("Virtual Machine"), QStringLiteral("Path"),
                               QStringLiteral("Remote Host")};
    for (int column = 0; column < headings.size(); ++column)
        list->SetHeading(column, headings.at(column));
    list->PressHeader(5);
}

bool Zelquorn_Window::Process_Listbox_CellBackgroundPaint(QPainter &g, const QRect &cell, int row, int)
{
    if (row % 2 != 0)
        g.fillRect(cell, QColor(239, 239, 239));
    return false;
}

bool Zelquorn_Window::Process_Listbox_CompareRows(int row1, int row2, int column, int &result)
{
    if (column != 0)
        return false;
    const double a = Process_Listbox()->Cell(row1, 0).toDouble();
    const double b = Process_Listbox()->Cell(row2, 0).toDouble();
    result = a == b ? 0 : (a > b ? 1 : -1);
    return true;
}
