/*
 * Qt Test suite that drives the application's start-up against a fixture whose services stand in
 * for screens, the settings database, message boxes, dialogs, the Shift key, URL opening, quitting
 * and the HTTPS fetch. Each test gets fresh StartupServices from init, may write a settings
 * database or change those services, then calls startApplication and the window's Event_Open, and
 * checks what the services recorded together with the window's own state. The update check's HTTPS
 * call is replaced by a lambda that records its URL and limit and answers later from the event
 * loop. The last test instead runs ProductionServices' real GET against a local TCP server.
 * cleanup tears the fixture down after every test function.
 */
#include "BuildConfig.h"
#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/ListBox.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <functional>
#include <limits>

namespace {
// Copies of the fixed texts under short names, so message comparisons below stay readable.
const QString GuestLoginNotice = FixedTexts::GuestLoginNotice;
const QString EmptyListHint = FixedTexts::EmptyListHint;
const QString VmrunMissing = FixedTexts::VmrunMissingQuestion;
const QString RerunNotice = FixedTexts::RerunNotice;
const QString NewVersionOffer = FixedTexts::NewVersionQuestion;
const QString CannotOpenMessage = FixedTexts::DatabaseOpenFailure;

// Also notes whether the main window was on screen when each message box came.
class StartupServices : public TestServices
{
public:
    // One entry per execMessageBox call, in call order; tests read the first entry to learn
    // whether the window was already visible when the first box came.
    QList<bool> windowVisible;
    void execMessageBox(QMessageBox &box) override
    {
        // App() is tested first and HasMainWindow second, so a box that comes before the
        // application or its window exists records false instead of dereferencing either.
        windowVisible.append(App() && App()->HasMainWindow() && App()->MainWindow()->isVisible());
        // Recording happens before delegating, so the entry reflects the moment the box came, not
        // the state after it was answered.
        TestServices::execMessageBox(box);
    }
};

// Runs a check at the first moment the watched window is shown.
class FirstShow : public QObject
{
public:
    explicit FirstShow(std::function<void()> check) : check_(std::move(check)) {}
    // Set on the first Show and never reset, so the check runs at most once even if the window is
    // hidden and shown again; tests also read it to prove a Show happened at all.
    bool seen = false;

protected:
    // An event filter sees the Show before the watched window handles it, so the check observes
    // the state at the very moment of showing.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !seen) {
            seen = true;
            check_();
        }
        // Returns the base result, which does not swallow the event, so the window still handles
        // its Show normally.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> check_;
};

// Joins three numbers with dots, e.g. 1, 2, 3 gives "1.2.3"; no padding is added, so 10 stays two
// digits.
QString versionText(int major, int minor, int patch)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}
} // namespace

// AppFixture, inherited privately, supplies prepare, start, tearDown, tool, app and window used
// throughout.
class TestStartup : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void geometry_data();
    void geometry();
    void savedRectangleAtTheLimits_data();
    void savedRectangleAtTheLimits();
    void unreadableDatabaseShowsWindowThenCaution();
    void secondInstanceDoesNothing();
    void vmrunPresent_data();
    void vmrunPresent();
    void vmrunMissingNo_data();
    void vmrunMissingNo();
    void vmrunMissingYes();
    void updateCheck_data();
    void updateCheck();
    void updateCheckWithoutAnswerEndsAtTheLimit();
    void quitDuringUpdateWaitStopsStartUp();
    void quitDuringSplashStopsStartUp();
    void closingTheWindowQuits();
    void productionGetAgainstLocalServer_data();
    void productionGetAgainstLocalServer();

private:
    // Valid only between init and cleanup; every test and helper reaches the fake services through
    // it.
    StartupServices *services = nullptr; // the fixture's s, seen as what it is
    // Filled by the lambda from answerUpdateCheck; the two tests that install their own https
    // lambda only count calls here, so httpsUrl and httpsLimit stay as init left them.
    int httpsCalls = 0;
    QUrl httpsUrl;
    int httpsLimit = 0;

    // Application start-up up to the window's open event; the splash runs for real (short period).
    void startApplication(bool vmrun);
    void answerUpdateCheck(int status, const QByteArray &body);
    // Size of the window beyond its content area; adding it to the content's maximum gives the
    // window's maximum, which geometry compares with a screen's available size.
    QSize chrome() const { return window->geometry().size() - window->ContentSize(); }
    // Returns matching messages in the order they were recorded; an empty list means no box with
    // that text came.
    QList<TestServices::Message> messagesWithText(const QString &text) const;
};

// Runs before every test function and data row; the test object lives across them, so every
// recorded value must be reset here.
void TestStartup::init()
{
    // Must come before answerUpdateCheck, which installs its lambda into these services.
    services = &prepare<StartupServices>();
    httpsCalls = 0;
    httpsUrl.clear();
    httpsLimit = 0;
    // Default answer: the server's version is the program's own.
    answerUpdateCheck(
        200, versionText(BuildConfig::VersionMajor, BuildConfig::VersionMinor, BuildConfig::VersionPatch).toLatin1());
}

