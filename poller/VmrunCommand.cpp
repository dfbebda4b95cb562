/*
 * Turns stored machine and host settings into vmrun commands, each carried twice: Text, the line
 * as written with the stored option strings verbatim, and Arguments, the argument list with every
 * quoted value unwrapped. Every builder starts from begin(), adds a remote host's options through
 * hostPart, then the machine's options, sub-command and path. It stops at the first check that
 * fails and returns a command from invalid() naming the Problem. The Decode functions parse option
 * strings back into separate arguments and refuse any string that lacks the expected shape.
 */
#include "poller/VmrunCommand.h"

#include "app/HostTable.h"
#include "app/Quoting.h"
#include "app/RowTag.h"
#include "app/SettingsDatabase.h"

#include <QDir>

namespace {

using RowTag::US;
const QChar Blank(' ');
const QChar DoubleQuote('"');
const QChar Backslash('\\');

// A token written by Quote(value, false): wrapped exactly when the value holds a blank.
bool decodeToken(const QString &token, QString &value)
{
    if (token.isEmpty())
        return false;
    value = Quoting::Unquote(token);
    // Accepted when unwrapping changed the token, or when the token was bare and holds no blank; a
    // bare token such as a b is refused.
    return value != token || !token.contains(Blank);
}

bool decodeAlwaysToken(const QString &token, QString &value)
{
    // The token must pass UnquoteAlways and give a non-empty value, so a password decoded here is
    // never empty.
    return Quoting::UnquoteAlways(token, value) && !value.isEmpty();
}

VmrunCommand invalid(VmrunCommand::Problem problem)
{
    // The command holds only the problem: any program, text or arguments built before the failure
    // are dropped with it.
    VmrunCommand command;
    command.problem = problem;
    return command;
}

bool allDigits(const QString &text)
{
    // Only ASCII digits count, and at least one is needed: "4021" passes, while "", "-1" and "12a"
    // do not.
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QChar('0') || c > QChar('9'))
            return false;
    }
    return true;
}

} // namespace

VmrunCommandBuilder::VmrunCommandBuilder(const QString &vmRun, const HostTable *hosts, const QString &dataFolder)
    : vmRun_(vmRun), hosts_(hosts), dataFolder_(dataFolder)
{}

bool VmrunCommandBuilder::DecodeHostOptions(const QString &hostOptions, QStringList &arguments)
{
    // "-T " type " -h " host [" -P " port] " -u " login " -p " password; the password, always
    // quoted, comes last, so it is found from the end: every inner double quote is escaped.
    if (!hostOptions.startsWith(QLatin1String("-T ")) || !hostOptions.endsWith(DoubleQuote))
        return false;
    // Example: -T ws -h box -P 902 -u admin -p "x\"y" leaves rest as ws -h box -P 902 -u admin -p
    // "x\"y". The type ends at its first blank, so an empty type (a blank right after -T) is
    // refused.
    QString rest = hostOptions.mid(3);
    const qsizetype typeEnd = rest.indexOf(Blank);
    if (typeEnd <= 0)
        return false;
    const QString type = rest.left(typeEnd);
    rest = rest.mid(typeEnd);
    if (!rest.startsWith(QLatin1String(" -h ")))
        return false;
    rest = rest.mid(4);

    // The scan starts one before the end to skip the closing quote, and takes the last double
    // quote not preceded by a backslash; in the example it stops before x, not at the escaped
    // quote.
    qsizetype open = -1;
    for (qsizetype i = rest.size() - 2; i >= 0; --i) {
        if (rest.at(i) == DoubleQuote && (i == 0 || rest.at(i - 1) != Backslash)) {
            open = i;
            break;
        }
    }
    if (open < 0 || !rest.left(open).endsWith(QLatin1String(" -p ")))
        return false;
    QString password;
    if (!decodeAlwaysToken(rest.mid(open), password))
        return false;
    // Everything before " -p ", in the example box -P 902 -u admin.
    const QString before = rest.left(open - 4);

    // The host is put in as typed and is always followed by " -P " or " -u ".
    const QLatin1String loginWord(" -u ");
    const qsizetype portAt = before.indexOf(QLatin1String(" -P "));
    qsizetype loginAt = before.indexOf(loginWord);
    if (loginAt < 0)
        return false;
    // A " -P " that appears only after " -u " lies inside the login, so it does not make a port.
    const bool hasPort = portAt >= 0 && portAt < loginAt;
    const QString host = before.left(hasPort ? portAt : loginAt);
    QString port, login;
    if (hasPort) {
        // The port is never empty, is not checked, and may itself read like "-u": the login
        // begins at the first " -u " behind it that leaves a well-formed login.
        for (loginAt = before.indexOf(loginWord, portAt + 5); loginAt >= 0;
             loginAt = before.indexOf(loginWord, loginAt + 1)) {
            if (decodeToken(before.mid(loginAt + 4), login))
                break;
        }
        if (loginAt < 0)
            return false;
        // The search began at portAt + 5, so the port keeps at least one character; in the example
        // it is 902.
        port = before.mid(portAt + 4, loginAt - portAt - 4);
    } else if (!decodeToken(before.mid(loginAt + 4), login)) {
        return false;
    }
    // A line like -h  -u admin gives loginAt 0 and an empty host, which is refused here.
    if (host.isEmpty())
        return false;

    // The arguments come out in the stored order, and -P is left out when no port was written.
    arguments << QStringLiteral("-T") << type << QStringLiteral("-h") << host;
    if (!port.isEmpty())
        arguments << QStringLiteral("-P") << port;
    arguments << QStringLiteral("-u") << login << QStringLiteral("-p") << password;
    return true;
}

