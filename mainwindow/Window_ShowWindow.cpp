#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/Services.h"

#include <QDialog>
#include <QPushButton>

void Zelquorn_Window::ShowWindow(QDialog *dialog)
{
    Zelquorn_Application *app = App();
    if (!dialog || !app)
        return;
    // The first default push button, in the order the sheet made its controls.
    QPushButton *defaultButton = nullptr;
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->isDefault()) {
            defaultButton = button;
            break;
        }
    }
    if (defaultButton) {
        // The caption is shown as it stands: an "&" is no keyboard shortcut marker here.
        QString caption = app->Command_String;
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        defaultButton->setText(caption);
        defaultButton->setFocus();
    }
    // A sheet that ends without an answer (the program quits while it is up) counts as cancelled.
    app->Action_Boolean = false;
    app->services().execDialog(*dialog);
}
