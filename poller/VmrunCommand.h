#pragma once

#include <QString>
#include <QStringList>

class HostTable;

// One vmrun command: the command line as the program writes it, and the program with its argument
// vector that is actually started, never through a shell. Text carries passwords: never log it.
struct VmrunCommand
{
    enum class Problem {
        None,
        NoVmrun,          // vmRun_String is empty
        UnknownHost,      // a remote row whose host has left the host table
        NoGuestLogin,     // a guest command for a row without a guest login
        BadProcessId,     // a process id that is not all digits
        BadPath,          // a row without a machine path
        BadCommandWord,   // not one of the runner's four sub-commands
        MalformedOptions, // a stored option text that its sheet cannot have written
    };

    QString Text;
    QString Program;
    QStringList Arguments;
    bool Valid = false;
    Problem problem = Problem::None;
};

// What a command needs of a machine row (or of a process row's copies of it).
struct VmrunMachine
{
    QString Host;   // MachineCell::Host: "" for a local machine
    QString Path;   // MachineCellTag::Path
    QString RowTag; // EncryptionPassword, RS, GuestLogin
};

// Builds every vmrun command of the program. Widget free: callers read the row values themselves.
class VmrunCommandBuilder
{
public:
    // vmRun is vmRun_String (already quoted); hosts may be null when vmrun was not found.
    VmrunCommandBuilder(const QString &vmRun, const HostTable *hosts, const QString &dataFolder = QString());

    // "list" of the local machines (host "") or of a remote host of the host table.
    VmrunCommand List(const QString &host) const;
    // "listregisteredvm" of a remote host of the host table.
    VmrunCommand ListRegistered(const QString &host) const;
    // "listregisteredvm" with a host option string that is not in the host table yet (the import).
    VmrunCommand ListRegisteredWith(const QString &hostOptions) const;

    // The poller's guest operations: every part joined by one blank, also an empty one.
    VmrunCommand ListProcesses(const VmrunMachine &machine) const;
    VmrunCommand CaptureScreen(const VmrunMachine &machine) const;
    QString CapturePath() const; // native path of "Vistrel.png" in the data folder

    // The command runner's lines: "stop", "start", "killprocessinguest" (further = the process id)
    // and "runprograminguest" (further = the run option text); a blank only before a present part.
    VmrunCommand RunnerCommand(const VmrunMachine &machine, const QString &commandWord,
                               const QString &further = QString()) const;

    // Option texts decoded into arguments; false when the text cannot come from its sheet.
    static bool DecodeHostOptions(const QString &hostOptions, QStringList &arguments);
    static bool DecodeEncryptionOption(const QString &option, QStringList &arguments);
    static bool DecodeGuestLogin(const QString &option, QStringList &arguments);
    static bool DecodeRunOptions(const QString &option, QStringList &arguments);

private:
    VmrunCommand begin() const;
    bool hostPart(const QString &host, VmrunCommand &command, QStringList &textParts) const;
    VmrunCommand guestOperation(const VmrunMachine &machine, const QString &subCommand, bool capture) const;

    QString vmRun_;
    const HostTable *hosts_;
    QString dataFolder_;
};