bool VmrunCommandBuilder::DecodeEncryptionOption(const QString &option, QStringList &arguments)
{
    // An empty option succeeds and adds nothing, so callers need not test it first.
    if (option.isEmpty())
        return true;
    QString password;
    if (!option.startsWith(QLatin1String("-vp ")) || !decodeAlwaysToken(option.mid(4), password))
        return false;
    arguments << QStringLiteral("-vp") << password;
    return true;
}

bool VmrunCommandBuilder::DecodeGuestLogin(const QString &option, QStringList &arguments)
{
    if (option.isEmpty())
        return true;
    // The login and the optional password part are split at the first US. The password part must
    // start with -gp and hold a non-empty quoted value.
    const qsizetype separator = option.indexOf(US);
    const QString loginPart = separator < 0 ? option : option.left(separator);
    QString login;
    if (!loginPart.startsWith(QLatin1String("-gu ")) || !decodeToken(loginPart.mid(4), login))
        return false;
    // -gu is appended before the password is checked, but both callers discard the whole command
    // when this returns false.
    arguments << QStringLiteral("-gu") << login;
    if (separator < 0)
        return true;
    const QString passwordPart = option.mid(separator + 1);
    QString password;
    if (!passwordPart.startsWith(QLatin1String("-gp ")) || !decodeAlwaysToken(passwordPart.mid(4), password))
        return false;
    arguments << QStringLiteral("-gp") << password;
    return true;
}

bool VmrunCommandBuilder::DecodeRunOptions(const QString &option, QStringList &arguments)
{
    QStringList words;
    QString rest = option;
    // Each flag is taken at most once and only in this order: -interactive -nowait prog leaves
    // -nowait to be read as the program.
    for (const char *word : {"-nowait ", "-activewindow ", "-interactive "}) {
        const QLatin1String prefix(word);
        if (rest.startsWith(prefix)) {
            words << QString(prefix).trimmed();
            rest = rest.mid(prefix.size());
        }
    }

    // The arguments follow the program after one blank, as one token of Quote(…, false).
    auto takeArguments = [](const QString &tail, QStringList &out) {
        if (tail.isEmpty())
            return true;
        if (!tail.startsWith(Blank))
            return false;
        QString value;
        if (!decodeToken(tail.mid(1), value))
            return false;
        out << value;
        return true;
    };

    // A wrapped program may hold an escaped quote right before a blank; the first split that
    // leaves a well-formed tail wins. An unwrapped program ends at its first blank.
    QStringList tailArguments;
    QString program;
    // Example: "/opt/my tool" "-a b" splits at the quote before the blank, giving the program
    // /opt/my tool and the single argument -a b.
    if (rest.startsWith(DoubleQuote)) {
        for (qsizetype i = 1; i < rest.size(); ++i) {
            if (rest.at(i) != DoubleQuote || (i + 1 < rest.size() && rest.at(i + 1) != Blank))
                continue;
            const QString token = rest.left(i + 1);
            const QString value = Quoting::Unquote(token);
            // Unquote left the text unchanged, so this quote does not close a wrapped token, and
            // the scan goes on to the next quote.
            if (value == token)
                continue;
            QStringList candidate;
            if (takeArguments(rest.mid(i + 1), candidate)) {
                program = value;
                tailArguments = candidate;
                break;
            }
        }
    }
    // Also reached when no split of a wrapped program worked; the program is then everything up to
    // the first blank, quote included. An empty option gives an empty program and is refused.
    if (program.isEmpty()) {
        const qsizetype end = rest.indexOf(Blank);
        program = end < 0 ? rest : rest.left(end);
        if (program.isEmpty() || !takeArguments(end < 0 ? QString() : rest.mid(end), tailArguments))
            return false;
    }
    // Arguments get the decoded values, while RunnerCommand puts the option text into the line
    // unchanged.
    arguments << words << program << tailArguments;
    return true;
}