void TestStartup::cleanup()
{
    // The fixture is torn down first, then the pointer is cleared so a stale one cannot be used by
    // the next test.
    tearDown();
    services = nullptr;
}

void TestStartup::startApplication(bool vmrun)
{
    // start takes whether vmrun is present; false makes Event_Open follow the path that asks about
    // the missing vmrun.
    start(vmrun);
    // The queued handler runs each dialog with its own exec, so the first dialog during start-up,
    // the About_Window in geometry, runs a real modal loop; tests that clear this queue replace
    // it.
    services->dialogHandlers.enqueue([](QDialog &dialog) { return dialog.exec(); });
}

// Replaces the HTTPS service so each call records its URL and limit and answers with the given
// status and body, marked as answered.
void TestStartup::answerUpdateCheck(int status, const QByteArray &body)
{
    // status and body are captured by value, so the answer does not depend on the caller's
    // arguments outliving this call.
    services->https = [this, status, body](const QUrl &url, int limit,
                                           std::function<void(const Services::HttpsAnswer &)> done) {
        ++httpsCalls;
        httpsUrl = url;
        httpsLimit = limit;
        // The 10 ms single shot makes done run from the event loop after the call has returned, as
        // a real network answer would.
        QTimer::singleShot(10, [done, status, body] { done(Services::HttpsAnswer{true, status, body}); });
    };
}

QList<TestServices::Message> TestStartup::messagesWithText(const QString &text) const
{
    QList<TestServices::Message> found;
    // Exact, case-sensitive text comparison over every recorded message.
    for (const TestServices::Message &message : services->messages)
        if (message.text == text)
            found << message;
    return found;
}

// Each row describes screens, an optional saved rectangle and a start condition, then the expected
// full-screen state, maximum, content size and placement.
void TestStartup::geometry_data()
{
    using Screens = QList<QRect>; // pairs: full area, available area
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<QRect>("saved");     // null: no saved window; -1 x 4: full screen
    QTest::addColumn<QString>("start");   // "", or what keeps the start from reading the saved place
    QTest::addColumn<int>("maximumFrom"); // screen whose available size becomes the window's maximum, -1: design
    QTest::addColumn<QRect>("expected");  // the window's rectangle; null: only its size is checked
    QTest::addColumn<QSize>("content");
    QTest::addColumn<bool>("fullScreen");

    // Screens come as full area then available area; in two, the second screen starts at x 1024
    // and loses 30 pixels of height to its bar, 1080 minus 1050.
    const Screens wide{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)};
    const Screens dockLeft100{QRect(0, 0, 1440, 900), QRect(100, 25, 1340, 875)};
    const Screens dockLeft150{QRect(0, 0, 1440, 900), QRect(150, 25, 1290, 875)};
    const Screens small{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)};
    const Screens tiny{QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)};
    const Screens hd{QRect(0, 0, 1920, 1080), QRect(0, 27, 1920, 1053)};
    const Screens two{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), QRect(1024, 0, 1920, 1080),
                      QRect(1024, 0, 1920, 1050)};

    // A null expected rectangle with content width 1200 makes geometry check a centred frame: on
    // 1440 wide screens the left edge is (1440 - 1200) / 2 = 120.
    QTest::newRow("1440 wide, no dock: twice the height, centred")
        << wide << QRect() << "" << 0 << QRect() << QSize(1200, 600) << false;
    QTest::newRow("available area from the screen's top") << Screens{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900)}
                                                          << QRect() << "" << 0 << QRect() << QSize(1200, 600) << false;
    QTest::newRow("available area below a bar of 30") << Screens{QRect(0, 0, 1440, 900), QRect(0, 30, 1440, 870)}
                                                      << QRect() << "" << 0 << QRect() << QSize(1200, 600) << false;
    QTest::newRow("saved rectangle that does not fit, below a bar of 30")
        << Screens{QRect(0, 0, 1440, 900), QRect(0, 30, 1440, 870)} << QRect(100, 30, 1000, 700) << "" << 0
        << QRect(120, -1, 1200, -1) << QSize(1200, 600) << false;
    QTest::newRow("1440 wide, dock of 100 at the side")
        << dockLeft100 << QRect() << "" << 0 << QRect() << QSize(1200, 600) << false;
    // By these rows, an available width of 1340 still gives 1200 by 600 content, while 1290 keeps
    // the 800 by 600 design size.
    QTest::newRow("1440 wide, dock of 150 at the side keeps the width")
        << dockLeft150 << QRect() << "" << 0 << QRect() << QSize(800, 600) << false;
    QTest::newRow("1024 wide keeps the width") << small << QRect() << "" << 0 << QRect() << QSize(800, 600) << false;
    // maximumFrom -1: on an 800 by 600 screen the content's maximum is checked to stay at its
    // design size of 800 by 600.
    QTest::newRow("screen no larger than the window: maximum stays")
        << tiny << QRect() << "" << -1 << QRect() << QSize(800, 600) << false;
    // A saved rectangle inside the available area is taken as it is; content is left unchecked,
    // which QSize() marks.
    QTest::newRow("saved rectangle that fits")
        << hd << QRect(100, 100, 1000, 760) << "" << 0 << QRect(100, 100, 1000, 760) << QSize() << false;
    // Saved rectangles that touch or fill an available edge fall back to the computed place: on
    // the 1920 wide screen the centred left is (1920 - 1200) / 2 = 360.
    QTest::newRow("saved left edge on the available left edge")
        << hd << QRect(0, 100, 1000, 760) << "" << 0 << QRect(360, -1, 1200, -1) << QSize(1200, 600) << false;
    QTest::newRow("saved top edge on the available top edge")
        << hd << QRect(100, 27, 1000, 760) << "" << 0 << QRect(360, -1, 1200, -1) << QSize(1200, 600) << false;
    QTest::newRow("saved rectangle fills the available area")
        << hd << QRect(0, 27, 1920, 1053) << "" << 0 << QRect(360, -1, 1200, -1) << QSize(1200, 600) << false;
    QTest::newRow("saved rectangle reaching the right edge")
        << hd << QRect(920, 100, 1000, 760) << "" << 0 << QRect(360, -1, 1200, -1) << QSize(1200, 600) << false;
    // The saved rectangle lies on the second screen, so the maximum must equal that screen's
    // available size of 1920 by 1050.
    QTest::newRow("saved rectangle on the second screen")
        << two << QRect(1100, 50, 1200, 800) << "" << 1 << QRect(1100, 50, 1200, 800) << QSize() << false;
    QTest::newRow("-1 in only some columns is no full screen")
        << hd << QRect(-1, -1, 1000, 760) << "" << 0 << QRect(360, -1, 1200, -1) << QSize(1200, 600) << false;
    // Only all four values at -1 mean full screen; with fullScreen true the test returns right
    // after the common checks.
    QTest::newRow("all four -1: full screen")
        << hd << QRect(QPoint(-1, -1), QSize(-1, -1)) << "" << 0 << QRect() << QSize() << true;
    // Both start conditions keep a saved rectangle that would fit from being used, so the computed
    // place at 360 is expected.
    QTest::newRow("lock cannot be made: saved geometry unread")
        << hd << QRect(100, 100, 1000, 760) << "lock cannot be made" << 0 << QRect(360, -1, 1200, -1)
        << QSize(1200, 600) << false;
    QTest::newRow("Shift held: saved geometry ignored") << hd << QRect(100, 100, 1000, 760) << "Shift held" << 0
                                                        << QRect(360, -1, 1200, -1) << QSize(1200, 600) << false;
}

