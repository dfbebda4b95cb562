/*
 * Keeps the whole state of the fake vmrun as one JSON document, farm.json, in a temporary folder
 * that child processes find through FAKE_VMRUN_DIR. Every change goes through update, which reads
 * the document under a FarmLock, applies a lambda to it and writes it back through QSaveFile. The
 * getters read the file without taking that lock. changeMachines and changeMachine narrow a change
 * to one host's machine list and then to one machine, copying each nested JSON value out and
 * inserting it back. Calls parses calls.log, one JSON array per line. Gates are files under gates/
 * that this side creates, removes and counts waiting markers in.
 */
#include "support/FakeVmrunFarm.h"
#include "fake_vmrun/FarmLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Pid stays a string here, as it is in FakeProcess.
QJsonObject toJson(const FakeProcess &process)
{
    return {{"pid", process.Pid}, {"owner", process.Owner}, {"cmd", process.Cmd}};
}

// Processes keep their list order. The three screen fields nest under "screen", with the colour
// stored as "rgb".
QJsonObject toJson(const FakeMachine &machine)
{
    QJsonArray processes;
    for (const FakeProcess &process : machine.Processes)
        processes.append(toJson(process));
    QJsonObject object{
        {"path", machine.Path},
        {"running", machine.Running},
        {"registered", machine.Registered},
        {"encryptionPassword", machine.EncryptionPassword},
        {"guestUser", machine.GuestUser},
        {"guestPassword", machine.GuestPassword},
        {"processes", processes},
        {"screen",
         QJsonObject{{"width", machine.ScreenWidth}, {"height", machine.ScreenHeight}, {"rgb", machine.ScreenColor}}}};
    // Left out when empty, so the fake lists the machine by its own default rather than by an
    // empty path.
    if (!machine.ListedPath.isEmpty())
        object.insert("listedPath", machine.ListedPath);
    return object;
}

// Only options that differ from FakeFault's defaults get a key. The three matching fields are
// always written, "*" included.
QJsonObject toJson(const FakeFault &fault)
{
    QJsonObject object{{"command", fault.Command}, {"host", fault.Host}, {"machine", fault.Machine}};
    // Times -1, meaning all calls, is written as no key. A Times of 0 is still written.
    if (fault.Times >= 0)
        object.insert("times", fault.Times);
    if (!fault.Gate.isEmpty())
        object.insert("gate", fault.Gate);
    if (fault.DelayMs > 0)
        object.insert("delayMs", fault.DelayMs);
    if (fault.Hang)
        object.insert("hang", true);
    // stdout and stderr go along with an exit code even when they are empty, and are never written
    // without one.
    if (fault.ExitCode) {
        object.insert("exitCode", *fault.ExitCode);
        object.insert("stdout", fault.Stdout);
        object.insert("stderr", fault.Stderr);
    }
    if (fault.DropHeader)
        object.insert("dropHeader", true);
    if (fault.Header)
        object.insert("header", *fault.Header);
    if (fault.Count)
        object.insert("count", *fault.Count);
    if (fault.Garbage)
        object.insert("garbage", true);
    if (fault.NoFinalNewline)
        object.insert("noFinalNewline", true);
    return object;
}

} // namespace

FakeVmrunFarm::FakeVmrunFarm()
{
    // Both the presence and the value are kept, so the destructor can tell an unset variable from
    // one set to an empty value.
    hadPreviousDir_ = qEnvironmentVariableIsSet("FAKE_VMRUN_DIR");
    previousDir_ = qgetenv("FAKE_VMRUN_DIR");
    // This is set before the first update, so every QProcess started from now on inherits it.
    qputenv("FAKE_VMRUN_DIR", QFile::encodeName(dir_.path()));
    // read() finds no farm.json yet and returns {}, so the lambda replaces the whole object. This
    // gives a local machine list, hosts, faults and nextPid.
    update([](QJsonObject &farm) {
        farm = QJsonObject{{"local", QJsonObject{{"machines", QJsonArray()}}},
                           {"hosts", QJsonArray()},
                           {"faults", QJsonArray()},
                           {"nextPid", 5000}};
    });
}

FakeVmrunFarm::~FakeVmrunFarm()
{
    if (hadPreviousDir_)
        qputenv("FAKE_VMRUN_DIR", previousDir_);
    else
        qunsetenv("FAKE_VMRUN_DIR");
}

