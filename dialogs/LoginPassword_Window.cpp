/*
 * Builds the guest login sheet, a login field and a masked password field, and turns a valid entry
 * into the guest login option. The shared sheet runs MissingEntryMessage on the trimmed fields
 * before BuildOption.
 */
#include "dialogs/LoginPassword_Window.h"

#include "app/Quoting.h"
#include "app/RowTag.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

LoginPassword_Window::LoginPassword_Window() : Sheet_Window(122, SheetParent())
{
    setObjectName(QStringLiteral("LoginPassword_Window"));
    AddLabel(QStringLiteral("Guest Login"), 15)->setBuddy(AddTextField(QStringLiteral("Guest Login"), 14, false));
    AddLabel(QStringLiteral("Password"), 49)->setBuddy(AddTextField(QStringLiteral("Password"), 48, true));
    AddButtonPair(82);
    // SetTabOrder appends Cancel and the default button, so it needs AddButtonPair to have run
    // first.
    SetTabOrder({My_TextField(0), My_TextField(1)});
    Event_Open();
}

LoginPassword_Window *LoginPassword_Window::instance()
{
    // QPointer goes null if the sheet is destroyed, so the next call builds a fresh one.
    static QPointer<LoginPassword_Window> current;
    return SheetInstance(current);
}

QString LoginPassword_Window::GuestLoginOption(const QString &login, const QString &password)
{
    QString option = QStringLiteral("-gu ") + Quoting::Quote(login, false);
    // An empty password adds no -gp part. The two parts are joined by US rather than a space.
    if (!password.isEmpty())
        option += RowTag::US + QStringLiteral("-gp ") + Quoting::Quote(password, true);
    return option;
}

QString LoginPassword_Window::MissingEntryMessage() const
{
    return My_TextField(0)->text().isEmpty() ? QStringLiteral("Please provide a 'Guest Login'.") : QString();
}

QString LoginPassword_Window::BuildOption()
{
    return GuestLoginOption(My_TextField(0)->text(), My_TextField(1)->text());
}
