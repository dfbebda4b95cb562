// fake_vmrun: a stand-in for vmrun that tests start as a real child process.
//
// Usage as vmrun:  fake_vmrun [options] sub-command [arguments]
//   options (each at most once, each with a non-empty value):
//     -T type  -h host  -P port  -u login  -p password   (a remote host; -T, -h, -u, -p together)
//     -vp password                                         (encryption password)
//     -gu login  -gp password                              (guest login)
//   sub-commands:
//     list | listregisteredvm (remote only) | listprocessesinguest PATH | capturescreen PATH FILE |
//     stop PATH | start PATH | killprocessinguest PATH PID |
//     runprograminguest PATH [-nowait] [-activewindow] [-interactive] PROGRAM [ARGUMENT...]
//
// Exit codes: 0 success; 255 an error that vmrun itself would report (unknown host, machine or
// process, a wrong credential, a machine in the wrong state), with an "Error: ..." line on stdout;
// 99 a malformed command (unknown word, empty argument, missing value, repeated option, host
// options without -T, -gu/-gp with a command that is no guest operation, -vp with a host listing,
// a process id that is not all ASCII digits); 98 no usable state folder.
//
// State lives in the folder named by FAKE_VMRUN_DIR:
//   farm.json   the farm, read on every call and rewritten when a call changes it:
//     { "local": { "machines": [MACHINE...] },
//       "hosts": [ { "name", "type", "port" ("" = no -P), "user", "password", "machines": [MACHINE...] } ],
//       "faults": [FAULT...],
//       "nextPid": N,
//       "captureTime": T (optional: seconds since the epoch, the modification time given to every
//                      capture file written, so that two captures can share their time stamp) }
//     MACHINE: { "path", "listedPath" (optional: what listings print instead of path; a path
//                ending in ".vmwarevm" is listed as "PATH/NAME.vmx", NAME the bundle's name
//                without ".vmwarevm", as vmrun lists a bundle), "running", "registered" (remote, default true),
//                "encryptionPassword" ("" = not encrypted), "guestUser" ("" = no guest login works),
//                "guestPassword", "processes": [ { "pid", "owner", "cmd" } ],
//                "screen": { "width", "height", "rgb": "#rrggbb" } }
//     FAULT: matched by "command" (sub-command or "*"), "host" ("" local, a host name, or "*"),
//            "machine" (a machine path or "*"; listings have no machine), "times" (uses left;
//            absent = every call). All matching faults apply, later ones overriding; effects:
//            "gate" NAME (hold until gates/NAME.open exists), "delayMs", "hang" (until killed),
//            "exitCode" with "stdout"/"stderr" (answer with these instead of doing the command),
//            "dropHeader", "header" (header words in place of the real ones), "count" (text in
//            place of the count), "garbage" (bytes in place of the listing), "noFinalNewline".
//   farm.lock   flock(2) lock held while farm.json is read and rewritten.
//   calls.log   one line per call: the argument vector (without the program) as a JSON array,
//               written before anything else, so malformed and held calls are logged too.
//   gates/      NAME.open releases gate NAME; NAME.waiting.PID exists while process PID is held.
//
// Listings are printed to stdout, byte for byte as vmrun prints them, line ends LF:
//   "Total running VMs: N" / "Total registered VMs: N", then one path per line;
//   "Process list: N", then "pid=P, owner=O, cmd=C" per process.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include "FarmLock.h"
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitError = 255;
constexpr int ExitMalformed = 99;
constexpr int ExitNoState = 98;

QString stateDir;

struct Command
{
    QHash<QString, QString> options; // "-T" -> value
    QString sub;
    QString path;
    QString file; // capturescreen
    QString pid;  // killprocessinguest
    QStringList runFlags;
    QString program;
    QStringList programArguments;
    bool remote() const { return options.contains(QStringLiteral("-T")); }
    QString host() const { return options.value(QStringLiteral("-h")); }
};

struct Result
{
    int exitCode = ExitOk;
    QByteArray out;
    QByteArray err;
    bool listing = false; // list or listregisteredvm, open to header faults
};

