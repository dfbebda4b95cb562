#pragma once

#include "dialogs/Sheet_Window.h"

// The guest login sheet: a login inside the guest and, optionally, its password. A valid OK leaves
// the guest login option in Parameters_String: "-gu " login, then US "-gp " password when one was
// given. The opener fills both fields before every showing.
class LoginPassword_Window : public Sheet_Window
{
    Q_OBJECT
public:
    LoginPassword_Window();
    static LoginPassword_Window *instance();

    static QString GuestLoginOption(const QString &login, const QString &password);

protected:
    QString MissingEntryMessage() const override;
    QString BuildOption() override;
};
