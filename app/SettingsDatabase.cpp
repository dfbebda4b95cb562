#include "app/SettingsDatabase.h"
#include "app/TextLimits.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsDatabase {

int TestFailAtStatement = -1;

namespace {

const char *const DataFolderName = "Zelquorn";
const char *const FileName = "Zelquorn.db";

struct Connection
{
    sqlite3 *db = nullptr;
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection()
    {
        if (db)
            sqlite3_close(db); // statements are finalized before this runs
    }
};

struct Statement
{
    sqlite3_stmt *stmt = nullptr;
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(stmt); }

    bool prepare(sqlite3 *db, const char *sql)
    {
        return sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && stmt;
    }
};

// SQLCipher accepts any key at open; a wrong key (or a file that is no database) only shows when the
// first page is read, so it is tested here at once.
bool OpenKeyed(const QString &path, int flags, Connection &connection)
{
    const QByteArray nativePath = QFile::encodeName(path);
    if (sqlite3_open_v2(nativePath.constData(), &connection.db, flags, nullptr) != SQLITE_OK)
        return false;
    const QByteArray key = Key();
    if (key.isEmpty() || sqlite3_key(connection.db, key.constData(), int(key.size())) != SQLITE_OK)
        return false;
    return sqlite3_exec(connection.db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs the writer's statements, counting them so a test can make one of them fail.
class Writer
{
public:
    explicit Writer(sqlite3 *db) : db_(db) {}

    bool Exec(const char *sql)
    {
        if (InjectedFailure())
            return false;
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    bool Step(sqlite3_stmt *stmt)
    {
        const bool ok = !InjectedFailure() && sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
        return ok;
    }

private:
    bool InjectedFailure() { return index_++ == TestFailAtStatement; }

    sqlite3 *db_;
    int index_ = 0;
};

bool BindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    // Never a null pointer: an empty text is stored as '' rather than NULL.
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool BindInt(sqlite3_stmt *stmt, int index, int value)
{
    return sqlite3_bind_int(stmt, index, value) == SQLITE_OK;
}

bool WriteTables(sqlite3 *db, const QList<SavedHost> &hosts, const QList<SavedVM> &vms, const SavedWindow &window)
{
    Writer writer(db);
    static const char *const Schema[] = {
        "Begin",
        "Drop Table If Exists Host",
        "Drop Table If Exists VM",
        "Drop Table If Exists Window",
        "Create Table Host (Host Text, Connection Text)",
        // One statement over two lines: the parentheses tell that the pieces are meant to join.
        ("Create Table VM (Host Text, Path Text, Name Text, DisplayPath Text, DisplayName Text, "
         "EncryptionPassword Text, GuestLogin Text, Row Integer)"),
        "Create Table Window (Name Text, Left Integer, Top Integer, Width Integer, Height Integer)",
    };
    for (const char *sql : Schema) {
        if (!writer.Exec(sql))
            return false;
    }

    Statement host;
    if (!host.prepare(db, "Insert Into Host (Host, Connection) Values (?1, ?2)"))
        return false;
    for (const SavedHost &entry : hosts) {
        if (!BindText(host.stmt, 1, entry.Host) || !BindText(host.stmt, 2, entry.Connection) || !writer.Step(host.stmt))
            return false;
    }

    Statement vm;
    if (!vm.prepare(db, "Insert Into VM (Host, Path, Name, DisplayPath, DisplayName, EncryptionPassword, "
                        "GuestLogin, Row) Values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"))
        return false;
    for (int row = 0; row < vms.size(); ++row) {
        const SavedVM &machine = vms.at(row);
        if (!BindText(vm.stmt, 1, machine.Host) || !BindText(vm.stmt, 2, machine.Path) ||
            !BindText(vm.stmt, 3, machine.Name) || !BindText(vm.stmt, 4, machine.DisplayPath) ||
            !BindText(vm.stmt, 5, machine.DisplayName) || !BindText(vm.stmt, 6, machine.EncryptionPassword) ||
            !BindText(vm.stmt, 7, machine.GuestLogin) || !BindInt(vm.stmt, 8, row) || !writer.Step(vm.stmt))
            return false;
    }

    Statement win;
    if (!win.prepare(db, "Insert Into Window (Name, Left, Top, Width, Height) Values ('Zelquorn', ?1, ?2, ?3, ?4)"))
        return false;
    if (!BindInt(win.stmt, 1, window.Left) || !BindInt(win.stmt, 2, window.Top) ||
        !BindInt(win.stmt, 3, window.Width) || !BindInt(win.stmt, 4, window.Height) || !writer.Step(win.stmt))
        return false;

    if (!writer.Exec("Commit"))
        return false;

    // The rows are saved once the commit is through; a failed clean-up does not undo that.
    writer.Exec("Vacuum");
    writer.Exec("Analyze");
    return true;
}

// Gives the columns of a result by name, as SQL names ignore letter case.
class Rows
{
public:
    bool Prepare(sqlite3 *db, const char *sql)
    {
        if (!statement_.prepare(db, sql))
            return false;
        const int count = sqlite3_column_count(statement_.stmt);
        for (int i = 0; i < count; ++i)
            columns_.insert(QByteArray(sqlite3_column_name(statement_.stmt, i)).toLower(), i);
        return true;
    }

    // The index of a column, -1 when the result has none of that name; looked up once per query.
    int Column(const char *name) const { return columns_.value(QByteArray(name).toLower(), -1); }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Next() { return sqlite3_step(statement_.stmt); }

    QString Text(int column) const
    {
        if (column < 0)
            return QString();
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement_.stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(statement_.stmt, column));
    }

    int Integer(int column) const { return column < 0 ? 0 : sqlite3_column_int(statement_.stmt, column); }

private:
    Statement statement_;
    QHash<QByteArray, int> columns_;
};

// Only an existing file is opened, never created; each level is tested from the top down. Opened
// for writing all the same: a save that was cut off leaves a journal, and only a connection that
// may write rolls it back; a read-only one cannot open the file at all then. A data folder that is
// a link or someone else's counts as missing: anyone could have put the file there.
ReadResult OpenForReading(const QString &appDataFolder, Connection &connection)
{
    if (appDataFolder.isEmpty() || !QFileInfo::exists(appDataFolder) ||
        !IsUsableDataFolder(DataFolderPath(appDataFolder)) || !QFileInfo::exists(DatabasePath(appDataFolder)))
        return ReadResult::Missing;
    if (!OpenKeyed(DatabasePath(appDataFolder), SQLITE_OPEN_READWRITE, connection))
        return ReadResult::CannotOpen;
    return ReadResult::Ok;
}

} // namespace

QString DataFolderPath(const QString &appDataFolder)
{
    return QDir(appDataFolder).filePath(QString::fromLatin1(DataFolderName));
}

QString DatabasePath(const QString &appDataFolder)
{
    return QDir(DataFolderPath(appDataFolder)).filePath(QString::fromLatin1(FileName));
}

QString LockPath(const QString &appDataFolder)
{
    return QDir(DataFolderPath(appDataFolder))
        .filePath(QString::fromLatin1(BuildConfig::AppId) + QStringLiteral(".lock"));
}

bool DatabaseExists(const QString &appDataFolder)
{
    const QFileInfo file(DatabasePath(appDataFolder));
    return file.exists() || file.isSymLink();
}

QString CapturePathIn(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("Vistrel.png"));
}

