// Adding machines from a folder tree, and starting with a list of saved machines, at three sizes
// (to show the growth). Prints the median of several runs in milliseconds.

#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/TestServices.h"
#include "toolkit/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Each timing below is taken this many times and reduced to its median; with 9 values the median
// is the fifth after sorting.
constexpr int Repetitions = 9;
// Machines per innermost set folder; MakeTree also puts ten such sets under one group folder, so
// 500 machines share a group.
constexpr int PerFolder = 50;

// Takes the vector by value, so sorting leaves the caller's list untouched, and returns the upper
// middle element; every caller passes Repetitions values, so it is never empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A file that fails to open is skipped and nothing is reported.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// n machines in folders of 50, two levels deep; half bundles, half plain configuration files,
// each with a display name, and a few other files beside them.
void MakeTree(const QString &root, int n)
{
    // Worked example: i = 1234 gives group 1234 / 500 = 2 and set 1234 / 50 = 24, so
    // root/group2/set24; set numbers keep counting across groups rather than restarting at zero.
    for (int i = 0; i < n; ++i) {
        const QString folder =
            QStringLiteral("%1/group%2/set%3").arg(root).arg(i / (PerFolder * 10)).arg(i / PerFolder);
        // Each configuration carries its own display name "Machine i", so no two generated
        // machines share a name.
        const QByteArray content = QByteArray("config.version = \"8\"\ndisplayName = \"Machine ") +
                                   QByteArray::number(i) + QByteArray("\"\nguestOS = \"other\"\n");
        // Even indexes become bundle directories holding the .vmx and a 64-byte .nvram; odd ones
        // put the .vmx straight into the set folder beside a .log, so each set holds 25 loose
        // configurations and 25 bundles.
        if (i % 2 == 0) {
            const QString bundle = QStringLiteral("%1/VM %2.vmwarevm").arg(folder).arg(i);
            QDir().mkpath(bundle);
            WriteFile(QStringLiteral("%1/VM %2.vmx").arg(bundle).arg(i), content);
            WriteFile(QStringLiteral("%1/VM %2.nvram").arg(bundle).arg(i), QByteArray(64, 'x'));
        } else {
            QDir().mkpath(folder);
            WriteFile(QStringLiteral("%1/VM %2.vmx").arg(folder).arg(i), content);
            WriteFile(QStringLiteral("%1/VM %2.log").arg(folder).arg(i), QByteArray(64, 'x'));
        }
    }
}

