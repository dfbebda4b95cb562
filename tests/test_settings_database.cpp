/*
 * Tests the settings store by writing through Write, reading through ReadMachines and ReadWindow,
 * and opening the file directly with RawDb to inspect or damage it the way another program would.
 * Each test gets a fresh temporary folder with an AppData subfolder, from which DataFolderPath and
 * DatabasePath give the folder and file under test. The failure tests arm TestFailAtStatement so
 * that one numbered statement inside Write fails, then check that the file's bytes are unchanged.
 * init and cleanup both reset the hook to -1, so an armed failure cannot carry over into the next
 * test.
 */
#include "app/SettingsDatabase.h"
#include "support/Files.h"
#include "support/FixedTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SettingsDatabase;

namespace {

// ASCII record separator (30) and unit separator (31), control characters that the round-trip and
// RowTag checks place inside stored texts.
const QChar RS(30);
const QChar US(31);

// Every field comes from name alone, so two calls with the same arguments compare equal under
// SameVM. The guest login joins two options with US, and host stays empty for a local machine.
SavedVM Machine(const QString &name, const QString &host = QString())
{
    SavedVM vm;
    vm.Host = host;
    vm.Path = QStringLiteral("/Users/me/VMs/%1.vmwarevm").arg(name);
    vm.Name = name + QStringLiteral(".vmwarevm");
    vm.DisplayPath = QStringLiteral("~/VMs");
    vm.DisplayName = name;
    vm.EncryptionPassword = QStringLiteral("-vp \"secret\"");
    vm.GuestLogin = QStringLiteral("-gu admin") + US + QStringLiteral("-gp \"pw\"");
    return vm;
}

// Compares the seven stored texts field by field. Fields outside these seven, if SavedVM has any,
// are not compared.
bool SameVM(const SavedVM &a, const SavedVM &b)
{
    return a.Host == b.Host && a.Path == b.Path && a.Name == b.Name && a.DisplayPath == b.DisplayPath &&
           a.DisplayName == b.DisplayName && a.EncryptionPassword == b.EncryptionPassword &&
           a.GuestLogin == b.GuestLogin;
}

// A raw connection to inspect or alter a file the way another program (or an older run) would.
class RawDb
{
public:
    // Opens the file, creating it if absent, and applies key through sqlite3_key, so the default
    // Key() sees the same tables that SettingsDatabase writes. Return codes are not checked: a
    // failed open shows up later as Exec returning false or Value returning "<error>".
    explicit RawDb(const QString &path, const QByteArray &key = Key())
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_key(db_, key.constData(), int(key.size()));
    }
    // Closing at scope end releases the file before the code under test opens it, which is why the
    // tests put each RawDb in its own braces.
    ~RawDb() { sqlite3_close(db_); }

    // True only when every statement in sql ran to SQLITE_OK. No error text is kept.
    bool Exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // The first column of the first row as text; "<error>" when the statement fails.
    QString Value(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        QString result = QStringLiteral("<error>");
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            const int step = sqlite3_step(stmt);
            if (step == SQLITE_ROW)
                result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            else if (step == SQLITE_DONE)
                result = QStringLiteral("<none>");
        }
        // Also reached when prepare failed, since sqlite3_finalize accepts a null statement.
        sqlite3_finalize(stmt);
        return result;
    }

private:
    sqlite3 *db_ = nullptr;
};

} // namespace

class TestSettingsDatabase : public QObject
{
    Q_OBJECT

private:
    // Made in init and deleted in cleanup, so every test starts with an empty AppData folder and
    // leaves nothing behind.
    QTemporaryDir *dir_ = nullptr;
    QString AppData() const { return dir_->path() + QStringLiteral("/AppData"); }
    QString DbPath() const { return DatabasePath(AppData()); }

    // Stores one host, two machines and a window, and checks it was stored.
    void WriteBaseline()
    {
        // Beta names the host esx1 while Alpha is local, so VerifyBaseline can tell the two apart
        // by Host as well as by position.
        const QList<SavedHost> hosts{{QStringLiteral("esx1"), QStringLiteral("-T esx -h \"https://esx1/sdk\"")}};
        const QList<SavedVM> vms{Machine(QStringLiteral("Alpha")), Machine(QStringLiteral("Beta"), "esx1")};
        QCOMPARE(Write(AppData(), hosts, vms, SavedWindow{10, 20, 800, 600}), WriteResult::Ok);
    }

