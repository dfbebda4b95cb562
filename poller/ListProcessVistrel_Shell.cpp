#include "poller/ListProcessVistrel_Shell.h"

#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/VmrunCommand.h"
#include "poller/VmrunListing.h"
#include "toolkit/ListBox.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <sys/stat.h>

namespace {

const QString LineEnd = QStringLiteral("\n");
const QChar LineFeed(10);

// Paths, host names and cell texts compare ignoring letter case, everywhere in the program.
bool same(QStringView a, QStringView b)
{
    return a.size() == b.size() && (a == b || a.compare(b, Qt::CaseInsensitive) == 0);
}

// A text as a hash key that ignores letter case, without folding a copy of it.
struct Caseless
{
    QStringView text;
    bool operator==(const Caseless &other) const { return same(text, other.text); }
};

size_t qHash(const Caseless &key, size_t seed = 0)
{
    // The folded text, hashed as Qt hashes any text; equal ignoring case gives equal folds.
    constexpr qsizetype Chunk = 256;
    char16_t folded[Chunk];
    size_t hash = seed;
    const QChar *unit = key.text.data();
    const qsizetype size = key.text.size();
    qsizetype filled = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = unit[i].unicode();
        if (c < 128) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
            folded[filled++] = c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && unit[i + 1].isLowSurrogate()) {
            const char32_t point = QChar::toCaseFolded(QChar::surrogateToUcs4(c, unit[++i].unicode()));
            folded[filled++] = QChar::highSurrogate(point);
            folded[filled++] = QChar::lowSurrogate(point);
        } else {
            folded[filled++] = QChar::toCaseFolded(c);
        }
        if (filled >= Chunk - 1) {
            hash = qHash(QStringView(folded, filled), hash);
            filled = 0;
        }
    }
    return qHash(QStringView(folded, filled), hash);
}

QSet<Caseless> caselessSet(const QList<QStringView> &entries)
{
    QSet<Caseless> set;
    set.reserve(entries.size());
    for (QStringView entry : entries)
        set.insert(Caseless{entry});
    return set;
}

Zelquorn_Window *mainWindow()
{
    Zelquorn_Application *app = App();
    return app && app->HasMainWindow() ? app->MainWindow() : nullptr;
}

bool isRow(ListBox *list, int row)
{
    return row >= 0 && row < list->ListCount();
}

VmrunMachine machineAt(ListBox *list, int row)
{
    return VmrunMachine{list->Cell(row, 3), list->CellTag(row, 2), list->RowTag(row)};
}

VmrunCommandBuilder builder()
{
    Zelquorn_Application *app = App();
    return VmrunCommandBuilder(app->vmRun_String, app->Host_Dictionary.get(), app->DataFolder());
}

// The text after the first marker, up to a second marker when there is one.
QString field(const QString &line, const QString &marker, bool toComma)
{
    const qsizetype at = line.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype from = at + marker.size();
    const qsizetype next = line.indexOf(marker, from, Qt::CaseInsensitive);
    QString value = next < 0 ? line.mid(from) : line.mid(from, next - from);
    if (toComma) {
        const qsizetype comma = value.indexOf(QLatin1Char(','));
        if (comma >= 0)
            value.truncate(comma);
    }
    return value;
}

} // namespace

ListProcessVistrel_Shell::ListProcessVistrel_Shell(int periodMs, QObject *parent) : AsyncShell(parent)
{
    My_Timer = new ModeTimer(this);
    My_Timer->SetPeriod(periodMs);
    My_Timer->SetAction([this] { TimerAction(); });
    connect(this, &AsyncShell::Completed, this, [this] { Event_Completed(); });
}

ListProcessVistrel_Shell::~ListProcessVistrel_Shell() = default;

QString ListProcessVistrel_Shell::MissingText()
{
    return QStringLiteral("This Virtual Machine cannot be found.");
}

void ListProcessVistrel_Shell::Run()
{
    Zelquorn_Application *app = App();
    if (IsBusy() || !app || app->Quiting_Boolean || !mainWindow())
        return;
    if (LocalFileCheck())
        Host_String.append(QString());
    if (const HostTable *hosts = app->Host_Dictionary.get()) {
        for (int i = 0; i < hosts->Count(); ++i)
            Host_String.append(hosts->Key(i));
    }
    // Nothing to list (only remote rows whose host has gone): no command, the timer stays off.
    if (Host_String.isEmpty())
        return;
    ListRegisteredVM_Boolean = !Host_String.first().isEmpty();
    startHostListing();
    arm();
}

void ListProcessVistrel_Shell::Process()
{
    Zelquorn_Window *window = mainWindow();
    const int row = App() ? App()->SelectedVM_Integer : -1;
    if (!window || !isRow(window->VM_Listbox(), row))
        return;
    window->Process_ProgressWheel()->setVisible(true);
    Process_Boolean = true;
    const VmrunMachine machine = machineAt(window->VM_Listbox(), row);
    commandHost_ = machine.Host;
    commandPath_ = machine.Path;
    startCommand(builder().ListProcesses(machine));
    arm();
}

