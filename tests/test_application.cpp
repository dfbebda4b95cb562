/*
 * Tests the application object against an injected services object that stands in for the file
 * system, user prompts, quit requests and logging. Each test builds its own services, sets
 * candidate vmrun paths, the data folder or queued answers, then constructs the application and
 * calls Event_Open or one helper and checks the state left behind. The start-up rows vary the
 * vmrun candidates and the data-folder and lock layout, while other tests cover a second instance,
 * a stale lock, argument quoting, path checks, message boxes, the unhandled-exception log line,
 * selection of the next running VM and the picture cache.
 */
#include "app/Quoting.h"
#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "runners/ListRegisteredVM_Shell.h"
#include "runners/StopStartRun_Shell.h"
#include "support/Files.h"
#include "support/FixedTexts.h"
#include "support/TestServices.h"
#include "toolkit/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <syslog.h>

namespace {
// The text the start-up test expects as the canvas help tag whenever the data folder or its lock
// could not be used.
const QString DataFolderFailure = FixedTexts::DataFolderFailure;

// Makes missing parent folders, then writes one shell line, so the path exists as a regular file;
// the start-up rows expect a folder at a candidate path to be passed over, so a file is what
// counts.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // QVERIFY in a void helper records the failure and returns from the helper only, so the
    // calling test goes on with the path missing.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
}
} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs each private slot as a test; a slot with a matching _data slot runs once per
    // row that slot adds.
    void startUp_data();
    void startUp();
    void secondInstanceQuitsAndLeavesTheLock();
    void staleLockOfDeadProcessDoesNotBlock();
    void quote_data();
    void quote();
    void pathTests_data();
    void pathTests();
    void messageBoxAnswers_data();
    void messageBoxAnswers();
    void messageBoxRecordsTitleAndCaution();
    void unhandledExceptionLogLine();
    void nextSelectedVM_data();
    void nextSelectedVM();
    void pictures();
};

// Each row lays out the candidates and the data folder, then runs the open event.
void TestApplication::startUp_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("chosen"); // index of the candidate taken
    // True when the data folder or lock cannot be used: then no lock is held, FolderFailedAtStart
    // reports it and the window shows the failure help tag.
    QTest::addColumn<bool>("pauseForced");
    // Shift state the services report at start, expected to reach Shift_Boolean unchanged.
    QTest::addColumn<bool>("shift");

    QTest::newRow("vmrun only at the second candidate") << "second" << true << 1 << false << false;
    // A folder named vmrun at the first candidate does not count, so the second candidate (index
    // 1) is chosen.
    QTest::newRow("folder at first, file at second") << "folder-first" << true << 1 << false << false;
    QTest::newRow("both present: first wins") << "both" << true << 0 << false << false;
    // Without vmrun the start still makes the data folder with mode 0700 but creates no shells and
    // no window.
    QTest::newRow("no vmrun at all") << "none" << false << -1 << false << false;
    QTest::newRow("data folder already there, 0755") << "data-exists" << true << 0 << false << false;
    QTest::newRow("data folder cannot be created") << "data-blocked" << true << 0 << true << false;
    // The link target must be left untouched: it keeps mode 0755 and stays empty.
    QTest::newRow("data folder is a link") << "data-link" << true << 0 << true << false;
    QTest::newRow("lock cannot be made: a folder in its place") << "lock-blocked" << true << 0 << true << false;
    // The hour-old lock is stale, but a folder at its removal-lock path keeps it from being
    // removed or taken.
    QTest::newRow("stale lock cannot be removed: a folder at its removal lock")
        << "lock-removal-blocked" << true << 0 << true << false;
    QTest::newRow("shift held") << "both" << true << 0 << false << true;
}

