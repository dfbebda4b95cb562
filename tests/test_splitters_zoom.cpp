/*
 * Exercises the main window's 800 by 600 content area: two 4-pixel splitter bars (Y horizontal, X
 * vertical), a canvas that draws the picture at its own proportions, and a zoom that gives the
 * canvas the whole area. Bars move through the window's MouseDown and MouseDrag handlers or
 * through real mouse events. The down call stores the grab point in Drag_Integer, and each later
 * position, in the bar's current coordinates, moves the bar by its distance from that point. Each
 * test starts from a freshly built, shown window. Pictures are solid red so redArea can find where
 * the canvas drew.
 */
#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "support/AppFixture.h"
#include "toolkit/ListBox.h"

#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QTest>
#include <QTreeView>

namespace {
// Filled with pure red so that redArea finds exactly the pixels the picture covers.
QPixmap solidPicture(int width, int height)
{
    QPixmap picture(width, height);
    picture.fill(Qt::red);
    return picture;
}

// The smallest rectangle holding the canvas's pure red pixels.
QRect redArea(QWidget *canvas)
{
    // Converting to RGB32 drops alpha, so the comparison with qRgb(255, 0, 0) matches opaque red
    // only. Each matching pixel is united as a 1 by 1 rectangle; with no red at all the result
    // stays an empty QRect.
    const QImage image = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                area |= QRect(x, y, 1, 1);
    return area;
}
} // namespace

class TestSplittersZoom : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void barsLook();
    void dragHorizontalBar();
    void dragVerticalBar();
    void dragLimits_data();
    void dragLimits();
    void dragWithTheMouse();
    void fitRectangles_data();
    void fitRectangles();
    void noPictureDrawsNothing();
    void zoomInAndOut();
    void zoomNeedsPicture();
    void returnKeyZooms();
    void zoomedStaysZoomedWhenPictureClearedAndReturnsAfterResize();
    void barsStayReachableAfterShrinking();
    void shrinkingWhileZoomed();

private:
    void resizeTo(int width, int height);
};

// Waiting for exposure and activating the layout settle the geometry before the 800 by 600
// starting size is compared. Every expected geometry below starts from that size.
void TestSplittersZoom::init()
{
    prepare();
    build();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->layout()->activate();
    QCOMPARE(window->ContentSize(), QSize(800, 600));
}

void TestSplittersZoom::cleanup()
{
    tearDown();
}

void TestSplittersZoom::resizeTo(int width, int height)
{
    // The maximum is lifted and the minimum kept at 800 by 600 before ResizeContent. QTRY_COMPARE
    // waits until the content reaches the size, since the resize may only land once events are
    // processed.
    window->Content()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->Content()->setMinimumSize(800, 600);
    window->ResizeContent(width, height);
    QTRY_COMPARE(window->ContentSize(), QSize(width, height));
}

void TestSplittersZoom::barsLook()
{
    // The horizontal bar Y shows the vertical split cursor and X shows the horizontal one. Both
    // are filled with a colour other than white.
    QCOMPARE(window->Y_Rectangle()->cursor().shape(), Qt::SplitVCursor);
    QCOMPARE(window->X_Rectangle()->cursor().shape(), Qt::SplitHCursor);
    QVERIFY(window->Y_Rectangle()->FillColor() != QColor(Qt::white));
    QVERIFY(window->X_Rectangle()->FillColor() != QColor(Qt::white));
}

