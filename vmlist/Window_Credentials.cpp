#include "app/Quoting.h"
#include "app/RowTag.h"
#include "app/Zelquorn_Application.h"
#include "dialogs/LoginPassword_Window.h"
#include "dialogs/Password_Window.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/ListBox.h"

#include <QLineEdit>
#include <functional>

namespace {

// A stored option part back to what was typed: without its four-character prefix and, where the
// sheet quoted it, without the quoting.
QString withoutPrefix(const QString &part, QLatin1String prefix)
{
    return part.startsWith(prefix) ? part.mid(prefix.size()) : part;
}

QString loginAsTyped(const QString &part)
{
    return Quoting::Unquote(withoutPrefix(part, QLatin1String("-gu ")));
}

QString passwordAsTyped(const QString &part, QLatin1String prefix)
{
    const QString quoted = withoutPrefix(part, prefix);
    QString value;
    // A text the sheet cannot have written is shown as it stands rather than lost.
    return Quoting::UnquoteAlways(quoted, value) ? value : quoted;
}

struct CredentialWalk
{
    Sheet_Window *sheet;
    std::function<void(const QString &rowTag)> fill; // the sheet's fields from a row's present credentials
    QString question;
    std::function<QString(const QString &rowTag, const QString &answer)> write;
};

// Shows the sheet for each selected row (or once for all, as the user answers) and writes each
// confirmed answer into the row tag. False when nothing was selected.
bool walkSelectedRows(Zelquorn_Window *window, const CredentialWalk &walk)
{
    Zelquorn_Application *app = App();
    ListBox *list = window->VM_Listbox();
    if (!app)
        return false;
    if (list->SelCount() == 0) {
        app->MessageBox(Zelquorn_Window::SelectMachinesNotice(), false);
        return false;
    }
    app->Parameters_String.clear();
    bool sameAnswer = list->SelCount() != 1;
    // The count is read before each visit: rows the import runner appends meanwhile are visited
    // and passed over, since they are not selected.
    for (int row = 0; row < list->ListCount(); ++row) {
        if (!list->Selected(row))
            continue;
        // An empty answer (a cleared encryption password) is no answer to carry on.
        if (!sameAnswer || app->Parameters_String.isEmpty()) {
            app->Command_String = list->Cell(row, MachineCell::DisplayName);
            walk.fill(list->RowTag(row));
            window->ShowWindow(walk.sheet);
            if (!app->Action_Boolean || app->Quiting_Boolean)
                break;
            if (sameAnswer)
                sameAnswer = app->MessageBoxYesNo(walk.question, false);
        }
        if (row >= list->ListCount())
            break;
        list->SetRowTag(row, walk.write(list->RowTag(row), app->Parameters_String));
    }
    return true;
}

} // namespace

void Zelquorn_Window::EditGuestLogins()
{
    LoginPassword_Window *sheet = LoginPassword_Window::instance();
    const CredentialWalk walk{
        sheet,
        [sheet](const QString &rowTag) {
            // Either part may be missing; a missing part leaves its field empty.
            const QString guestLogin = RowTag::GuestLogin(rowTag);
            sheet->My_TextField(0)->setText(loginAsTyped(guestLogin.section(RowTag::US, 0, 0)));
            sheet->My_TextField(1)->setText(passwordAsTyped(guestLogin.section(RowTag::US, 1), QLatin1String("-gp ")));
        },
        QStringLiteral("Use the same Guest Login and Password for all the selected Virtual Machines?"),
        [](const QString &rowTag, const QString &answer) {
            return RowTag::Make(RowTag::EncryptionPassword(rowTag), answer);
        },
    };
    if (walkSelectedRows(this, walk))
        Update();
}

void Zelquorn_Window::EditEncryptionPasswords()
{
    Password_Window *sheet = Password_Window::instance();
    const CredentialWalk walk{
        sheet,
        [sheet](const QString &rowTag) {
            sheet->My_TextField()->setText(passwordAsTyped(RowTag::EncryptionPassword(rowTag), QLatin1String("-vp ")));
        },
        QStringLiteral("Use the same Password for all the selected Virtual Machines?"),
        [](const QString &rowTag, const QString &answer) { return RowTag::Make(answer, RowTag::GuestLogin(rowTag)); },
    };
    walkSelectedRows(this, walk);
}