void TestApplication::startUp()
{
    QFETCH(QString, layout);
    QFETCH(bool, found);
    QFETCH(int, chosen);
    QFETCH(bool, pauseForced);
    QFETCH(bool, shift);

    TestServices services;
    // Both candidate paths contain blanks, which is why the chosen path comes back wrapped in
    // double quotes.
    const QString first = services.root() + QStringLiteral("/Apps/Fusion One.app/vmrun");
    const QString second = services.root() + QStringLiteral("/Library/Fusion Two/vmrun");
    // Order matters: when both exist, the first in this list is taken.
    services.candidates = {first, second};
    services.shift = shift;
    // An application data folder that is not there yet: the start makes it for the lock, vmrun or not.
    services.appData = services.root() + QStringLiteral("/fresh-appdata");
    const QString dataFolder = services.appData + QStringLiteral("/Zelquorn");

    if (layout == QLatin1String("second"))
        touch(second);
    if (layout == QLatin1String("folder-first")) {
        QDir().mkpath(first);
        touch(second);
    }
    // Every data and lock row starts with both candidates present, so any change in outcome comes
    // from the folder or lock alone.
    if (layout == QLatin1String("both") || layout.startsWith(QLatin1String("data")) ||
        layout.startsWith(QLatin1String("lock"))) {
        touch(first);
        touch(second);
    }
    if (layout == QLatin1String("data-exists")) {
        QVERIFY(QDir().mkpath(dataFolder));
        // Setting 0755 explicitly, rather than relying on the umask, lets the later 0700 check
        // show that the start tightened the mode.
        QVERIFY(::chmod(QFile::encodeName(dataFolder).constData(), 0755) == 0);
    }
    const QString linked = services.root() + QStringLiteral("/linked");
    if (layout == QLatin1String("data-link")) {
        QVERIFY(QDir().mkpath(linked));
        QVERIFY(::chmod(QFile::encodeName(linked).constData(), 0755) == 0);
        QVERIFY(QDir().mkpath(services.appData));
        // QFile::link(target, name) puts a symbolic link at the data folder path that points at
        // the linked folder.
        QVERIFY(QFile::link(linked, dataFolder));
    }
    if (layout == QLatin1String("data-blocked"))
        touch(dataFolder); // a file where the folder should be
    const QString lock = SettingsDatabase::LockPath(services.appData);
    // Putting a folder at this path is what blocks removal of the stale lock in the
    // lock-removal-blocked row.
    const QString removal = lock + QStringLiteral(".rmlock");
    if (layout == QLatin1String("lock-blocked"))
        QVERIFY(QDir().mkpath(lock));
    if (layout == QLatin1String("lock-removal-blocked")) {
        // An hour-old lock file that names no owner: stale, but only removable under the removal lock.
        QVERIFY(QDir().mkpath(dataFolder));
        QVERIFY(writeLockWithoutOwner(lock));
        QVERIFY(setAge(lock, 3600));
        QVERIFY(QDir().mkpath(removal));
    }

    Zelquorn_Application app(services);
    app.Event_Open();

    // No row expects a quit, since no other instance holds the lock.
    QVERIFY(!app.Quiting_Boolean);
    QCOMPARE(services.quitRequests, 0);
    QCOMPARE(app.Shift_Boolean, shift);
    QCOMPARE(app.SelectedVM_Integer, -1);
    // The lock lives in the data folder; a folder that cannot be used holds none.
    QCOMPARE(app.My_Mutex && app.My_Mutex->isLocked(), !pauseForced);
    // The lock file exists after a successful start, and in the removal-blocked row, where the
    // pre-made stale lock stays.
    QCOMPARE(QFileInfo(lock).isFile(), !pauseForced || layout == QLatin1String("lock-removal-blocked"));
    QCOMPARE(app.FolderFailedAtStart(), pauseForced);
    QVERIFY(app.Host_Dictionary); // kept even without vmrun, so saved hosts survive
    QCOMPARE(app.Host_Dictionary->Count(), 0);
    // The three shells are created together, only when a vmrun candidate was found.
    QCOMPARE(bool(app.My_StopStartRunShell), found);
    QCOMPARE(bool(app.My_ListProcessVistrelShell), found);
    QCOMPARE(bool(app.My_ListRegisteredVMShell), found);
    QCOMPARE(app.PauseForcedAtStart(), pauseForced);
    // Without vmrun, the data-folder mode and the absent window are all that remain to check.
    if (!found) {
        QCOMPARE(app.vmRun_String, QString());
        QCOMPARE(modeOf(dataFolder), 0700);
        QVERIFY(!app.HasMainWindow());
        return;
    }
    const QString path = chosen == 0 ? first : second;
    // vmRun_String is the chosen path quoted as a whole, e.g. "/…/Library/Fusion Two/vmrun" with
    // surrounding double quotes.
    QCOMPARE(app.vmRun_String, QLatin1Char('"') + path + QLatin1Char('"'));
    // The poller is created idle: not running, its timer Off and no hosts to poll.
    QVERIFY(!app.My_ListProcessVistrelShell->IsRunning());
    QCOMPARE(app.My_ListProcessVistrelShell->My_Timer->GetMode(), ModeTimer::Off);
    QCOMPARE(app.My_ListProcessVistrelShell->Host_String, QStringList());
    // Each pause row checks that the blocking item it laid out is still as it was.
    if (pauseForced) {
        if (layout == QLatin1String("data-link")) {
            QCOMPARE(modeOf(linked), 0755);
            QVERIFY(QDir(linked).isEmpty());
        } else if (layout == QLatin1String("lock-blocked")) {
            QCOMPARE(modeOf(dataFolder), 0700);
            QVERIFY(QFileInfo(lock).isDir());
        } else if (layout == QLatin1String("lock-removal-blocked")) {
            QCOMPARE(fileBytes(lock), QByteArray()); // neither removed nor taken
            QVERIFY(QFileInfo(removal).isDir());
        } else {
            QVERIFY(QFileInfo(dataFolder).isFile());
        }
        QVERIFY(app.HasMainWindow());
        // The window exists in the pause rows only because the help tag had to be shown on its
        // canvas.
        QCOMPARE(app.MainWindow()->Vistrel_Canvas()->HelpTag(), DataFolderFailure);
    } else {
        QVERIFY(QFileInfo(dataFolder).isDir());
        QCOMPARE(modeOf(dataFolder), 0700);
        QVERIFY(!app.HasMainWindow()); // no help tag was set, so nothing made the window yet
    }
}

