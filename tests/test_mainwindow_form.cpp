/*
 * Checks the main window's layout and form settings on a window that the fixture builds and shows
 * afresh before each test. rects() gathers the geometry of seven widgets keyed by object name, so
 * each test can compare the whole form against design rectangles, both at the design size and
 * after resizing. Other tests check the size limits, the settings of the two list views, the Tab
 * order through the canvas, and that the canvas tool tip shows its help tag unchanged.
 */
#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/ListBox.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLayout>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>

// Qt Test runs each private slot as a test case, with init before it and cleanup after it; a slot
// ending in _data supplies rows to the slot of the same name.
class TestMainWindowForm : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void designRectangles();
    void resizedRectangles();
    void wheelsStayHiddenAndCentred();
    void sizeLimits();
    void listDesignValues();
    void tabOrderRunsThroughTheCanvas();
    void canvasToolTipIsPlainText_data();
    void canvasToolTipIsPlainText();

private:
    QHash<QString, QRect> rects() const;
};

void TestMainWindowForm::init()
{
    prepare();
    build();
    // The window has to be exposed before layout so that the geometries read later are those of a
    // shown window; QVERIFY ends the test if exposure never happens.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Activating the layout now computes child geometries at once instead of when the event loop
    // gets to it, so the first comparison does not read stale rectangles.
    window->layout()->activate();
}

void TestMainWindowForm::cleanup()
{
    tearDown();
}

QHash<QString, QRect> TestMainWindowForm::rects() const
{
    QHash<QString, QRect> r;
    // The static_casts give the initializer list a single element type, since each accessor
    // returns its own widget class.
    for (QWidget *w :
         {static_cast<QWidget *>(window->VM_Listbox()), static_cast<QWidget *>(window->Process_Listbox()),
          static_cast<QWidget *>(window->Process_ProgressWheel()), static_cast<QWidget *>(window->Y_Rectangle()),
          static_cast<QWidget *>(window->X_Rectangle()), static_cast<QWidget *>(window->Vistrel_Canvas()),
          static_cast<QWidget *>(window->Vistrel_ProgressWheel())})
        r.insert(w->objectName(), w->geometry());
    // A lookup by a name that no widget carries returns an empty QRect from value(), so a renamed
    // widget fails its comparison rather than crashing.
    return r;
}

void TestMainWindowForm::designRectangles()
{
    // The 800 by 600 design splits as 398 + 4 + 398 across the top row and 298 + 4 + 298 down the
    // height, with the two 4-pixel rectangles as dividers.
    QCOMPARE(window->ContentSize(), QSize(800, 600));
    const auto r = rects();
    QCOMPARE(r.value("VM_Listbox"), QRect(0, 0, 398, 298));
    QCOMPARE(r.value("Process_Listbox"), QRect(0, 302, 800, 298));
    // Each wheel is centred in its area: (800 - 16) / 2 = 392 and 302 + (298 - 16) / 2 = 443; for
    // the canvas wheel, 402 + (398 - 16) / 2 = 593 and (298 - 16) / 2 = 141.
    QCOMPARE(r.value("Process_ProgressWheel"), QRect(392, 443, 16, 16));
    QCOMPARE(r.value("Y_Rectangle"), QRect(0, 298, 800, 4));
    QCOMPARE(r.value("X_Rectangle"), QRect(398, 0, 4, 298));
    QCOMPARE(r.value("Vistrel_Canvas"), QRect(402, 0, 398, 298));
    QCOMPARE(r.value("Vistrel_ProgressWheel"), QRect(593, 141, 16, 16));
    QCOMPARE(window->VM_Listbox()->ColumnCount(), 4);
    QCOMPARE(window->Process_Listbox()->ColumnCount(), 6);
    QVERIFY(window->VM_Listbox()->DragReorder());
    QVERIFY(!window->Process_Listbox()->DragReorder());
    QVERIFY(window->My_Toolbar());
    QCOMPARE(window->windowTitle(), FixedTexts::Title);
}