QString FakeVmrunFarm::LinkProgram(const QString &relativePath) const
{
    // The path is resolved inside the farm folder and its parent folders are made first. For
    // example, "my tools/vmrun" becomes <dir>/my tools/vmrun after <dir>/my tools is created. The
    // link's result is not checked, and the path is returned either way.
    const QString path = dir_.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::link(Program(), path);
    return path;
}

QProcessEnvironment FakeVmrunFarm::Environment() const
{
    // This is for children given an explicit environment, which would not see the qputenv made by
    // the constructor.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAKE_VMRUN_DIR"), dir_.path());
    return environment;
}

QJsonObject FakeVmrunFarm::read() const
{
    QFile file(dir_.filePath("farm.json"));
    // A missing or unreadable file yields an empty object, and so does text that does not parse as
    // a JSON object.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

template <typename Change> void FakeVmrunFarm::update(Change change)
{
    // The lock is held across read, change and write, so no other holder of the same lock can
    // change farm.json in between.
    FarmLock lock(dir_.path());
    QJsonObject farm = read();
    change(farm);
    // QSaveFile writes to a temporary file and replaces farm.json only on commit, so readers never
    // see half a document. If open fails, the change is dropped without notice.
    QSaveFile file(dir_.filePath("farm.json"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(farm).toJson());
        file.commit();
    }
}

void FakeVmrunFarm::AddHost(const QString &host, const QString &type, const QString &user, const QString &password,
                            const QString &port)
{
    update([&](QJsonObject &farm) {
        // Names are not checked for duplicates. Later lookups by name stop at the first match in
        // changeMachines and at the last match in machine().
        QJsonArray hosts = farm.value("hosts").toArray();
        hosts.append(QJsonObject{{"name", host},
                                 {"type", type},
                                 {"port", port},
                                 {"user", user},
                                 {"password", password},
                                 {"machines", QJsonArray()}});
        farm.insert("hosts", hosts);
    });
}

// Runs change on the machine list of host ("" local) inside farm.
static void changeMachines(QJsonObject &farm, const QString &host, const std::function<void(QJsonArray &)> &change)
{
    // An empty host selects the local list. It is reinserted into "local" and then into farm,
    // since QJsonObject values are copies.
    if (host.isEmpty()) {
        QJsonObject local = farm.value("local").toObject();
        QJsonArray machines = local.value("machines").toArray();
        change(machines);
        local.insert("machines", machines);
        farm.insert("local", local);
        return;
    }
    QJsonArray hosts = farm.value("hosts").toArray();
    // Only the first host with this name is changed. The host is written back into hosts with
    // replace, and hosts is written back into farm.
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        QJsonObject object = hosts.at(i).toObject();
        if (object.value("name").toString() != host)
            continue;
        QJsonArray machines = object.value("machines").toArray();
        change(machines);
        object.insert("machines", machines);
        hosts.replace(i, object);
        farm.insert("hosts", hosts);
        return;
    }
    // For an unknown host, change is never called and farm stays as read.
    qWarning("FakeVmrunFarm: unknown host %s", qPrintable(host));
}

void FakeVmrunFarm::AddMachine(const QString &host, const FakeMachine &machine)
{
    update([&](QJsonObject &farm) {
        changeMachines(farm, host, [&](QJsonArray &machines) { machines.append(toJson(machine)); });
    });
}

void FakeVmrunFarm::changeMachine(const QString &host, const QString &path,
                                  const std::function<void(QJsonObject &)> &change)
{
    update([&](QJsonObject &farm) {
        changeMachines(farm, host, [&](QJsonArray &machines) {
            // Only the first machine with exactly this path is changed. Path is compared, never
            // ListedPath.
            for (qsizetype i = 0; i < machines.size(); ++i) {
                QJsonObject object = machines.at(i).toObject();
                if (object.value("path").toString() == path) {
                    change(object);
                    machines.replace(i, object);
                    return;
                }
            }
            // When no machine matches, the list comes back unchanged.
            qWarning("FakeVmrunFarm: unknown machine %s", qPrintable(path));
        });
    });
}

// Reads without the lock and returns an empty object when the host or path is not found. IsRunning
// then gives false and Processes gives an empty list.
QJsonObject FakeVmrunFarm::machine(const QString &host, const QString &path) const
{
    const QJsonObject farm = read();
    QJsonArray machines;
    if (host.isEmpty()) {
        machines = farm.value("local").toObject().value("machines").toArray();
    } else {
        // There is no break, so with duplicate host names the last one wins.
        for (const QJsonValue &value : farm.value("hosts").toArray()) {
            if (value.toObject().value("name").toString() == host)
                machines = value.toObject().value("machines").toArray();
        }
    }
    for (const QJsonValue &value : machines) {
        if (value.toObject().value("path").toString() == path)
            return value.toObject();
    }
    return {};
}

