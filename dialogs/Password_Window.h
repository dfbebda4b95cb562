#pragma once

#include "dialogs/Sheet_Window.h"

// The encryption password sheet. A valid OK leaves the encryption option in Parameters_String:
// "-vp " and the password, or "" for an empty field, which clears the machine's password. The
// opener fills the field before every showing.
class Password_Window : public Sheet_Window
{
    Q_OBJECT
public:
    Password_Window();
    static Password_Window *instance();

    // The label and the field stand alone here, without an index.
    using Sheet_Window::My_Label;
    using Sheet_Window::My_TextField;
    QLabel *My_Label() const { return Sheet_Window::My_Label(0); }
    QLineEdit *My_TextField() const { return Sheet_Window::My_TextField(0); }

    static QString EncryptionOption(const QString &password);

protected:
    QString MissingEntryMessage() const override { return QString(); }
    QString BuildOption() override;
};
