/*
 * Holds every user-visible text the tests check, as inline constants grouped by the part of the
 * program that shows them. filled and twoParts build texts the same way the program does. Texts
 * with placeholders keep "^1" and "^2" literally until a test passes values. Two-part texts are
 * built once, at initialisation, from their two sentences.
 */
#pragma once

// The program's fixed texts, written out letter for letter (double blanks and all) as the user
// must see them. Tests compare what a message box, help tag or control showed with these, never
// with the program's own constants, so a slip in one of them fails a test. "^1" and "^2" are
// filled by the test through filled().

#include <QString>
#include <QStringList>

namespace FixedTexts {

// "^1" and then "^2" replaced, as the program fills them.
inline QString filled(QString text, const QString &one, const QString &two = QString())
{
    // Every "^1" is replaced, not just the first.
    text.replace(QStringLiteral("^1"), one);
    // A null second value leaves "^2" in place. An empty but non-null QString replaces it with
    // nothing. For example, filled(ManyAddedFrom, "3", "esx1") gives "3 new Virtual Machines were
    // added from esx1."
    if (!two.isNull())
        text.replace(QStringLiteral("^2"), two);
    return text;
}

// Two-part messages put two line ends between their parts.
inline QString twoParts(const QString &first, const QString &second)
{
    // For example, twoParts("A.", "B.") gives "A.\n\nB.".
    return first + QStringLiteral("\n\n") + second;
}

// The title of message boxes, sheets and file dialogs, and the answers of a question.
inline const QString Title = QStringLiteral("Zelquorn");
// These answer captions come after Title so a test can match a question's buttons along with its
// title.
inline const QString Yes = QStringLiteral("Yes");
inline const QString No = QStringLiteral("No");

// Start-up, saving and quitting.
inline const QString DataFolderFailure =
    QStringLiteral("Unable to create 'Zelquorn' in the application data folder.  Vistrel functionality is disabled.");
inline const QString DatabaseOpenFailure =
    QStringLiteral("Unable to open 'Zelquorn.db'.  Restore functionality is not available.");
// Both parts are joined by "\n\n", so a test must compare the whole message box text, not one
// line.
inline const QString EmptyListHint =
    twoParts(QStringLiteral("No Virtual Machines were found."),
             QStringLiteral("To add Virtual Machines, click the Add button in the toolbar."));
inline const QString VmrunMissingQuestion = twoParts(
    QStringLiteral("vmRun was not found.  It is needed by Zelquorn."),
    QStringLiteral("vmRun is usually installed with VMware Fusion.  Would you like to download VMware Fusion?"));
// This has no placeholder and shows alone, not as a second part of VmrunMissingQuestion.
inline const QString RerunNotice =
    QStringLiteral("After downloading and installing VMware Fusion, please rerun Zelquorn.");
inline const QString NewVersionQuestion =
    QStringLiteral("A new version of Zelquorn is available.  Would you like to download it?");
// A single string split only for line width; the joined text has one blank between "Window" and
// "positions".
inline const QString DiscardQuestion =
    QStringLiteral("Discard all previously saved Hosts, Virtual Machines, Encryption Passwords, Guest Logins, Window "
                   "positions and sizes, etc. and replace them with the current configuration?");
inline const QString DatabaseCreateFailure =
    QStringLiteral("Unable to create 'Zelquorn.db'.  Restore functionality will not be available.");
inline const QString SaveFolderFailure = QStringLiteral(
    "Unable to create 'Zelquorn' in the application data folder.  Restore functionality will not be available.");
// Ends in a colon and a blank and has no placeholder. Anything shown after it is not part of this
// constant.
inline const QString UnhandledExceptionPrefix = QStringLiteral("Zelquorn_Application.UnhandledException: ");

// The machine list.
inline const QString GuestLoginNotice =
    twoParts(QStringLiteral("Guest Logins for Virtual Machines are necessary for Zelquorn to poll, stop and run "
                            "processes and capture screens.  For encrypted Virtual Machines, Encryption Passwords "
                            "are also necessary."),
             QStringLiteral("To edit Guest Logins or Encryption Passwords, click the Edit button in the toolbar."));
inline const QString SelectMachines = QStringLiteral("Please select one or more Virtual Machines.");
// Takes one value as ^1, so filled needs no second argument.
inline const QString NotAMachine = QStringLiteral("'^1' is not a Virtual Machine.");
inline const QString AlreadyAdded = QStringLiteral("'^1' has already been added to Zelquorn.");
inline const QString NoneFound = QStringLiteral("No new Virtual Machines were found.");
// OneAdded has no placeholder; ManyAdded takes the count as ^1.
inline const QString OneAdded = QStringLiteral("1 new Virtual Machine was added.");
inline const QString ManyAdded = QStringLiteral("^1 new Virtual Machines were added.");
inline const QString IncludeSubfoldersQuestion = QStringLiteral("Include subdirectories?");
inline const QString SameLoginQuestion =
    QStringLiteral("Use the same Guest Login and Password for all the selected Virtual Machines?");
inline const QString SamePasswordQuestion =
    QStringLiteral("Use the same Password for all the selected Virtual Machines?");
// The parenthesised note is the second part, after the blank line.
inline const QString RemoveQuestion = twoParts(QStringLiteral("Remove the selected Virtual Machines from Zelquorn?"),
                                               QStringLiteral("(this does not delete any files)"));
inline const QString MissingHelpTag = QStringLiteral("This Virtual Machine cannot be found.");

// Commands on the selection.
inline const QString SelectProcesses = QStringLiteral("Please select one or more Processes.");
inline const QString StopProcessesQuestion = QStringLiteral("Stop the selected Processes?");
inline const QString StopMachinesQuestion = QStringLiteral("Stop the selected Virtual Machines?");
inline const QString StartMachinesQuestion = QStringLiteral("Start the selected Virtual Machines?");
// The wording differs from GuestLoginNotice: this one names stopping and running processes and
// uses two blanks before "For encrypted".
inline const QString GuestCommandNotice =
    twoParts(QStringLiteral("Guest Logins for Virtual Machines are necessary for Zelquorn to Stop and Run Processes.  "
                            "For encrypted Virtual Machines, Encryption Passwords are also necessary."),
             QStringLiteral("To edit Guest Logins or Encryption Passwords, click the Edit button in the toolbar."));
// Four sentences in two parts. The second part's sentences are joined by two blanks.
inline const QString SimultaneousQuestion =
    twoParts(QStringLiteral("Execute across all hosts simultaneously?"),
             QStringLiteral("Simultaneous execution is fast and the selection sequence will be followed but only "
                            "within each Host.  If the selection sequence must be followed, regardless of the Host, "
                            "then do not choose simultaneous execution but be prepared for a longer runtime, "
                            "especially if there are many Hosts."));
inline const QString UpdateQuestion = QStringLiteral("Update the Process listbox and Vistrel canvas?");

// The import from remote hosts.
inline const QString ImportFailed = QStringLiteral("Failed to obtain a list of registered Virtual Machines on ^1.");
inline const QString NoneFoundOn = QStringLiteral("No new Virtual Machines were found on ^1.");
inline const QString OneAddedFrom = QStringLiteral("1 new Virtual Machine was added from ^1.");
// This is the only text here with both placeholders: the count as ^1 and the host as ^2.
inline const QString ManyAddedFrom = QStringLiteral("^1 new Virtual Machines were added from ^2.");
inline const QString ContinueQuestion = QStringLiteral("Continue Adding Remote Hosts?");

// The input sheets.
inline const QString AddRemoteHostsCaption = QStringLiteral("Add Remote Host(s)");
inline const QString RunCaption = QStringLiteral("Run");
inline const QString ProvideHost = QStringLiteral("Please provide a 'Name or IP', 'Host Login' and 'Password'.");
inline const QString ProvideGuestLogin = QStringLiteral("Please provide a 'Guest Login'.");
inline const QString ProvideProgram = QStringLiteral("Please provide a 'Program'.");
inline const QString RunQuestion = QStringLiteral("Run the Process in the selected Virtual Machines?");
inline const QString RangeHelpTag = QStringLiteral(
    "A range of IPv4 addresses may be entered by using a hypen in the last octet (e.g. 192.168.1.0-255).");
// These are the four remote types in list order.
inline const QStringList RemoteTypes{QStringLiteral("VMware vCenter Server"), QStringLiteral("VMware ESXi/ESX"),
                                     QStringLiteral("VMware Server 2.x"), QStringLiteral("VMware Server 1.x")};
// The first three entries are full sentences for the three check-box combinations. The last is a
// heading that ends in a colon.
inline const QStringList RunOptionsHelp{
    QStringLiteral("Check all three boxes to run a program when logged into Windows Vista or later, OS X or Linux."),
    QStringLiteral("Check only the first two boxes to run a program when logged into Windows XP or earlier."),
    QStringLiteral("Check only the first box to run a program when not logged into Windows, OS X or Linux."),
    QStringLiteral("VMware Technical Description:")};
// Labels and check boxes of each sheet, in tab order.
inline const QStringList HostLabels{QStringLiteral("Remote Type"), QStringLiteral("Name or IP"), QStringLiteral("Port"),
                                    QStringLiteral("Host Login"), QStringLiteral("Password")};
inline const QStringList GuestLoginLabels{QStringLiteral("Guest Login"), QStringLiteral("Password")};
inline const QStringList PasswordLabels{QStringLiteral("Password")};
// The three check boxes come first, then the Program and Arguments fields.
inline const QStringList RunLabels{QStringLiteral("No Wait"), QStringLiteral("Active Window"),
                                   QStringLiteral("Interactive"), QStringLiteral("Program"),
                                   QStringLiteral("Arguments")};
inline const QString Cancel = QStringLiteral("Cancel");

} // namespace FixedTexts
