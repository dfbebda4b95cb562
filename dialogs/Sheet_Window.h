#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

// What the four input sheets share: a fixed-size window titled "Zelquorn" without window buttons,
// the label and field grid, the button pair (My_PushButton 0 the default button, 1 "Cancel") and
// the OK and Cancel handling. A sheet only ever hides itself, so its one instance (instance() of
// each sheet class) keeps what was typed for the whole run.
//
//   App()->Command_String = caption;                // the default button's caption
//   App()->MainWindow()->ShowWindow(Run_Window::instance());
//   if (App()->Action_Boolean) use(App()->Parameters_String);
//
// OK trims every text field, refuses a missing required entry with the sheet's message (the sheet
// stays open, nothing written), then writes Parameters_String and Action_Boolean and hides.
// Cancel, Escape and a window-manager close write Action_Boolean false and hide; nothing else.
class Sheet_Window : public QDialog
{
    Q_OBJECT
public:
    ~Sheet_Window() override;

    QPushButton *My_PushButton(int index) const { return buttons_.value(index); }
    QLabel *My_Label(int index) const { return labels_.value(index); }
    QLineEdit *My_TextField(int index) const { return fields_.value(index); }
    int TextFieldCount() const { return int(fields_.size()); }

    // Index 0 is OK, any other index Cancel.
    void My_PushButton_Action(QPushButton *button);
    void Event_Open() {}

    void reject() override; // Escape and the window's close act as Cancel

protected:
    Sheet_Window(int height, QWidget *parent);

    // Built by each sheet's constructor, in reading order.
    QLabel *AddLabel(const QString &text, int top);
    QLineEdit *AddTextField(const QString &name, int top, bool password, int maxLength = 64);
    void AddButtonPair(int top);
    // Focus order: the given controls top to bottom, then "Cancel", then the default button.
    void SetTabOrder(const QList<QWidget *> &controls);

    // The sheet's own rule, run on the trimmed fields: "" when the entry may be taken, else the
    // message that refuses it.
    virtual QString MissingEntryMessage() const = 0;
    // The option text for Parameters_String; may also hand the entry on (the remote host sheet
    // queues its hosts here).
    virtual QString BuildOption() = 0;
    // Action_Boolean after a valid OK; the run program sheet asks its own question here.
    virtual bool Confirm() { return true; }

    // The window that sheets attach to: the main window when there is an application.
    static QWidget *SheetParent();

    static constexpr int FieldLeft = 132;
    static constexpr int FieldWidth = 448;

private:
    void Layout(int height);
    void OK();
    void Cancel();

    QList<QPushButton *> buttons_;
    QList<QLabel *> labels_;
    QList<QLineEdit *> fields_;
};

// The one instance of a sheet class, created hidden on first use and kept until its parent goes.
template <typename Sheet> Sheet *SheetInstance(QPointer<Sheet> &slot)
{
    if (!slot)
        slot = new Sheet();
    return slot;
}
