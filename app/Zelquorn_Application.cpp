#include "app/Zelquorn_Application.h"

#include "app/Quoting.h"
#include "app/RowTag.h"
#include "app/SettingsDatabase.h"

#include "BuildConfig.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "runners/ListRegisteredVM_Shell.h"
#include "runners/StopStartRun_Shell.h"
#include "toolkit/ListBox.h"
#include "toolkit/Services.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cerrno>
#include <sys/stat.h>
#include <syslog.h>

Zelquorn_Application *Zelquorn_Application::current_ = nullptr;

Zelquorn_Application::Zelquorn_Application(Services &services, QObject *parent) : QObject(parent), services_(services)
{
    current_ = this;
}

Zelquorn_Application::~Zelquorn_Application()
{
    delete window_;
    window_ = nullptr;
    My_StopStartRunShell.reset();
    My_ListProcessVistrelShell.reset();
    My_ListRegisteredVMShell.reset();
    if (current_ == this)
        current_ = nullptr;
}

Zelquorn_Application *Zelquorn_Application::instance()
{
    return current_;
}

namespace {

// A lock file is made first and its owner written into it right after; until then, or for good
// when the copy died in between, the owner cannot be read. Only this long is such a file taken for
// one whose owner is still writing it.
constexpr qint64 OwnerWritingMs = 5000;

// A copy that quits, or another start that removes a stale file, can take the lock file away between
// two looks at it. Each time that happens the lock is tried again, but not for ever.
constexpr int LockTries = 3;

// What stands at a path, without following a link.
struct Look
{
    enum Kind { Gone, PlainFile, Other } kind = Other;
    qint64 ageMs = 0;
};

Look lookAt(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {errno == ENOENT ? Look::Gone : Look::Other, 0};
    if (!S_ISREG(info.st_mode))
        return {Look::Other, 0};
    const qint64 modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return {Look::PlainFile, QDateTime::currentMSecsSinceEpoch() - modifiedMs};
}

// A lock file seen at this look that a copy can still hold: Qt has already removed one whose owner
// it could read and that no longer runs here, so one it can read is held by a running copy, here or
// on another computer sharing this home. One that names no owner may still be being written.
bool mayBeHeld(const QLockFile &lock, const Look &look)
{
    qint64 pid = 0;
    QString host, program;
    return lock.getLockInfo(&pid, &host, &program) || qAbs(look.ageMs) < OwnerWritingMs;
}

} // namespace

Zelquorn_Application::LockResult Zelquorn_Application::TakeLock()
{
    const QString path = SettingsDatabase::LockPath(services_.appDataFolder());
    const QString removalPath = path + QStringLiteral(".rmlock");
    My_Mutex = std::make_unique<QLockFile>(path);
    // Never stale by age alone: the lock is held for a whole run.
    My_Mutex->setStaleLockTime(0);
    for (int tries = 0; tries < LockTries; ++tries) {
        if (My_Mutex->tryLock(0))
            return LockResult::Taken;
        if (My_Mutex->error() != QLockFile::LockFailedError)
            return LockResult::Failed;
        // Anything but a plain file at the lock or at its removal lock can never be taken or removed.
        const Look look = lookAt(path);
        if (look.kind == Look::Gone)
            continue;
        if (look.kind == Look::Other || lookAt(removalPath).kind == Look::Other)
            return LockResult::Failed;
        if (mayBeHeld(*My_Mutex, look))
            return LockResult::HeldByAnother;

        // Two starts must not both remove it: the later one would remove the new lock of the other.
        QLockFile removal(removalPath);
        if (!removal.tryLock(0)) {
            if (removal.error() != QLockFile::LockFailedError)
                return LockResult::Failed;
            const Look removing = lookAt(removalPath);
            if (removing.kind == Look::Gone)
                continue;
            // Held by a start that is removing the stale file and will take the lock.
            return removing.kind == Look::PlainFile ? LockResult::HeldByAnother : LockResult::Failed;
        }
        const Look again = lookAt(path);
        if (again.kind == Look::Other)
            return LockResult::Failed;
        if (again.kind == Look::PlainFile) {
            if (mayBeHeld(*My_Mutex, again))
                return LockResult::HeldByAnother;
            if (!My_Mutex->removeStaleLockFile() && lookAt(path).kind != Look::Gone)
                return LockResult::Failed;
        }
        if (My_Mutex->tryLock(0))
            return LockResult::Taken;
        if (My_Mutex->error() != QLockFile::LockFailedError)
            return LockResult::Failed;
    }
    // The lock keeps coming and going: other copies are starting and quitting.
    return LockResult::HeldByAnother;
}

void Zelquorn_Application::Event_Open()
{
    // The lock guards the settings file, so it lives beside it: a runtime folder differs between a
    // desktop session and su or ssh, the data folder does not. When the lock cannot be made, the run
    // goes on as with a data folder it cannot use: nothing is read, Pause is forced, and the quit
    // takes the lock before it writes.
    bool folderFailed = !SettingsDatabase::EnsureDataFolder(services_.appDataFolder());
    if (!folderFailed) {
        switch (TakeLock()) {
        case LockResult::Taken:
            break;
        case LockResult::HeldByAnother:
            Quiting_Boolean = true;
            services_.quitApplication();
            return;
        case LockResult::Failed:
            folderFailed = true;
            break;
        }
    }
    folderFailedAtStart_ = folderFailed;

    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(true);
    Shift_Boolean = services_.shiftHeld();
    Host_Dictionary = std::make_unique<HostTable>();

    QString vmrun;
    for (const QString &candidate : services_.vmrunCandidates()) {
        if (IsFile(candidate)) {
            vmrun = candidate;
            break;
        }
    }
    if (vmrun.isEmpty()) {
        vmRun_String.clear();
        return;
    }
    vmRun_String = Quoting::Quote(vmrun, false);

    My_StopStartRunShell = std::make_unique<StopStartRun_Shell>();
    My_ListProcessVistrelShell = std::make_unique<ListProcessVistrel_Shell>(services_.periodMs(Services::Period::Poll));
    My_ListRegisteredVMShell =
        std::make_unique<ListRegisteredVM_Shell>(services_.periodMs(Services::Period::CommandTimeout));

    if (folderFailed) {
        // No screen may be captured into a folder that is missing or not the user's own.
        pauseForced_ = true;
        MainWindow()->Vistrel_Canvas()->SetHelpTag(QStringLiteral(
            "Unable to create 'Zelquorn' in the application data folder.  Vistrel functionality is disabled."));
    }
}

