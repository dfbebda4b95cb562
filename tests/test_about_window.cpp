/*
 * Tests the about window: its label text and fixed layout, where the logo is scaled into its
 * canvas, how the splash closes itself after its period, and how a click or Escape closes it early
 * while other keys do not. Each test starts from the fixture's built and shown main window, which
 * becomes the about window's parent, and tears it down afterwards. Dialogs go through
 * TestServices::execDialog, whose queued handler decides what happens while they are up.
 * About_Window::instance hands back the open window while one exists, so tests delete it or watch
 * it through a QPointer to be sure the next test gets a fresh one.
 */
#include "app/Zelquorn_Application.h"
#include "dialogs/About_Window.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/ModeTimer.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

namespace {
// What painting the canvas onto a transparent image left behind.
struct Painted
{
    int pixels = 0;
    // Starts empty; OR-ing in a one-pixel rect for each painted pixel grows it to their bounding
    // box.
    QRect bounds{}; // around every pixel painted
};

// What the about window's canvas paints on a transparent image of its size.
Painted paintLogo()
{
    QPointer<About_Window> about = About_Window::instance();
    // The image has the canvas's 560 x 64 size, so the logo lands where it would on screen.
    QImage image(560, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter is scoped so that it has finished before the image is read.
        QPainter g(&image);
        about->My_Canvas_Paint(g);
    }
    // Deleting the window makes the next instance() call build a new one.
    delete about;
    Painted painted;
    // Any pixel with nonzero alpha counts as painted.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) {
                ++painted.pixels;
                painted.bounds |= QRect(x, y, 1, 1);
            }
    return painted;
}
} // namespace

class TestAboutWindow : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void labelText_data();
    void labelText();
    void formAndLabel();
    void logoRect_data();
    void logoRect();
    void logoDrawnOrNothing();
    void splashClosesAfterItsPeriod();
    void clickOrEscapeClosesEarly_data();
    void clickOrEscapeClosesEarly();
    void otherKeysLeaveItOpen();
    void fromHelpMenuStaysOpen();
};

void TestAboutWindow::init()
{
    // Runs before every test, so each one starts with a visible main window.
    prepare();
    build();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestAboutWindow::cleanup()
{
    tearDown();
}

void TestAboutWindow::labelText_data()
{
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("expected");
    // Version "1.2.3" becomes the second line after a leading empty line, and the notice becomes
    // the third.
    QTest::newRow("no ampersand") << "Plain notice"
                                  << "\n1.2.3\nPlain notice";
    // The label is plain text: an "&" is shown as it stands, never doubled.
    QTest::newRow("ampersands as they stand") << "A & B && C"
                                              << "\n1.2.3\nA & B && C";
    // An empty notice still leaves the newline before it.
    QTest::newRow("empty notice") << ""
                                  << "\n1.2.3\n";
}

void TestAboutWindow::labelText()
{
    QFETCH(QString, notice);
    QFETCH(QString, expected);
    QCOMPARE(About_Window::LabelText(QStringLiteral("1.2.3"), notice), expected);
}

void TestAboutWindow::formAndLabel()
{
    QPointer<About_Window> about = About_Window::instance();
    // Asking again while the first window is alive returns the same object.
    QCOMPARE(About_Window::instance(), about.data()); // the open one is handed out again
    QCOMPARE(about->size(), QSize(600, 238));
    // Equal minimum and maximum sizes keep the window from being resized.
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QCOMPARE(about->windowTitle(), FixedTexts::Title);
    // A close button only, and the platform told so rather than left to its defaults.
    const Qt::WindowFlags flags = about->windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(
        !(flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowFullscreenButtonHint | Qt::WindowContextHelpButtonHint)));
    QCOMPARE(about->parentWidget(), window);
    QCOMPARE(about->windowModality(), Qt::WindowModal);
    // instance() builds the window hidden and without a timer; only Splash() adds one.
    QVERIFY(!about->isVisible());
    QVERIFY(!about->My_Timer);
    QCOMPARE(about->My_Canvas()->geometry(), QRect(20, 14, 560, 64));
    QCOMPARE(about->My_Label()->geometry(), QRect(20, 90, 560, 128));
    QCOMPARE(about->My_Canvas()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(about->My_Label()->textFormat(), Qt::PlainText); // text() is what the user sees
    QCOMPARE(about->My_Label()->text(), QStringLiteral("\n") + Zelquorn_Application::ShortVersion() +
                                            QStringLiteral("\n") + About_Window::NoticeLine());
    QVERIFY(about->My_Label()->font().bold());
    QVERIFY(about->My_Label()->alignment() & Qt::AlignHCenter);
    delete about;
}

void TestAboutWindow::logoRect_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<QRect>("expected");
    // 400 x 100 scaled to the height of 64 is 256 wide, and (560 - 256) / 2 = 152.
    QTest::newRow("wide logo, centred") << QSize(560, 64) << QSize(400, 100) << QRect(152, 0, 256, 64);
    QTest::newRow("same proportions fill") << QSize(560, 64) << QSize(1120, 128) << QRect(0, 0, 560, 64);
    // 163 x 20 scaled by 3.2 is 521.6, dropped to 521; (560 - 521) / 2 = 19.5, dropped to 19.
    QTest::newRow("fractions dropped") << QSize(560, 64) << QSize(163, 20) << QRect(19, 0, 521, 64);
    // 1003 x 0.64 = 641.92, dropped to 641; (560 - 641) / 2 = -40.5, which becomes -40.
    QTest::newRow("wider than the canvas, halved toward zero")
        << QSize(560, 64) << QSize(1003, 100) << QRect(-40, 0, 641, 64);
    // 50 x 100 at a height of 64 is 32 wide, centred at (560 - 32) / 2 = 264.
    QTest::newRow("tall logo") << QSize(560, 64) << QSize(50, 100) << QRect(264, 0, 32, 64);
    QTest::newRow("no logo") << QSize(560, 64) << QSize(0, 0) << QRect();
    // Any zero height gives a null QRect, so no logo rectangle is placed.
    QTest::newRow("zero height") << QSize(560, 64) << QSize(10, 0) << QRect();
}

