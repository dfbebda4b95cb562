/*
 * Wraps every event dispatch so that an exception escaping a handler is logged through the
 * application object and then rethrown to the toolkit. It also queues the program's open events to
 * run once the event loop starts. A static remembers the last exception reported, so nested
 * notify() calls log it only once.
 */
#include "app/ZelquornQApplication.h"

#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"

#include <QTimer>

#include <exception>
#include <system_error>

bool ZelquornQApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUnhandledException();
        throw;
    }
}

void ZelquornQApplication::ReportUnhandledException()
{
    // A rethrown exception is the same object: a nested event loop's notify() has logged it already.
    static std::exception_ptr reported;
    const std::exception_ptr current = std::current_exception();
    if (!current || current == reported)
        return;
    reported = current;

    // A std::system_error supplies its error value; any other exception reports 0, and one not
    // derived from std::exception also leaves the message empty.
    int number = 0;
    QString message;
    try {
        std::rethrow_exception(current);
    } catch (const std::system_error &e) {
        number = e.code().value();
        message = QString::fromLocal8Bit(e.what());
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    if (Zelquorn_Application *app = App())
        app->Event_UnhandledException(number, message);
}

void PostOpenEvents(Zelquorn_Application &app)
{
    // A zero timeout only queues the call, so it runs after exec() starts; app is captured by
    // reference and must outlive the loop.
    QTimer::singleShot(0, &app, [&app] {
        app.Event_Open();
        // A start that found the lock held quits here, before MainWindow() would create a window.
        if (app.Quiting_Boolean)
            return;
        app.MainWindow()->Event_Open();
    });
}
