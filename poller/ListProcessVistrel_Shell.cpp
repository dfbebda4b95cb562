#include "poller/ListProcessVistrel_Shell.h"

#include "app/TextLimits.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/VmrunCommand.h"
#include "poller/VmrunListing.h"
#include "toolkit/ListBox.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFile>
#include <QTreeView>
#include <QtEndian>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString LineEnd = QStringLiteral("\n");
const QChar LineFeed(10);

// Paths, host names and cell texts compare ignoring letter case, everywhere in the program.
bool same(QStringView a, QStringView b)
{
    return a.size() == b.size() && (a == b || a.compare(b, Qt::CaseInsensitive) == 0);
}

// A hash of the text as folded to ignore letter case: texts equal ignoring case hash equal. Four
// UTF-16 units go at a time while they are ASCII, which paths and host names nearly always are.
size_t caselessHash(QStringView text)
{
    constexpr quint64 Ascii = 0xFF80FF80FF80FF80ull;
    constexpr quint64 Bit7 = 0x0080008000800080ull;
    const quint64 seed = quint64(QHashSeed::globalSeed());
    quint64 hash = seed ^ 0x9E3779B97F4A7C15ull;
    quint64 pending = 0; // folded units not yet mixed in, the first in the low bits
    int pendingCount = 0;
    qsizetype units = 0;
    auto mix = [&hash](quint64 word) {
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    };
    auto unit = [&](char16_t c) {
        pending |= quint64(c) << (16 * pendingCount);
        ++units;
        if (++pendingCount == 4) {
            mix(pending);
            pending = 0;
            pendingCount = 0;
        }
    };
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (pendingCount == 0 && i + 4 <= size) {
            quint64 word = qFromLittleEndian<quint64>(data + i);
            if ((word & Ascii) == 0) {
                // Per unit: bit 7 of c + 0x3F is set from 'A' on, bit 7 of c + 0x25 from '[' on.
                const quint64 fromA = word + 0x003F003F003F003Full;
                const quint64 pastZ = word + 0x0025002500250025ull;
                word |= (fromA & ~pastZ & Bit7) >> 2;
                mix(word);
                units += 4;
                i += 4;
                continue;
            }
        }
        const char16_t c = data[i++];
        if (c < 128)
            unit(c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c);
        else if (QChar::isHighSurrogate(c) && i < size && QChar::isLowSurrogate(data[i])) {
            const char32_t point = QChar::toCaseFolded(QChar::surrogateToUcs4(c, data[i++]));
            unit(QChar::highSurrogate(point));
            unit(QChar::lowSurrogate(point));
        } else {
            unit(QChar::toCaseFolded(c));
        }
    }
    if (pendingCount > 0)
        mix(pending);
    mix(quint64(units));
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return size_t(hash);
}

// The entries of a listing, looked up ignoring letter case with a hash computed once per text.
class CaselessSet
{
public:
    explicit CaselessSet(const QList<QStringView> &entries)
    {
        size_t capacity = 16;
        while (capacity < size_t(entries.size()) * 2)
            capacity *= 2;
        slots_.resize(capacity);
        mask_ = capacity - 1;
        for (QStringView entry : entries) {
            const size_t hash = caselessHash(entry);
            Slot *slot = find(entry, hash);
            if (!slot->used)
                *slot = Slot{hash, entry, true};
        }
    }

    bool contains(QStringView text, size_t hash) const { return find(text, hash)->used; }

private:
    struct Slot
    {
        size_t hash = 0;
        QStringView text;
        bool used = false;
    };

