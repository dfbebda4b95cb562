#pragma once

#include "app/RowTag.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <optional>

// One row of table Host: a remote host and its host option string.
struct SavedHost
{
    QString Host;
    QString Connection;
};

// One row of table VM. Row is not held here: the list order is the row order.
struct SavedVM
{
    QString Host; // "" for a local machine
    QString Path;
    QString Name;
    QString DisplayPath;
    QString DisplayName;
    QString EncryptionPassword; // field 1 of the row tag
    QString GuestLogin;         // field 2 of the row tag (may contain US)

    // The list's row tag is EncryptionPassword, RS, GuestLogin; a machine read back always has one,
    // at least the single RS, even when no credentials were ever entered.
    QString RowTag() const { return RowTag::Make(EncryptionPassword, GuestLogin); }
};

// The main window's geometry; -1 in all four means full screen. Negative Left/Top are real positions.
struct SavedWindow
{
    int Left = -1;
    int Top = -1;
    int Width = -1;
    int Height = -1;

    static SavedWindow FullScreen() { return {}; }
    bool IsFullScreen() const { return Left == -1 && Top == -1 && Width == -1 && Height == -1; }
};

// The encrypted settings file "Zelquorn.db" in the folder "Zelquorn" of the application data folder.
// Every function takes the application data folder; the data folder and the file name are fixed here.
namespace SettingsDatabase {

QString DataFolderPath(const QString &appDataFolder);
QString DatabasePath(const QString &appDataFolder);
// The single-instance lock, beside the file it guards; named after the application identifier.
QString LockPath(const QString &appDataFolder);
// Something, a file or a link, stands where the settings file goes.
bool DatabaseExists(const QString &appDataFolder);
// "Vistrel.png", where vmrun writes the screen captures; this one takes the data folder itself.
QString CapturePathIn(const QString &dataFolder);

// The file's key: BuildConfig::DatabaseKeyHex decoded from hexadecimal, then from Base64.
QByteArray Key();

// Creates the data folder (mode 0700) when it is missing, and sets one that the user owns to 0700.
// False when it cannot be made, when something that is not a folder stands in its place, or when
// it is a link or belongs to someone else: such a folder is never used.
bool EnsureDataFolder(const QString &appDataFolder);
// A folder of the user's own, not a link; changes nothing.
bool IsUsableDataFolder(const QString &dataFolder);

enum class WriteResult {
    Ok,
    FolderFailed, // the data folder could not be made or reached
    OpenFailed,   // the file could not be created, opened or keyed: it is left as it was
    WriteFailed,  // a statement failed: rolled back, the previous content stays
};

// Replaces the three tables whole in one transaction. Hosts in the given order; VM rows get Row = index.
WriteResult Write(const QString &appDataFolder, const QList<SavedHost> &hosts, const QList<SavedVM> &vms,
                  const SavedWindow &window);

// The message the quit sequence shows (caution icon) for a failed write; "" for Ok.
QString WriteFailureMessage(WriteResult result);

enum class ReadResult {
    Ok,
    Missing,     // application data folder, data folder or file missing: nothing to read
    CannotOpen,  // the file exists but does not open with the key: nothing read
    QueryFailed, // a table is missing or unreadable: what could be read was read
};

// Reads tables Host and VM (the latter ordered by Row). Appends to the lists; the caller turns each
// SavedVM into a machine row whose row tag is SavedVM::RowTag(). Never creates anything.
ReadResult ReadMachines(const QString &appDataFolder, QList<SavedHost> &hosts, QList<SavedVM> &vms);

// Reads the first Window row named "Zelquorn"; window stays empty when there is none.
ReadResult ReadWindow(const QString &appDataFolder, std::optional<SavedWindow> &window);

// Tests only: when >= 0, the statement with this index (counted from 0 in the order the writer runs
// them, "Begin" first, every insert one statement) fails without being run.
extern int TestFailAtStatement;

} // namespace SettingsDatabase