// The first instance takes the lock; a second one on the same services must find it held, quit,
// and leave the first instance's lock and files alone.
void TestApplication::secondInstanceQuitsAndLeavesTheLock()
{
    TestServices services;
    touch(services.root() + QStringLiteral("/vmrun"));
    services.candidates = {services.root() + QStringLiteral("/vmrun")};
    Zelquorn_Application first(services);
    first.Event_Open();
    QVERIFY(first.My_Mutex->isLocked());

    // Shift is set before the second start, yet Shift_Boolean must stay false: a quitting instance
    // is expected not to record it.
    services.shift = true;
    {
        Zelquorn_Application second(services);
        second.Event_Open();
        QVERIFY(second.Quiting_Boolean);
        QCOMPARE(services.quitRequests, 1);
        QCOMPARE(second.vmRun_String, QString());
        QVERIFY(!second.Host_Dictionary);
        QVERIFY(!second.My_StopStartRunShell && !second.My_ListProcessVistrelShell && !second.My_ListRegisteredVMShell);
        QVERIFY(!second.Shift_Boolean);
        // Its quit sequence does nothing (no question, no deletion, no write over the first
        // instance's settings, even when the toolkit made a window), and releases nothing it does
        // not hold.
        second.MainWindow();
        // A capture file is created at the first instance's capture path so the second instance's
        // quit sequence can be seen not to delete it.
        QFile capture(first.CapturePath());
        QVERIFY(capture.open(QIODevice::WriteOnly));
        capture.close();
        // A false return means the close goes ahead, and no message is expected to be shown.
        QVERIFY(!second.Event_CancelClose());
        QVERIFY(services.messages.isEmpty());
        QVERIFY(QFileInfo::exists(first.CapturePath()));
        QVERIFY(!QFileInfo::exists(first.DataFolder() + QStringLiteral("/Zelquorn.db")));
    }
    // Destroying the second instance must not release the lock or remove the lock file.
    QVERIFY(first.My_Mutex->isLocked());
    QVERIFY(QFileInfo::exists(SettingsDatabase::LockPath(services.appData)));
}

void TestApplication::staleLockOfDeadProcessDoesNotBlock()
{
    TestServices services;
    QVERIFY(QDir().mkpath(SettingsDatabase::DataFolderPath(services.appData)));
    // A lock naming a process that has ended is expected to be taken over rather than block the
    // start.
    QVERIFY(writeLockOfEndedProcess(SettingsDatabase::LockPath(services.appData)));

    Zelquorn_Application app(services);
    app.Event_Open();
    QVERIFY(!app.Quiting_Boolean);
    QVERIFY(app.My_Mutex->isLocked());
}

// Quoting happens only when the text holds a space or always is set; inner double quotes are then
// escaped with a backslash, so a "b" becomes "a \"b\"" in outer quotes, while backslashes are kept
// as they are.
void TestApplication::quote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("always");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "abc" << false << "abc";
    QTest::newRow("blank") << "a b" << false << "\"a b\"";
    QTest::newRow("blank and inner quote") << "a \"b\"" << false << "\"a \\\"b\\\"\"";
    QTest::newRow("quote without blank") << "a\"b" << false << "a\"b";
    QTest::newRow("quote without blank, always") << "a\"b" << true << "\"a\\\"b\"";
    QTest::newRow("empty, always") << "" << true << "\"\"";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("tab alone is not a blank") << "a\tb" << false << "a\tb";
    QTest::newRow("backslash kept") << "a \\b" << false << "\"a \\b\"";
}