    // The slot holding the text, or the free slot where it would go.
    Slot *find(QStringView text, size_t hash) const
    {
        for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const Slot &slot = slots_[at];
            if (!slot.used || (slot.hash == hash && same(slot.text, text)))
                return const_cast<Slot *>(&slot);
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

// Whether local paths exist. A path in the same folder as the one looked up before it is looked
// up from that folder, opened once, so that the kernel walks one name instead of the whole path.
class PathLookup
{
public:
    PathLookup() = default;
    PathLookup(const PathLookup &) = delete;
    PathLookup &operator=(const PathLookup &) = delete;
    ~PathLookup() { closeFolder(); }

    // nameAt: where the name after the last "/" begins, 0 when the path must be looked up whole.
    bool Exists(const QByteArray &path, qsizetype nameAt)
    {
        struct stat info;
#ifdef O_PATH
        if (nameAt > 0) {
            const QByteArrayView folder(path.constData(), nameAt);
            if (folder == QByteArrayView(last_.constData(), lastNameAt_)) {
                if (folder_ < 0 && !openFailed_) {
                    folder_ = ::open(path.left(nameAt).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                    openFailed_ = folder_ < 0;
                }
                if (folder_ >= 0)
                    return ::fstatat(folder_, path.constData() + nameAt, &info, 0) == 0;
            } else {
                closeFolder();
                last_ = path;
                lastNameAt_ = nameAt;
            }
        }
#else
        Q_UNUSED(nameAt);
#endif
        return ::stat(path.constData(), &info) == 0;
    }

private:
    void closeFolder()
    {
        if (folder_ >= 0)
            ::close(folder_);
        folder_ = -1;
        openFailed_ = false;
    }

    QByteArray last_; // the path looked up before, whose folder is the one open
    qsizetype lastNameAt_ = 0;
    int folder_ = -1;
    bool openFailed_ = false;
};

Zelquorn_Window *mainWindow()
{
    Zelquorn_Application *app = App();
    return app && app->HasMainWindow() ? app->MainWindow() : nullptr;
}

// No capture is shown any more, and the canvas no longer fills the window.
void clearCapture(Zelquorn_Window *window)
{
    window->Vistrel_Picture = QPixmap();
    window->Vistrel_Canvas()->update();
    window->Vistrel_Canvas()->SetHelpTag(QString());
    if (window->IsZoomed())
        window->Zoom();
}

bool isRow(ListBox *list, int row)
{
    return row >= 0 && row < list->ListCount();
}

VmrunMachine machineAt(ListBox *list, int row)
{
    return VmrunMachine{list->Cell(row, MachineCell::Host), list->CellTag(row, MachineCellTag::Path),
                        list->RowTag(row)};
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
    if (IsRunning() || !app || app->Quiting_Boolean || !mainWindow())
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

bool ListProcessVistrel_Shell::selectedMachine(VmrunMachine &machine)
{
    Zelquorn_Window *window = mainWindow();
    const int row = App() ? App()->SelectedVM_Integer : -1;
    if (!window || !isRow(window->VM_Listbox(), row))
        return false;
    machine = machineAt(window->VM_Listbox(), row);
    commandHost_ = machine.Host;
    commandPath_ = machine.Path;
    return true;
}

void ListProcessVistrel_Shell::Process()
{
    VmrunMachine machine;
    if (!selectedMachine(machine))
        return;
    mainWindow()->Process_ProgressWheel()->setVisible(true);
    Process_Boolean = true;
    startVmrun(builder().ListProcesses(machine));
    arm();
}

void ListProcessVistrel_Shell::Vistrel()
{
    VmrunMachine machine;
    if (!selectedMachine(machine))
        return;
    mainWindow()->Vistrel_ProgressWheel()->setVisible(true);
    Vistrel_Boolean = true;
    // A capture that fails must never show the screen an earlier one left behind.
    QFile::remove(App()->CapturePath());
    startVmrun(builder().CaptureScreen(machine));
    arm();
}

void ListProcessVistrel_Shell::TimerAction()
{
    if (IsRunning()) {
        Close();
        return;
    }
    if (listHasRows())
        Run();
}

void ListProcessVistrel_Shell::Event_Completed()
{
    const int exitCode = ExitCode();
    const QString text = Result();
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
    if (IsRunning())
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
    startVmrun(ListRegisteredVM_Boolean ? commands.ListRegistered(head) : commands.List(head));
}

void ListProcessVistrel_Shell::startVmrun(const VmrunCommand &command)
{
    // A command that cannot be built (stored options its sheet cannot have written, a host that
    // has gone) completes as a failure, so the cycle goes on.
    if (!command.Valid || !Start(command.Program, command.Arguments))
        Fail();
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
    if (same(list->Cell(row, MachineCell::Host), commandHost_) &&
        same(list->CellTag(row, MachineCellTag::Path), commandPath_))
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
            hostRows_[list->Cell(row, MachineCell::Host)].append(row);
        rowKeys_.resize(count);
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

ListProcessVistrel_Shell::RowKey &ListProcessVistrel_Shell::rowKey(ListBox *list, int row)
{
    if (size_t(row) >= rowKeys_.size())
        rowKeys_.resize(std::max(row + 1, list->ListCount()));
    RowKey &key = rowKeys_[row];
    // The key holds a share of the path it was made from, so a path that was changed since is held
    // elsewhere: the same place means the same text.
    const QStringView path = list->CellTagView(row, MachineCellTag::Path);
    if (!key.made || key.path.size() != path.size() || (!path.isEmpty() && key.path.constData() != path.data())) {
        key.made = true;
        key.path = list->CellTag(row, MachineCellTag::Path);
        key.hash = caselessHash(key.path);
        key.local.clear();
        key.encoded = false;
    }
    return key;
}

bool ListProcessVistrel_Shell::LocalFileCheck()
{
    if (!mainWindow())
        return false;
    ListBox *list = mainWindow()->VM_Listbox();
    PathLookup paths;
    bool sawLocal = false;
    for (int row : rowsOf(QString())) {
        if (!list->CellView(row, MachineCell::Host).isEmpty())
            continue;
        sawLocal = true;
        // A folder or a file: one look at the file system answers both.
        RowKey &key = rowKey(list, row);
        if (!key.encoded) {
            key.local = QFile::encodeName(key.path);
            key.encoded = true;
            // Without a folder and a name (no "/", a "/" at the end, a zero byte) the path goes whole.
            const qsizetype nameAt = key.local.lastIndexOf('/') + 1;
            key.nameAt = nameAt < key.local.size() && !key.local.contains('\0') ? nameAt : 0;
        }
        const bool found = !key.path.isEmpty() && paths.Exists(key.local, key.nameAt);
        const bool marked = !list->CellTagView(row, MachineCellTag::Missing).isEmpty();
        if (found == !marked)
            continue;
        list->SetCellTag(row, MachineCellTag::Missing, found ? QString() : QStringLiteral(" "));
        list->InvalidateCell(row, MachineCell::DisplayName);
        list->InvalidateCell(row, MachineCell::DisplayPath);
        const QString help = found ? QString() : MissingText();
        list->SetCellHelpTag(row, MachineCell::DisplayName, help);
        list->SetCellHelpTag(row, MachineCell::DisplayPath, help);
    }
    return sawLocal;
}

void ListProcessVistrel_Shell::RegisteredListingStep(int exitCode, const QString &text)
{
    Zelquorn_Window *window = mainWindow();
    if (!window || Host_String.isEmpty())
        return;
    const QString head = Host_String.first();
    const CaselessSet registered(VmrunListing::EntryViews(VmrunListing::Kind::Registered, exitCode, text));
    ListBox *list = window->VM_Listbox();
    for (int row : rowsOf(head)) {
        if (!same(list->CellView(row, MachineCell::Host), head))
            continue;
        const RowKey &key = rowKey(list, row);
        const bool missing = !registered.contains(key.path, key.hash);
        const bool marked = !list->CellTagView(row, MachineCellTag::Missing).isEmpty();
        if (missing == marked)
            continue;
        list->SetCellTag(row, MachineCellTag::Missing, missing ? QStringLiteral(" ") : QString());
        const QString help = missing ? MissingText() : QString();
        for (int column = MachineCell::DisplayName; column <= MachineCell::Host; ++column) {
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
    const CaselessSet running(VmrunListing::EntryViews(VmrunListing::Kind::Running, exitCode, text));
    ListBox *list = window->VM_Listbox();
    ListBox *processes = window->Process_Listbox();
    Canvas *canvas = window->Vistrel_Canvas();
    for (int row : rowsOf(head)) {
        if (!same(list->CellView(row, MachineCell::Host), head))
            continue;
        const RowKey &key = rowKey(list, row);
        const bool runs = running.contains(key.path, key.hash);
        const bool marked = !list->CellView(row, MachineCell::Running).isEmpty();
        if (runs && !marked) {
            list->SetCell(row, MachineCell::Running, QStringLiteral(" "));
            continue;
        }
        if (runs || !marked)
            continue;
        list->SetCell(row, MachineCell::Running, QString());
        if (!list->Selected(row))
            continue;

        const QString name = list->Cell(row, MachineCell::DisplayName);
        const QString shownPath = list->Cell(row, MachineCell::DisplayPath);
        const QString host = list->Cell(row, MachineCell::Host);
        if (processes->ListCount() > 0) {
            if (list->SelCount() == 1) {
                processes->DeleteAllRows();
            } else {
                for (int p = processes->ListCount() - 1; p >= 0; --p) {
                    if (same(processes->Cell(p, ProcessCell::Host), host) &&
                        same(processes->Cell(p, ProcessCell::DisplayPath), shownPath) &&
                        same(processes->Cell(p, ProcessCell::DisplayName), name))
                        processes->RemoveRow(p);
                }
            }
        }
        const QString identity = canvas->HelpTag();
        if (identity.isEmpty())
            continue;
        const QStringList fields = identity.split(LineEnd);
        if (same(fields.value(2), host) && same(fields.value(1), shownPath) && same(fields.value(0), name)) {
            clearCapture(window);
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
    const QString help = list->CellHelpTag(row, MachineHelpTag::Failure);
    if (exitCode == 0) {
        // Not QPixmap's own loader: it caches by file name, size and time stamp to the second, and
        // would hand back the previous capture for a new file that matches it there.
        window->Vistrel_Picture = QPixmap::fromImage(QImage(app->CapturePath()));
        QString identity =
            list->Cell(row, MachineCell::DisplayName) + LineEnd + list->Cell(row, MachineCell::DisplayPath);
        if (!list->Cell(row, MachineCell::Host).isEmpty())
            identity += LineEnd + list->Cell(row, MachineCell::Host);
        canvas->SetHelpTag(identity);
        if (!help.isEmpty()) {
            list->SetCellHelpTag(row, MachineHelpTag::Failure, QString());
            list->InvalidateCell(row, MachineHelpTag::Failure);
        }
    } else {
        clearCapture(window);
        list->SetCellHelpTag(row, MachineHelpTag::Failure, TextLimits::WithError(help, text));
        list->InvalidateCell(row, MachineHelpTag::Failure);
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
        const QString name = list->Cell(row, MachineCell::DisplayName),
                      shownPath = list->Cell(row, MachineCell::DisplayPath), host = list->Cell(row, MachineCell::Host);
        const QString nameTag = list->CellTag(row, MachineCellTag::Name),
                      pathTag = list->CellTag(row, MachineCellTag::Path), rowTag = list->RowTag(row);
        QList<QStringList> rows;
        for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
            const ProcessLine process = CutProcessLine(lines.at(i));
            rows.append({process.Id, process.Owner, process.Command, name, shownPath, host});
        }
        ListBox *processes = window->Process_Listbox();
        const int first = processes->ListCount();
        processes->AddRows(rows);
        for (int p = first; p < processes->ListCount(); ++p) {
            processes->SetCellTag(p, ProcessCellTag::Name, nameTag);
            processes->SetCellTag(p, ProcessCellTag::Path, pathTag);
            processes->SetRowTag(p, rowTag);
        }
        if (!list->CellHelpTag(row, MachineHelpTag::Failure).isEmpty()) {
            list->SetCellHelpTag(row, MachineHelpTag::Failure, QString());
            list->InvalidateCell(row, MachineHelpTag::Failure);
        }
    } else {
        list->SetCellHelpTag(row, MachineHelpTag::Failure, TextLimits::ShownOutput(text));
        list->InvalidateCell(row, MachineHelpTag::Failure);
    }
    app->NextSelectedVM(row + 1);
}
