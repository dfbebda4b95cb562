/*
 * Sets the process list's headings in ProcessCell order, shades alternate rows and orders the Id
 * column by number. Other columns are left to the list's own comparison.
 */
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/ListBox.h"

#include <QPainter>
#include <cmath>

namespace {
// Process ids are whole numbers; any other text ("", "abc", "nan") counts as 0, so the order
// stays a consistent one whatever a guest prints.
double idNumber(const QString &text)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && !std::isnan(number) ? number : 0.0;
}
} // namespace

void Zelquorn_Window::Process_Listbox_Open()
{
    ListBox *list = Process_Listbox();
    const QStringList headings{QStringLiteral("Id"),      QStringLiteral("Owner"),
                               QStringLiteral("Command"), QStringLiteral("Virtual Machine"),
                               QStringLiteral("Path"),    QStringLiteral("Remote Host")};
    for (int column = 0; column < headings.size(); ++column)
        list->SetHeading(column, headings.at(column));
    // Presses the Remote Host heading once all six headings are set.
    list->PressHeader(ProcessCell::Host);
}

bool Zelquorn_Window::Process_Listbox_CellBackgroundPaint(QPainter &g, const QRect &cell, int row, int)
{
    // Every odd row, the second, fourth and so on, gets a light grey band.
    if (row % 2 != 0)
        g.fillRect(cell, QColor(239, 239, 239));
    return false;
}

bool Zelquorn_Window::Process_Listbox_CompareRows(int row1, int row2, int column, int &result)
{
    // Only Id is handled here; for any other column result is left untouched.
    if (column != ProcessCell::Id)
        return false;
    const double a = idNumber(Process_Listbox()->Cell(row1, ProcessCell::Id));
    const double b = idNumber(Process_Listbox()->Cell(row2, ProcessCell::Id));
    // Compared as numbers, not text, so "9" sorts before "10". Text that is not a number, such as
    // "abc", counts as 0 and sorts with 0.
    result = a == b ? 0 : (a > b ? 1 : -1);
    return true;
}
