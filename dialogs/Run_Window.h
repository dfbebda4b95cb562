#pragma once

#include "dialogs/Sheet_Window.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

class QCheckBox;

// A picture in a box that reports mouse-downs; Space does the same while it has the focus.
class ImageWell : public QWidget
{
    Q_OBJECT
public:
    explicit ImageWell(QWidget *parent = nullptr);
    void SetImage(const QPixmap &picture);
    QPixmap Image() const { return picture_; }

    std::function<bool(int x, int y)> MouseDown;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap picture_;
};

// The run program sheet: a program to run in the guests, its arguments and the three run options.
// A valid OK leaves the run option text in Parameters_String and asks for confirmation; the
// answer becomes Action_Boolean.
class Run_Window : public Sheet_Window
{
    Q_OBJECT
public:
    Run_Window();
    static Run_Window *instance();

    QCheckBox *My_CheckBox(int index) const { return checkBoxes_.value(index); }
    ImageWell *My_ImageWell() const { return imageWell_; }
    bool My_ImageWell_MouseDown(ImageWell *well, int x, int y);

    // The five parts of the options help, joined by two line ends.
    static QString OptionsHelp();
    // "-nowait " "-activewindow " "-interactive " as checked, the program, then the arguments.
    static QString RunOptionText(bool noWait, bool activeWindow, bool interactive, const QString &program,
                                 const QString &arguments);

protected:
    QString MissingEntryMessage() const override;
    QString BuildOption() override;
    bool Confirm() override;

private:
    QList<QCheckBox *> checkBoxes_;
    ImageWell *imageWell_ = nullptr;
};
