/*
 * Builds the encryption password sheet, one masked field, and turns its text into the encryption
 * option; an empty field is accepted.
 */
#include "dialogs/Password_Window.h"

#include "app/Quoting.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

Password_Window::Password_Window() : Sheet_Window(88, SheetParent())
{
    setObjectName(QStringLiteral("Password_Window"));
    AddLabel(QStringLiteral("Password"), 15)->setBuddy(AddTextField(QStringLiteral("Password"), 14, true));
    // The unindexed accessors read index 0, so these names go to the only label and field.
    My_Label()->setObjectName(QStringLiteral("My_Label"));
    My_TextField()->setObjectName(QStringLiteral("My_TextField"));
    AddButtonPair(48);
    SetTabOrder({My_TextField()});
    Event_Open();
}

Password_Window *Password_Window::instance()
{
    static QPointer<Password_Window> current;
    return SheetInstance(current);
}

QString Password_Window::EncryptionOption(const QString &password)
{
    return password.isEmpty() ? QString() : QStringLiteral("-vp ") + Quoting::Quote(password, true);
}

QString Password_Window::BuildOption()
{
    return EncryptionOption(My_TextField()->text());
}
