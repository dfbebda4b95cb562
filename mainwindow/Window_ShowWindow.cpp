#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/Services.h"

#include <QDialog>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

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
        // A caption wider than the button would lose both ends; its beginning tells the machine, so
        // only its end goes. The "&" is no keyboard shortcut marker here.
        defaultButton->ensurePolished();
        QStyleOptionButton option;
        option.initFrom(defaultButton);
        option.features = QStyleOptionButton::DefaultButton;
        if (defaultButton->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        const int textWidth =
            defaultButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, defaultButton).width();
        QString caption = option.fontMetrics.elidedText(app->Command_String, Qt::ElideRight, textWidth);
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        defaultButton->setText(caption);
        defaultButton->setFocus();
    }
    // A sheet that ends without an answer (the program quits while it is up) counts as cancelled.
    app->Action_Boolean = false;
    app->services().execDialog(*dialog);
}