void TestMainWindowForm::resizedRectangles()
{
    // The design maximum would otherwise hold the content at 800 by 600, as sizeLimits shows.
    window->Content()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->ResizeContent(1000, 700);
    // QTRY_COMPARE keeps the event loop running until the new size arrives, because a resize may
    // take effect only after its events are handled.
    QTRY_COMPARE(window->ContentSize(), QSize(1000, 700));
    const auto r = rects();
    // The canvas keeps its 398 width and the top row keeps its 298 height, so the extra goes to
    // the machine list (1000 - 4 - 398 = 598) and to the process list (700 - 302 = 398).
    QCOMPARE(r.value("VM_Listbox"), QRect(0, 0, 598, 298));
    QCOMPARE(r.value("X_Rectangle"), QRect(598, 0, 4, 298));
    QCOMPARE(r.value("Vistrel_Canvas"), QRect(602, 0, 398, 298));
    QCOMPARE(r.value("Y_Rectangle"), QRect(0, 298, 1000, 4));
    QCOMPARE(r.value("Process_Listbox"), QRect(0, 302, 1000, 398));
    // The process wheel is recentred: (1000 - 16) / 2 = 492 and 302 + (398 - 16) / 2 = 493.
    QCOMPARE(r.value("Process_ProgressWheel").topLeft(), QPoint(492, 493));
    QCOMPARE(r.value("Vistrel_ProgressWheel").topLeft(), QPoint(793, 141));

    // Halvings drop the remainder: 801 / 2 gives 400.
    window->ResizeContent(801, 700);
    QTRY_COMPARE(window->ContentSize(), QSize(801, 700));
    QCOMPARE(window->Process_Listbox()->width(), 801);
    // An x of 392 rather than 393 shows that the half pixel from the odd width is dropped, not
    // rounded.
    QCOMPARE(window->Process_ProgressWheel()->x(), 392);
}

void TestMainWindowForm::wheelsStayHiddenAndCentred()
{
    window->Content()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QVERIFY(window->Process_ProgressWheel()->isHidden());
    QVERIFY(window->Vistrel_ProgressWheel()->isHidden());
    // Showing one wheel before the resize checks that resizing recentres a wheel without changing
    // whether it is visible.
    window->Vistrel_ProgressWheel()->show();
    window->ResizeContent(900, 650);
    QTRY_COMPARE(window->ContentSize(), QSize(900, 650));
    QVERIFY(window->Process_ProgressWheel()->isHidden());
    QVERIFY(window->Vistrel_ProgressWheel()->isVisible());
    // Comparing centres holds the canvas wheel to the middle of the canvas at any content size.
    QCOMPARE(window->Vistrel_ProgressWheel()->geometry().center(), window->Vistrel_Canvas()->geometry().center());
}

void TestMainWindowForm::sizeLimits()
{
    window->ResizeContent(700, 500);
    // Sizes both below and above the design size come back as 800 by 600, so the design size is
    // both the minimum and the maximum. A plain QCOMPARE is enough because the size does not
    // change.
    QCOMPARE(window->ContentSize(), QSize(800, 600));
    window->ResizeContent(1200, 900); // the design maxima hold until start-up raises them
    QCOMPARE(window->ContentSize(), QSize(800, 600));
}