void ListProcessVistrel_Shell::Vistrel()
{
    Zelquorn_Window *window = mainWindow();
    const int row = App() ? App()->SelectedVM_Integer : -1;
    if (!window || !isRow(window->VM_Listbox(), row))
        return;
    window->Vistrel_ProgressWheel()->setVisible(true);
    Vistrel_Boolean = true;
    const VmrunMachine machine = machineAt(window->VM_Listbox(), row);
    commandHost_ = machine.Host;
    commandPath_ = machine.Path;
    // A capture that fails must never show the screen an earlier one left behind.
    QFile::remove(App()->CapturePath());
    startCommand(builder().CaptureScreen(machine));
    arm();
}

void ListProcessVistrel_Shell::TimerAction()
{
    if (IsBusy()) {
        Close();
        return;
    }
    if (listHasRows())
        Run();
}

void ListProcessVistrel_Shell::Event_Completed()
{
    completed(ExitCode(), Result());
}

void ListProcessVistrel_Shell::completed(int exitCode, const QString &text)
{
    My_Timer->SetMode(ModeTimer::Off);
    if (!App() || App()->Quiting_Boolean)
        return;
    if (Vistrel_Boolean)
        CaptureBranch(exitCode, text);
    else if (Process_Boolean)
        ProcessListingBranch(exitCode, text);
    else if (ListRegisteredVM_Boolean)
        RegisteredListingStep(exitCode, text);
    else
        RunningListingStep(exitCode, text);
    completionTail();
}

void ListProcessVistrel_Shell::completionTail()
{
    Zelquorn_Application *app = App();
    while (!Host_String.isEmpty()) {
        ListRegisteredVM_Boolean = !ListRegisteredVM_Boolean;
        const QString &head = Host_String.first();
        if (app->Host_Dictionary && app->Host_Dictionary->HasKey(head)) {
            startHostListing();
            arm();
            return;
        }
        // The head left the host table while its registered listing ran: skipped like the later ones.
        dropHead();
        ListRegisteredVM_Boolean = false;
    }

    if (Exit_Boolean) {
        Exit_Boolean = false;
        Vistrel_Boolean = false;
        if (app->SelectedVM_Integer != -1)
            Process();
        else
            Process_Boolean = false; // the selection was cleared meanwhile: no sweep for row -1
    } else if (Vistrel_Boolean) {
        Vistrel_Boolean = false;
    } else if (Process_Boolean && app->SelectedVM_Integer == -1) {
        Process_Boolean = false;
        if (!pauseOn()) {
            app->NextSelectedVM(0);
            if (app->SelectedVM_Integer != -1)
                Vistrel();
        }
    } else if (Process_Boolean) {
        Process();
    } else if (app->SelectedVM_Integer != -1 && !pauseOn()) {
        Vistrel();
    }
    if (IsBusy())
        return;
    // Nothing started (the machine's row has gone): no sweep or capture is under way any more.
    Process_Boolean = false;
    Vistrel_Boolean = false;
    if (listHasRows())
        arm();
}

void ListProcessVistrel_Shell::startHostListing()
{
    const QString head = Host_String.first();
    const VmrunCommandBuilder commands = builder();
    startCommand(ListRegisteredVM_Boolean ? commands.ListRegistered(head) : commands.List(head));
}

void ListProcessVistrel_Shell::startCommand(const VmrunCommand &command)
{
    if (command.Valid && Start(command.Program, command.Arguments))
        return;
    // A command that cannot be built (stored options its sheet cannot have written, a host that
    // has gone) completes as a failure, on the loop, so the cycle goes on.
    pendingFailure_ = true;
    QTimer::singleShot(0, this, [this] {
        pendingFailure_ = false;
        completed(-1, QString());
    });
}

void ListProcessVistrel_Shell::arm()
{
    My_Timer->SetMode(ModeTimer::Single);
}

void ListProcessVistrel_Shell::dropHead()
{
    Zelquorn_Application *app = App();
    if (!Host_String.isEmpty())
        Host_String.removeFirst();
    while (!Host_String.isEmpty() && !(app->Host_Dictionary && app->Host_Dictionary->HasKey(Host_String.first())))
        Host_String.removeFirst();
    if (Host_String.isEmpty() && app->SelectedVM_Integer == -1)
        app->NextSelectedVM(0);
}

bool ListProcessVistrel_Shell::pauseOn() const
{
    Zelquorn_Window *window = mainWindow();
    QAction *pause = window ? window->CommandPause() : nullptr;
    return pause && pause->isChecked();
}