    // Checks order as well as content: Alpha must come back at index 0 and Beta at 1, together
    // with the window's left and height.
    void VerifyBaseline()
    {
        QList<SavedHost> hosts;
        QList<SavedVM> vms;
        QCOMPARE(ReadMachines(AppData(), hosts, vms), ReadResult::Ok);
        QCOMPARE(hosts.size(), 1);
        QCOMPARE(hosts[0].Host, QStringLiteral("esx1"));
        QCOMPARE(vms.size(), 2);
        QVERIFY(SameVM(vms[0], Machine(QStringLiteral("Alpha"))));
        QVERIFY(SameVM(vms[1], Machine(QStringLiteral("Beta"), "esx1")));
        std::optional<SavedWindow> window;
        QCOMPARE(ReadWindow(AppData(), window), ReadResult::Ok);
        QVERIFY(window);
        QCOMPARE(window->Left, 10);
        QCOMPARE(window->Height, 600);
    }

private Q_SLOTS:
    void init()
    {
        dir_ = new QTemporaryDir;
        QVERIFY(dir_->isValid());
        QVERIFY(QDir().mkpath(AppData()));
        // -1 means no injected failure. It is set here and again in cleanup, so a test that stops
        // early cannot leave a failure point armed for the next test.
        TestFailAtStatement = -1;
    }

    void cleanup()
    {
        TestFailAtStatement = -1;
        delete dir_;
        dir_ = nullptr;
    }

    // Four Base64 characters carry three bytes, so the key's 40 characters give 40 / 4 * 3 = 30
    // bytes.
    void keyDecodesToBytes()
    {
        // 80 hex digits -> 40 Base64 characters -> 30 key bytes.
        QCOMPARE(Key().size(), 30);
    }