void TestMainWindowForm::listDesignValues()
{
    for (ListBox *list : {window->VM_Listbox(), window->Process_Listbox()}) {
        QTreeView *view = list->View();
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QVERIFY(!view->isHeaderHidden());
        // Column 0 of the machine list, the running mark, is fixed by the list's own open handler.
        for (int column = list == window->VM_Listbox() ? 1 : 0; column < list->ColumnCount(); ++column)
            QCOMPARE(view->header()->sectionResizeMode(column), QHeaderView::Interactive);
        QVERIFY(!view->testAttribute(Qt::WA_MacShowFocusRect));
        const QFont font = view->font();
        QCOMPARE(font.family(), QApplication::font().family());
        QVERIFY(!font.bold() && !font.italic() && !font.underline());
        QCOMPARE(list->SelCount(), 0);
    }
    // focusPolicy is a set of flags, so each bit is tested on its own; the canvas has to take
    // focus both by click and by Tab.
    QVERIFY(window->Vistrel_Canvas()->focusPolicy() & Qt::ClickFocus);
    QVERIFY(window->Vistrel_Canvas()->focusPolicy() & Qt::TabFocus);
    // The dividers and wheels refuse focus, which keeps them out of the Tab chain that
    // tabOrderRunsThroughTheCanvas walks.
    for (QWidget *w : {static_cast<QWidget *>(window->X_Rectangle()), static_cast<QWidget *>(window->Y_Rectangle()),
                       static_cast<QWidget *>(window->Process_ProgressWheel()),
                       static_cast<QWidget *>(window->Vistrel_ProgressWheel())})
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
}

// Tab goes machine list, canvas, process list; on the canvas Tab moves on instead of being a key.
void TestMainWindowForm::tabOrderRunsThroughTheCanvas()
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    Canvas *canvas = window->Vistrel_Canvas();
    QStringList canvasKeys;
    // Records the code of every key the canvas is handed, so an empty list after the Tab round
    // trip proves that Tab and Backtab never reached it as keys.
    canvas->KeyDown = [&canvasKeys](int key, const QString &) {
        canvasKeys << QString::number(key);
        return true;
    };
    QWidget *vmView = window->VM_Listbox()->View();
    QWidget *processView = window->Process_Listbox()->View();
    vmView->setFocus(Qt::OtherFocusReason);
    // Focus changes arrive through events, so each step waits with QTRY_COMPARE before sending the
    // next key.
    QTRY_COMPARE(QApplication::focusWidget(), vmView);

    QTest::keyClick(vmView, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(canvas));
    QTest::keyClick(canvas, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), processView);
    QTest::keyClick(processView, Qt::Key_Backtab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(canvas));
    QTest::keyClick(canvas, Qt::Key_Backtab);
    QTRY_COMPARE(QApplication::focusWidget(), vmView);
    QCOMPARE(canvasKeys, QStringList());

    // Other keys still reach the canvas.
    canvas->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(canvas, Qt::Key_Escape);
    QCOMPARE(canvasKeys, QStringList{QString::number(Qt::Key_Escape)});
}

void TestMainWindowForm::canvasToolTipIsPlainText_data()
{
    QTest::addColumn<QString>("help");
    // Each row holds text that HTML reading would alter: a newline would collapse to a space, and
    // tags would vanish or an ampersand could be taken as the start of an entity.
    QTest::newRow("name and folder") << QStringLiteral("m0\n~/vms");
    QTest::newRow("one line with an ampersand") << QStringLiteral("Tom & Jerry");
    QTest::newRow("markup") << QStringLiteral("<b>not bold</b>\n/vms/a&b");
}

// What the tool tip shows is the help tag as it stands, whatever characters it holds.
void TestMainWindowForm::canvasToolTipIsPlainText()
{
    QFETCH(QString, help);
    Canvas *canvas = window->Vistrel_Canvas();
    canvas->SetHelpTag(help);
    const QPoint local = canvas->rect().center();
    // Sends a tool-tip help event at the canvas centre, with the global position mapped from it,
    // just as a hovering mouse would.
    QHelpEvent event(QEvent::ToolTip, local, canvas->mapToGlobal(local));
    QApplication::sendEvent(canvas, &event);
    const QString tip = QToolTip::text();
    QVERIFY(!tip.isEmpty());
    QTextDocument shown; // as the tool tip's label reads it
    // Reads the tip the way a label in automatic text mode does, so an escaped rich-text tip and a
    // plain one both turn back into the original help tag only if the canvas has kept every
    // character.
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    QCOMPARE(shown.toPlainText(), help);
    // Hiding the tip keeps it from being read by the next data row.
    QToolTip::hideText();
}

QTEST_MAIN(TestMainWindowForm)
#include "test_mainwindow_form.moc"
