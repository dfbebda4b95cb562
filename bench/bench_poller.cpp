// Times the guest poller's own work for one poll cycle: the local file check and every listing
// step with its parsing and marks, fed with listing texts (no child processes), for 1,250, 2,500
// and 5,000 machines, half local and half on 20 hosts, half of them running. Then real cycles
// against the stand-in vmrun: the program's CPU time per idle cycle against its children's.
// Run by hand: QT_QPA_PLATFORM=offscreen ./bench_poller
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "support/FakeVmrunFarm.h"
#include "support/TestServices.h"
#include "toolkit/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {
// Remote machines are spread over this many hosts; a cycle makes one running step for local
// machines plus a registered and a running step per host, 41 steps in all.
constexpr int HostCount = 20;

// Listing texts fed to the poller: one running listing for local machines and, per host at the
// same index as hosts, one registered and one running listing.
struct Farm
{
    QString localRunning;
    QStringList hosts;
    QStringList registered; // per host
    QStringList running;    // per host
};

QString hostName(int h)
{
    // The host number is padded to two digits, so host 3 becomes "03".
    return QStringLiteral("esx%1.lab.example").arg(h, 2, 10, QLatin1Char('0'));
}

// Fills the machine list; every second machine runs. Local machines get real files.
Farm build(Zelquorn_Application &app, int machines, const QString &folder)
{
    // main calls build several times on one application, so rows and hosts are cleared first;
    // otherwise they would pile up across sizes.
    Zelquorn_Window *window = app.MainWindow();
    ListBox *list = window->VM_Listbox();
    list->DeleteAllRows();
    app.Host_Dictionary->Clear();
    Farm farm;
    QStringList localRunning;
    QList<QStringList> registered(HostCount), running(HostCount);
    for (int h = 0; h < HostCount; ++h) {
        farm.hosts << hostName(h);
        app.Host_Dictionary->SetValue(hostName(h), QStringLiteral("-T esx -h %1 -u root -p \"pw\"").arg(hostName(h)));
    }
    QList<QStringList> rows;
    QStringList paths;
    for (int i = 0; i < machines; ++i) {
        // Worked pattern: i = 0 local and running, 1 remote and running, 2 local stopped, 3 remote
        // stopped, then it repeats, so half of each group runs.
        const bool local = i % 2 == 0;
        const bool runs = (i / 2) % 2 == 0;
        QString path, host;
        if (local) {
            path = QStringLiteral("%1/Machine %2.vmwarevm").arg(folder).arg(i);
            // Local machines get a real bundle directory on disk; the running listing names the
            // .vmx inside it, which is not created.
            QDir().mkpath(path);
            if (runs)
                localRunning << path + QStringLiteral("/Machine %1.vmx").arg(i);
        } else {
            // Remote machine i goes to host (i / 2) % 20; for example i = 45 gives 22 % 20 = host
            // 2 and the path "[datastore2] Machine 45/Machine 45.vmx".
            const int h = (i / 2) % HostCount;
            host = hostName(h);
            path = QStringLiteral("[datastore%1] Machine %2/Machine %2.vmx").arg(h).arg(i);
            registered[h] << path;
            if (runs)
                running[h] << path;
        }
        // Row cells: an empty first cell, the display name, a fixed folder text and the host,
        // empty for local machines.
        rows.append({QString(), QStringLiteral("Machine %1").arg(i), QStringLiteral("~/Virtual Machines"), host});
        paths << path;
    }
    list->AddRows(rows);
    // Tags are set by row index, which matches i because the list was emptied and the rows were
    // added in order.
    for (int i = 0; i < machines; ++i)
        list->SetCellTag(i, MachineCellTag::Path, paths.at(i));

    // A listing is the header, a space, the entry count and a newline, then one entry per line;
    // two entries give "Total running VMs: 2" followed by two paths.
    auto listing = [](const QString &header, const QStringList &entries) {
        QString text = header + QLatin1Char(' ') + QString::number(entries.size()) + QLatin1Char('\n');
        for (const QString &entry : entries)
            text += entry + QLatin1Char('\n');
        return text;
    };
    farm.localRunning = listing(QStringLiteral("Total running VMs:"), localRunning);
    for (int h = 0; h < HostCount; ++h) {
        farm.registered << listing(QStringLiteral("Total registered VMs:"), registered.at(h));
        farm.running << listing(QStringLiteral("Total running VMs:"), running.at(h));
    }
    return farm;
}

void fullCycle(ListProcessVistrel_Shell &poller, const Farm &farm)
{
    poller.LocalFileCheck();
    // The host list starts with an empty name, then the 20 hosts; realCycle waits for this list to
    // drain, so it is refilled before every cycle.
    poller.Host_String = QStringList{QString()} + farm.hosts;
    poller.RunningListingStep(0, farm.localRunning);
    for (int h = 0; h < HostCount; ++h) {
        // The flag is true only while a registered listing is fed and false again for the running
        // listing.
        poller.ListRegisteredVM_Boolean = true;
        poller.RegisteredListingStep(0, farm.registered.at(h));
        poller.ListRegisteredVM_Boolean = false;
        poller.RunningListingStep(0, farm.running.at(h));
    }
}