// Sets up screens, saved state and start condition, runs start-up through Event_Open, then checks
// title, dialogs, full screen, maximum, content size and placement in that order.
void TestStartup::geometry()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, saved);
    QFETCH(QString, start);
    QFETCH(int, maximumFrom);
    QFETCH(QRect, expected);
    QFETCH(QSize, content);
    QFETCH(bool, fullScreen);

    // Screens are read two rectangles at a time; a trailing unpaired rectangle would be ignored by
    // the i + 1 bound.
    services->screenList.clear();
    for (int i = 0; i + 1 < screens.size(); i += 2)
        services->screenList.append({screens.at(i), screens.at(i + 1)});
    // Shift is pressed only for its row; every other row starts with it released.
    services->shift = start == QLatin1String("Shift held");
    // Rows with a null saved rectangle write no database, so start-up finds nothing saved.
    if (!saved.isNull()) {
        const SavedWindow row{saved.x(), saved.y(), saved.width(), saved.height()};
        QCOMPARE(SettingsDatabase::Write(services->appData, {}, {}, row), SettingsDatabase::WriteResult::Ok);
    }
    if (start == QLatin1String("lock cannot be made")) // a folder in its place: the run reads nothing
        QVERIFY(QDir().mkpath(SettingsDatabase::LockPath(services->appData)));
    startApplication(true);
    // Event_Open runs the whole start-up, splash included, and returns when it is over, so the
    // checks below see the settled window.
    window->Event_Open();

    QVERIFY(window->isVisible());
    // Once opened the title is the build's version text; a start that stops early leaves
    // FixedTexts::Title, as secondInstanceDoesNothing checks.
    QCOMPARE(window->windowTitle(), QStringLiteral(ZELQUORN_VERSION));
    QCOMPARE(window->isFullScreen(), fullScreen);
    QVERIFY(services->unexpected.isEmpty());
    // Exactly one dialog, the About_Window, may come during a normal start; anything unexpected
    // would also land in services->unexpected.
    QCOMPARE(services->dialogsShown, QList<QString>{QStringLiteral("About_Window")});
    if (fullScreen)
        return;

    // Content maximum plus chrome; for the 1920 by 1080 screen this must equal the available 1920
    // by 1053.
    const QSize maximum = window->Content()->maximumSize() + chrome();
    if (maximumFrom < 0)
        QCOMPARE(window->Content()->maximumSize(), QSize(800, 600));
    else
        QCOMPARE(maximum, services->screenList.at(maximumFrom).available.size());
    if (content.isValid())
        QCOMPARE(window->ContentSize(), content);
    const QRect actual = window->geometry();
    // Rows giving only the content size still check centring: for screen width 1440 this builds
    // QRect(120, -1, 1200, -1).
    if (expected.isNull() && content.width() == 1200) // twice the height stands centred across screen 0
        expected = QRect((services->screenList.first().geometry.width() - 1200) / 2, -1, 1200, -1);
    // Rows with neither a placement nor 1200 wide content check only the size.
    if (expected.isNull())
        return;
    if (expected.height() == -1) { // only left and width given: start-up's own place, not a saved one
        // What is placed is the frame, title bar included: it stands inside screen 0's available
        // area, with its top at that area's top.
        const QRect frame = window->frameGeometry();
        const QRect available = services->screenList.first().available;
        QCOMPARE(frame.y(), available.y());
        QCOMPARE(frame.x(), expected.x());
        // On failure the message prints the frame as left,top widthxheight.
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                                           .arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())));
        // Only width is compared for the window itself; the frame adds the title bar, so its
        // height differs from the window's.
        QCOMPARE(actual.width(), expected.width());
        return;
    }
    // Taken saved rectangles must come back exactly, position and size.
    QCOMPARE(actual, expected);
}

