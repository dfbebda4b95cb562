#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>

class QLabel;
class ModeTimer;

// The about window: the logo, the program's short version and a notice line. It is also the
// start-up splash.
//
//   About_Window *about = About_Window::instance(); // the open one, or a new one
//   about->Splash();                                 // start-up only: closes itself after the
//                                                    // Services splash period
//   App()->services().execDialog(*about);            // modal within the main window; returns
//                                                    // once the window has closed
//
// It closes itself on a mouse-down anywhere in it, on Escape, on its close button and, after
// Splash(), when its timer fires. Closing ends the instance (it is deleted, never hidden), so the
// next instance() builds a fresh window with a fresh label and no timer. Do not touch the pointer
// once execDialog() has returned.
class About_Window : public QDialog
{
    Q_OBJECT
public:
    static About_Window *instance();
    ~About_Window() override;

    // The one line shown under the version.
    static QString NoticeLine();
    // A line end, the version, a line end, the notice exactly as given.
    static QString LabelText(const QString &version, const QString &notice);
    // Where the logo is drawn in a canvas: full height, proportions kept, centred across. Empty
    // when there is no logo to draw.
    static QRect LogoRect(const QSize &canvas, const QSize &logo);

    void Layout();
    void CreateControls();
    void _CreateControls0();
    QWidget *My_Canvas() const { return canvas_; }
    QLabel *My_Label() const { return label_; }
    void My_Canvas_Paint(QPainter &g);
    void My_Label_Open();
    bool Event_MouseDown(int x, int y);
    bool Event_KeyDown(int key);
    void Splash();
    void TimerAction();

    ModeTimer *My_Timer = nullptr; // only after Splash()

    void done(int result) override;
    int exec() override; // an instance that already closed shows no more

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit About_Window(QWidget *parent);
    void CloseWindow();

    QWidget *canvas_ = nullptr;
    QLabel *label_ = nullptr;
    bool closed_ = false;
    static QPointer<About_Window> current_;
};