QByteArray Key()
{
    return QByteArray::fromBase64(QByteArray::fromHex(BuildConfig::DatabaseKeyHex));
}

namespace {
// A real folder (not a link: the caller looked without following one) of the user's own.
bool IsOwnFolder(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}
} // namespace

bool IsUsableDataFolder(const QString &dataFolder)
{
    struct stat info;
    return !dataFolder.isEmpty() && ::lstat(QFile::encodeName(dataFolder).constData(), &info) == 0 && IsOwnFolder(info);
}

bool EnsureDataFolder(const QString &appDataFolder)
{
    if (appDataFolder.isEmpty())
        return false;
    const QByteArray nativeFolder = QFile::encodeName(DataFolderPath(appDataFolder));
    struct stat info;
    if (::lstat(nativeFolder.constData(), &info) != 0) {
        if (errno != ENOENT || !QDir().mkpath(appDataFolder))
            return false;
        if (::mkdir(nativeFolder.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    } else if (IsOwnFolder(info) && (info.st_mode & S_IRUSR) == 0) {
        // The user's own folder without read permission cannot be opened to be repaired: its mode is
        // set first, still without following a link.
        ::fchmodat(AT_FDCWD, nativeFolder.constData(), 0700, AT_SYMLINK_NOFOLLOW);
    }
    // Opened without following a link, so the folder tested is the folder changed.
    const int fd = ::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The folder holds credentials and the captured screens: exactly 0700, whatever the umask or
    // whoever made it left.
    const bool usable =
        ::fstat(fd, &info) == 0 && IsOwnFolder(info) && ((info.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return usable;
}

WriteResult Write(const QString &appDataFolder, const QList<SavedHost> &hosts, const QList<SavedVM> &vms,
                  const SavedWindow &window)
{
    if (!EnsureDataFolder(appDataFolder))
        return WriteResult::FolderFailed;

    const QString path = DatabasePath(appDataFolder);
    const QByteArray nativePath = QFile::encodeName(path);
    bool created = false;
    if (!DatabaseExists(appDataFolder)) {
        // Made here with 0600 so the credentials are never readable by others, not even for a moment.
        const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return WriteResult::OpenFailed;
        ::fchmod(fd, 0600);
        ::close(fd);
        created = true;
    }

    WriteResult result = WriteResult::Ok;
    {
        Connection connection;
        if (!OpenKeyed(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, connection)) {
            result = WriteResult::OpenFailed;
        } else {
            if (!created)
                ::chmod(nativePath.constData(), 0600);
            // SQLCipher re-encrypts every page it writes with a fresh IV, so a rollback after the cache
            // spilled into the file would leave the same rows in other bytes; keep all pages in memory
            // until the commit instead.
            sqlite3_exec(connection.db, "PRAGMA cache_spill = OFF", nullptr, nullptr, nullptr);
            if (!WriteTables(connection.db, hosts, vms, window)) {
                // Nothing of this write may reach the file: the previous tables stay as they were.
                if (!sqlite3_get_autocommit(connection.db))
                    sqlite3_exec(connection.db, "Rollback", nullptr, nullptr, nullptr);
                result = WriteResult::WriteFailed;
            }
        }
    }
    if (result == WriteResult::OpenFailed && created)
        QFile::remove(path);
    return result;
}

QString WriteFailureMessage(WriteResult result)
{
    switch (result) {
    case WriteResult::Ok:
        return QString();
    case WriteResult::OpenFailed:
        return QStringLiteral("Unable to create 'Zelquorn.db'.  Restore functionality will not be available.");
    case WriteResult::FolderFailed:
    case WriteResult::WriteFailed:
        break;
    }
    return QStringLiteral(
        "Unable to create 'Zelquorn' in the application data folder.  Restore functionality will not be available.");
}

ReadResult ReadMachines(const QString &appDataFolder, QList<SavedHost> &hosts, QList<SavedVM> &vms)
{
    Connection connection;
    const ReadResult opened = OpenForReading(appDataFolder, connection);
    if (opened != ReadResult::Ok)
        return opened;

    ReadResult result = ReadResult::Ok;
    {
        Rows rows;
        if (rows.Prepare(connection.db, "Select * From Host")) {
            const int host = rows.Column("Host");
            const int hostConnection = rows.Column("Connection");
            int step;
            while ((step = rows.Next()) == SQLITE_ROW)
                hosts.append({rows.Text(host), rows.Text(hostConnection)});
            if (step != SQLITE_DONE)
                result = ReadResult::QueryFailed;
        } else {
            result = ReadResult::QueryFailed;
        }
    }
    {
        Rows rows;
        if (rows.Prepare(connection.db, "Select * From VM Order By Row")) {
            const int host = rows.Column("Host");
            const int path = rows.Column("Path");
            const int name = rows.Column("Name");
            const int displayPath = rows.Column("DisplayPath");
            const int displayName = rows.Column("DisplayName");
            const int encryptionPassword = rows.Column("EncryptionPassword");
            const int guestLogin = rows.Column("GuestLogin");
            int step;
            while ((step = rows.Next()) == SQLITE_ROW) {
                vms.append({rows.Text(host), rows.Text(path), rows.Text(name), rows.Text(displayPath),
                            TextLimits::DisplayName(rows.Text(displayName)), rows.Text(encryptionPassword),
                            rows.Text(guestLogin)});
            }
            if (step != SQLITE_DONE)
                result = ReadResult::QueryFailed;
        } else {
            result = ReadResult::QueryFailed;
        }
    }
    return result;
}

ReadResult ReadWindow(const QString &appDataFolder, std::optional<SavedWindow> &window)
{
    window.reset();
    Connection connection;
    const ReadResult opened = OpenForReading(appDataFolder, connection);
    if (opened != ReadResult::Ok)
        return opened;

    Rows rows;
    if (!rows.Prepare(connection.db, "Select * From Window Where Name = 'Zelquorn'"))
        return ReadResult::QueryFailed;
    const int step = rows.Next();
    if (step == SQLITE_ROW) {
        window = SavedWindow{rows.Integer(rows.Column("Left")), rows.Integer(rows.Column("Top")),
                             rows.Integer(rows.Column("Width")), rows.Integer(rows.Column("Height"))};
        return ReadResult::Ok;
    }
    return step == SQLITE_DONE ? ReadResult::Ok : ReadResult::QueryFailed;
}

} // namespace SettingsDatabase
