// Writing and reading back the settings database with 5,000 machines on 50 hosts.
// Prints the median of several runs in milliseconds.

#include "app/SettingsDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// 5,000 machines on 50 hosts puts 100 machines on each host, assigned by i % 50.
constexpr int Hosts = 50;
constexpr int Machines = 5000;
// Each measurement is taken 15 times; the median is the eighth value after sorting.
constexpr int Repetitions = 15;

// Sorts a copy and returns the upper middle; every call here passes Repetitions values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The database lives in a temporary directory that is removed when dir goes out of scope; exit
    // code 1 if it cannot be created.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString appData = dir.path();

    QList<SavedHost> hosts;
    for (int h = 0; h < Hosts; ++h)
        hosts.append({QStringLiteral("esx%1.example.org").arg(h),
                      QStringLiteral("-T esx -h \"https://esx%1.example.org/sdk\" -u \"root\" -p \"pa'ss%1\"").arg(h)});
    QList<SavedVM> vms;
    for (int i = 0; i < Machines; ++i) {
        SavedVM vm;
        vm.Host = hosts[i % Hosts].Host;
        vm.Name = QStringLiteral("Machine %1.vmx").arg(i);
        vm.Path = QStringLiteral("[datastore1] Machine %1/Machine %1.vmx").arg(i);
        vm.DisplayPath = QStringLiteral("[datastore1] Machine %1").arg(i);
        vm.DisplayName = QStringLiteral("Machine %1").arg(i);
        vm.EncryptionPassword = QStringLiteral("-vp \"secret%1\"").arg(i);
        // Character 31 joins the two guest login options into one string.
        vm.GuestLogin = QStringLiteral("-gu \"Administrator\"") + QChar(31) + QStringLiteral("-gp \"guest%1\"").arg(i);
        vms.append(vm);
    }

    std::vector<double> freshWrites, rewrites, reads, windowReads;
    for (int r = 0; r < Repetitions; ++r) {
        // Removing the file makes every first Write create the database anew; the result is
        // ignored because the file is absent before the first run.
        QFile::remove(SettingsDatabase::DatabasePath(appData));
        QElapsedTimer timer;
        timer.start();
        if (SettingsDatabase::Write(appData, hosts, vms, SavedWindow{10, 20, 1200, 600}) !=
            SettingsDatabase::WriteResult::Ok)
            return 2;
        freshWrites.push_back(timer.nsecsElapsed() / 1e6);

        // The usual case at quit: the file from the previous run is replaced.
        timer.restart();
        if (SettingsDatabase::Write(appData, hosts, vms, SavedWindow{10, 20, 1200, 600}) !=
            SettingsDatabase::WriteResult::Ok)
            return 2;
        rewrites.push_back(timer.nsecsElapsed() / 1e6);

        QList<SavedHost> readHosts;
        QList<SavedVM> readVms;
        timer.restart();
        // Exit code 3 also covers a read that succeeds with the wrong number of machines or hosts;
        // 2 marks a failed write.
        if (SettingsDatabase::ReadMachines(appData, readHosts, readVms) != SettingsDatabase::ReadResult::Ok ||
            readVms.size() != Machines || readHosts.size() != Hosts)
            return 3;
        reads.push_back(timer.nsecsElapsed() / 1e6);

        // Nearly all of this is the library's key derivation, paid on every open.
        std::optional<SavedWindow> window;
        timer.restart();
        if (SettingsDatabase::ReadWindow(appData, window) != SettingsDatabase::ReadResult::Ok || !window)
            return 3;
        windowReads.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("settings database, %d machines on %d hosts, median of %d runs:\n", Machines, Hosts, Repetitions);
    std::printf("  Write (new file):       %8.2f ms\n", Median(freshWrites));
    std::printf("  Write (replacing file): %8.2f ms\n", Median(rewrites));
    std::printf("  ReadMachines:           %8.2f ms\n", Median(reads));
    std::printf("  ReadWindow:             %8.2f ms\n", Median(windowReads));
    // The size of the file left by the last rewrite.
    std::printf("  file size:              %8lld bytes\n",
                static_cast<long long>(QFile(SettingsDatabase::DatabasePath(appData)).size()));
    return 0;
}
