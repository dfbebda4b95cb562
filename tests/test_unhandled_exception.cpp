#include "app/SettingsDatabase.h"
#include "app/ZelquornQApplication.h"
#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/FixedTexts.h"
#include "support/TestServices.h"

#include <QDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <syslog.h>
#include <system_error>

namespace {
const QString Prefix = FixedTexts::UnhandledExceptionPrefix;

// Throws whatever it is told to when an event reaches it.
class Thrower : public QObject
{
public:
    std::function<void()> raise;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User && raise)
            raise();
        return QObject::event(e);
    }
};

// Fails as the platform would while the open event runs.
class FailingKeyboard : public TestServices
{
public:
    bool shiftHeld() override { throw std::system_error(EIO, std::generic_category(), "keyboard state"); }
};
} // namespace

// The program's own application object is in charge here, as in the program, so every exception
// passes the same notify() that the program's events pass.
class TestUnhandledException : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loggedOnceThenLeftToTheToolkit_data();
    void loggedOnceThenLeftToTheToolkit();
    void nestedDeliveryLogsOnce();
    void failureInTheOpenEvent_data();
    void failureInTheOpenEvent();
};

void TestUnhandledException::loggedOnceThenLeftToTheToolkit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");
    QTest::newRow("runtime error, blanks trimmed") << "runtime" << Prefix + QStringLiteral("0 disk gone");
    QTest::newRow("system error keeps its number")
        << "system" << Prefix + QStringLiteral("28 write: No space left on device");
    QTest::newRow("not a standard exception") << "other" << Prefix + QStringLiteral("0 ");
}

void TestUnhandledException::loggedOnceThenLeftToTheToolkit()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    TestServices services;
    Zelquorn_Application app(services);
    Thrower thrower;
    thrower.raise = [kind] {
        if (kind == QLatin1String("runtime"))
            throw std::runtime_error("  disk gone \n");
        if (kind == QLatin1String("system"))
            throw std::system_error(ENOSPC, std::generic_category(), "write");
        throw 42;
    };
    bool reachedToolkit = false;
    try {
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event);
    } catch (...) {
        reachedToolkit = true; // not swallowed: the toolkit's own handling follows
    }
    QVERIFY(reachedToolkit);
    QCOMPARE(services.logLines.size(), 1);
    QCOMPARE(services.logLines[0].first, LOG_ERR);
    QCOMPARE(services.logLines[0].second, line);
}

void TestUnhandledException::nestedDeliveryLogsOnce()
{
    TestServices services;
    Zelquorn_Application app(services);
    Thrower inner, outer;
    inner.raise = [] { throw std::runtime_error("inner"); };
    outer.raise = [&inner] {
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&inner, &event);
    };
    try {
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&outer, &event);
        QFAIL("the exception was swallowed");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("inner"));
    }
    QCOMPARE(services.logLines.size(), 1);
    QCOMPARE(services.logLines[0].second, Prefix + QStringLiteral("0 inner"));
}

// A failure while the open event runs reaches the log and the toolkit, and leaves no window and
// no quit behind. A lock that cannot be made at all is no such failure, nor another instance: the
// program comes up as it does without a usable data folder.
void TestUnhandledException::failureInTheOpenEvent_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QRegularExpression>("line"); // the log line of a failure that escapes
    QTest::newRow("keyboard state unreadable")
        << "keyboard"
        << QRegularExpression(QRegularExpression::anchoredPattern(
               QRegularExpression::escape(Prefix + QStringLiteral("5 keyboard state: Input/output error"))));
    QTest::newRow("lock that cannot be made is no failure and no second instance") << "lock" << QRegularExpression();
}

void TestUnhandledException::failureInTheOpenEvent()
{
    QFETCH(QString, failure);
    QFETCH(QRegularExpression, line);
    const bool escapes = !line.pattern().isEmpty();
    std::unique_ptr<TestServices> services;
    if (failure == QLatin1String("keyboard")) {
        services = std::make_unique<FailingKeyboard>();
    } else {
        services = std::make_unique<TestServices>();
        // The window's start without vmrun: the splash, then the download question.
        services->dialogHandlers.enqueue([](QDialog &) { return int(QDialog::Rejected); });
        services->answers.enqueue(false);
    }
    Zelquorn_Application app(*services);
    PostOpenEvents(app);
    // For the lock, a full disk: the lock file is made, but its owner's details cannot be written.
    struct rlimit previous;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
    const struct rlimit noWrites = {0, previous.rlim_max};
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    if (failure == QLatin1String("lock"))
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &noWrites) == 0);
    bool reachedToolkit = false;
    try {
        QCoreApplication::sendPostedEvents(&app);
    } catch (const std::system_error &) {
        reachedToolkit = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previousHandler);
    QCOMPARE(reachedToolkit, escapes);
    QVERIFY(!app.Quiting_Boolean);
    QCOMPARE(services->quitRequests, 0);
    if (escapes) {
        QVERIFY(!app.HasMainWindow());
        QCOMPARE(services->logLines.size(), 1);
        QVERIFY2(line.match(services->logLines[0].second).hasMatch(), qPrintable(services->logLines[0].second));
        return;
    }
    QVERIFY(services->logLines.isEmpty());
    QVERIFY(services->unexpected.isEmpty());
    QVERIFY(app.HasMainWindow() && app.MainWindow()->isVisible());
    QVERIFY(app.FolderFailedAtStart());
    QVERIFY(!app.My_Mutex || !app.My_Mutex->isLocked());
    QVERIFY(!QFileInfo::exists(SettingsDatabase::LockPath(services->appData)));
}

int main(int argc, char **argv)
{
    ZelquornQApplication application(argc, argv);
    TestUnhandledException test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_unhandled_exception.moc"