void TestApplication::quote()
{
    QFETCH(QString, text);
    QFETCH(bool, always);
    QFETCH(QString, expected);
    QCOMPARE(Quoting::Quote(text, always), expected);
}

void TestApplication::pathTests_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("isPath");
    QTest::addColumn<bool>("isFile");
    QTest::newRow("folder") << "folder" << true << false;
    QTest::newRow("file") << "file" << false << true;
    QTest::newRow("missing") << "missing" << false << false;
    QTest::newRow("empty path") << "empty" << false << false;
    QTest::newRow("dangling link") << "dangling" << false << false;
    QTest::newRow("link to folder") << "dirlink" << true << false;
}

// IsPath is expected to be true for folders, including a link to one; IsFile is true only for a
// regular file; an empty path or a dangling link is neither.
void TestApplication::pathTests()
{
    QFETCH(QString, kind);
    QFETCH(bool, isPath);
    QFETCH(bool, isFile);
    // The temporary folder and everything made in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("item with blank"));
    if (kind == QLatin1String("folder"))
        QDir().mkpath(path);
    else if (kind == QLatin1String("file"))
        touch(path);
    else if (kind == QLatin1String("empty"))
        path.clear();
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    else if (kind == QLatin1String("dirlink"))
        QVERIFY(QFile::link(dir.path(), path));
    QCOMPARE(Zelquorn_Application::IsPath(path), isPath);
    QCOMPARE(Zelquorn_Application::IsFile(path), isFile);
}

// The real message box: Return takes the default "Yes"; Escape and closing answer No.
void TestApplication::messageBoxAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("expected");
    QTest::newRow("return") << "return" << true;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("close") << "close" << false;
    QTest::newRow("click no") << "no" << false;
}