VmrunCommand VmrunCommandBuilder::begin() const
{
    if (vmRun_.isEmpty())
        return invalid(VmrunCommand::Problem::NoVmrun);
    VmrunCommand command;
    // The stored path may be wrapped for the line; the program to start is the unwrapped one, and
    // Text keeps it as stored.
    command.Program = Quoting::Unquote(vmRun_);
    command.Text = vmRun_;
    command.Valid = true;
    return command;
}

// Appends the host option string of a remote host (nothing for host ""); false when the host
// has left the host table or its stored options cannot be decoded.
bool VmrunCommandBuilder::hostPart(const QString &host, VmrunCommand &command, QStringList &textParts) const
{
    if (host.isEmpty())
        return true;
    if (!hosts_ || !hosts_->HasKey(host)) {
        command = invalid(VmrunCommand::Problem::UnknownHost);
        return false;
    }
    const QString options = hosts_->Value(host);
    if (!DecodeHostOptions(options, command.Arguments)) {
        command = invalid(VmrunCommand::Problem::MalformedOptions);
        return false;
    }
    textParts << options;
    return true;
}

VmrunCommand VmrunCommandBuilder::List(const QString &host) const
{
    VmrunCommand command = begin();
    QStringList parts;
    if (!command.Valid || !hostPart(host, command, parts))
        return command;
    parts << QStringLiteral("list");
    // Host "" gives the line vmrun list with the sole argument list; a remote host puts its stored
    // options between the two.
    command.Text += Blank + parts.join(Blank);
    command.Arguments << QStringLiteral("list");
    return command;
}

VmrunCommand VmrunCommandBuilder::ListRegistered(const QString &host) const
{
    // Registered machines are listed only for remote hosts: host "" and a host absent from the
    // table both give UnknownHost.
    if (host.isEmpty())
        return invalid(VmrunCommand::Problem::UnknownHost);
    if (!hosts_ || !hosts_->HasKey(host))
        return invalid(VmrunCommand::Problem::UnknownHost);
    return ListRegisteredWith(hosts_->Value(host));
}

VmrunCommand VmrunCommandBuilder::ListRegisteredWith(const QString &hostOptions) const
{
    // Takes option text as given, without a lookup in the host table, so it also works for options
    // that are not stored there.
    VmrunCommand command = begin();
    if (!command.Valid)
        return command;
    if (!DecodeHostOptions(hostOptions, command.Arguments))
        return invalid(VmrunCommand::Problem::MalformedOptions);
    command.Text += Blank + hostOptions + QStringLiteral(" listregisteredvm");
    command.Arguments << QStringLiteral("listregisteredvm");
    return command;
}

QString VmrunCommandBuilder::CapturePath() const
{
    // Native separators, because the path goes to vmrun as an argument and is also written into
    // Text.
    return QDir::toNativeSeparators(SettingsDatabase::CapturePathIn(dataFolder_));
}

VmrunCommand VmrunCommandBuilder::ListProcesses(const VmrunMachine &machine) const
{
    return guestOperation(machine, QStringLiteral("listprocessesinguest"), false);
}

VmrunCommand VmrunCommandBuilder::CaptureScreen(const VmrunMachine &machine) const
{
    return guestOperation(machine, QStringLiteral("capturescreen"), true);
}

