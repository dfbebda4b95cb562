#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/Services.h"

#include <QApplication>
#include <QTimer>

#include <cerrno>
#include <exception>

namespace {
// Hands an exception that no handler caught to the application object, which logs it; the
// toolkit's own handling (termination) follows.
class ZelquornQApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            if (Zelquorn_Application *app = App())
                app->Event_UnhandledException(errno, QString::fromLocal8Bit(e.what()));
            throw;
        }
    }
};
} // namespace

int main(int argc, char **argv)
{
    ZelquornQApplication qtApp(argc, argv);
    qtApp.setApplicationName(QStringLiteral("Zelquorn"));
    qtApp.setApplicationVersion(Zelquorn_Application::ShortVersion());
    qtApp.setQuitOnLastWindowClosed(false);

    ProductionServices services;
    Zelquorn_Application app(services);

    // The open events run once the event loop runs.
    QTimer::singleShot(0, &app, [&app] {
        app.Event_Open();
        if (app.Quiting_Boolean)
            return;
        Zelquorn_Window *window = app.MainWindow();
        window->Event_Open();
    });
    return qtApp.exec();
}