void TestAboutWindow::logoRect()
{
    QFETCH(QSize, canvas);
    QFETCH(QSize, logo);
    QFETCH(QRect, expected);
    QCOMPARE(About_Window::LogoRect(canvas, logo), expected);
}

void TestAboutWindow::logoDrawnOrNothing()
{
    // The fixture's resources hold a logo that loads, so the default paint is not blank.
    QVERIFY(!app->Picture_hbkLogo.get(s->resources).isNull());
    QVERIFY(paintLogo().pixels > 0);

    // Where it lands: a solid 400 x 100 logo fills the height, 256 wide, centred at 152.
    {
        // A second set of services whose resources folder holds a solid red 400 x 100 PNG; every
        // logo pixel is then opaque, and the painted bounds equal the LogoRect result.
        TestServices solid;
        solid.resources = solid.root() + QStringLiteral("/solid-resources");
        QVERIFY(QDir().mkpath(solid.resources));
        QImage logo(400, 100, QImage::Format_ARGB32);
        logo.fill(Qt::red);
        QVERIFY(logo.save(solid.resources + QStringLiteral("/hbkLogo.png")));
        // The block scope ends this application before the next case builds another one.
        Zelquorn_Application withLogo(solid);
        QCOMPARE(paintLogo().bounds, QRect(152, 0, 256, 64));
    }

    // A missing logo draws nothing.
    TestServices missing;
    // This folder is never created, so no logo can load from it.
    missing.resources = missing.root() + QStringLiteral("/no-resources");
    Zelquorn_Application bare(missing);
    QCOMPARE(paintLogo().pixels, 0);
}

void TestAboutWindow::splashClosesAfterItsPeriod()
{
    // 80 ms instead of the 50 ms default shows that the timer takes its period from Services.
    s->periods[int(Services::Period::Splash)] = 80;
    QPointer<About_Window> about = About_Window::instance();
    about->Splash();
    QVERIFY(about->My_Timer);
    QCOMPARE(about->My_Timer->Period(), 80);
    QCOMPARE(about->My_Timer->GetMode(), ModeTimer::Single);
    bool shown = false;
    bool closedInTime = false;
    // The handler runs inside execDialog in place of a modal run: it shows the window and waits up
    // to 5 s for the timer to hide or delete it.
    s->dialogHandlers.enqueue([&](QDialog &dialog) -> int {
        dialog.show();
        shown = dialog.isVisible();
        // The null check covers a window already deleted when the wait looks at it.
        closedInTime = QTest::qWaitFor([&] { return !about || !about->isVisible(); }, 5000);
        return 0;
    });
    s->execDialog(*about);
    QVERIFY(shown);
    QVERIFY(closedInTime);
    // QTRY because the deletion may happen on a later event-loop turn.
    QTRY_VERIFY(about.isNull()); // closed, not hidden: the instance is gone
    QVERIFY(s->unexpected.isEmpty());

    // The next request builds a fresh window without a timer.
    QPointer<About_Window> next = About_Window::instance();
    // A timer on the next window would mean the splash state outlived its window.
    QVERIFY(!next->My_Timer);
    delete next;
}

