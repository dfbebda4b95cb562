/*
 * Builds the about dialog: a canvas that draws the application's logo at full height with its
 * proportions kept, and a bold label with the short version and a notice line. At most one
 * instance is reachable through current_, which instance() fills and done() or the destructor
 * clear. Mouse presses, Escape and the optional splash timer all go through CloseWindow to done(),
 * which marks the window closed, stops the timer and schedules deletion, so exec() on a closed
 * instance returns Rejected at once.
 */
#include "dialogs/About_Window.h"

#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/Controls.h"
#include "toolkit/ModeTimer.h"
#include "toolkit/Services.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <cmath>

// Guarded pointer: it turns null by itself when the dialog is destroyed, so instance() never hands
// out a deleted window.
QPointer<About_Window> About_Window::current_;

About_Window *About_Window::instance()
{
    if (!current_) {
        Zelquorn_Application *app = App();
        // The main window becomes the parent only when one exists; otherwise the dialog has no
        // parent.
        current_ = new About_Window(app && app->HasMainWindow() ? app->MainWindow() : nullptr);
    }
    return current_;
}

About_Window::About_Window(QWidget *parent) : QDialog(parent)
{
    Layout();
    CreateControls();
    My_Label_Open();
}

About_Window::~About_Window()
{
    // Cleared only if it still points here, since a newer instance may already have replaced this
    // one while it awaited deletion.
    if (current_ == this)
        current_ = nullptr;
}

QString About_Window::NoticeLine()
{
    return QStringLiteral("Watches and drives virtual machines through vmrun.");
}

QString About_Window::LabelText(const QString &version, const QString &notice)
{
    // The label shows plain text, where "&" marks no shortcut: the notice goes in as it stands.
    return QLatin1Char('\n') + version + QLatin1Char('\n') + notice;
}

QRect About_Window::LogoRect(const QSize &canvas, const QSize &logo)
{
    // Without a picture there are no proportions to keep: nothing is drawn.
    if (logo.width() <= 0 || logo.height() <= 0)
        return QRect();
    // Worked example: a 200×100 logo on the 560×64 canvas gives ratio 2, scaled width 128 and left
    // (560 − 128) / 2 = 216, so the rectangle is 216, 0, 128×64.
    const double ratio = double(logo.width()) / double(logo.height());
    const double scaledWidth = ratio * canvas.height();
    const int width = int(std::floor(scaledWidth));
    const int left = int(canvas.width() - scaledWidth) / 2; // both steps drop the fraction toward zero
    return QRect(left, 0, width, canvas.height());
}

void About_Window::Layout()
{
    setObjectName(QStringLiteral("About_Window"));
    setWindowTitle(QStringLiteral("Zelquorn"));
    // The frame is fixed in size and has a close button only; the hints are only honoured with
    // CustomizeWindowHint, otherwise the platform picks its own buttons.
    setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Window modal: it blocks input only to its parent window, the main window when there is one.
    setWindowModality(Qt::WindowModal);
    setFixedSize(600, 238);
}

void About_Window::CreateControls()
{
    _CreateControls0();
}

void About_Window::_CreateControls0()
{
    auto *canvas = new Canvas(this);
    canvas->setObjectName(QStringLiteral("My_Canvas"));
    canvas->setGeometry(20, 14, 560, 64);
    canvas->setFocusPolicy(Qt::NoFocus);
    canvas->setAttribute(Qt::WA_TranslucentBackground);
    // The paint callback ignores the dirty rectangle and redraws the whole logo.
    canvas->Paint = [this](QPainter &g, const QRect &) { My_Canvas_Paint(g); };
    canvas_ = canvas;

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("My_Label"));
    label_->setGeometry(20, 90, 560, 128);
    QFont font = label_->font();
    font.setBold(true);
    label_->setFont(font);
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    // With no text interaction the label does not take mouse presses, so a click on it reaches the
    // dialog's mousePressEvent and closes it.
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label_->setPalette(palette);
    label_->setAutoFillBackground(false);
}

void About_Window::My_Canvas_Paint(QPainter &g)
{
    Zelquorn_Application *app = App();
    if (!app)
        return;
    // The picture is fetched on every paint; an empty pixmap yields an empty rectangle and nothing
    // is drawn.
    const QPixmap logo = app->Picture_hbkLogo.get(app->services().resourcesFolder());
    const QRect target = LogoRect(canvas_->size(), logo.size());
    if (target.isEmpty())
        return;
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.drawPixmap(target, logo, logo.rect());
}

void About_Window::My_Label_Open()
{
    label_->setText(LabelText(Zelquorn_Application::ShortVersion(), NoticeLine()));
}

bool About_Window::Event_MouseDown(int, int)
{
    CloseWindow();
    return true;
}

bool About_Window::Event_KeyDown(int key)
{
    // Only 27, which keyPressEvent produces for Escape, closes; returning false lets other keys be
    // ignored.
    if (key != 27)
        return false;
    CloseWindow();
    return true;
}

void About_Window::Splash()
{
    // A second call keeps the existing timer rather than starting another.
    if (My_Timer)
        return;
    My_Timer = new ModeTimer(this);
    My_Timer->SetAction([this] { TimerAction(); });
    Zelquorn_Application *app = App();
    // Falls back to 4000 ms when there is no application.
    My_Timer->SetPeriod(app ? app->services().periodMs(Services::Period::Splash) : 4000);
    My_Timer->SetMode(ModeTimer::Single);
}

void About_Window::TimerAction()
{
    CloseWindow();
}

void About_Window::CloseWindow()
{
    done(QDialog::Rejected);
}

void About_Window::done(int result)
{
    // The base done() hides the dialog and ends an exec loop; the closed_ guard then lets the
    // cleanup run only once, even if done() is called again, for example by the close button after
    // Escape.
    QDialog::done(result);
    if (closed_)
        return;
    // Closed, not hidden: the next request builds a new window.
    closed_ = true;
    if (current_ == this)
        current_ = nullptr;
    if (My_Timer)
        My_Timer->SetMode(ModeTimer::Off);
    // deleteLater rather than delete, because done() can run inside this dialog's own event
    // handlers or exec loop.
    deleteLater();
}

int About_Window::exec()
{
    // A closed instance is already scheduled for deletion, so it returns Rejected without being
    // shown again.
    if (closed_)
        return QDialog::Rejected;
    return QDialog::exec();
}

void About_Window::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (Event_MouseDown(p.x(), p.y()))
        event->accept();
    else
        QDialog::mousePressEvent(event);
}

void About_Window::keyPressEvent(QKeyEvent *event)
{
    // Escape becomes 27, as Event_KeyDown expects; other keys pass their first UTF-16 unit, or 0
    // when the key has no text.
    const int key = event->key() == Qt::Key_Escape ? 27 : (event->text().isEmpty() ? 0 : event->text().at(0).unicode());
    if (Event_KeyDown(key))
        event->accept();
    else
        event->ignore();
}