// Saved values that a damaged or edited file may hold; sums past the int limits must not wrap round
// into a rectangle that seems to fit.
void TestStartup::savedRectangleAtTheLimits_data()
{
    // One saved rectangle per row; taken tells whether start-up may use it.
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("taken");

    // Max is 2147483647; left 2147483600 plus width 1000 gives 2147484600, which an int sum would
    // wrap to a negative value.
    constexpr int Max = std::numeric_limits<int>::max();
    constexpr int Min = std::numeric_limits<int>::min();
    QTest::newRow("left near the int maximum") << 2147483600 << 100 << 1000 << 700 << false;
    QTest::newRow("top near the int maximum") << 100 << 2147483600 << 1000 << 700 << false;
    QTest::newRow("left and top at the int maximum, size 1") << Max << Max << 1 << 1 << false;
    QTest::newRow("all at the int maximum") << Max << Max << Max << Max << false;
    QTest::newRow("left at the int minimum") << Min << 100 << 1000 << 700 << false;
    // A width of Min with left -100 would wrap to a large positive right edge if summed in int.
    QTest::newRow("width at the int minimum left of the origin") << -100 << 100 << Min << 700 << false;
    // Left -1800 with width 1000 ends at -800, wholly inside the second screen that spans -1920 to
    // 0.
    QTest::newRow("on the screen left of the origin") << -1800 << 100 << 1000 << 700 << true;
    // Zero sizes are taken; the window then grows to its own minimum, which the test allows for.
    QTest::newRow("zero sizes") << 100 << 100 << 0 << 0 << true;
}

// Two side-by-side screens, the second left of the origin, so negative positions can still be on
// screen.
void TestStartup::savedRectangleAtTheLimits()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, taken);

    // The second screen spans x -1920 to 0 with the same 27 pixel bar as the first.
    services->screenList = {{QRect(0, 0, 1920, 1080), QRect(0, 27, 1920, 1053)},
                            {QRect(-1920, 0, 1920, 1080), QRect(-1920, 27, 1920, 1053)}};
    QCOMPARE(SettingsDatabase::Write(services->appData, {}, {}, SavedWindow{left, top, width, height}),
             SettingsDatabase::WriteResult::Ok);
    startApplication(true);
    window->Event_Open();

    QVERIFY(window->isVisible());
    QVERIFY(!window->isFullScreen());
    const QRect actual = window->geometry();
    // Taken rectangles are judged by top and size only, since the left may be moved by the
    // platform.
    if (taken) {
        // The offscreen platform nudges a window left of the origin; top and size say it was taken.
        QCOMPARE(actual.y(), top);
        // expandedTo raises each dimension to the window's minimum, e.g. 0 by 0 becomes that
        // minimum.
        QCOMPARE(actual.size(), QSize(width, height).expandedTo(window->minimumSize()));
    } else { // the computed place: twice the height; the frame at the centred left and the available top
        QCOMPARE(window->ContentSize(), QSize(1200, 600));
        // 360 is (1920 - 1200) / 2 and 27 is the available area's top on the first screen.
        QCOMPARE(window->frameGeometry().topLeft(), QPoint(360, 27));
    }
}

