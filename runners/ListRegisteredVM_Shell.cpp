/*
 * Imports the registered machines of remote hosts one at a time. Run starts listregisteredvm for
 * the head of Host_String with Parameters_String and arms a single-shot time-out that closes the
 * command. On completion, ImportListing either reports a failed listing or appends the host's
 * unlisted machines to the machine list and stores the option string for that host. It then drops
 * the head of the queue, rewrites the option string's host field for the next host with WithHost
 * and calls Run again. The queue thus drains through completions, and the Add button is enabled
 * again once it is empty.
 */
#include "runners/ListRegisteredVM_Shell.h"

#include "app/TextLimits.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/VmrunCommand.h"
#include "poller/VmrunListing.h"
#include "toolkit/ListBox.h"

#include <QSet>

ListRegisteredVM_Shell::ListRegisteredVM_Shell(int periodMs, QObject *parent) : AsyncShell(parent)
{
    // The period given here is the time-out Run arms for each host; TimerAction only closes the
    // running command.
    My_Timer = new ModeTimer(this);
    My_Timer->SetPeriod(periodMs);
    My_Timer->SetAction([this] { TimerAction(); });
    connect(this, &AsyncShell::Completed, this, [this] { Event_Completed(); });
}

ListRegisteredVM_Shell::~ListRegisteredVM_Shell() = default;

bool ListRegisteredVM_Shell::Run()
{
    if (IsRunning())
        return false;
    Zelquorn_Application *app = App();
    // No host table is passed because the host comes from the option string itself; the host has
    // no table entry until its import succeeds.
    const VmrunCommand command =
        VmrunCommandBuilder(app ? app->vmRun_String : QString(), nullptr).ListRegisteredWith(Parameters_String);
    // Reported like a host that printed nothing.
    if (!command.Valid)
        return Fail();
    if (!Start(command.Program, command.Arguments))
        return false;
    // Single mode arms one time-out per command; ImportListing turns it off before any other work.
    My_Timer->SetMode(ModeTimer::Single);
    return true;
}

void ListRegisteredVM_Shell::TimerAction()
{
    Close();
}

void ListRegisteredVM_Shell::Event_Completed()
{
    ImportListing(ExitCode(), Result());
}

QString ListRegisteredVM_Shell::WithHost(const QString &hostOptions, const QString &current, const QString &host)
{
    // "-T " type " -h " host " ...": the type is one word, so the first " -h " opens the host field.
    const QLatin1String hostWord(" -h ");
    // at is the blank after the type word. Example: "-T ws -h alpha -u x" gives at 5 and a host
    // field starting at 9, so current "alpha" and host "beta" give "-T ws -h beta -u x".
    const qsizetype at = hostOptions.indexOf(QLatin1Char(' '), 3);
    if (!hostOptions.startsWith(QLatin1String("-T ")) || at <= 3 ||
        !QStringView(hostOptions).mid(at).startsWith(hostWord))
        return QString();
    const qsizetype start = at + hostWord.size();
    // The host field must equal current exactly, letter case included, and be followed by a blank.
    // An option string that ends with its host, or whose host merely begins with current, yields
    // "".
    if (QStringView(hostOptions).mid(start, current.size()) != current ||
        hostOptions.mid(start + current.size(), 1) != QLatin1String(" "))
        return QString();
    QString options = hostOptions;
    options.replace(start, current.size(), host);
    return options;
}