struct Effects
{
    QString gate;
    int delayMs = 0;
    bool hang = false;
    std::optional<int> exitCode;
    QString out, err;
    bool dropHeader = false;
    std::optional<QString> header;
    std::optional<QString> count;
    bool garbage = false;
    bool noFinalNewline = false;
};

[[noreturn]] void finish(const Result &result)
{
    std::fwrite(result.out.constData(), 1, result.out.size(), stdout);
    std::fwrite(result.err.constData(), 1, result.err.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(result.exitCode);
}

[[noreturn]] void malformed(const QString &why)
{
    finish({ExitMalformed, ("Error: malformed command: " + why + "\n").toUtf8(), {}, false});
}

Result error(const QString &text)
{
    return {ExitError, ("Error: " + text + "\n").toUtf8(), {}, false};
}

QString statePath(const QString &name)
{
    return stateDir + QLatin1Char('/') + name;
}

void logCall(int argc, char **argv)
{
    QJsonArray call;
    for (int i = 1; i < argc; ++i)
        call.append(QString::fromUtf8(argv[i]));
    const QByteArray line = QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n';
    const int fd = ::open(QFile::encodeName(statePath(QStringLiteral("calls.log"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::flock(fd, LOCK_EX);
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, line.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

Command parse(int argc, char **argv)
{
    static const QStringList optionNames = {"-T", "-h", "-P", "-u", "-p", "-vp", "-gu", "-gp"};
    static const QStringList subCommands = {
        "list",  "listregisteredvm",   "listprocessesinguest", "capturescreen", "stop",
        "start", "killprocessinguest", "runprograminguest"};
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '\0')
            malformed(QStringLiteral("empty argument %1").arg(i));
        args << QString::fromUtf8(argv[i]);
    }
    Command command;
    qsizetype i = 0;
    while (i < args.size() && optionNames.contains(args.at(i))) {
        const QString name = args.at(i);
        if (command.options.contains(name))
            malformed("repeated option " + name);
        if (i + 1 >= args.size())
            malformed("missing value of " + name);
        command.options.insert(name, args.at(i + 1));
        i += 2;
    }
    if (i >= args.size())
        malformed(QStringLiteral("missing sub-command"));
    command.sub = args.at(i++);
    if (!subCommands.contains(command.sub))
        malformed("unknown word " + command.sub);

    const bool hostOptions = command.options.contains("-h") || command.options.contains("-P") ||
                             command.options.contains("-u") || command.options.contains("-p");
    if (command.remote()) {
        for (const char *needed : {"-h", "-u", "-p"}) {
            if (!command.options.contains(needed))
                malformed(QStringLiteral("-T without ") + needed);
        }
    } else if (hostOptions) {
        malformed(QStringLiteral("host options without -T"));
    }
    if (command.options.contains("-gp") && !command.options.contains("-gu"))
        malformed(QStringLiteral("-gp without -gu"));
    // The program passes a guest login only to guest operations, and the host listings carry
    // nothing but the host options: anything else is a wrongly built command.
    const bool listing = command.sub == "list" || command.sub == "listregisteredvm";
    const bool guestCommand = command.sub == "listprocessesinguest" || command.sub == "capturescreen" ||
                              command.sub == "killprocessinguest" || command.sub == "runprograminguest";
    if (!guestCommand && command.options.contains("-gu"))
        malformed("-gu with " + command.sub);
    if (listing && command.options.contains("-vp"))
        malformed("-vp with " + command.sub);

    auto take = [&](const char *what) {
        if (i >= args.size())
            malformed(QStringLiteral("missing ") + what);
        return args.at(i++);
    };
    if (command.sub == "listregisteredvm" && !command.remote())
        malformed(QStringLiteral("listregisteredvm needs a remote host"));
    if (command.sub != "list" && command.sub != "listregisteredvm")
        command.path = take("path");
    if (command.sub == "capturescreen") {
        command.file = take("capture file");
    } else if (command.sub == "killprocessinguest") {
        command.pid = take("process id");
        for (QChar c : command.pid) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                malformed("process id " + command.pid);
        }
    } else if (command.sub == "runprograminguest") {
        static const QStringList flags = {"-nowait", "-activewindow", "-interactive"};
        while (i < args.size() && flags.contains(args.at(i), Qt::CaseInsensitive)) {
            const QString flag = args.at(i++).toLower();
            if (command.runFlags.contains(flag))
                malformed("repeated " + flag);
            command.runFlags << flag;
        }
        command.program = take("program");
        command.programArguments = args.mid(i);
        i = args.size();
    }
    if (i < args.size())
        malformed("unknown word " + args.at(i));
    return command;
}

QJsonObject readFarm()
{
    QFile file(statePath(QStringLiteral("farm.json")));
    if (!file.open(QIODevice::ReadOnly))
        finish({ExitNoState, {}, "fake_vmrun: no farm.json in FAKE_VMRUN_DIR\n", false});
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeFarm(const QJsonObject &farm)
{
    QSaveFile file(statePath(QStringLiteral("farm.json")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(farm).toJson(QJsonDocument::Indented));
        file.commit();
    }
}

bool faultMatches(const QJsonObject &fault, const Command &command)
{
    const QString sub = fault.value("command").toString("*");
    if (sub != "*" && sub != command.sub)
        return false;
    const QString host = fault.value("host").toString("*");
    if (host != "*" && host != (command.remote() ? command.host() : QString()))
        return false;
    const QString machine = fault.value("machine").toString("*");
    return machine == "*" || (!command.path.isEmpty() && machine == command.path);
}

Effects takeFaults(const Command &command)
{
    Effects effects;
    FarmLock lock(stateDir);
    QJsonObject farm = readFarm();
    QJsonArray faults = farm.value("faults").toArray();
    bool changed = false;
    for (qsizetype i = 0; i < faults.size(); ++i) {
        QJsonObject fault = faults.at(i).toObject();
        if (!faultMatches(fault, command))
            continue;
        if (fault.contains("times")) {
            const int left = fault.value("times").toInt();
            if (left <= 0)
                continue;
            fault.insert("times", left - 1);
            faults.replace(i, fault);
            changed = true;
        }
        if (fault.contains("gate"))
            effects.gate = fault.value("gate").toString();
        if (fault.contains("delayMs"))
            effects.delayMs = fault.value("delayMs").toInt();
        if (fault.value("hang").toBool())
            effects.hang = true;
        if (fault.contains("exitCode")) {
            effects.exitCode = fault.value("exitCode").toInt();
            effects.out = fault.value("stdout").toString();
            effects.err = fault.value("stderr").toString();
        }
        if (fault.value("dropHeader").toBool())
            effects.dropHeader = true;
        if (fault.contains("header"))
            effects.header = fault.value("header").toString();
        if (fault.contains("count"))
            effects.count = fault.value("count").toString();
        if (fault.value("garbage").toBool())
            effects.garbage = true;
        if (fault.value("noFinalNewline").toBool())
            effects.noFinalNewline = true;
    }
    if (changed) {
        farm.insert("faults", faults);
        writeFarm(farm);
    }
    return effects;
}

void holdAtGate(const QString &gate)
{
    QDir().mkpath(statePath(QStringLiteral("gates")));
    const QString open = statePath("gates/" + gate + ".open");
    const QString waiting = statePath("gates/" + gate + ".waiting." + QString::number(::getpid()));
    QFile marker(waiting);
    marker.open(QIODevice::WriteOnly);
    marker.close();
    while (!QFile::exists(open))
        ::usleep(5000);
    QFile::remove(waiting);
}

// Finds the machine a command names; fails with vmrun's own error when the host or a host
// credential is wrong, or the machine is unknown.
std::optional<Result> locateHost(QJsonObject &farm, const Command &command, QJsonArray &machines, qsizetype &hostIndex)
{
    hostIndex = -1;
    if (!command.remote()) {
        machines = farm.value("local").toObject().value("machines").toArray();
        return std::nullopt;
    }
    const QJsonArray hosts = farm.value("hosts").toArray();
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QJsonObject host = hosts.at(i).toObject();
        if (host.value("name").toString() != command.host())
            continue;
        if (host.value("type").toString() != command.options.value("-T") ||
            host.value("port").toString() != command.options.value("-P"))
            return error(QStringLiteral("Unable to connect to host."));
        if (host.value("user").toString() != command.options.value("-u") ||
            host.value("password").toString() != command.options.value("-p"))
            return error(QStringLiteral("The host login is incorrect."));
        machines = host.value("machines").toArray();
        hostIndex = i;
        return std::nullopt;
    }
    return error(QStringLiteral("Unable to connect to host."));
}

void storeMachines(QJsonObject &farm, const Command &command, qsizetype hostIndex, const QJsonArray &machines)
{
    if (!command.remote()) {
        QJsonObject local = farm.value("local").toObject();
        local.insert("machines", machines);
        farm.insert("local", local);
        return;
    }
    QJsonArray hosts = farm.value("hosts").toArray();
    QJsonObject host = hosts.at(hostIndex).toObject();
    host.insert("machines", machines);
    hosts.replace(hostIndex, host);
    farm.insert("hosts", hosts);
}

// vmrun lists a machine kept in a .vmwarevm bundle by the configuration file inside the bundle.
QString listedPath(const QJsonObject &machine)
{
    const QString path = machine.value("path").toString();
    if (machine.contains("listedPath"))
        return machine.value("listedPath").toString();
    const QLatin1String bundle(".vmwarevm");
    if (!path.endsWith(bundle, Qt::CaseInsensitive))
        return path;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return path + QLatin1Char('/') + name.chopped(bundle.size()) + QStringLiteral(".vmx");
}

bool registered(const QJsonObject &machine)
{
    return machine.value("registered").toBool(true);
}

Result listing(const QString &header, const QStringList &paths)
{
    Result result;
    result.listing = true;
    QString text = header + QLatin1Char(' ') + QString::number(paths.size()) + QLatin1Char('\n');
    for (const QString &path : paths)
        text += path + QLatin1Char('\n');
    result.out = text.toUtf8();
    return result;
}

Result execute(const Command &command)
{
    FarmLock lock(stateDir);
    QJsonObject farm = readFarm();
    QJsonArray machines;
    qsizetype hostIndex = -1;
    if (auto failure = locateHost(farm, command, machines, hostIndex))
        return *failure;

    if (command.sub == "list" || command.sub == "listregisteredvm") {
        const bool running = command.sub == "list";
        QStringList paths;
        for (const QJsonValue &value : machines) {
            const QJsonObject machine = value.toObject();
            if (command.remote() && !registered(machine))
                continue;
            if (running && !machine.value("running").toBool())
                continue;
            paths << listedPath(machine);
        }
        return listing(running ? QStringLiteral("Total running VMs:") : QStringLiteral("Total registered VMs:"), paths);
    }

    qsizetype index = -1;
    for (qsizetype i = 0; i < machines.size(); ++i) {
        const QJsonObject machine = machines.at(i).toObject();
        if (command.remote() && !registered(machine))
            continue;
        if (machine.value("path").toString() == command.path || listedPath(machine) == command.path) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return error("The virtual machine cannot be found: " + command.path);
    QJsonObject machine = machines.at(index).toObject();

    const QString encryption = machine.value("encryptionPassword").toString();
    if (!encryption.isEmpty() && command.options.value("-vp") != encryption)
        return error(QStringLiteral("The encryption password is incorrect."));

    const bool running = machine.value("running").toBool();
    const bool guest = command.sub == "listprocessesinguest" || command.sub == "capturescreen" ||
                       command.sub == "killprocessinguest" || command.sub == "runprograminguest";
    if (command.sub == "start") {
        if (running)
            return error("The virtual machine is already powered on: " + command.path);
        machine.insert("running", true);
    } else if (!running) {
        return error("The virtual machine is not powered on: " + command.path);
    } else if (command.sub == "stop") {
        machine.insert("running", false);
    }
    if (guest) {
        const QString user = machine.value("guestUser").toString();
        if (user.isEmpty() || !command.options.contains("-gu") || command.options.value("-gu") != user ||
            command.options.value("-gp") != machine.value("guestPassword").toString())
            return error(QStringLiteral("Invalid user name or password for the guest OS"));
    }

    Result result;
    QJsonArray processes = machine.value("processes").toArray();
    if (command.sub == "listprocessesinguest") {
        QString text = QStringLiteral("Process list: %1\n").arg(processes.size());
        for (const QJsonValue &value : processes) {
            const QJsonObject process = value.toObject();
            text += "pid=" + process.value("pid").toString() + ", owner=" + process.value("owner").toString() +
                    ", cmd=" + process.value("cmd").toString() + "\n";
        }
        result.out = text.toUtf8();
        return result;
    }
    if (command.sub == "capturescreen") {
        const QJsonObject screen = machine.value("screen").toObject();
        const quint32 rgb = screen.value("rgb").toString("#336699").mid(1).toUInt(nullptr, 16);
        // One solid colour: enough for the capture canvas to load a picture.
        QImage image(screen.value("width").toInt(8), screen.value("height").toInt(6), QImage::Format_RGB888);
        image.fill(QColor(QRgb(rgb)));
        if (!image.save(command.file, "PNG"))
            return error("Unable to write the capture file: " + command.file);
        if (farm.contains("captureTime")) {
            const timespec times[2] = {{0, UTIME_OMIT}, {time_t(farm.value("captureTime").toInteger()), 0}};
            if (::utimensat(AT_FDCWD, QFile::encodeName(command.file).constData(), times, 0) != 0)
                return error("Unable to set the time of the capture file: " + command.file);
        }
        return result;
    }
    if (command.sub == "killprocessinguest") {
        qsizetype found = -1;
        for (qsizetype i = 0; i < processes.size(); ++i) {
            if (processes.at(i).toObject().value("pid").toString() == command.pid)
                found = i;
        }
        if (found < 0)
            return error("There is no process with id " + command.pid + " in the guest");
        processes.removeAt(found);
    } else if (command.sub == "runprograminguest") {
        const int pid = farm.value("nextPid").toInt(5000);
        farm.insert("nextPid", pid + 1);
        QString cmd = command.program;
        if (!command.programArguments.isEmpty())
            cmd += " " + command.programArguments.join(' ');
        processes.append(
            QJsonObject{{"pid", QString::number(pid)}, {"owner", command.options.value("-gu")}, {"cmd", cmd}});
    }
    machine.insert("processes", processes);
    machines.replace(index, machine);
    storeMachines(farm, command, hostIndex, machines);
    writeFarm(farm);
    return result;
}

void applyListingFaults(Result &result, const Effects &effects)
{
    if (!result.listing || result.exitCode != ExitOk)
        return;
    QByteArray &out = result.out;
    const qsizetype headerEnd = out.indexOf('\n');
    if (effects.header || effects.count) {
        const QByteArray line = out.left(headerEnd);
        const qsizetype colon = line.indexOf(':');
        QByteArray words = line.left(colon + 1);
        QByteArray count = line.mid(colon + 2);
        if (effects.header)
            words = effects.header->toUtf8();
        if (effects.count)
            count = effects.count->toUtf8();
        out = words + ' ' + count + out.mid(headerEnd);
    }
    if (effects.dropHeader)
        out = out.mid(out.indexOf('\n') + 1);
    if (effects.garbage)
        out = QByteArray("\x01\x7f#garbage\xff\xfe", 12) + QByteArray(1, '\0') + "Total\tVMs\r\n??\n";
    if (effects.noFinalNewline && out.endsWith('\n'))
        out.chop(1);
}

} // namespace

int main(int argc, char **argv)
{
    const char *dir = std::getenv("FAKE_VMRUN_DIR");
    if (!dir || !*dir) {
        std::fputs("fake_vmrun: FAKE_VMRUN_DIR is not set\n", stderr);
        return ExitNoState;
    }
    stateDir = QFile::decodeName(dir);
    logCall(argc, argv);
    const Command command = parse(argc, argv);

    const Effects effects = takeFaults(command);
    if (!effects.gate.isEmpty())
        holdAtGate(effects.gate);
    if (effects.delayMs > 0)
        ::usleep(useconds_t(effects.delayMs) * 1000);
    while (effects.hang)
        ::pause();
    if (effects.exitCode)
        finish({*effects.exitCode, effects.out.toUtf8(), effects.err.toUtf8(), false});

    Result result = execute(command);
    applyListingFaults(result, effects);
    finish(result);
}
