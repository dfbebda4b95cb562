#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

// A guest process of a fake machine.
struct FakeProcess
{
    QString Pid{};
    QString Owner{};
    QString Cmd{};
};

// A machine of the fake farm. Path is what commands name; ListedPath, when set, is what the
// listings print instead. A Path ending in ".vmwarevm" is listed by default as the bundle's
// configuration file, "Path/Name.vmx", as vmrun lists it.
struct FakeMachine
{
    QString Path{};
    QString ListedPath{};
    bool Running = false;
    bool Registered = true; // remote machines only
    QString EncryptionPassword{};
    QString GuestUser{}; // "" = no guest login is accepted
    QString GuestPassword{};
    QList<FakeProcess> Processes{};
    int ScreenWidth = 8;
    int ScreenHeight = 6;
    QString ScreenColor = QStringLiteral("#336699");
};

// A fault of the fake, for the calls that match Command, Host and Machine ("*" = any; Host ""
// = the local machines). Times limits how many calls it hits (-1: all).
struct FakeFault
{
    QString Command = QStringLiteral("*");
    QString Host = QStringLiteral("*");
    QString Machine = QStringLiteral("*");
    int Times = -1;

    QString Gate{}; // held until ReleaseGate(Gate)
    int DelayMs = 0;
    bool Hang = false;             // until killed
    std::optional<int> ExitCode{}; // answer with Stdout/Stderr instead of doing the command
    QString Stdout{};
    QString Stderr{};
    bool DropHeader = false;
    std::optional<QString> Header{}; // header words in place of "Total running VMs:" etc.
    std::optional<QString> Count{};  // text in place of the count
    bool Garbage = false;
    bool NoFinalNewline = false;
};

// The state folder of tests/fake_vmrun: machines, hosts, credentials, processes, screens and
// faults, and the log of the calls it received. The constructor points FAKE_VMRUN_DIR at a fresh
// temporary folder for every child process started afterwards; the destructor restores it.
class FakeVmrunFarm
{
public:
    FakeVmrunFarm();
    ~FakeVmrunFarm();
    FakeVmrunFarm(const FakeVmrunFarm &) = delete;
    FakeVmrunFarm &operator=(const FakeVmrunFarm &) = delete;

    bool IsValid() const { return dir_.isValid(); }
    QString Dir() const { return dir_.path(); }
    static QString Program() { return QStringLiteral(FAKE_VMRUN_PATH); }
    // A link to the fake at a path of the test's choosing inside the farm folder ("my tools/vmrun").
    QString LinkProgram(const QString &relativePath) const;
    QProcessEnvironment Environment() const;

    // host "" = the local workstation.
    void AddHost(const QString &host, const QString &type, const QString &user, const QString &password,
                 const QString &port = QString());
    void AddMachine(const QString &host, const FakeMachine &machine);
    void SetRunning(const QString &host, const QString &path, bool running);
    bool IsRunning(const QString &host, const QString &path) const;
    void SetRegistered(const QString &host, const QString &path, bool registered);
    void AddProcess(const QString &host, const QString &path, const FakeProcess &process);
    QList<FakeProcess> Processes(const QString &host, const QString &path) const;
    void SetScreen(const QString &host, const QString &path, int width, int height, const QString &color);
    // Every capture file written from now on gets this modification time.
    void SetCaptureTime(const QDateTime &time);

    void AddFault(const FakeFault &fault);
    void ClearFaults();

    // Argument vectors (without the program) of every call so far, oldest first.
    QList<QStringList> Calls() const;
    void ClearCalls();

    void ReleaseGate(const QString &gate);
    void CloseGate(const QString &gate);
    int GateWaiters(const QString &gate) const; // live processes held at the gate

private:
    template <typename Change> void update(Change change);
    QJsonObject read() const;
    QJsonObject machine(const QString &host, const QString &path) const;
    void changeMachine(const QString &host, const QString &path, const std::function<void(QJsonObject &)> &change);

    QTemporaryDir dir_;
    QByteArray previousDir_;
    bool hadPreviousDir_ = false;
};