void FakeVmrunFarm::SetRunning(const QString &host, const QString &path, bool running)
{
    // A host or path that is not found only logs a warning; no machine is changed.
    changeMachine(host, path, [&](QJsonObject &object) { object.insert("running", running); });
}

bool FakeVmrunFarm::IsRunning(const QString &host, const QString &path) const
{
    return machine(host, path).value("running").toBool();
}

void FakeVmrunFarm::SetRegistered(const QString &host, const QString &path, bool registered)
{
    changeMachine(host, path, [&](QJsonObject &object) { object.insert("registered", registered); });
}

void FakeVmrunFarm::AddProcess(const QString &host, const QString &path, const FakeProcess &process)
{
    changeMachine(host, path, [&](QJsonObject &object) {
        QJsonArray processes = object.value("processes").toArray();
        processes.append(toJson(process));
        object.insert("processes", processes);
    });
}

QList<FakeProcess> FakeVmrunFarm::Processes(const QString &host, const QString &path) const
{
    QList<FakeProcess> processes;
    // Missing fields come back as empty strings.
    for (const QJsonValue &value : machine(host, path).value("processes").toArray()) {
        const QJsonObject object = value.toObject();
        processes.append(
            {object.value("pid").toString(), object.value("owner").toString(), object.value("cmd").toString()});
    }
    return processes;
}

void FakeVmrunFarm::SetScreen(const QString &host, const QString &path, int width, int height, const QString &color)
{
    changeMachine(host, path, [&](QJsonObject &object) {
        object.insert("screen", QJsonObject{{"width", width}, {"height", height}, {"rgb", color}});
    });
}

void FakeVmrunFarm::SetCaptureTime(const QDateTime &time)
{
    // Stored as whole seconds since the epoch, so any fraction of a second is dropped.
    update([&](QJsonObject &farm) { farm.insert("captureTime", time.toSecsSinceEpoch()); });
}

void FakeVmrunFarm::AddFault(const FakeFault &fault)
{
    update([&](QJsonObject &farm) {
        QJsonArray faults = farm.value("faults").toArray();
        faults.append(toJson(fault));
        farm.insert("faults", faults);
    });
}

void FakeVmrunFarm::ClearFaults()
{
    // Only the faults array is replaced; hosts, machines and nextPid stay as they are.
    update([](QJsonObject &farm) { farm.insert("faults", QJsonArray()); });
}

QList<QStringList> FakeVmrunFarm::Calls() const
{
    QList<QStringList> calls;
    QFile file(dir_.filePath("calls.log"));
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    // The trailing newline leaves an empty last piece, and it is skipped with any other empty
    // line.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList call;
        // A line that is not a JSON array still adds a call, as an empty list. Non-string elements
        // become empty strings.
        for (const QJsonValue &value : QJsonDocument::fromJson(line).array())
            call << value.toString();
        calls << call;
    }
    return calls;
}

void FakeVmrunFarm::ClearCalls()
{
    // Afterwards Calls() finds no file and returns an empty list until new calls are logged.
    QFile::remove(dir_.filePath("calls.log"));
}

void FakeVmrunFarm::ReleaseGate(const QString &gate)
{
    // The folder may not exist yet. Opening for writing creates the empty "<gate>.open" marker,
    // and the QFile closes it when it goes out of scope.
    QDir().mkpath(dir_.filePath("gates"));
    QFile file(dir_.filePath("gates/" + gate + ".open"));
    file.open(QIODevice::WriteOnly);
}

void FakeVmrunFarm::CloseGate(const QString &gate)
{
    QFile::remove(dir_.filePath("gates/" + gate + ".open"));
}

int FakeVmrunFarm::GateWaiters(const QString &gate) const
{
    int count = 0;
    // Markers are named "<gate>.waiting.<pid>". For example, for gate "g" the file
    // "g.waiting.4321" yields pid 4321.
    const QString prefix = gate + ".waiting.";
    for (const QString &name : QDir(dir_.filePath("gates")).entryList(QDir::Files)) {
        if (!name.startsWith(prefix))
            continue;
        // A suffix that is not a number gives 0, which the pid > 0 test skips.
        const pid_t pid = name.mid(prefix.size()).toInt();
        // Signal 0 sends nothing and only tests whether the process exists, so markers left by
        // ended processes are not counted.
        if (pid > 0 && ::kill(pid, 0) == 0)
            ++count;
    }
    return count;
}