// A settings file of 4096 'x' bytes must yield one caution message, shown after the window, with
// the computed geometry kept and the unreadable flag set.
void TestStartup::unreadableDatabaseShowsWindowThenCaution()
{
    services->screenList = {{QRect(0, 0, 1920, 1080), QRect(0, 27, 1920, 1053)}};
    // The database file is written at appData/Zelquorn/Zelquorn.db so start-up finds it where it
    // looks.
    QDir().mkpath(services->appData + QStringLiteral("/Zelquorn"));
    QFile file(services->appData + QStringLiteral("/Zelquorn/Zelquorn.db"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    startApplication(true);
    window->Event_Open();
    // Exactly one caution with that text: the failure is reported once.
    const auto caution = messagesWithText(CannotOpenMessage);
    QCOMPARE(caution.size(), 1);
    QVERIFY(caution.first().caution);
    // The first message box, with the window already shown.
    QCOMPARE(services->messages.first().text, CannotOpenMessage);
    QVERIFY(services->windowVisible.first());
    QCOMPARE(window->ContentSize(), QSize(1200, 600)); // the computed geometry stays
    // The application remembers the unreadable state after start-up.
    QVERIFY(app->SettingsUnreadable_Boolean);
}

// With Quiting_Boolean already set, Event_Open must return without showing the window, setting the
// title, showing messages or dialogs, or starting the update check.
void TestStartup::secondInstanceDoesNothing()
{
    startApplication(true);
    // No dialog handler is queued, so the test relies on no dialog being requested at all.
    services->dialogHandlers.clear();
    app->Quiting_Boolean = true;
    window->Event_Open();
    QVERIFY(!window->isVisible());
    QCOMPARE(window->windowTitle(), FixedTexts::Title);
    QVERIFY(services->messages.isEmpty());
    QVERIFY(services->dialogsShown.isEmpty());
    QCOMPARE(httpsCalls, 0);
}

void TestStartup::vmrunPresent_data()
{
    QTest::addColumn<bool>("withMachine");
    QTest::newRow("empty list: hint, buttons off") << false;
    QTest::newRow("machines: guest login notice, buttons on") << true;
}

// vmrun is present; the one informational message depends on whether the list has a machine, and
// six machine buttons follow the list while Add and Help stay on.
void TestStartup::vmrunPresent()
{
    QFETCH(bool, withMachine);
    startApplication(true);
    // The row is added before Event_Open so start-up sees a non-empty list.
    if (withMachine)
        window->VM_Listbox()->AddRow({QString(), QStringLiteral("VM"), QStringLiteral("~/VM.vmx"), QString()});
    window->Event_Open();
    QVERIFY(services->unexpected.isEmpty());
    // Exactly one message, neither caution nor question, and exactly one update check.
    QCOMPARE(services->messages.size(), 1);
    QCOMPARE(services->messages.first().text, withMachine ? GuestLoginNotice : EmptyListHint);
    QVERIFY(!services->messages.first().caution);
    QVERIFY(!services->messages.first().question);
    QCOMPARE(httpsCalls, 1);

    Zelquorn_Toolbar *toolbar = window->My_Toolbar();
    // Each caption must be in ToolButton_Dictionary, so a missing entry fails by name instead of
    // looking up a default value.
    for (const char *caption : {"Edit", "Update", "Pause", "Stop", "Start", "Run"}) {
        QVERIFY2(window->ToolButton_Dictionary.contains(QString::fromLatin1(caption)), caption);
        QCOMPARE(toolbar->Item(window->ToolButton_Dictionary.value(QString::fromLatin1(caption)))->isEnabled(),
                 withMachine);
    }
    for (const char *caption : {"Add", "Help"})
        QVERIFY(toolbar->Item(window->ToolButton_Dictionary.value(QString::fromLatin1(caption)))->isEnabled());
}

void TestStartup::vmrunMissingNo_data()
{
    QTest::addColumn<bool>("savedMachine");
    QTest::newRow("empty list") << false;
    QTest::newRow("a saved machine") << true;
}

// vmrun is missing and the user answers No: start-up continues with stop, start and run
// unavailable from the first Show on, even after machines are added.
void TestStartup::vmrunMissingNo()
{
    QFETCH(bool, savedMachine);
    // A saved machine and window are written so start-up loads one row into the list.
    if (savedMachine) {
        SavedVM vm;
        vm.Path = QStringLiteral("/vms/a.vmx");
        vm.Name = QStringLiteral("a.vmx");
        vm.DisplayPath = QStringLiteral("/vms");
        vm.DisplayName = QStringLiteral("a");
        QCOMPARE(SettingsDatabase::Write(services->appData, {}, {vm}, SavedWindow{10, 20, 900, 700}),
                 SettingsDatabase::WriteResult::Ok);
    }
    startApplication(false);
    // The No answer is queued before Event_Open, which asks the vmrun question.
    services->answers.enqueue(false);
    // Nothing that can be stopped, started or run may show as possible, not even behind the splash.
    QStringList enabledAtShow;
    // The check captures enabledAtShow by reference and notes any stop, start or run button or
    // command that is already enabled when the window is first shown.
    FirstShow firstShow([&] {
        for (const char *caption : {"Stop", "Start", "Run"}) {
            if (tool(QString::fromLatin1(caption))->isEnabled())
                enabledAtShow.append(QString::fromLatin1(caption));
        }
        for (QAction *item : {window->CommandStop(), window->CommandStart(), window->CommandRun()}) {
            if (item->isEnabled())
                enabledAtShow.append(item->objectName());
        }
    });
    // The filter lives on this stack frame, so it is removed right after Event_Open, before the
    // test ends.
    window->installEventFilter(&firstShow);
    window->Event_Open();
    window->removeEventFilter(&firstShow);
    QVERIFY(firstShow.seen);
    // Joining gives an empty string only when nothing was enabled; otherwise the failure names the
    // culprits.
    QCOMPARE(enabledAtShow.join(QStringLiteral(", ")), QString());
    QCOMPARE(window->VM_Listbox()->ListCount(), savedMachine ? 1 : 0);
    QVERIFY(services->unexpected.isEmpty());
    QCOMPARE(services->messages.size(), 1);
    QCOMPARE(services->messages.first().text, VmrunMissing);
    QVERIFY(services->messages.first().caution);
    QVERIFY(services->messages.first().question);
    QVERIFY(services->openedUrls.isEmpty());
    QVERIFY(window->isVisible());
    QCOMPARE(httpsCalls, 1); // the update check still runs
    QVERIFY(window->Add_MenuItem);
    bool found = false;
    // Only the item titled Remote Hosts is disabled; every other non-separator item of the Add
    // menu must be enabled.
    for (QAction *item : window->Add_MenuItem->actions()) {
        if (item->text() == QLatin1String("Remote Hosts")) {
            found = true;
            QVERIFY(!item->isEnabled());
        } else if (!item->isSeparator()) {
            QVERIFY(item->isEnabled());
        }
    }
    QVERIFY(found);

    // Nothing can be stopped, started or run without vmrun, also once machines are added; the other
    // machine buttons follow the list as ever.
    Zelquorn_Toolbar *toolbar = window->My_Toolbar();
    // Looks up a toolbar item by caption through ToolButton_Dictionary.
    auto button = [&](const char *caption) {
        return toolbar->Item(window->ToolButton_Dictionary.value(QString::fromLatin1(caption)));
    };
    // machines says whether the list holds rows; Edit, Update and Pause and the Update command
    // follow it, while Stop, Start and Run stay off in both cases.
    auto checkButtons = [&](bool machines) {
        for (const char *caption : {"Edit", "Update", "Pause"})
            QVERIFY2(button(caption)->isEnabled() == machines, caption);
        for (const char *caption : {"Add", "Help"})
            QVERIFY2(button(caption)->isEnabled(), caption);
        for (const char *caption : {"Stop", "Start", "Run"})
            QVERIFY2(!button(caption)->isEnabled(), caption);
        for (QAction *item : {window->CommandStop(), window->CommandStart(), window->CommandRun()})
            QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
        QCOMPARE(window->CommandUpdate()->isEnabled(), machines);
    };
    checkButtons(savedMachine);
    window->VM_Listbox()->AddRow({QString(), QStringLiteral("b"), QStringLiteral("/vms"), QString()});
    // FinishAdding receives true exactly when the list was empty before this row.
    window->FinishAdding(!savedMachine);
    checkButtons(true);
}

// Answering Yes opens the vmrun download URL, shows the rerun notice, keeps the window hidden,
// quits once and skips the update check.
void TestStartup::vmrunMissingYes()
{
    startApplication(false);
    services->answers.enqueue(true);
    window->Event_Open();
    QVERIFY(services->unexpected.isEmpty());
    QCOMPARE(services->messages.size(), 2);
    QCOMPARE(services->messages.at(0).text, VmrunMissing);
    QCOMPARE(services->messages.at(1).text, RerunNotice);
    QVERIFY(!services->messages.at(1).caution);
    QCOMPARE(services->openedUrls, QList<QUrl>{QUrl(QString::fromLatin1(BuildConfig::VmrunDownloadUrl))});
    QVERIFY(!window->isVisible());
    QVERIFY(app->Quiting_Boolean);
    QCOMPARE(services->quitRequests, 1);
    QCOMPARE(httpsCalls, 0);
}

// Rows pair an HTTP status and body with whether a new-version offer must come.
void TestStartup::updateCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("offered");

    // Rows are built from the build's own version numbers, so they stay valid whatever that
    // version is.
    const int major = BuildConfig::VersionMajor, minor = BuildConfig::VersionMinor, patch = BuildConfig::VersionPatch;
    auto text = [](int a, int b, int c) { return versionText(a, b, c).toLatin1(); };
    QTest::newRow("newer patch") << 200 << text(major, minor, patch + 1) << true;
    QTest::newRow("newer minor, two digits") << 200 << text(major, minor + 10, 0) << true;
    QTest::newRow("newer major, line end after it") << 200 << text(major + 1, 0, 0) + "\n" << true;
    QTest::newRow("same") << 200 << text(major, minor, patch) << false;
    QTest::newRow("older") << 200 << text(major - 1, minor, patch) << false;
    // Removing the dots would make 0.99.0 (990) look newer than 1.0.0 (100).
    QTest::newRow("older with more digits") << 200 << text(major - 1, 99, 0) << false;
    QTest::newRow("newer text, status 404") << 404 << text(major + 1, 0, 0) << false;
    QTest::newRow("newer text, status 204") << 204 << text(major + 1, 0, 0) << false;
    QTest::newRow("non-numeric") << 200 << QByteArray("<html>not found</html>") << false;
    QTest::newRow("empty") << 200 << QByteArray() << false;
    // The body is the newer version followed by 100000 spaces; no offer is expected.
    QTest::newRow("oversized") << 200 << text(major + 1, 0, 0) + QByteArray(100000, ' ') << false;
    QTest::newRow("four numbers") << 200 << text(major + 1, 0, 0) + ".1" << false;
    // Eleven digits are more than an int can hold, so this body must not produce an offer.
    QTest::newRow("huge number") << 200 << QByteArray("99999999999") << false;
    // Missing minor and patch count as 0; blanks may lead and any other text may follow.
    const QByteArray newerMajor = QByteArray::number(major + 1);
    QTest::newRow("newer major alone") << 200 << newerMajor << true;
    QTest::newRow("newer minor, no patch")
        << 200 << QByteArray::number(major) + "." + QByteArray::number(minor + 1) << true;
    QTest::newRow("same major and minor")
        << 200 << QByteArray::number(major) + "." + QByteArray::number(minor) << false;
    QTest::newRow("blanks before, suffix after") << 200 << " \t" + text(major + 1, 0, 0) + "-beta" << true;
    // Each of these rows starts with a newer major yet must give no offer, because of the
    // malformed text after or before it.
    QTest::newRow("trailing dot") << 200 << newerMajor + ".0." << false;
    QTest::newRow("empty number") << 200 << newerMajor + "..1" << false;
    QTest::newRow("seven digits") << 200 << newerMajor + ".0.0000001" << false;
    QTest::newRow("sign") << 200 << "+" + newerMajor << false;
    QTest::newRow("blank inside") << 200 << newerMajor + ". 1" << false;
}

// Each row's answer comes through the fake HTTPS call; the test checks the call, its limit and
// whether exactly one offer question came.
void TestStartup::updateCheck()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, offered);
    // The update check period is set to 5000 and must reach the HTTPS call as its limit.
    services->periods.insert(int(Services::Period::UpdateCheck), 5000);
    answerUpdateCheck(status, body);
    startApplication(true);
    // A machine row is added before start, and No is queued for any question that comes.
    window->VM_Listbox()->AddRow({QString(), QStringLiteral("VM"), QStringLiteral("~/VM.vmx"), QString()});
    services->answers.enqueue(false);
    window->Event_Open();

    QCOMPARE(httpsCalls, 1);
    // The check must ask for this exact URL, over https.
    QCOMPARE(httpsUrl, QUrl(QStringLiteral("https://updates.zelquorn.invalid/zelquorn/version.txt")));
    QCOMPARE(httpsUrl.scheme(), QStringLiteral("https"));
    QCOMPARE(httpsLimit, 5000);
    const auto offers = messagesWithText(NewVersionOffer);
    QCOMPARE(offers.size(), offered ? 1 : 0);
    if (offered) {
        QVERIFY(offers.first().question);
        QVERIFY(!offers.first().caution);
        QVERIFY(services->unexpected.isEmpty());
    }
    // No URL may open, as the only queued answer is No.
    QVERIFY(services->openedUrls.isEmpty()); // answered No
    QVERIFY(window->isVisible());
}