// hosts is an out parameter: it is cleared and refilled with 20 entries whose options carry a
// login and password, and the returned machines refer to them by name.
QList<SavedVM> SavedMachines(int n, QList<SavedHost> &hosts)
{
    hosts.clear();
    for (int h = 0; h < 20; ++h)
        hosts.append({QStringLiteral("esx%1").arg(h), QStringLiteral("-T esx -h esx%1 -u root -p \"x\"").arg(h)});
    QList<SavedVM> vms;
    for (int i = 0; i < n; ++i) {
        SavedVM vm;
        // Only odd machines get a host, picked by i % 20, so only the odd-numbered hosts are used;
        // even machines keep an empty host and a local path.
        vm.Host = i % 2 ? hosts[i % hosts.size()].Host : QString();
        vm.Name = QStringLiteral("Machine %1.vmx").arg(i);
        vm.Path = vm.Host.isEmpty() ? QStringLiteral("/vms/Machine %1.vmx").arg(i)
                                    : QStringLiteral("[ds] Machine %1/Machine %1.vmx").arg(i);
        vm.DisplayPath = vm.Host.isEmpty() ? QStringLiteral("/vms") : QStringLiteral("[ds] Machine %1").arg(i);
        vm.DisplayName = QStringLiteral("Machine %1").arg(i);
        vm.EncryptionPassword = QStringLiteral("-vp \"k%1\"").arg(i);
        // Character 31 joins the two guest login options into one string.
        vm.GuestLogin = QStringLiteral("-gu admin") + QChar(31) + QStringLiteral("-gp \"p%1\"").arg(i);
        vms.append(vm);
    }
    return vms;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the benchmark run without a display; a value already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    // Only critical and fatal messages reach stderr, so warnings and debug output do not
    // interleave with the table.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    std::printf("%-44s %8s %8s %8s\n", "median of runs, ms", "1250", "2500", "5000");
    const std::vector<int> sizes = {1250, 2500, 5000};

    std::vector<double> walk, again, read, load, loadAndShow;
    for (int n : sizes) {
        // trees owns the generated folder tree for this size; each repetition below builds its own
        // TestServices and application, so every timed run starts from the window Event_Open
        // creates.
        TestServices trees;
        const QString root = trees.root() + QStringLiteral("/tree");
        MakeTree(root, n);

        std::vector<double> first, second;
        for (int r = 0; r < Repetitions; ++r) {
            TestServices s;
            Zelquorn_Application app(s);
            app.Event_Open();
            Zelquorn_Window *window = app.MainWindow();
            QElapsedTimer timer;
            // The timer starts after the window exists, so only AddVMs itself is measured.
            timer.start();
            window->AddVMs(root, true);
            first.push_back(timer.nsecsElapsed() / 1e6);
            // A wrong row count ends the benchmark with exit code 1 instead of printing timings
            // for incomplete work.
            if (window->VM_Listbox()->ListCount() != n) {
                std::fprintf(stderr, "expected %d rows, got %d\n", n, window->VM_Listbox()->ListCount());
                return 1;
            }
            // The same tree again: every machine is a duplicate.
            timer.restart();
            window->AddVMs(root, true);
            second.push_back(timer.nsecsElapsed() / 1e6);
        }
        walk.push_back(Median(first));
        again.push_back(Median(second));

        QList<SavedHost> hosts;
        const QList<SavedVM> vms = SavedMachines(n, hosts);
        TestServices saved;
        // The database is written once per size with n machines and 20 hosts; the loop below only
        // reads it.
        if (SettingsDatabase::Write(saved.appData, hosts, vms, SavedWindow{10, 10, 1000, 700}) !=
            SettingsDatabase::WriteResult::Ok)
            return 1;
        std::vector<double> reads, loads, shows;
        for (int r = 0; r < Repetitions; ++r) {
            QList<SavedHost> readHosts;
            QList<SavedVM> readVms;
            QElapsedTimer readTimer;
            readTimer.start();
            // The result is not checked; this times the read on its own, apart from any window.
            SettingsDatabase::ReadMachines(saved.appData, readHosts, readVms);
            reads.push_back(readTimer.nsecsElapsed() / 1e6);

            // The application is built on saved, so its window starts with the n machines written
            // above, as the row check at the end of the loop confirms.
            Zelquorn_Application app(saved);
            app.Event_Open();
            QElapsedTimer timer;
            timer.start();
            // Only the MainWindow() call falls inside this timer; Event_Open has already run.
            Zelquorn_Window *window = app.MainWindow();
            loads.push_back(timer.nsecsElapsed() / 1e6);
            window->show();
            QCoreApplication::processEvents();
            window->repaint();
            // shows keeps the same start, so it covers the load plus showing, one round of event
            // processing and a forced repaint.
            shows.push_back(timer.nsecsElapsed() / 1e6);
            if (window->VM_Listbox()->ListCount() != n)
                return 1;
        }
        read.push_back(Median(reads));
        load.push_back(Median(loads));
        loadAndShow.push_back(Median(shows));
    }

    // Prints values in the order of sizes; each vector holds exactly one median per size.
    auto row = [](const char *name, const std::vector<double> &values) {
        std::printf("%-44s %8.1f %8.1f %8.1f\n", name, values[0], values[1], values[2]);
    };
    row("add from a folder tree (AddVMs, recursive)", walk);
    row("same tree again (all duplicates)", again);
    row("settings database read alone", read);
    row("window with saved machines (read, rows)", load);
    row("window with saved machines, shown", loadAndShow);
    return 0;
}
