#pragma once

#include "app/HostTable.h"
#include "app/ResourcePicture.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class Services;
class Zelquorn_Window;
class ListProcessVistrel_Shell;
class ListRegisteredVM_Shell;
class StopStartRun_Shell;

// The program's application object: starts and ends the program and holds the state that every
// window and runner shares. One instance per run, reached through Zelquorn_Application::instance().
class Zelquorn_Application : public QObject
{
    Q_OBJECT
public:
    explicit Zelquorn_Application(Services &services, QObject *parent = nullptr);
    ~Zelquorn_Application() override;

    static Zelquorn_Application *instance();
    Services &services() const { return services_; }

    // Shared state, in declaration order.
    std::unique_ptr<QLockFile> My_Mutex;
    QString Parameters_String;
    QString vmRun_String;
    // Kept whether or not vmrun was found, so saved hosts survive a run without it.
    std::unique_ptr<HostTable> Host_Dictionary;
    std::unique_ptr<ListProcessVistrel_Shell> My_ListProcessVistrelShell;
    std::unique_ptr<ListRegisteredVM_Shell> My_ListRegisteredVMShell;
    bool Quiting_Boolean = false;
    bool Action_Boolean = false;
    QString Command_String;
    bool Shift_Boolean = false;
    qint32 SelectedVM_Integer = -1;
    std::unique_ptr<StopStartRun_Shell> My_StopStartRunShell;
    // The settings file exists but could not be opened at start (wrong key, damaged): the quit
    // must leave it as it is rather than replace it with what this run holds.
    bool SettingsUnreadable_Boolean = false;

    void Event_Open();
    bool Event_CancelClose();
    // The quit sequence when nobody may be there to answer (end of the session, a signal): it asks
    // nothing, logs what it would have shown, and then quits the program. It saves this run, except
    // after a start with Shift held: replacing the saved configuration needs someone's Yes.
    void QuitWithoutQuestions();
    bool Event_UnhandledException(int errorNumber, const QString &message);
    void MessageBox(const QString &text, bool caution);
    bool MessageBoxYesNo(const QString &text, bool caution);
    static bool IsPath(const QString &path);
    static bool IsFile(const QString &path);
    void NextSelectedVM(qint32 start);

    // The main window, created on first use and owned here.
    Zelquorn_Window *MainWindow();
    bool HasMainWindow() const { return window_ != nullptr; }

    // "Zelquorn" in the user's application data folder.
    QString DataFolder() const;
    QString CapturePath() const; // "Vistrel.png" in the data folder
    static QString ShortVersion();

    // The program's pictures, loaded from the resources folder on first use.
    ResourcePicture Picture_add{"add.png"};
    ResourcePicture Picture_pencil{"pencil.png"};
    ResourcePicture Picture_update{"update.png"};
    ResourcePicture Picture_control_pause_blue{"control_pause_blue.png"};
    ResourcePicture Picture_stop{"stop.png"};
    ResourcePicture Picture_computer{"computer.png"};
    ResourcePicture Picture_application{"application.png"};
    ResourcePicture Picture_help{"help.png"};
    ResourcePicture Picture_hbkLogo{"hbkLogo.png"};

    // Pause was switched on at start because the data folder could not be made; the Pause
    // menu item takes its check mark from here and loses its automatic enabling.
    bool PauseForcedAtStart() const { return pauseForced_; }
    // The data folder or the lock in it could not be used at start: nothing was read from the
    // settings file, so this run must not replace one.
    bool FolderFailedAtStart() const { return folderFailedAtStart_; }

    // The writer of the settings database, run by the quit sequence.
    void SaveSettings();
    enum class LockResult {
        Taken,
        HeldByAnother, // a copy that can still be running holds it
        Failed,        // it cannot be made: a full disk, a read-only home, something else in its place
    };
    // Tries the single-instance lock beside the settings file, without waiting; kept in My_Mutex.
    LockResult TakeLock();

private:
    Services &services_;
    Zelquorn_Window *window_ = nullptr;
    bool pauseForced_ = false;
    bool folderFailedAtStart_ = false;
    bool unattended_ = false; // from QuitWithoutQuestions on: no dialog may hold the quit up
    static Zelquorn_Application *current_;
};

inline Zelquorn_Application *App()
{
    return Zelquorn_Application::instance();
}