// With a 100 ms limit and no answer, Event_Open must still return; an answer arriving afterwards
// must not produce an offer.
void TestStartup::updateCheckWithoutAnswerEndsAtTheLimit()
{
    services->periods.insert(int(Services::Period::UpdateCheck), 100);
    std::function<void(const Services::HttpsAnswer &)> late;
    // The callback is stored by reference into late and not called, so the answer never comes
    // within the limit.
    services->https = [&late, this](const QUrl &, int, std::function<void(const Services::HttpsAnswer &)> done) {
        ++httpsCalls;
        late = std::move(done); // never answers in time
    };
    startApplication(true);
    window->Event_Open(); // returns once the limit has passed
    QCOMPARE(httpsCalls, 1);
    QVERIFY(late);
    late(Services::HttpsAnswer{true, 200, "99.0.0"}); // too late: dropped
    QVERIFY(messagesWithText(NewVersionOffer).isEmpty());
    QVERIFY(services->unexpected.isEmpty());
}

// The window closes 20 ms into the update wait and a newer version answers at 60 ms; start-up must
// quit once and show no offer.
void TestStartup::quitDuringUpdateWaitStopsStartUp()
{
    services->periods.insert(int(Services::Period::UpdateCheck), 5000);
    std::function<void(const Services::HttpsAnswer &)> pending;
    services->https = [&pending, this](const QUrl &, int, std::function<void(const Services::HttpsAnswer &)> done) {
        ++httpsCalls;
        pending = std::move(done);
        // The user closes the window while the check waits; the newer version arrives afterwards.
        QTimer::singleShot(20, window, [this] { window->close(); });
        QTimer::singleShot(60, [&pending] { pending(Services::HttpsAnswer{true, 200, "99.0.0"}); });
    };
    startApplication(true);
    window->Event_Open();
    QCOMPARE(httpsCalls, 1);
    QVERIFY(app->Quiting_Boolean);
    QCOMPARE(services->quitRequests, 1);
    QVERIFY(messagesWithText(NewVersionOffer).isEmpty());
    QVERIFY(services->openedUrls.isEmpty());
    QVERIFY(services->unexpected.isEmpty());
}