VmrunCommand VmrunCommandBuilder::guestOperation(const VmrunMachine &machine, const QString &subCommand,
                                                 bool capture) const
{
    VmrunCommand command = begin();
    QStringList parts;
    if (!command.Valid || !hostPart(machine.Host, command, parts))
        return command;
    const QString encryption = RowTag::EncryptionPassword(machine.RowTag);
    const QString guestLogin = RowTag::GuestLogin(machine.RowTag);
    // Checked before the path and before decoding, so a row with no guest login reports
    // NoGuestLogin even when its other options are malformed.
    if (guestLogin.isEmpty())
        return invalid(VmrunCommand::Problem::NoGuestLogin);
    if (machine.Path.isEmpty())
        return invalid(VmrunCommand::Problem::BadPath);
    if (!DecodeEncryptionOption(encryption, command.Arguments) || !DecodeGuestLogin(guestLogin, command.Arguments))
        return invalid(VmrunCommand::Problem::MalformedOptions);

    // The line keeps an empty encryption option with its blank.
    QString guest = guestLogin;
    // The line shows the login and password parts joined by a blank where the stored option has
    // the US separator; the path and the capture file go quoted with Quote(value, false).
    parts << encryption << guest.replace(US, Blank) << subCommand << Quoting::Quote(machine.Path, false);
    command.Arguments << subCommand << machine.Path;
    // capturescreen takes the capture file as a further argument after the machine path.
    if (capture) {
        parts << Quoting::Quote(CapturePath(), false);
        command.Arguments << CapturePath();
    }
    command.Text += Blank + parts.join(Blank);
    return command;
}

VmrunCommand VmrunCommandBuilder::RunnerCommand(const VmrunMachine &machine, const QString &commandWord,
                                                const QString &further) const
{
    // Only these four words are accepted; anything else gives BadCommandWord before vmrun itself
    // is checked.
    const bool kill = commandWord == QLatin1String("killprocessinguest");
    const bool run = commandWord == QLatin1String("runprograminguest");
    if (!kill && !run && commandWord != QLatin1String("stop") && commandWord != QLatin1String("start"))
        return invalid(VmrunCommand::Problem::BadCommandWord);

    VmrunCommand command = begin();
    QStringList parts;
    // Checked in the order of the line's parts: the runner tells a missing guest login apart from
    // a row it skips, and a row skipped for its host or encryption option never asks for a login.
    if (!command.Valid || !hostPart(machine.Host, command, parts))
        return command;
    const QString encryption = RowTag::EncryptionPassword(machine.RowTag);
    if (!DecodeEncryptionOption(encryption, command.Arguments))
        return invalid(VmrunCommand::Problem::MalformedOptions);
    parts << encryption;
    // Only the guest commands need a login; stop and start never look at it, even when it is
    // malformed.
    if (kill || run) {
        QString guestLogin = RowTag::GuestLogin(machine.RowTag);
        if (guestLogin.isEmpty())
            return invalid(VmrunCommand::Problem::NoGuestLogin);
        if (!DecodeGuestLogin(guestLogin, command.Arguments))
            return invalid(VmrunCommand::Problem::MalformedOptions);
        const qsizetype separator = guestLogin.indexOf(US);
        // Only the first US becomes a blank, the same one DecodeGuestLogin splits at.
        if (separator >= 0)
            guestLogin[separator] = Blank;
        parts << guestLogin;
    }
    if (machine.Path.isEmpty())
        return invalid(VmrunCommand::Problem::BadPath);
    parts << commandWord << Quoting::Quote(machine.Path, false);
    command.Arguments << commandWord << machine.Path;
    if (kill) {
        // The process id must be digits only: 4021 is appended to both the line and the arguments,
        // while -1 or an empty id gives BadProcessId.
        if (!allDigits(further))
            return invalid(VmrunCommand::Problem::BadProcessId);
        parts << further;
        command.Arguments << further;
    } else if (run) {
        // Arguments get the decoded flags, program and tail, and the line keeps further as
        // written; for stop and start further is ignored.
        if (!DecodeRunOptions(further, command.Arguments))
            return invalid(VmrunCommand::Problem::MalformedOptions);
        parts << further;
    }
    // Drops an empty encryption option, so unlike guestOperation's line this one has no doubled
    // blank.
    parts.removeAll(QString());
    command.Text += Blank + parts.join(Blank);
    return command;
}