void TestAboutWindow::clickOrEscapeClosesEarly_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click on the window") << "window";
    QTest::newRow("click on the label") << "label";
    QTest::newRow("click on the logo") << "logo";
    QTest::newRow("Escape") << "escape";
}

void TestAboutWindow::clickOrEscapeClosesEarly()
{
    QFETCH(QString, how);
    // A 60-second period leaves only the click or key to close the window during the test.
    s->periods[int(Services::Period::Splash)] = 60000;
    QPointer<About_Window> about = About_Window::instance();
    about->Splash();
    // The timer is tracked on its own because it may be deleted together with the window.
    QPointer<ModeTimer> timer = about->My_Timer;
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // The point (5, 230) lies below the label, which ends at y 218, and inside the 238-pixel-high
    // window, so that click reaches the window itself.
    if (how == QLatin1String("window"))
        QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(5, 230));
    else if (how == QLatin1String("label"))
        QTest::mouseClick(about->My_Label(), Qt::LeftButton, {}, QPoint(10, 10));
    else if (how == QLatin1String("logo"))
        QTest::mouseClick(about->My_Canvas(), Qt::LeftButton, {}, QPoint(10, 10));
    else
        QTest::keyClick(about, Qt::Key_Escape);
    // Checked straight after the event, without waiting: closing must take effect at once.
    QVERIFY(!about || !about->isVisible());
    // Either the timer went with the window or it was switched off.
    QVERIFY(!timer || timer->GetMode() == ModeTimer::Off); // the timer has no further effect
    QTRY_VERIFY(about.isNull());
}

void TestAboutWindow::otherKeysLeaveItOpen()
{
    QPointer<About_Window> about = About_Window::instance();
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // Neither A nor Return closes the window.
    QTest::keyClick(about, Qt::Key_A);
    QTest::keyClick(about, Qt::Key_Return);
    // Event_KeyDown returns false for a key it does not handle and true for 27, Escape's code,
    // which also closes the window.
    QVERIFY(!about->Event_KeyDown('a'));
    QVERIFY(about->isVisible());
    QVERIFY(about->Event_KeyDown(27));
    QTRY_VERIFY(about.isNull());
}

void TestAboutWindow::fromHelpMenuStaysOpen()
{
    // A short period, so a timer left on this window would close it quickly; the handler checks
    // that there is none.
    s->periods[int(Services::Period::Splash)] = 20;
    // Two rounds show that the action still works after the first window has closed and been
    // deleted.
    for (int showing = 0; showing < 2; ++showing) {
        QPointer<About_Window> seen;
        s->dialogHandlers.enqueue([&](QDialog &dialog) -> int {
            seen = qobject_cast<About_Window *>(&dialog);
            dialog.show();
            // A failed QVERIFY returns from the lambda only, so Escape is still sent and the
            // handler still returns.
            [&] {
                QVERIFY(seen && seen->isVisible());
                QVERIFY(!seen->My_Timer); // the splash timer is what closes it by itself
            }();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return 0;
        });
        QVERIFY(window->_HelpAboutZelquorn_Action());
        QCOMPARE(s->dialogsShown.size(), showing + 1);
        QCOMPARE(s->dialogsShown.last(), QStringLiteral("About_Window"));
        // After Escape the window must be deleted, so the next round gets a new one.
        QTRY_VERIFY(seen.isNull());
    }
    // The menu item reaches the same handler.
    s->dialogHandlers.enqueue([](QDialog &dialog) {
        dialog.reject();
        return 0;
    });
    // The menu action's trigger reaching execDialog raises the count to 3.
    window->HelpAboutZelquorn()->trigger();
    QCOMPARE(s->dialogsShown.size(), 3);
    QVERIFY(s->unexpected.isEmpty());
}

QTEST_MAIN(TestAboutWindow)
#include "test_about_window.moc"