// The splash's dialog handler closes the window before running the dialog, so the quit happens
// while the splash is up.
void TestStartup::quitDuringSplashStopsStartUp()
{
    startApplication(false);
    services->dialogHandlers.clear();
    // The default handler is cleared first, so this one is the only handler queued.
    services->dialogHandlers.enqueue([this](QDialog &dialog) {
        window->close(); // the quit sequence runs while the splash is up
        return dialog.exec();
    });
    window->Event_Open();
    // After the quit no vmrun question is asked and no update check starts, although vmrun is
    // absent.
    QVERIFY(app->Quiting_Boolean);
    QVERIFY(services->messages.isEmpty()); // no vmrun question
    QCOMPARE(httpsCalls, 0);
}

// Event_CancelClose(true) alone must not quit; a real close must set Quiting_Boolean and request
// the quit exactly once.
void TestStartup::closingTheWindowQuits()
{
    startApplication(true);
    window->Event_Open();
    QVERIFY(!window->Event_CancelClose(true)); // part of a quit already under way: nothing more
    QVERIFY(!app->Quiting_Boolean);
    QCOMPARE(services->quitRequests, 0);
    // close returns true, so the close was accepted.
    QVERIFY(window->close());
    QVERIFY(app->Quiting_Boolean);
    QCOMPARE(services->quitRequests, 1);
}

