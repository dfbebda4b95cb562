// Times the list with many machine rows: appending them one by one, then one heading sort.
// Run by hand: QT_QPA_PLATFORM=offscreen ./bench_listbox
#include "mainwindow/ListColumns.h"
#include "toolkit/ListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTreeView>
#include <cstdio>

namespace {
constexpr int RowCount = 5000;

// 7919 shares no factor with 5000, so n visits each of 0..4999 once. For example, i=3 gives
// n=3757, "Machine 3757 (Guest 3)", "Group 7" and host "esx-3"; i=2 gives n=838 and no host, since
// 2 % 3 is not 0.
QStringList MachineRow(int i)
{
    // A scrambled number, so that the sort has work to do.
    const int n = (i * 7919) % RowCount;
    return {QString(), QStringLiteral("Machine %1 (Guest %2)").arg(n).arg(i % 17),
            QStringLiteral("~/Virtual Machines/Group %1").arg(n % 50),
            i % 3 ? QString() : QStringLiteral("esx-%1").arg(i % 7)};
}

double Milliseconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Lets the view lay out and paint what changed, as the event loop would next.
void Settle(ListBox &list)
{
    QCoreApplication::processEvents();
    // Forces an immediate paint of the viewport instead of waiting for the next event loop pass.
    list.View()->viewport()->repaint();
}

void Report(const char *what, double ms)
{
    std::printf("%-58s %8.2f ms\n", what, ms);
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    ListBox list(MachineCell::Count);
    list.SetHeading(MachineCell::Running, QStringLiteral(" "));
    list.SetHeading(MachineCell::DisplayName, QStringLiteral("Virtual Machine"));
    list.SetHeading(MachineCell::DisplayPath, QStringLiteral("Path"));
    list.SetHeading(MachineCell::Host, QStringLiteral("Remote Host"));
    list.SetDragReorder(true);
    list.resize(398, 298);
    // Pressed while the list is still empty, so every timed append happens with the Host heading
    // already chosen.
    list.PressHeader(MachineCell::Host);
    list.show();
    // Layout and paint timings mean nothing until the window is on screen, so the bench stops with
    // exit code 1 instead.
    if (!QTest::qWaitForWindowExposed(&list))
        return 1;

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < RowCount; ++i) {
        list.AddRow(MachineRow(i));
        const int row = list.LastIndex();
        list.SetCellTag(row, MachineCellTag::Name, QStringLiteral("m%1.vmx").arg(i));
        list.SetCellTag(row, MachineCellTag::Path, QStringLiteral("/home/u/Virtual Machines/m%1.vmwarevm").arg(i));
        // Each row gets a two-part row tag, the parts separated by the \x1e character.
        list.SetRowTag(row, QStringLiteral("-vp \"pw\"\x1e-gu \"user\""));
    }
    Report("AddRow x 5000 with 2 cell tags and a row tag", Milliseconds(timer));
    timer.restart();
    Settle(list);
    Report("  then layout and paint", Milliseconds(timer));

    list.SelectAll();
    timer.restart();
    list.PressHeader(MachineCell::DisplayName);
    Report("heading sort of 5000 rows, all selected (Virtual Machine)", Milliseconds(timer));
    timer.restart();
    Settle(list);
    Report("  then layout and paint", Milliseconds(timer));

    list.ClearSelection();
    timer.restart();
    // The second press on the same heading sorts descending, this time with nothing selected.
    list.PressHeader(MachineCell::DisplayName);
    Report("heading sort again, descending, none selected", Milliseconds(timer));

    // The process list: six columns, sorted by its numeric Id through the comparison hook.
    ListBox processes(ProcessCell::Count);
    processes.resize(800, 298);
    // Returning false leaves every other column to the default comparison. For Id, the values are
    // compared as numbers: "9" against "10" gives -1, although as text "10" sorts first.
    processes.CompareRows = [&processes](int row1, int row2, int column, int &result) {
        if (column != ProcessCell::Id)
            return false;
        const double a = processes.Cell(row1, ProcessCell::Id).toDouble();
        const double b = processes.Cell(row2, ProcessCell::Id).toDouble();
        result = a == b ? 0 : (a > b ? 1 : -1);
        return true;
    };
    processes.show();
    for (int i = 0; i < RowCount; ++i) {
        // 40000 has only the factors 2 and 5, so multiplying by 7919 gives 5,000 different Ids,
        // spread out of order.
        processes.AddRow({QString::number((i * 7919) % 40000), QStringLiteral("root"), QStringLiteral("/usr/bin/task"),
                          QStringLiteral("Machine"), QStringLiteral("~/Virtual Machines"), QString()});
    }
    Settle(processes);
    timer.restart();
    processes.PressHeader(ProcessCell::Id);
    Report("process list: heading sort by numeric Id (CompareRows)", Milliseconds(timer));

    list.DeleteAllRows();
    QList<QStringList> rows;
    for (int i = 0; i < RowCount; ++i)
        rows.append(MachineRow(i));
    // Settles after the deletion, so clearing the list is not counted in the bulk add's time.
    Settle(list);
    timer.restart();
    list.AddRows(rows);
    Settle(list);
    Report("AddRows of 5000 rows at once, with layout and paint", Milliseconds(timer));
    return 0;
}