    // Each row holds a text that would break a store built by pasting values into SQL or by
    // splitting on separators: quotes, backslashes, RS and US, a character outside the BMP,
    // SQL-shaped text, blanks, and the empty string.
    void textsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("apostrophes") << QStringLiteral("O'Brien's ''VM''");
        QTest::newRow("double quotes") << QStringLiteral("-gu \"John Smith\"");
        QTest::newRow("backslashes") << QStringLiteral("C:\\VMs\\new\\ \\\"x\\\"");
        QTest::newRow("RS and US") << (QStringLiteral("a") + RS + QStringLiteral("b") + US + QStringLiteral("c"));
        QTest::newRow("non-ASCII") << QStringLiteral("Übersicht – 仮想マシン – café 😀");
        QTest::newRow("SQL-looking") << QStringLiteral("x'); Drop Table VM; --");
        QTest::newRow("blanks only") << QStringLiteral("   ");
        QTest::newRow("empty") << QString();
    }

    void textsRoundTrip()
    {
        QFETCH(QString, text);
        // The connection gets a suffix so that swapping Host and Connection would not go
        // unnoticed.
        const SavedHost host{text, text + QStringLiteral("-connection")};
        const SavedVM vm{text, text, text, text, text, text, text};
        QCOMPARE(Write(AppData(), {host}, {vm}, SavedWindow{1, 2, 3, 4}), WriteResult::Ok);

        QList<SavedHost> hosts;
        QList<SavedVM> vms;
        QCOMPARE(ReadMachines(AppData(), hosts, vms), ReadResult::Ok);
        QCOMPARE(hosts.size(), 1);
        QCOMPARE(hosts[0].Host, text);
        QCOMPARE(hosts[0].Connection, text + QStringLiteral("-connection"));
        QCOMPARE(vms.size(), 1);
        QVERIFY(SameVM(vms[0], vm));
    }

    // Only the name is cut; the path and the rest come back whole.
    void longDisplayNameIsCut()
    {
        // The face takes two UTF-16 units, at positions 1023 and 1024. The name comes back as only
        // the 1023 n before it, so neither half of the pair survives, and neither does the
        // megabyte that follows.
        const QString face = QStringLiteral("\U0001F600");
        SavedVM vm = Machine(QStringLiteral("Long"));
        vm.DisplayName = QString(1023, QLatin1Char('n')) + face + QString(1 << 20, QLatin1Char('n'));
        // A path of 5005 characters shows that the limit applies only to the display name.
        vm.Path = QStringLiteral("/vms/") + QString(5000, QLatin1Char('p'));
        QCOMPARE(Write(AppData(), {}, {vm}, SavedWindow{}), WriteResult::Ok);

        QList<SavedHost> hosts;
        QList<SavedVM> vms;
        QCOMPARE(ReadMachines(AppData(), hosts, vms), ReadResult::Ok);
        QCOMPARE(vms.size(), 1);
        QCOMPARE(vms[0].DisplayName, QString(1023, QLatin1Char('n')));
        // The whole record compares equal only once the expected name is replaced by what was
        // read.
        vm.DisplayName = vms[0].DisplayName;
        QVERIFY(SameVM(vms[0], vm));
    }

    // A save with no machines still stores the hosts, and reading it gives an empty machine list
    // with Ok rather than a failure.
    void emptyMachineListKeepsHosts()
    {
        const QList<SavedHost> hosts{{QStringLiteral("esx1"), QStringLiteral("-T esx")},
                                     {QStringLiteral("vc2"), QStringLiteral("-T vc")}};
        QCOMPARE(Write(AppData(), hosts, {}, SavedWindow{}), WriteResult::Ok);

        QList<SavedHost> readHosts;
        QList<SavedVM> vms;
        QCOMPARE(ReadMachines(AppData(), readHosts, vms), ReadResult::Ok);
        QVERIFY(vms.isEmpty());
        QCOMPARE(readHosts.size(), 2);
        QCOMPARE(readHosts[0].Host, QStringLiteral("esx1"));
        QCOMPARE(readHosts[1].Connection, QStringLiteral("-T vc"));
    }

    void rowOrderIsListOrder()
    {
        // The names are in neither alphabetical nor case-blind order, so the order read back can
        // only come from list position.
        const QStringList names{"Zulu", "alpha", "Mike", "Bravo", "yankee"};
        QList<SavedVM> vms;
        for (const QString &name : names)
            vms.append(Machine(name));
        QCOMPARE(Write(AppData(), {}, vms, SavedWindow{}), WriteResult::Ok);
        {
            RawDb raw(DbPath());
            // Row holds the list index, 0 to 4, written in rowid order.
            QCOMPARE(raw.Value("select group_concat(Row) from (select Row from VM order by rowid)"),
                     QStringLiteral("0,1,2,3,4"));
        }

        QList<SavedHost> hosts;
        QList<SavedVM> read;
        QCOMPARE(ReadMachines(AppData(), hosts, read), ReadResult::Ok);
        QStringList readNames;
        for (const SavedVM &vm : read)
            readNames.append(vm.DisplayName);
        QCOMPARE(readNames, names);

        // The reader follows Row, not the order the rows happen to lie in the file.
        {
            RawDb raw(DbPath());
            // 4 - Row turns 0..4 into 4..0 and leaves the rowids alone, so only a reader that
            // sorts by Row returns the reversed list.
            QVERIFY(raw.Exec("Update VM Set Row = 4 - Row"));
        }
        hosts.clear();
        read.clear();
        QCOMPARE(ReadMachines(AppData(), hosts, read), ReadResult::Ok);
        readNames.clear();
        for (const SavedVM &vm : read)
            readNames.append(vm.DisplayName);
        QStringList reversed = names;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(readNames, reversed);
    }

    void neverEnteredCredentialsComeBackEmpty()
    {
        SavedVM vm = Machine(QStringLiteral("Plain"));
        vm.EncryptionPassword.clear();
        vm.GuestLogin.clear();
        QCOMPARE(Write(AppData(), {}, {vm}, SavedWindow{}), WriteResult::Ok);
        {
            // Stored as empty texts, not as NULL.
            RawDb raw(DbPath());
            QCOMPARE(raw.Value("select count(*) from VM where EncryptionPassword = '' and GuestLogin = ''"),
                     QStringLiteral("1"));
        }
        QList<SavedHost> hosts;
        QList<SavedVM> read;
        QCOMPARE(ReadMachines(AppData(), hosts, read), ReadResult::Ok);
        QCOMPARE(read.size(), 1);
        QVERIFY(read[0].EncryptionPassword.isEmpty());
        QVERIFY(read[0].GuestLogin.isEmpty());
        // With both credential texts empty, RowTag is a single RS.
        QCOMPARE(read[0].RowTag(), QString(RS));
    }

    // Four all -1 values read back as full screen, while -1 in only two of the four does not.
    // Negative coordinates for screens left of or above the main one are kept as given.
    void windowStoredAsGiven_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("full screen") << -1 << -1 << -1 << -1 << true;
        QTest::newRow("left of and above the main screen") << -1440 << -300 << 1200 << 600 << false;
        QTest::newRow("only some -1") << -1 << -1 << 800 << 600 << false;
        QTest::newRow("ordinary") << 120 << 44 << 1200 << 600 << false;
    }

    void windowStoredAsGiven()
    {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, fullScreen);
        QCOMPARE(Write(AppData(), {}, {}, SavedWindow{left, top, width, height}), WriteResult::Ok);
        std::optional<SavedWindow> window;
        QCOMPARE(ReadWindow(AppData(), window), ReadResult::Ok);
        QVERIFY(window);
        QCOMPARE(window->Left, left);
        QCOMPARE(window->Top, top);
        QCOMPARE(window->Width, width);
        QCOMPARE(window->Height, height);
        QCOMPARE(window->IsFullScreen(), fullScreen);
        RawDb raw(DbPath());
        // The single window row is named Zelquorn and stores Left and Top exactly as passed.
        QCOMPARE(raw.Value("select Name || ' ' || Left || ' ' || Top from Window"),
                 QStringLiteral("Zelquorn %1 %2").arg(left).arg(top));
    }

    // Writing the same lists twice still leaves one copy of each row, so each save replaces the
    // tables instead of adding to them.
    void secondSaveReplacesTables()
    {
        WriteBaseline();
        const QList<SavedHost> hosts{{QStringLiteral("vc"), QStringLiteral("-T vc")}};
        const QList<SavedVM> vms{Machine(QStringLiteral("One"), "vc"), Machine(QStringLiteral("Two"))};
        QCOMPARE(Write(AppData(), hosts, vms, SavedWindow{}), WriteResult::Ok);
        QCOMPARE(Write(AppData(), hosts, vms, SavedWindow{}), WriteResult::Ok);

        RawDb raw(DbPath());
        QCOMPARE(raw.Value("select count(*) from Host"), QStringLiteral("1"));
        QCOMPARE(raw.Value("select count(*) from VM"), QStringLiteral("2"));
        QCOMPARE(raw.Value("select count(*) from Window"), QStringLiteral("1"));
        QCOMPARE(raw.Value("select group_concat(DisplayName) from VM"), QStringLiteral("One,Two"));
        // The tables are made exactly as every earlier file was, so old and new files read alike.
        QCOMPARE(raw.Value("select sql from sqlite_master where name = 'VM'"),
                 QStringLiteral("CREATE TABLE VM (Host Text, Path Text, Name Text, DisplayPath Text, DisplayName Text, "
                                "EncryptionPassword Text, GuestLogin Text, Row Integer)"));
        QCOMPARE(raw.Value("select sql from sqlite_master where name = 'Window'"),
                 QStringLiteral("CREATE TABLE Window (Name Text, Left Integer, Top Integer, Width Integer, Height "
                                "Integer)"));
        QCOMPARE(raw.Value("select sql from sqlite_master where name = 'Host'"),
                 QStringLiteral("CREATE TABLE Host (Host Text, Connection Text)"));
    }

    void fileIsEncryptedAndPrivate()
    {
        // The data folder does not exist before the first save, so the write has to make it.
        QVERIFY(!QFileInfo::exists(DataFolderPath(AppData())));
        WriteBaseline();
        const QByteArray bytes = fileBytes(DbPath());
        QVERIFY(bytes.size() > 16);
        // A plain SQLite file begins with this 16-byte header, NUL included. An encrypted file
        // does not, and no stored text such as esx1 appears in clear.
        QVERIFY(!bytes.startsWith(QByteArray("SQLite format 3\0", 16)));
        QVERIFY(!bytes.contains("esx1"));
        // Owner-only access: 0700 for the folder and 0600 for the file.
        QCOMPARE(modeOf(DataFolderPath(AppData())), 0700);
        QCOMPARE(modeOf(DbPath()), 0600);

        // A file left readable by others is made private again at the next save.
        QVERIFY(::chmod(QFile::encodeName(DbPath()).constData(), 0644) == 0);
        WriteBaseline();
        QCOMPARE(modeOf(DbPath()), 0600);
    }

    void modesDoNotDependOnUmask()
    {
        // With umask 0 every file and folder would be created open to everyone unless the writer
        // sets the modes itself. The umask is restored before any check, so a failure cannot leave
        // it at 0.
        const mode_t previous = ::umask(0);
        WriteBaseline();
        ::umask(previous);
        QCOMPARE(modeOf(DataFolderPath(AppData())), 0700);
        QCOMPARE(modeOf(DbPath()), 0600);
    }

    void missingAppDataFolderIsMade()
    {
        // Removing AppData itself shows that Write creates the whole chain, not just the data
        // folder below it.
        QVERIFY(QDir(AppData()).removeRecursively());
        WriteBaseline();
        VerifyBaseline();
    }

    void unopenableFileIsLeftAlone_data()
    {
        // Three files the key cannot open: one encrypted with another key, plain text repeated 200
        // times, and a plain SQLite file made with an empty key.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("otherKey");
        QTest::newRow("another key") << QByteArray() << true;
        QTest::newRow("not a database") << QByteArray("settings of another kind\n").repeated(200) << false;
        QTest::newRow("plain SQLite") << QByteArray() << false;
    }

    void unopenableFileIsLeftAlone()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, otherKey);
        QVERIFY(QDir().mkpath(DataFolderPath(AppData())));
        if (!content.isEmpty()) {
            QFile file(DbPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        } else {
            // Empty content selects a database made through RawDb, and otherKey picks a foreign
            // key or none.
            RawDb raw(DbPath(), otherKey ? QByteArray("some other key") : QByteArray());
            QVERIFY(raw.Exec("Create Table VM (Host Text, Path Text, Name Text, DisplayPath Text, DisplayName Text, "
                             "EncryptionPassword Text, GuestLogin Text, Row Integer)"));
            QVERIFY(raw.Exec("Insert Into VM Values ('', '/a.vmx', 'a.vmx', '~', 'a', '', '', 0)"));
        }
        const QByteArray before = fileBytes(DbPath());
        QVERIFY(!before.isEmpty());

        // Write reports OpenFailed and keeps the bytes as they were rather than replacing a file
        // it cannot read.
        QCOMPARE(Write(AppData(), {}, {Machine(QStringLiteral("New"))}, SavedWindow{}), WriteResult::OpenFailed);
        QCOMPARE(fileBytes(DbPath()), before);
        QCOMPARE(WriteFailureMessage(WriteResult::OpenFailed), FixedTexts::DatabaseCreateFailure);

        QList<SavedHost> hosts;
        QList<SavedVM> vms;
        // Readers report CannotOpen, which is distinct from Missing, and leave every output empty.
        QCOMPARE(ReadMachines(AppData(), hosts, vms), ReadResult::CannotOpen);
        QVERIFY(hosts.isEmpty());
        QVERIFY(vms.isEmpty());
        std::optional<SavedWindow> window;
        QCOMPARE(ReadWindow(AppData(), window), ReadResult::CannotOpen);
        QVERIFY(!window);
        QCOMPARE(fileBytes(DbPath()), before);
    }

    void failurePartWayKeepsPreviousContent_data()
    {
        // Statements run in this order: 0 Begin, 1-3 drops, 4-6 creates, then one per insert
        // (here 3 hosts, then the machines, then the window), then Commit.
        QTest::addColumn<int>("machines");
        QTest::addColumn<int>("failAt");
        // With 3 hosts at 7 to 9, four machines take 10 to 13, so 12 is the third machine, 14 the
        // window and 15 Commit. With 30000 machines at 10 to 30009, the window is statement 30010.
        QTest::newRow("Begin") << 4 << 0;
        QTest::newRow("second drop") << 4 << 2;
        QTest::newRow("last create") << 4 << 6;
        QTest::newRow("second host") << 4 << 8;
        QTest::newRow("third machine") << 4 << 12;
        QTest::newRow("window") << 4 << 14;
        QTest::newRow("commit") << 4 << 15;
        // Enough rows that the page cache spills into the file before the failure.
        QTest::newRow("window after 30000 machines") << 30000 << 10 + 30000;
    }

    void failurePartWayKeepsPreviousContent()
    {
        QFETCH(int, machines);
        QFETCH(int, failAt);
        WriteBaseline();
        const QByteArray before = fileBytes(DbPath());

        const QList<SavedHost> hosts{{"h1", "-T esx"}, {"h2", "-T esx"}, {"h3", "-T esx"}};
        QList<SavedVM> vms;
        for (int i = 0; i < machines; ++i)
            vms.append(Machine(QStringLiteral("Machine %1 with a long enough name to fill pages").arg(i), "h2"));
        // Makes statement number failAt fail inside Write. The hook is cleared right after, so the
        // reads below run normally.
        TestFailAtStatement = failAt;
        QCOMPARE(Write(AppData(), hosts, vms, SavedWindow{}), WriteResult::WriteFailed);
        TestFailAtStatement = -1;
        // A failed write maps to the folder message, while OpenFailed maps to the create message.
        QCOMPARE(WriteFailureMessage(WriteResult::WriteFailed), FixedTexts::SaveFolderFailure);

        // Identical bytes and no leftover -journal file show the whole transaction was undone,
        // even after 30000 rows spilled pages into the file.
        QCOMPARE(fileBytes(DbPath()), before);
        QVERIFY(!QFileInfo::exists(DbPath() + QStringLiteral("-journal")));
        VerifyBaseline();
    }

    void failedCleanUpAfterCommitStillSaves_data()
    {
        QTest::addColumn<int>("failAt");
        // 7 schema statements, 1 machine, 1 window, Commit = 9, Vacuum = 10, Analyze = 11.
        QTest::newRow("Vacuum") << 10;
        QTest::newRow("Analyze") << 11;
    }

    // Vacuum and Analyze run after Commit, so their failure must not turn a committed save into an
    // error: Write still returns Ok and the new single machine is read back.
    void failedCleanUpAfterCommitStillSaves()
    {
        QFETCH(int, failAt);
        WriteBaseline();
        TestFailAtStatement = failAt;
        QCOMPARE(Write(AppData(), {}, {Machine(QStringLiteral("Later"))}, SavedWindow{}), WriteResult::Ok);
        TestFailAtStatement = -1;
        QList<SavedHost> hosts;
        QList<SavedVM> vms;
        QCOMPARE(ReadMachines(AppData(), hosts, vms), ReadResult::Ok);
        QVERIFY(hosts.isEmpty());
        QCOMPARE(vms.size(), 1);
        QCOMPARE(vms[0].DisplayName, QStringLiteral("Later"));
    }

    void fileInPlaceOfDataFolder()
    {
        // A plain file sits where the data folder should be. Write gives FolderFailed without
        // removing it, and readers report Missing rather than CannotOpen.
        QFile blocker(DataFolderPath(AppData()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
        blocker.close();

        QCOMPARE(Write(AppData(), {}, {Machine(QStringLiteral("A"))}, SavedWindow{}), WriteResult::FolderFailed);
        QCOMPARE(fileBytes(DataFolderPath(AppData())), QByteArray("not a folder"));
        QList<SavedHost> hosts;
        QList<SavedVM> vms;
        QCOMPARE(ReadMachines(AppData(), hosts, vms), ReadResult::Missing);
        QVERIFY(vms.isEmpty());
    }

    // A data folder made by something else: loose modes are tightened by every write; a link or a
    // folder of another owner is neither read nor written, and keeps what it holds.
    void dataFolderMadeElsewhere_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::newRow("the user's, 0755") << "0755" << true;
        QTest::newRow("a link to the user's folder") << "link" << false;
        QTest::newRow("another user's") << "foreign" << false;
    }

    void dataFolderMadeElsewhere()
    {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        const QString folder = DataFolderPath(AppData());
        WriteBaseline();
        // real is the folder whose mode is checked: the link's target in the link case, and the
        // data folder itself otherwise.
        QString real = folder;
        if (kind == QLatin1String("link")) {
            real = dir_->path() + QStringLiteral("/elsewhere");
            QVERIFY(QDir().rename(folder, real));
            QVERIFY(QFile::link(real, folder));
        } else if (kind == QLatin1String("foreign")) {
            if (::geteuid() != 0)
                QSKIP("handing a folder to another user needs root");
            // Gives the folder a uid and gid other than root's, which only root may do, hence the
            // skip above.
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        }
        // Loosened to 0755 so the test can see whether the folder gets tightened.
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0755) == 0);
        const QByteArray before = fileBytes(DatabasePath(AppData()));

        // True only for the user's own real folder. A link or a foreign folder is refused, and
        // readers then report Missing as if nothing were stored.
        QCOMPARE(EnsureDataFolder(AppData()), used);
        QList<SavedHost> hosts;
        QList<SavedVM> vms;
        QCOMPARE(ReadMachines(AppData(), hosts, vms), used ? ReadResult::Ok : ReadResult::Missing);
        QCOMPARE(vms.size(), used ? 2 : 0);
        std::optional<SavedWindow> window;
        QCOMPARE(ReadWindow(AppData(), window), used ? ReadResult::Ok : ReadResult::Missing);

        // Loosened again because EnsureDataFolder may already have tightened it; the write below
        // must tighten it by itself.
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0755) == 0);
        QCOMPARE(Write(AppData(), {}, {Machine(QStringLiteral("New"))}, SavedWindow{}),
                 used ? WriteResult::Ok : WriteResult::FolderFailed);
        // Only a folder that was used ends at 0700. A refused folder keeps 0755 and its old file
        // bytes.
        QCOMPARE(modeOf(real), used ? 0700 : 0755);
        if (!used)
            QCOMPARE(fileBytes(DatabasePath(AppData())), before);
    }

    void readersNeverCreate_data()
    {
        QTest::addColumn<bool>("appData");
        QTest::addColumn<bool>("dataFolder");
        QTest::newRow("no application data folder") << false << false;
        QTest::newRow("no data folder") << true << false;
        QTest::newRow("no file") << true << true;
    }

    // Readers faced with a missing AppData folder, data folder or file return Missing and create
    // none of the three.
    void readersNeverCreate()
    {
        QFETCH(bool, appData);
        QFETCH(bool, dataFolder);
        if (!appData)
            QVERIFY(QDir(AppData()).removeRecursively());
        if (dataFolder)
            QVERIFY(QDir().mkpath(DataFolderPath(AppData())));

        QList<SavedHost> hosts;
        QList<SavedVM> vms;
        QCOMPARE(ReadMachines(AppData(), hosts, vms), ReadResult::Missing);
        std::optional<SavedWindow> window;
        QCOMPARE(ReadWindow(AppData(), window), ReadResult::Missing);
        QVERIFY(!window);
        QCOMPARE(QFileInfo::exists(AppData()), appData);
        QCOMPARE(QFileInfo::exists(DataFolderPath(AppData())), dataFolder);
        QVERIFY(!QFileInfo::exists(DbPath()));
    }

    void missingTablesReadWhatThereIs()
    {
        WriteBaseline();
        {
            RawDb raw(DbPath());
            // Host is dropped and Window emptied while VM stays intact.
            QVERIFY(raw.Exec("Drop Table Host"));
            QVERIFY(raw.Exec("Delete From Window"));
        }
        QList<SavedHost> hosts;
        QList<SavedVM> vms;
        // The machines are read even when the hosts cannot be.
        QCOMPARE(ReadMachines(AppData(), hosts, vms), ReadResult::QueryFailed);
        QVERIFY(hosts.isEmpty());
        QCOMPARE(vms.size(), 2);
        std::optional<SavedWindow> window;
        // An empty Window table reads as Ok with no window; only a missing table gives
        // QueryFailed.
        QCOMPARE(ReadWindow(AppData(), window), ReadResult::Ok);
        QVERIFY(!window);
        {
            RawDb raw(DbPath());
            QVERIFY(raw.Exec("Drop Table Window"));
        }
        QCOMPARE(ReadWindow(AppData(), window), ReadResult::QueryFailed);
        QVERIFY(!window);
    }
};

// Runs under a core application without a display, since nothing here needs one.
QTEST_GUILESS_MAIN(TestSettingsDatabase)
#include "test_settings_database.moc"