void ListRegisteredVM_Shell::ImportListing(int exitCode, const QString &result)
{
    // The time-out is stopped first so it cannot close the next host's command, which this method
    // may start at its end.
    My_Timer->SetMode(ModeTimer::Off);
    Zelquorn_Application *app = App();
    if (!app || app->Quiting_Boolean)
        return;
    // Not a command of an import: nothing to report it for.
    if (Host_String.isEmpty())
        return;
    Zelquorn_Window *window = app->MainWindow();
    ListBox *list = window->VM_Listbox();
    const QString host = Host_String.first();
    const QString quotedHost = QLatin1Char('\'') + host + QLatin1Char('\'');

    const bool valid = VmrunListing::IsValid(VmrunListing::Kind::Registered, exitCode, result);
    if (!valid) {
        // An empty result gets the generic failure text; any other invalid output is shown after
        // the host name, limited by TextLimits.
        if (result.isEmpty())
            app->MessageBox(QStringLiteral("Failed to obtain a list of registered Virtual Machines on ^1.")
                                .replace(QLatin1String("^1"), quotedHost),
                            false);
        else
            app->MessageBox(host + QStringLiteral("\n\n") + TextLimits::ShownOutput(result), false);
    } else {
        const QStringList entries = VmrunListing::Entries(VmrunListing::Kind::Registered, exitCode, result);
        // Appended rows begin at before, and the tags below are set by this offset, so AddRows
        // must append the rows at the end in the order given.
        const int before = list->ListCount();

        // One pass over the rows, then one look-up per entry: a host may list thousands.
        QSet<QString> listed;
        for (int row = 0; row < before; ++row) {
            // Rows of the same host are matched without letter case, and their paths are kept
            // case-folded.
            if (list->Cell(row, MachineCell::Host).compare(host, Qt::CaseInsensitive) == 0)
                listed.insert(list->CellTag(row, MachineCellTag::Path).toCaseFolded());
        }
        QList<QStringList> rows;
        QList<QPair<QString, QString>> tags; // Name, Path
        for (const QString &entry : entries) {
            const QString key = entry.toCaseFolded();
            if (listed.contains(key))
                continue;
            // Inserting the key also drops an entry that the listing itself repeats.
            listed.insert(key);
            const VmrunListing::RegisteredMachine machine = VmrunListing::ParseRegistered(entry);
            // The cells are an empty first cell, the name without ".vmx", the folder part and the
            // host. The full entry becomes the Path tag that later duplicate checks read.
            rows.append({QString(), machine.DisplayName, machine.DisplayPath, host});
            tags.append({machine.Name, entry});
        }
        list->AddRows(rows);
        for (int i = 0; i < tags.size(); ++i) {
            list->SetCellTag(before + i, MachineCellTag::Name, tags.at(i).first);
            list->SetCellTag(before + i, MachineCellTag::Path, tags.at(i).second);
        }
        if (!rows.isEmpty())
            window->ScrollToRow(list->ListCount() - 1);

        // The host's option string is stored whenever its listing is valid, even when no machine
        // is added.
        app->Host_Dictionary->SetValue(host, Parameters_String);

        const int added = list->ListCount() - before;
        QString text;
        if (added == 0)
            text = QStringLiteral("No new Virtual Machines were found on ^1.").replace(QLatin1String("^1"), quotedHost);
        else if (added == 1)
            text = QStringLiteral("1 new Virtual Machine was added from ^1.").replace(QLatin1String("^1"), quotedHost);
        else
            text = QStringLiteral("^1 new Virtual Machines were added from ^2.")
                       .replace(QLatin1String("^1"), QString::number(added))
                       .replace(QLatin1String("^2"), quotedHost);
        app->MessageBox(text, false);

        // FinishAdding is told whether the machine list was empty before this import.
        if (added > 0)
            window->FinishAdding(before == 0);
    }

    // A failed host asks whether to go on, unless it was the last one queued; a valid host moves
    // on without asking.
    if (Host_String.size() == 1) {
        Host_String.clear();
    } else if (!valid && !app->MessageBoxYesNo(QStringLiteral("Continue Adding Remote Hosts?"), false)) {
        Host_String.clear();
    }
    // A question or a poll may have let the quit sequence run meanwhile.
    if (app->Quiting_Boolean)
        return;
    if (Host_String.isEmpty()) {
        window->SetToolButtonEnabled(QStringLiteral("Add"), true);
        return;
    }
    // The next host sits at index 1 until the head is removed. WithHost takes the finished host as
    // current because Parameters_String still names it.
    const QString next = Host_String.at(1);
    const QString options = WithHost(Parameters_String, host, next);
    Host_String.removeFirst();
    // Every queued host shares one option string; one that does not name its host is refused
    // by Run and reported as a failed host.
    Parameters_String = options;
    Run();
}