void TestSplittersZoom::dragHorizontalBar()
{
    // Pressing 2 pixels into the bar stores 2 in Drag_Integer. A drag to y -8 in the bar's
    // coordinates moves the bar by -8 - 2 = -10, from 298 to 288. The top panes shrink to 288
    // high, and the process list starts 4 pixels lower, at 292.
    QVERIFY(window->Y_Rectangle_MouseDown(100, 2));
    QCOMPARE(window->Drag_Integer, 2);
    window->Y_Rectangle_MouseDrag(100, 2 - 10); // up by 10
    QCOMPARE(window->VM_Listbox()->geometry(), QRect(0, 0, 398, 288));
    QCOMPARE(window->X_Rectangle()->geometry(), QRect(398, 0, 4, 288));
    QCOMPARE(window->Vistrel_Canvas()->geometry(), QRect(402, 0, 398, 288));
    QCOMPARE(window->Vistrel_ProgressWheel()->pos(), QPoint(593, 136));
    QCOMPARE(window->Y_Rectangle()->geometry(), QRect(0, 288, 800, 4));
    QCOMPARE(window->Process_Listbox()->geometry(), QRect(0, 292, 800, 308));
    // Each progress wheel sits at its pane's centre minus 8: 292 + 308 / 2 - 8 = 438.
    QCOMPARE(window->Process_ProgressWheel()->pos(), QPoint(392, 438));
    QCOMPARE(window->Drag_Integer, 2); // only the mouse-down sets it

    // The bar is now at 288, and y 32 in its coordinates moves it by 32 - 2 = 30, to 318.
    window->Y_Rectangle_MouseDrag(100, 2 + 30); // down by 30
    QCOMPARE(window->VM_Listbox()->height(), 318);
    QCOMPARE(window->Vistrel_Canvas()->height(), 318);
    QCOMPARE(window->X_Rectangle()->height(), 318);
    QCOMPARE(window->Y_Rectangle()->y(), 318);
    QCOMPARE(window->Process_Listbox()->geometry(), QRect(0, 322, 800, 278));
    QCOMPARE(window->Process_ProgressWheel()->pos(), QPoint(392, 322 + 139 - 8));
    QCOMPARE(window->Vistrel_ProgressWheel()->pos(), QPoint(593, 159 - 8));
}

void TestSplittersZoom::dragVerticalBar()
{
    // Grabbed 1 pixel into the bar, a drag to x -49 moves it by -50, from 398 to 348. The canvas
    // takes the freed width and becomes 448 wide.
    QVERIFY(window->X_Rectangle_MouseDown(1, 150));
    QCOMPARE(window->Drag_Integer, 1);
    window->X_Rectangle_MouseDrag(1 - 50, 150); // left by 50
    QCOMPARE(window->VM_Listbox()->geometry(), QRect(0, 0, 348, 298));
    QCOMPARE(window->X_Rectangle()->geometry(), QRect(348, 0, 4, 298));
    QCOMPARE(window->Vistrel_Canvas()->geometry(), QRect(352, 0, 448, 298));
    QCOMPARE(window->Vistrel_ProgressWheel()->pos(), QPoint(568, 141));
    // Nothing moves vertically.
    QCOMPARE(window->Y_Rectangle()->geometry(), QRect(0, 298, 800, 4));
    QCOMPARE(window->Process_Listbox()->geometry(), QRect(0, 302, 800, 298));

    // From 348, x 101 moves the bar by 100 to 448. The canvas narrows to 348, with its wheel at
    // its centre minus 8.
    window->X_Rectangle_MouseDrag(1 + 100, 150); // right by 100
    QCOMPARE(window->VM_Listbox()->width(), 448);
    QCOMPARE(window->X_Rectangle()->x(), 448);
    QCOMPARE(window->Vistrel_Canvas()->geometry(), QRect(452, 0, 348, 298));
    QCOMPARE(window->Vistrel_ProgressWheel()->x(), 452 + 174 - 8);
}