// Each row gives the raw server reply and what the callback must receive.
void TestStartup::productionGetAgainstLocalServer_data()
{
    QTest::addColumn<QByteArray>("response"); // written once the request has arrived; empty: silence
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // Content-Length 6 matches the body "1.2.4" plus its line end.
    QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n1.2.4\n")
                         << true << 200 << QByteArray("1.2.4\n");
    QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\nConnection: close\r\n\r\nno\n")
                         << true << 404 << QByteArray("no\n");
    // An empty reply means the server never writes, so the 300 ms limit must end the call
    // unanswered.
    QTest::newRow("no answer within the limit") << QByteArray() << false << 0 << QByteArray();
    const QByteArray big(200000, '7');
    // The body of 200000 bytes must come back cut to its first 64 * 1024 = 65536 bytes.
    QTest::newRow("oversized body is cut")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n") + big << true << 200
        << big.left(64 * 1024);
}

// Runs the real GET against a local server, checks a single callback with the expected answer,
// then checks that a closed port also reports once as unanswered.
void TestStartup::productionGetAgainstLocalServer()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, answered);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // Listens on localhost at a free port chosen by the system; serverPort gives it for the URL.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> clients;
    // Sockets are owned by the server, so they are kept in clients only for reference.
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *client = server.nextPendingConnection();
        clients << client;
        connect(client, &QTcpSocket::readyRead, client, [client, response] {
            // The reply is sent only when a read chunk holds the blank line that ends the request
            // headers; an empty response never replies, leaving the client to time out.
            if (!client->readAll().contains("\r\n\r\n") || response.isEmpty())
                return;
            client->write(response);
            client->disconnectFromHost();
        });
    });

    // The real services, not the fake ones, so the actual HTTP code path runs.
    ProductionServices production;
    bool done = false;
    int calls = 0;
    Services::HttpsAnswer result;
    // Plain http to the local port, since the local server speaks no TLS.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/version.txt").arg(server.serverPort()));
    // The callback counts calls, so a second call after the 300 ms limit would show in calls.
    production.httpsGet(url, 300, [&](const Services::HttpsAnswer &answer) {
        ++calls;
        done = true;
        result = answer;
    });
    // Started after the request's own limit and longer: once it fires, that limit has passed too.
    QTimer limit;
    // A precise single shot of 600 ms, twice the request's limit, so its end proves that limit has
    // passed.
    limit.setTimerType(Qt::PreciseTimer);
    limit.setSingleShot(true);
    limit.start(600);
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    QCOMPARE(result.answered, answered);
    QCOMPARE(result.status, status);
    QCOMPARE(result.body, body);
    QTRY_VERIFY_WITH_TIMEOUT(!limit.isActive(), 5000); // past the limit: no second call
    QCOMPARE(calls, 1);

    // A closed port: no answer, reported once.
    server.close();
    bool refused = false;
    production.httpsGet(url, 300, [&](const Services::HttpsAnswer &answer) {
        refused = true;
        QVERIFY(!answer.answered);
    });
    QTRY_VERIFY_WITH_TIMEOUT(refused, 5000);
}

// Creates the application object the tests need and runs every slot of TestStartup.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