bool Zelquorn_Application::Event_CancelClose()
{
    if (Quiting_Boolean)
        return false;
    Quiting_Boolean = true;

    // With nobody there to answer (the end of the session, a signal), or the question cut short by
    // it, the answer is the safe one: Shift_Boolean stays set and the saved configuration stays.
    if (Shift_Boolean && !unattended_) {
        Shift_Boolean = !MessageBoxYesNo(
            QStringLiteral("Discard all previously saved Hosts, Virtual Machines, Encryption Passwords, Guest Logins, "
                           "Window positions and sizes, etc. and replace them with the current configuration?"),
            false);
    }

    if (!vmRun_String.isEmpty()) {
        if (My_ListRegisteredVMShell && My_ListRegisteredVMShell->IsRunning())
            My_ListRegisteredVMShell->Close();
        if (My_ListProcessVistrelShell) {
            if (My_ListProcessVistrelShell->IsRunning())
                My_ListProcessVistrelShell->Close();
            else
                My_ListProcessVistrelShell->My_Timer->SetMode(ModeTimer::Off);
        }
        if (My_StopStartRunShell) {
            if (My_StopStartRunShell->IsRunning())
                My_StopStartRunShell->Close();
            for (size_t i = 0; i < My_StopStartRunShell->Host_Shell.size(); ++i) {
                AsyncShell *shell = My_StopStartRunShell->Host_Shell[i].get();
                if (shell && shell->IsRunning())
                    shell->Close();
            }
        }
        const QString appData = services_.appDataFolder();
        if (!appData.isEmpty() && QFileInfo(appData).isDir() && SettingsDatabase::IsUsableDataFolder(DataFolder()) &&
            QFileInfo::exists(CapturePath()))
            QFile::remove(CapturePath());
    }

    if (!Shift_Boolean)
        SaveSettings();

    if (My_Mutex)
        My_Mutex->unlock();
    return false;
}

void Zelquorn_Application::QuitWithoutQuestions()
{
    unattended_ = true;
    Event_CancelClose();
    services_.quitApplication();
}

bool Zelquorn_Application::Event_UnhandledException(int errorNumber, const QString &message)
{
    services_.log(LOG_ERR, QStringLiteral("Zelquorn_Application.UnhandledException: ") + QString::number(errorNumber) +
                               QLatin1Char(' ') + message.trimmed());
    return false;
}

namespace {
void prepareBox(QMessageBox &box, const QString &text, bool caution)
{
    box.setWindowTitle(QStringLiteral("Zelquorn"));
    if (caution)
        box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setWindowModality(Qt::ApplicationModal);
}
} // namespace

void Zelquorn_Application::MessageBox(const QString &text, bool caution)
{
    if (unattended_) {
        services_.log(caution ? LOG_ERR : LOG_NOTICE, text);
        return;
    }
    QMessageBox box;
    prepareBox(box, text, caution);
    box.setStandardButtons(QMessageBox::Ok);
    services_.execMessageBox(box);
}

bool Zelquorn_Application::MessageBoxYesNo(const QString &text, bool caution)
{
    QMessageBox box;
    prepareBox(box, text, caution);
    QPushButton *yes = box.addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    services_.execMessageBox(box);
    return box.clickedButton() == yes;
}

bool Zelquorn_Application::IsPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

bool Zelquorn_Application::IsFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

void Zelquorn_Application::NextSelectedVM(qint32 start)
{
    SelectedVM_Integer = -1;
    if (!window_)
        return;
    ListBox *list = window_->VM_Listbox();
    auto qualifies = [list](int row) {
        return !list->Cell(row, MachineCell::Running).isEmpty() && !RowTag::GuestLogin(list->RowTag(row)).isEmpty();
    };
    const int selected = list->SelCount();
    if (selected == 0)
        return;
    if (selected == 1) {
        const int row = list->ListIndex();
        if (row >= start && qualifies(row))
            SelectedVM_Integer = row;
        return;
    }
    for (int row = qMax(start, 0); row < list->ListCount(); ++row) {
        if (list->Selected(row) && qualifies(row)) {
            SelectedVM_Integer = row;
            return;
        }
    }
}

Zelquorn_Window *Zelquorn_Application::MainWindow()
{
    if (!window_)
        window_ = new Zelquorn_Window();
    return window_;
}

QString Zelquorn_Application::DataFolder() const
{
    return SettingsDatabase::DataFolderPath(services_.appDataFolder());
}

QString Zelquorn_Application::CapturePath() const
{
    return SettingsDatabase::CapturePathIn(DataFolder());
}

QString Zelquorn_Application::ShortVersion()
{
    return QString::fromLatin1(BuildConfig::Version);
}