void TestSplittersZoom::dragLimits_data()
{
    QTest::addColumn<bool>("horizontalBar");
    QTest::addColumn<int>("distance"); // from the design position; negative = up / left
    QTest::addColumn<int>("expected"); // the bar's top or left afterwards

    // Horizontal bar at 298 in a 600-high content area: reaches 1 and 595, never 0 or 596.
    QTest::newRow("y up to 1") << true << -297 << 1;
    QTest::newRow("y up to 0 refused") << true << -298 << 298;
    QTest::newRow("y down to 595") << true << 297 << 595;
    QTest::newRow("y down to 596 refused") << true << 298 << 298;
    // Vertical bar at 398 in an 800-wide content area: reaches 1 and 795, never 0 or 796.
    QTest::newRow("x left to 1") << false << -397 << 1;
    QTest::newRow("x left to 0 refused") << false << -398 << 398;
    QTest::newRow("x right to 795") << false << 397 << 795;
    QTest::newRow("x right to 796 refused") << false << 398 << 398;
}

void TestSplittersZoom::dragLimits()
{
    QFETCH(bool, horizontalBar);
    QFETCH(int, distance);
    QFETCH(int, expected);
    // The grab point is 2 pixels into the bar and the drag goes to 2 + distance, so the attempted
    // move equals distance. A refused move leaves the bar at its design position: 298 for Y, 398
    // for X.
    if (horizontalBar) {
        window->Y_Rectangle_MouseDown(5, 2);
        window->Y_Rectangle_MouseDrag(5, 2 + distance);
        QCOMPARE(window->Y_Rectangle()->y(), expected);
        // The panes on both sides keep at least one pixel and meet the bar.
        QCOMPARE(window->VM_Listbox()->height(), expected);
        QCOMPARE(window->Process_Listbox()->y(), expected + 4);
        QCOMPARE(window->Process_Listbox()->y() + window->Process_Listbox()->height(), 600);
        QVERIFY(window->Process_Listbox()->height() >= 1);
        // A refused move is dropped whole; the bar follows again once the mouse is back in range.
        if (expected == 298) {
            window->Y_Rectangle_MouseDrag(5, 2 + (distance < 0 ? -10 : 10));
            QCOMPARE(window->Y_Rectangle()->y(), distance < 0 ? 288 : 308);
        }
    } else {
        window->X_Rectangle_MouseDown(2, 5);
        window->X_Rectangle_MouseDrag(2 + distance, 5);
        QCOMPARE(window->X_Rectangle()->x(), expected);
        QCOMPARE(window->VM_Listbox()->width(), expected);
        QCOMPARE(window->Vistrel_Canvas()->x(), expected + 4);
        QCOMPARE(window->Vistrel_Canvas()->x() + window->Vistrel_Canvas()->width(), 800);
        if (expected == 398) {
            window->X_Rectangle_MouseDrag(2 + (distance < 0 ? -10 : 10), 5);
            QCOMPARE(window->X_Rectangle()->x(), distance < 0 ? 388 : 408);
        }
    }
}

void TestSplittersZoom::dragWithTheMouse()
{
    // Real mouse events: the press claims the drag, each move is relative to the moved bar.
    FilledRectangle *bar = window->Y_Rectangle();
    // Pressing at y 2 sets the grab point. The move to y -18 shifts the bar by -20, to 278. The
    // next event at y 7, now relative to the bar at 278, shifts it by 5, to 283.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 2));
    QMouseEvent move1(QEvent::MouseMove, QPointF(300, -18), bar->mapToGlobal(QPointF(300, -18)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move1);
    QCOMPARE(bar->y(), 278);
    QMouseEvent move2(QEvent::MouseMove, QPointF(300, 7), bar->mapToGlobal(QPointF(300, 7)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move2);
    QCOMPARE(bar->y(), 283);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 2));
    // This move holds no button and comes after the release, so the bar must stay at 283.
    QMouseEvent after(QEvent::MouseMove, QPointF(300, 40), bar->mapToGlobal(QPointF(300, 40)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &after);
    QCOMPARE(bar->y(), 283); // no drag after the release
    QCOMPARE(window->VM_Listbox()->height(), 283);
    QCOMPARE(window->Process_Listbox()->geometry(), QRect(0, 287, 800, 313));
}

void TestSplittersZoom::fitRectangles_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QRect>("drawn");
    // Each row gives a picture size, the canvas size and the red rectangle expected. In the
    // portrait row the full height of 298 is kept and the width, 720 * 298 / 1280 or about 167.6,
    // is drawn 167 pixels wide. The 231 spare pixels leave 115 on the left. The equal-ratio row
    // fills the zoomed 800 by 600 canvas.
    QTest::newRow("1024x768 fits the height") << QSize(1024, 768) << QSize(398, 298) << QRect(0, 0, 397, 298);
    QTest::newRow("1280x800 fits the width") << QSize(1280, 800) << QSize(398, 298) << QRect(0, 24, 398, 248);
    QTest::newRow("720x1280 portrait") << QSize(720, 1280) << QSize(398, 298) << QRect(115, 0, 167, 298);
    QTest::newRow("equal ratios") << QSize(640, 480) << QSize(800, 600) << QRect(0, 0, 800, 600);
}