// Uses the production services, so a real modal QMessageBox opens; the timer fires inside its
// event loop and answers it.
void TestApplication::messageBoxAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, expected);
    ProductionServices services;
    Zelquorn_Application app(services);
    QString title, yesText, noText;
    QTimer::singleShot(50, [&] {
        // The box is found as the active modal widget, since MessageBoxYesNo blocks until it
        // closes.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Inside the lambda, QVERIFY returns from the lambda only.
        QVERIFY(box);
        title = box->windowTitle();
        yesText = box->defaultButton()->text();
        noText = box->escapeButton()->text();
        if (how == QLatin1String("return"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            box->close();
        else
            box->escapeButton()->click();
    });
    // This call blocks until the timer's action has answered the box.
    QCOMPARE(app.MessageBoxYesNo(QStringLiteral("Proceed?"), false), expected);
    QCOMPARE(title, FixedTexts::Title);
    QCOMPARE(yesText, FixedTexts::Yes);
    QCOMPARE(noText, FixedTexts::No);
}

// The test services record each message, including title and flags, and take answers from a queue
// instead of showing anything.
void TestApplication::messageBoxRecordsTitleAndCaution()
{
    TestServices services;
    Zelquorn_Application app(services);
    app.MessageBox(QStringLiteral("<b>not rich</b>"), true);
    // The answer must be queued before the question, which consumes it.
    services.answers.enqueue(true);
    QVERIFY(app.MessageBoxYesNo(QStringLiteral("Sure?"), false));
    QCOMPARE(services.messages.size(), 2);
    QCOMPARE(services.messages[0].title, FixedTexts::Title);
    QCOMPARE(services.messages[0].text, QStringLiteral("<b>not rich</b>"));
    QVERIFY(services.messages[0].caution && !services.messages[0].question);
    QVERIFY(!services.messages[1].caution && services.messages[1].question);
    QVERIFY(services.unexpected.isEmpty());
}

// Both calls return false; each logs one LOG_ERR line made of the fixed prefix, the number, a
// space and the trimmed text, so 42 with "  disk full \n" gives "42 disk full" and 0 with empty
// text keeps the trailing space.
void TestApplication::unhandledExceptionLogLine()
{
    TestServices services;
    Zelquorn_Application app(services);
    QVERIFY(!app.Event_UnhandledException(0, QString()));
    QVERIFY(!app.Event_UnhandledException(42, QStringLiteral("  disk full \n")));
    QCOMPARE(services.logLines.size(), 2);
    QCOMPARE(services.logLines[0].first, LOG_ERR);
    QCOMPARE(services.logLines[0].second, FixedTexts::UnhandledExceptionPrefix + QStringLiteral("0 "));
    QCOMPARE(services.logLines[1].second, FixedTexts::UnhandledExceptionPrefix + QStringLiteral("42 disk full"));
}

// The expected row is the first selected row at or after start that is running and whose tag holds
// the RS-led guest login; e.g. rr.r.r with rows 1, 2, 4, 5 selected and start 2 skips stopped rows
// 2 and 4 and gives 5.
void TestApplication::nextSelectedVM_data()
{
    // rows: running mark and guest login per row; selected rows; start; expected
    QTest::addColumn<QString>("running"); // 'r' running, '.' stopped
    QTest::addColumn<QString>("login");   // 'g' guest login, '-' none, 'n' row tag without RS
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    QTest::newRow("no selection") << "rrr"
                                  << "ggg" << QList<int>{} << 0 << -1;
    QTest::newRow("one row, qualifies") << "rrr"
                                        << "ggg" << QList<int>{1} << 0 << 1;
    QTest::newRow("one row, start past it") << "rrr"
                                            << "ggg" << QList<int>{1} << 2 << -1;
    QTest::newRow("one row, no guest login") << "rrr"
                                             << "g-g" << QList<int>{1} << 0 << -1;
    QTest::newRow("one row, row tag without RS") << "rrr"
                                                 << "gng" << QList<int>{1} << 0 << -1;
    QTest::newRow("one row, stopped") << "r.r"
                                      << "ggg" << QList<int>{1} << 0 << -1;
    QTest::newRow("several from 0") << "rrr.r"
                                    << "ggggg" << QList<int>{1, 3, 4} << 0 << 1;
    QTest::newRow("several, stopped between") << "rr.r.r"
                                              << "gggggg" << QList<int>{1, 2, 4, 5} << 2 << 5;
    QTest::newRow("several, start 2 skips stopped 3") << "rrr.r"
                                                      << "ggggg" << QList<int>{1, 3, 4} << 2 << 4;
    QTest::newRow("several, start past the end") << "rrr.r"
                                                 << "ggggg" << QList<int>{1, 3, 4} << 5 << -1;
}

void TestApplication::nextSelectedVM()
{
    QFETCH(QString, running);
    QFETCH(QString, login);
    QFETCH(QList<int>, selected);
    QFETCH(int, start);
    QFETCH(int, expected);
    TestServices services;
    Zelquorn_Application app(services);
    ListBox *list = app.MainWindow()->VM_Listbox();
    // Characters 30 and 31 frame the guest-login part of a row tag; 'n' rows get a tag without the
    // leading 30.
    const QChar rs(30), us(31);
    for (int row = 0; row < running.size(); ++row) {
        // A single space in the first column marks a running VM; an empty first column means
        // stopped.
        list->AddRow({running[row] == QLatin1Char('r') ? QStringLiteral(" ") : QString(), QStringLiteral("vm"),
                      QStringLiteral("~/vm"), QString()});
        if (login[row] == QLatin1Char('g'))
            list->SetRowTag(row, rs + QStringLiteral("-gu me") + us + QStringLiteral("-gp \"pw\""));
        else if (login[row] == QLatin1Char('n'))
            list->SetRowTag(row, QStringLiteral("-vp \"secret\""));
    }
    for (int row : selected)
        list->SetSelected(row, true);
    // Presetting 99 shows that a result of -1 was written by NextSelectedVM rather than left over.
    app.SelectedVM_Integer = 99;
    app.NextSelectedVM(start);
    QCOMPARE(app.SelectedVM_Integer, expected);
}

// The picture is looked up in the given folder; a miss returns a null pixmap without a message and
// is tried again on the next call.
void TestApplication::pictures()
{
    QTemporaryDir dir;
    ResourcePicture picture("add.png");
    QVERIFY(picture.get(dir.path()).isNull()); // missing: no picture, no message
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(dir.filePath(QStringLiteral("add.png"))));
    const QPixmap loaded = picture.get(dir.path()); // found once it is added
    QVERIFY(!loaded.isNull());
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("add.png"))));
    // Same cache key after the file is gone: the loaded pixmap is kept for the rest of the run.
    QCOMPARE(picture.get(dir.path()).cacheKey(), loaded.cacheKey()); // kept for the run
    // One load only: the failed first attempt and the cached third call add nothing to the count.
    QCOMPARE(picture.loads(), 1);
}

// QTEST_MAIN creates a widgets application, which the real message box and the main window need;
// the .moc include supplies the meta-object code for a Q_OBJECT class defined in this .cpp file.
QTEST_MAIN(TestApplication)
#include "test_application.moc"
