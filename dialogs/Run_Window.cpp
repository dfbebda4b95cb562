/*
 * Builds the run program sheet and the help picture beside its three check boxes. The ImageWell
 * draws a pixmap centred and capped to its own size, and forwards clicks and Space to its
 * MouseDown callback. The sheet points that callback at My_ImageWell_MouseDown, which shows
 * OptionsHelp in a message box. On OK the shared sheet checks the program field, then builds the
 * run text from the boxes and fields. It then asks Confirm for the yes or no that becomes
 * Action_Boolean.
 */
#include "dialogs/Run_Window.h"

#include "app/Quoting.h"
#include "app/Zelquorn_Application.h"
#include "toolkit/Services.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFocusRect>

ImageWell::ImageWell(QWidget *parent) : QWidget(parent)
{
    // Tab focus only, so a click does not take the focus, but Tab reaches the well and Space then
    // acts as a click.
    setFocusPolicy(Qt::TabFocus);
}

void ImageWell::SetImage(const QPixmap &picture)
{
    picture_ = picture;
    update();
}

void ImageWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!picture_.isNull()) {
        // The pixmap's logical size, capped per side by the widget. A 200x50 picture in the 100x84
        // well becomes 100x50 and is drawn at (0,17).
        const QSize size = picture_.deviceIndependentSize().toSize().boundedTo(this->size());
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawPixmap(target, picture_);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void ImageWell::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // If the callback is empty, or returns false as My_ImageWell_MouseDown does, the press goes on
    // to QWidget.
    if (MouseDown && MouseDown(p.x(), p.y()))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void ImageWell::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && MouseDown) {
        // Space reports the point (0,0). The callback's result is ignored here and the key is
        // consumed.
        MouseDown(0, 0);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

Run_Window::Run_Window() : Sheet_Window(217, SheetParent())
{
    setObjectName(QStringLiteral("Run_Window"));

    imageWell_ = new ImageWell(this);
    imageWell_->setObjectName(QStringLiteral("My_ImageWell"));
    imageWell_->setGeometry(20, 14, 100, 84);
    imageWell_->setAccessibleName(QStringLiteral("Options help"));
    // Without an application the well stays blank.
    if (Zelquorn_Application *app = App())
        imageWell_->SetImage(app->Picture_help.get(app->services().resourcesFolder()));
    imageWell_->MouseDown = [this](int x, int y) { return My_ImageWell_MouseDown(imageWell_, x, y); };

    const char *captions[] = {"No Wait", "Active Window", "Interactive"};
    for (int i = 0; i < 3; ++i) {
        auto *box = new QCheckBox(QString::fromLatin1(captions[i]), this);
        box->setObjectName(QStringLiteral("My_CheckBox%1").arg(i));
        box->setGeometry(FieldLeft, 14 + 32 * i, FieldWidth, 20);
        // All three boxes start checked, the first case OptionsHelp describes.
        box->setChecked(true);
        checkBoxes_.append(box);
    }

    // Program and Arguments allow 128 characters, where AddTextField's default is 64.
    AddLabel(QStringLiteral("Program"), 111)->setBuddy(AddTextField(QStringLiteral("Program"), 110, false, 128));
    AddLabel(QStringLiteral("Arguments"), 145)->setBuddy(AddTextField(QStringLiteral("Arguments"), 144, false, 128));
    AddButtonPair(177);
    SetTabOrder({imageWell_, checkBoxes_[0], checkBoxes_[1], checkBoxes_[2], My_TextField(0), My_TextField(1)});
    Event_Open();
}

Run_Window *Run_Window::instance()
{
    static QPointer<Run_Window> current;
    return SheetInstance(current);
}

QString Run_Window::OptionsHelp()
{
    const QString twoLineEnds = QStringLiteral("\n\n");
    return QStringList{
        QStringLiteral(
            "Check all three boxes to run a program when logged into Windows Vista or later, OS X or Linux."),
        QStringLiteral("Check only the first two boxes to run a program when logged into Windows XP or earlier."),
        QStringLiteral("Check only the first box to run a program when not logged into Windows, OS X or Linux."),
        QStringLiteral("VMware Technical Description:"),
        QStringLiteral(
            "No Wait returns as soon as the program has started in the guest instead of waiting for it to finish, "
            "which suits interactive programs. Active Window shows the program's window in a Windows guest rather "
            "than minimised; it does nothing in a Linux guest. Interactive forces an interactive guest login, so "
            "that the program is visible on the console of newer Windows guests. Give the program by its full path "
            "as the guest sees it, and do the same for any file named in the arguments. The guest needs VMware "
            "Tools and a valid Guest Login."),
    }
        .join(twoLineEnds);
}

bool Run_Window::My_ImageWell_MouseDown(ImageWell *, int, int)
{
    if (Zelquorn_Application *app = App())
        app->MessageBox(OptionsHelp(), false);
    // Returns false, so ImageWell passes the mouse press on to QWidget after the help is shown.
    return false;
}

QString Run_Window::RunOptionText(bool noWait, bool activeWindow, bool interactive, const QString &program,
                                  const QString &arguments)
{
    // Each flag carries its own trailing space. With only the first box checked, a program and no
    // arguments, the text is "-nowait " followed by the quoted program.
    QString text = noWait ? QStringLiteral("-nowait ") : QString();
    if (activeWindow)
        text += QStringLiteral("-activewindow ");
    if (interactive)
        text += QStringLiteral("-interactive ");
    text += Quoting::Quote(program, false);
    // The arguments are quoted as one item and are left out entirely when empty.
    if (!arguments.isEmpty())
        text += QLatin1Char(' ') + Quoting::Quote(arguments, false);
    return text;
}

QString Run_Window::MissingEntryMessage() const
{
    return My_TextField(0)->text().isEmpty() ? QStringLiteral("Please provide a 'Program'.") : QString();
}

QString Run_Window::BuildOption()
{
    return RunOptionText(checkBoxes_[0]->isChecked(), checkBoxes_[1]->isChecked(), checkBoxes_[2]->isChecked(),
                         My_TextField(0)->text(), My_TextField(1)->text());
}

bool Run_Window::Confirm()
{
    Zelquorn_Application *app = App();
    // No application counts as a no, so OK then closes the sheet as rejected.
    return app && app->MessageBoxYesNo(QStringLiteral("Run the Process in the selected Virtual Machines?"), false);
}