bool ListProcessVistrel_Shell::listHasRows() const
{
    Zelquorn_Window *window = mainWindow();
    return window && window->VM_Listbox()->ListCount() > 0;
}

bool ListProcessVistrel_Shell::takeResult()
{
    if (Exit_Boolean)
        return false;
    Zelquorn_Window *window = mainWindow();
    const int row = App()->SelectedVM_Integer;
    if (!window || !isRow(window->VM_Listbox(), row))
        return false;
    ListBox *list = window->VM_Listbox();
    if (same(list->Cell(row, 3), commandHost_) && same(list->CellTag(row, 2), commandPath_))
        return true;
    // The rows were put into another order since the command started: the result belongs to no
    // row here, and the machine to go on with is chosen afresh from the row as it stands now.
    App()->NextSelectedVM(row);
    return false;
}

ListProcessVistrel_Shell::ProcessLine ListProcessVistrel_Shell::CutProcessLine(const QString &line)
{
    return ProcessLine{field(line, QStringLiteral("pid="), true), field(line, QStringLiteral("owner="), true),
                       field(line, QStringLiteral("cmd="), false)};
}

QList<int> ListProcessVistrel_Shell::rowsOf(const QString &host)
{
    ListBox *list = mainWindow()->VM_Listbox();
    QAbstractItemModel *model = list->View()->model();
    if (model != watchedRows_) {
        if (watchedRows_)
            watchedRows_->disconnect(this);
        watchedRows_ = model;
        rowsChanged_ = true;
        auto changed = [this] { rowsChanged_ = true; };
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::rowsMoved, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
    }
    if (rowsChanged_) {
        hostRows_.clear();
        const int count = list->ListCount();
        for (int row = 0; row < count; ++row)
            hostRows_[list->Cell(row, 3)].append(row);
        rowsChanged_ = false;
    }
    // The few spellings of the host, each with its rows in ascending order.
    QList<int> rows;
    int spellings = 0;
    for (auto it = hostRows_.constBegin(); it != hostRows_.constEnd(); ++it) {
        if (!same(it.key(), host))
            continue;
        rows += it.value();
        ++spellings;
    }
    if (spellings > 1)
        std::sort(rows.begin(), rows.end());
    return rows;
}

bool ListProcessVistrel_Shell::LocalFileCheck()
{
    if (!mainWindow())
        return false;
    ListBox *list = mainWindow()->VM_Listbox();
    bool sawLocal = false;
    for (int row : rowsOf(QString())) {
        if (!list->Cell(row, 3).isEmpty())
            continue;
        sawLocal = true;
        // A folder or a file: one look at the file system answers both.
        const QString path = list->CellTag(row, 2);
        struct stat info;
        const bool found = !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0;
        const bool marked = !list->CellTag(row, 0).isEmpty();
        if (found == !marked)
            continue;
        list->SetCellTag(row, 0, found ? QString() : QStringLiteral(" "));
        list->InvalidateCell(row, 1);
        list->InvalidateCell(row, 2);
        const QString help = found ? QString() : MissingText();
        list->SetCellHelpTag(row, 1, help);
        list->SetCellHelpTag(row, 2, help);
    }
    return sawLocal;
}

void ListProcessVistrel_Shell::RegisteredListingStep(int exitCode, const QString &text)
{
    Zelquorn_Window *window = mainWindow();
    if (!window || Host_String.isEmpty())
        return;
    const QString head = Host_String.first();
    const QSet<Caseless> registered =
        caselessSet(VmrunListing::EntryViews(VmrunListing::Kind::Registered, exitCode, text));
    ListBox *list = window->VM_Listbox();
    for (int row : rowsOf(head)) {
        if (!same(list->Cell(row, 3), head))
            continue;
        const QString path = list->CellTag(row, 2);
        const bool missing = !registered.contains(Caseless{path});
        const bool marked = !list->CellTag(row, 0).isEmpty();
        if (missing == marked)
            continue;
        list->SetCellTag(row, 0, missing ? QStringLiteral(" ") : QString());
        const QString help = missing ? MissingText() : QString();
        for (int column = 1; column <= 3; ++column) {
            list->InvalidateCell(row, column);
            list->SetCellHelpTag(row, column, help);
        }
    }
}

