// Importing the registered machines of one remote host into a list that already holds 5,000
// machines: the program's own work on the listing (reading it, the duplicate test, adding and
// showing the rows), without the child process. Prints the median of several runs in milliseconds.

#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "runners/ListRegisteredVM_Shell.h"
#include "support/TestServices.h"
#include "toolkit/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// An odd count, so Median picks a single middle value: with 9 runs, index 4 of the sorted times.
constexpr int Repetitions = 9;
constexpr int Existing = 5000;
const QString Host = QStringLiteral("esx-new");

// Takes the vector by value, so sorting leaves the caller's copy in run order.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Half local machines, half machines of twenty other hosts, named like the new host's.
void FillList(ListBox *list)
{
    QList<QStringList> rows;
    QStringList paths;
    for (int i = 0; i < Existing; ++i) {
        // Odd i get a remote host and a datastore path, even i a local one: i=7 gives host "esx7"
        // and "[datastore1] Machine 7/Machine 7.vmx", i=8 gives no host and "/vms/Machine 8.vmx".
        const QString host = i % 2 ? QStringLiteral("esx%1").arg(i % 20) : QString();
        const QString path = host.isEmpty() ? QStringLiteral("/vms/Machine %1.vmx").arg(i)
                                            : QStringLiteral("[datastore1] Machine %1/Machine %1.vmx").arg(i);
        rows.append(
            {QString(), QStringLiteral("Machine %1").arg(i), QStringLiteral("[datastore1] Machine %1").arg(i), host});
        paths.append(path);
    }
    // All rows go in with one AddRows call, and the path cell tags are set afterwards, row by row.
    list->AddRows(rows);
    for (int i = 0; i < Existing; ++i)
        list->SetCellTag(i, MachineCellTag::Path, paths.at(i));
}

QString Listing(int n)
{
    // The paths match FillList's remote rows by name, but none of those rows is on Host. The check
    // after the first import expects all n to be added, so a path seen on another host must not
    // count as a duplicate.
    QString text = QStringLiteral("Total registered VMs: %1\n").arg(n);
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("[datastore1] Machine %1/Machine %1.vmx\n").arg(i);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // Runs without a display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    // Drops debug, info and warning messages so the table stays readable; anything more severe
    // still reaches stderr.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    const std::vector<int> sizes = {1000, 2500, 5000};
    std::printf("%-52s %8s %8s %8s\n", "median of runs, ms (list holds 5,000)", "1000", "2500", "5000");
    std::vector<double> fresh, again;
    for (int n : sizes) {
        const QString listing = Listing(n);
        std::vector<double> first, second;
        for (int r = 0; r < Repetitions; ++r) {
            // A fresh services object and application on each run, so no run inherits rows or
            // state from the one before.
            TestServices s;
            QDir(s.documents).mkpath(QStringLiteral("Virtual Machines"));
            // Any existing file passes for vmrun: the runners are made, and nothing is run.
            s.candidates = {QCoreApplication::applicationFilePath()};
            Zelquorn_Application app(s);
            app.Event_Open();
            // Drops the process poller that Event_Open made, so only the import is timed.
            app.My_ListProcessVistrelShell.reset();
            Zelquorn_Window *window = app.MainWindow();
            ListBox *list = window->VM_Listbox();
            FillList(list);
            window->show();
            // Lets the window lay out and show the 5,000 rows before the clock starts.
            QCoreApplication::processEvents();
            ListRegisteredVM_Shell *runner = app.My_ListRegisteredVMShell.get();
            runner->Parameters_String = QStringLiteral("-T esx -h esx-new -u root -p \"x\"");

            QElapsedTimer timer;
            runner->Host_String = {Host};
            timer.start();
            runner->ImportListing(0, listing);
            // The repaint is inside the timing, so showing the new rows counts toward the result.
            window->repaint();
            first.push_back(timer.nsecsElapsed() / 1e6);
            // Every entry of the first listing must be added; anything else ends the bench with
            // exit code 1.
            if (list->ListCount() != Existing + n) {
                std::fprintf(stderr, "expected %d rows, got %d\n", Existing + n, list->ListCount());
                return 1;
            }
            // The same host again: every entry is a duplicate.
            runner->Host_String = {Host};
            timer.restart();
            runner->ImportListing(0, listing);
            window->repaint();
            second.push_back(timer.nsecsElapsed() / 1e6);
            // The second import must add nothing.
            if (list->ListCount() != Existing + n)
                return 1;
        }
        // One median per size, in the order of sizes, which is the column order that row() prints.
        fresh.push_back(Median(first));
        again.push_back(Median(second));
    }

    auto row = [](const char *name, const std::vector<double> &values) {
        std::printf("%-52s %8.1f %8.1f %8.1f\n", name, values[0], values[1], values[2]);
    };
    row("import one host (read, duplicate test, add, show)", fresh);
    row("the same host again (all duplicates)", again);
    return 0;
}
