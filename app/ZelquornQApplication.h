#pragma once

#include <QApplication>

class Zelquorn_Application;

// The toolkit's application object. Every event passes through notify(), so an exception that no
// handler caught is handed to the application object's log line there, and then goes on to the
// toolkit's own handling (the program ends).
class ZelquornQApplication : public QApplication
{
    Q_OBJECT
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;

    // For use inside a catch block: logs the exception being handled, once, however many nested
    // event loops it passes through on its way out.
    static void ReportUnhandledException();
};

// Posts the program's open events: the application object's, then, unless it quits at start, the
// main window's. They run once the event loop runs.
void PostOpenEvents(Zelquorn_Application &app);