void ListProcessVistrel_Shell::RunningListingStep(int exitCode, const QString &text)
{
    Zelquorn_Window *window = mainWindow();
    if (!window || Host_String.isEmpty())
        return;
    const QString head = Host_String.first();
    const QSet<Caseless> running = caselessSet(VmrunListing::EntryViews(VmrunListing::Kind::Running, exitCode, text));
    ListBox *list = window->VM_Listbox();
    ListBox *processes = window->Process_Listbox();
    Canvas *canvas = window->Vistrel_Canvas();
    for (int row : rowsOf(head)) {
        if (!same(list->Cell(row, 3), head))
            continue;
        const QString path = list->CellTag(row, 2);
        const bool runs = running.contains(Caseless{path});
        const bool marked = !list->Cell(row, 0).isEmpty();
        if (runs && !marked) {
            list->SetCell(row, 0, QStringLiteral(" "));
            continue;
        }
        if (runs || !marked)
            continue;
        list->SetCell(row, 0, QString());
        if (!list->Selected(row))
            continue;

        const QString name = list->Cell(row, 1);
        const QString shownPath = list->Cell(row, 2);
        const QString host = list->Cell(row, 3);
        if (processes->ListCount() > 0) {
            if (list->SelCount() == 1) {
                processes->DeleteAllRows();
            } else {
                for (int p = processes->ListCount() - 1; p >= 0; --p) {
                    if (same(processes->Cell(p, 5), host) && same(processes->Cell(p, 4), shownPath) &&
                        same(processes->Cell(p, 3), name))
                        processes->RemoveRow(p);
                }
            }
        }
        const QString identity = canvas->HelpTag();
        if (identity.isEmpty())
            continue;
        const QStringList fields = identity.split(LineEnd);
        if (same(fields.value(2), host) && same(fields.value(1), shownPath) && same(fields.value(0), name)) {
            window->Vistrel_Picture = QPixmap();
            canvas->update();
            canvas->SetHelpTag(QString());
            if (window->IsZoomed())
                window->Zoom();
        }
    }
    dropHead();
}

void ListProcessVistrel_Shell::CaptureBranch(int exitCode, const QString &text)
{
    if (!takeResult())
        return;
    Zelquorn_Application *app = App();
    Zelquorn_Window *window = app->MainWindow();
    ListBox *list = window->VM_Listbox();
    Canvas *canvas = window->Vistrel_Canvas();
    const int row = app->SelectedVM_Integer;
    window->Vistrel_ProgressWheel()->setVisible(false);
    const QString help = list->CellHelpTag(row, 1);
    if (exitCode == 0) {
        // Not QPixmap's own loader: it caches by file name, size and time stamp to the second, and
        // would hand back the previous capture for a new file that matches it there.
        window->Vistrel_Picture = QPixmap::fromImage(QImage(app->CapturePath()));
        QString identity = list->Cell(row, 1) + LineEnd + list->Cell(row, 2);
        if (!list->Cell(row, 3).isEmpty())
            identity += LineEnd + list->Cell(row, 3);
        canvas->SetHelpTag(identity);
        if (!help.isEmpty()) {
            list->SetCellHelpTag(row, 1, QString());
            list->InvalidateCell(row, 1);
        }
    } else {
        window->Vistrel_Picture = QPixmap();
        canvas->SetHelpTag(QString());
        if (window->IsZoomed())
            window->Zoom();
        // The same failure, cycle after cycle, is kept once.
        if (help.isEmpty())
            list->SetCellHelpTag(row, 1, text);
        else if (!text.isEmpty() && !same(help, text) && !help.endsWith(LineEnd + text, Qt::CaseInsensitive))
            list->SetCellHelpTag(row, 1, help + LineEnd + text);
        list->InvalidateCell(row, 1);
    }
    canvas->update();
    app->NextSelectedVM(row + 1);
}

void ListProcessVistrel_Shell::ProcessListingBranch(int exitCode, const QString &text)
{
    if (!takeResult())
        return;
    Zelquorn_Application *app = App();
    Zelquorn_Window *window = app->MainWindow();
    ListBox *list = window->VM_Listbox();
    const int row = app->SelectedVM_Integer;
    window->Process_ProgressWheel()->setVisible(false);
    if (exitCode == 0) {
        const QStringList lines = text.split(LineFeed);
        const QString name = list->Cell(row, 1), shownPath = list->Cell(row, 2), host = list->Cell(row, 3);
        const QString nameTag = list->CellTag(row, 1), pathTag = list->CellTag(row, 2), rowTag = list->RowTag(row);
        QList<QStringList> rows;
        for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
            const ProcessLine process = CutProcessLine(lines.at(i));
            rows.append({process.Id, process.Owner, process.Command, name, shownPath, host});
        }
        ListBox *processes = window->Process_Listbox();
        const int first = processes->ListCount();
        processes->AddRows(rows);
        for (int p = first; p < processes->ListCount(); ++p) {
            processes->SetCellTag(p, 3, nameTag);
            processes->SetCellTag(p, 4, pathTag);
            processes->SetRowTag(p, rowTag);
        }
        if (!list->CellHelpTag(row, 1).isEmpty()) {
            list->SetCellHelpTag(row, 1, QString());
            list->InvalidateCell(row, 1);
        }
    } else {
        list->SetCellHelpTag(row, 1, text);
        list->InvalidateCell(row, 1);
    }
    app->NextSelectedVM(row + 1);
}