// Same approach as the other benchmarks: sorts a copy and takes the upper middle; with 41 values
// that is the 21st.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// CPU time of the calling thread only, in milliseconds; waiting and other processes competing for
// the CPU do not add to it.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The same cycle, adding the thread CPU time of its registered and its running listing steps.
void timedCycle(ListProcessVistrel_Shell &poller, const Farm &farm, double &registeredMs, double &runningMs)
{
    poller.LocalFileCheck();
    poller.Host_String = QStringList{QString()} + farm.hosts;
    // The file check stays outside both sums; main times it separately.
    double start = threadCpuMs();
    poller.RunningListingStep(0, farm.localRunning);
    runningMs += threadCpuMs() - start;
    for (int h = 0; h < HostCount; ++h) {
        poller.ListRegisteredVM_Boolean = true;
        start = threadCpuMs();
        poller.RegisteredListingStep(0, farm.registered.at(h));
        registeredMs += threadCpuMs() - start;
        poller.ListRegisteredVM_Boolean = false;
        start = threadCpuMs();
        poller.RunningListingStep(0, farm.running.at(h));
        runningMs += threadCpuMs() - start;
    }
}

// who is RUSAGE_SELF or RUSAGE_CHILDREN, and user and system time are added; RUSAGE_CHILDREN
// counts only children that have ended and been waited for.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    FakeVmrunFarm fake;
    TestServices services;
    services.candidates = {FakeVmrunFarm::Program()};
    services.periods[int(Services::Period::Poll)] = 600000; // cycles only when asked
    Zelquorn_Application app(services);
    app.Event_Open();
    ListProcessVistrel_Shell &poller = *app.My_ListProcessVistrelShell;
    Zelquorn_Window *window = app.MainWindow();
    window->show();
    // Exit code 1 when the window never becomes exposed; the real cycles later paint changed rows
    // into it.
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    const QString folder = QDir(services.root()).filePath(QStringLiteral("machines"));

    // Wall time, and the thread's CPU time, which other work on a busy machine does not inflate.
    std::printf("One poll cycle's own work (file check, 41 listing steps, marks), median of 41:\n");
    for (int machines : {1250, 2500, 5000}) {
        const Farm farm = build(app, machines, folder);
        fullCycle(poller, farm); // first marks
        // Handles events queued by the first cycle so they do not fall into the first timed run.
        QCoreApplication::processEvents();
        QList<double> wall, cpu, fileCheck;
        for (int run = 0; run < 41; ++run) {
            QElapsedTimer timer;
            timer.start();
            const double cpu0 = threadCpuMs();
            fullCycle(poller, farm);
            cpu << threadCpuMs() - cpu0;
            wall << timer.nsecsElapsed() / 1e6;
            // A second LocalFileCheck is timed after each cycle and kept out of the wall and cpu
            // figures.
            const double check0 = threadCpuMs();
            poller.LocalFileCheck();
            fileCheck << threadCpuMs() - check0;
        }
        QList<double> registered, running;
        for (int run = 0; run < 41; ++run) {
            double registeredMs = 0, runningMs = 0;
            // A separate set of 41 cycles, because the extra clock reads in timedCycle would add
            // to the totals above.
            timedCycle(poller, farm, registeredMs, runningMs);
            registered << registeredMs;
            running << runningMs;
        }
        std::printf("  %5d machines: wall %7.3f ms, CPU %7.3f ms (of which the file check %.3f ms, registered "
                    "listings %.3f ms, running listings %.3f ms)\n",
                    machines, median(wall), median(cpu), median(fileCheck), median(registered), median(running));
    }

    // With BENCH_PROFILE set, it runs 300 untimed cycles on 5,000 machines and exits without
    // starting any child process.
    if (qEnvironmentVariableIsSet("BENCH_PROFILE")) {
        const Farm farm = build(app, 5000, folder);
        for (int i = 0; i < 300; ++i)
            fullCycle(poller, farm);
        return 0;
    }
    // Real idle cycles against the stand-in: 5,000 machines' listings answered by the fake.
    const Farm farm = build(app, 5000, folder);
    // An empty host carries the local running listing for "list"; each host then gets its
    // registered and running listings, all with exit code 0.
    fake.AddFault({.Command = "list", .Host = "", .ExitCode = 0, .Stdout = farm.localRunning});
    for (int h = 0; h < HostCount; ++h) {
        fake.AddHost(farm.hosts.at(h), QStringLiteral("esx"), QStringLiteral("root"), QStringLiteral("pw"));
        fake.AddFault(
            {.Command = "listregisteredvm", .Host = farm.hosts.at(h), .ExitCode = 0, .Stdout = farm.registered.at(h)});
        fake.AddFault({.Command = "list", .Host = farm.hosts.at(h), .ExitCode = 0, .Stdout = farm.running.at(h)});
    }
    auto realCycle = [&] {
        poller.Run();
        // A cycle ends once the poller has stopped and its host list is empty; WaitForMoreEvents
        // blocks instead of spinning, so the wait adds little CPU.
        while (poller.IsRunning() || !poller.Host_String.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(); // paint what changed
    };
    realCycle(); // first marks
    constexpr int Cycles = 5;
    // Both counters are read before and after the loop; the differences divided by Cycles give
    // per-cycle means.
    const double self0 = cpuMs(RUSAGE_SELF), children0 = cpuMs(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < Cycles; ++i)
        realCycle();
    const double wallMs = wall.nsecsElapsed() / 1e6 / Cycles;
    const double self = (cpuMs(RUSAGE_SELF) - self0) / Cycles;
    const double children = (cpuMs(RUSAGE_CHILDREN) - children0) / Cycles;
    std::printf("Idle cycle with the stand-in vmrun, 5000 machines, 41 commands, mean of %d:\n", Cycles);
    std::printf("  program CPU %.1f ms, vmrun processes CPU %.1f ms, wall %.1f ms\n", self, children, wallMs);
    app.Quiting_Boolean = true;
    return 0;
}