void TestSplittersZoom::fitRectangles()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, canvas);
    QFETCH(QRect, drawn);
    // Zoom is refused without a picture, so one is set before zooming. The picture is then set
    // again before the drawn area is measured.
    if (canvas == QSize(800, 600)) { // the whole content area: zoomed
        window->Vistrel_Picture = solidPicture(picture.width(), picture.height());
        window->Zoom();
        QVERIFY(window->IsZoomed());
    }
    window->Vistrel_Picture = solidPicture(picture.width(), picture.height());
    QCOMPARE(window->Vistrel_Canvas()->size(), canvas);
    QCOMPARE(redArea(window->Vistrel_Canvas()), drawn);
}

void TestSplittersZoom::noPictureDrawsNothing()
{
    // A fresh window has no picture, and its grab shows no red. The paint function is then called
    // straight into a blue image to show that it neither draws nor erases.
    QVERIFY(window->Vistrel_Picture.isNull());
    QCOMPARE(redArea(window->Vistrel_Canvas()), QRect());
    QImage image(398, 298, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    {
        QPainter painter(&image);
        window->Vistrel_Canvas_Paint(painter, image.rect());
    }
    QCOMPARE(image.pixel(200, 150), QColor(Qt::blue).rgba()); // not erased either
}

void TestSplittersZoom::zoomInAndOut()
{
    window->Vistrel_Picture = solidPicture(640, 480);
    // A double click with a picture zooms. The canvas covers the whole area, its wheel sits at 400
    // - 8, 300 - 8, and the other panes are both hidden and disabled so they take no input.
    QTest::mouseDClick(window->Vistrel_Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(window->IsZoomed());
    QCOMPARE(window->Vistrel_Canvas()->geometry(), QRect(0, 0, 800, 600));
    QCOMPARE(window->Vistrel_ProgressWheel()->pos(), QPoint(392, 292));
    for (QWidget *pane :
         {static_cast<QWidget *>(window->VM_Listbox()), static_cast<QWidget *>(window->X_Rectangle()),
          static_cast<QWidget *>(window->Y_Rectangle()), static_cast<QWidget *>(window->Process_Listbox())}) {
        QVERIFY(!pane->isVisible());
        QVERIFY(!pane->isEnabled());
    }
    // While zoomed, the canvas is locked to all four edges. Back in its pane, only top and right
    // are locked, so it follows the window's top-right corner.
    const EdgeLocks zoomedLocks = window->Locks(window->Vistrel_Canvas());
    QVERIFY(zoomedLocks.left && zoomedLocks.top && zoomedLocks.right && zoomedLocks.bottom);

    // A second double click, anywhere on the canvas, zooms out and restores the design geometry.
    QTest::mouseDClick(window->Vistrel_Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 300));
    QVERIFY(!window->IsZoomed());
    QCOMPARE(window->Vistrel_Canvas()->geometry(), QRect(402, 0, 398, 298));
    QCOMPARE(window->Vistrel_ProgressWheel()->pos(), QPoint(593, 141));
    for (QWidget *pane :
         {static_cast<QWidget *>(window->VM_Listbox()), static_cast<QWidget *>(window->X_Rectangle()),
          static_cast<QWidget *>(window->Y_Rectangle()), static_cast<QWidget *>(window->Process_Listbox())}) {
        QVERIFY(pane->isVisible());
        QVERIFY(pane->isEnabled());
    }
    const EdgeLocks paneLocks = window->Locks(window->Vistrel_Canvas());
    QVERIFY(!paneLocks.left && paneLocks.top && paneLocks.right && !paneLocks.bottom);
    // The wheels' visibility is not Zoom's business.
    QVERIFY(window->Vistrel_ProgressWheel()->isHidden());
}

void TestSplittersZoom::zoomNeedsPicture()
{
    // Without a picture, neither the double click nor Zoom() changes anything.
    QTest::mouseDClick(window->Vistrel_Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    window->Zoom();
    QVERIFY(!window->IsZoomed());
    QCOMPARE(window->Vistrel_Canvas()->geometry(), QRect(402, 0, 398, 298));
    QVERIFY(window->VM_Listbox()->isVisible());
}

void TestSplittersZoom::returnKeyZooms()
{
    window->Vistrel_Picture = solidPicture(100, 100);
    Canvas *canvas = window->Vistrel_Canvas();
    canvas->setFocus();
    QTRY_VERIFY(canvas->hasFocus());
    // A and Escape must not zoom, and KeyDown returns false for A, so keys other than Return are
    // not consumed. Each Return on the focused canvas toggles the zoom.
    QTest::keyClick(canvas, Qt::Key_A);
    QTest::keyClick(canvas, Qt::Key_Escape);
    QVERIFY(!window->IsZoomed());
    QVERIFY(!window->Vistrel_Canvas_KeyDown(Qt::Key_A, QStringLiteral("a"))); // others pass through
    QTest::keyClick(canvas, Qt::Key_Return);
    QVERIFY(window->IsZoomed());
    QTest::keyClick(canvas, Qt::Key_Return);
    QVERIFY(!window->IsZoomed());

    // Return elsewhere is not the canvas's.
    window->VM_Listbox()->View()->setFocus();
    QTRY_VERIFY(!canvas->hasFocus());
    // Return goes to the list view once that view has the focus, and must not zoom.
    QTest::keyClick(window->VM_Listbox()->View(), Qt::Key_Return);
    QVERIFY(!window->IsZoomed());
}

void TestSplittersZoom::zoomedStaysZoomedWhenPictureClearedAndReturnsAfterResize()
{
    // Grabbed at 0, the drag to -98 moves the bar from 398 to 300.
    window->X_Rectangle_MouseDown(0, 0);
    window->X_Rectangle_MouseDrag(-98, 0); // bar at 300
    window->Vistrel_Picture = solidPicture(100, 100);
    window->Zoom();
    QVERIFY(window->IsZoomed());
    // Clearing the picture and the help tag while zoomed must not end the zoom.
    window->Vistrel_Picture = QPixmap(); // what Update does
    window->Vistrel_Canvas()->SetHelpTag(QString());

    // While zoomed, the canvas follows the resize to fill 1000 by 700, with its wheel at 500 - 8,
    // 350 - 8.
    resizeTo(1000, 700);
    QCOMPARE(window->Vistrel_Canvas()->geometry(), QRect(0, 0, 1000, 700));
    QCOMPARE(window->Vistrel_ProgressWheel()->pos(), QPoint(492, 342));

    window->Zoom(); // leaving works without a picture
    QVERIFY(!window->IsZoomed());
    // After zooming out, the canvas starts right after the bar and is as tall as the list beside
    // it, as in the unzoomed layout.
    const QRect canvas = window->Vistrel_Canvas()->geometry();
    QCOMPARE(canvas.left(), window->X_Rectangle()->x() + window->X_Rectangle()->width());
    QCOMPARE(canvas.left(), 504); // the bar moved right with the window's right edge
    QCOMPARE(canvas.right(), 999);
    QCOMPARE(canvas.height(), window->VM_Listbox()->height());
}

void TestSplittersZoom::barsStayReachableAfterShrinking()
{
    resizeTo(1400, 1000);
    // Horizontal bar far down, vertical bar far left.
    window->Y_Rectangle_MouseDown(0, 0);
    // At 1400 by 1000 the horizontal bar is dragged from 298 to 900. The vertical bar stands at
    // 998 after the resize, so moving it by -(998 - 50) brings it to 50.
    window->Y_Rectangle_MouseDrag(0, 900 - 298);
    QCOMPARE(window->Y_Rectangle()->y(), 900);
    window->X_Rectangle_MouseDown(0, 0);
    window->X_Rectangle_MouseDrag(-(998 - 50), 0);
    QCOMPARE(window->X_Rectangle()->x(), 50);

    // Shrinking back to 800 by 600 clamps both bars inside the area, at 595 and 1, the same limits
    // dragLimits shows, so each pane beside them keeps at least one pixel.
    resizeTo(800, 600);
    const QSize size = window->ContentSize();
    FilledRectangle *yBar = window->Y_Rectangle();
    FilledRectangle *xBar = window->X_Rectangle();
    QVERIFY(QRect(QPoint(0, 0), size).contains(yBar->geometry()));
    QVERIFY(QRect(QPoint(0, 0), size).contains(xBar->geometry()));
    QCOMPARE(yBar->y(), 595);
    QCOMPARE(xBar->x(), 1);
    QCOMPARE(window->VM_Listbox()->geometry(), QRect(0, 0, 1, 595));
    QCOMPARE(window->Process_Listbox()->geometry(), QRect(0, 599, 800, 1));
    QCOMPARE(window->Vistrel_Canvas()->geometry(), QRect(5, 0, 795, 595));
    QCOMPARE(xBar->height(), 595);
    QCOMPARE(window->Vistrel_ProgressWheel()->pos(), QPoint(5 + 397 - 8, 297 - 8));
    // The process list is 1 pixel high, so its half height rounds to 0 and its wheel sits at 599 +
    // 0 - 8.
    QCOMPARE(window->Process_ProgressWheel()->pos(), QPoint(392, 599 + 0 - 8));

    // Both bars can be dragged back.
    window->Y_Rectangle_MouseDown(0, 2);
    // Both bars can still be grabbed: Y moves from 595 by -295 to 300, and X moves from 1 by 399
    // to 400.
    window->Y_Rectangle_MouseDrag(0, 2 - 295);
    QCOMPARE(yBar->y(), 300);
    window->X_Rectangle_MouseDown(2, 0);
    window->X_Rectangle_MouseDrag(2 + 399, 0);
    QCOMPARE(xBar->x(), 400);
}

void TestSplittersZoom::shrinkingWhileZoomed()
{
    resizeTo(1400, 1000);
    window->Y_Rectangle_MouseDown(0, 0);
    // The bar goes to 900 at the large size, then the window shrinks while zoomed. The canvas
    // keeps the whole area, and only on zooming out is the bar clamped to 595 and the panes laid
    // out around it.
    window->Y_Rectangle_MouseDrag(0, 900 - 298);
    window->Vistrel_Picture = solidPicture(100, 100);
    window->Zoom();
    resizeTo(800, 600);
    QCOMPARE(window->Vistrel_Canvas()->geometry(), QRect(0, 0, 800, 600)); // still the whole window
    window->Zoom();
    QCOMPARE(window->Y_Rectangle()->y(), 595);
    QCOMPARE(window->Vistrel_Canvas()->height(), 595);
    QCOMPARE(window->Vistrel_Canvas()->geometry().right(), 799);
    QVERIFY(window->Process_Listbox()->height() >= 1);
}

QTEST_MAIN(TestSplittersZoom)
#include "test_splitters_zoom.moc"
