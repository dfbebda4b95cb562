#pragma once

#include <QObject>
#include <functional>

class QGuiApplication;
class QSocketNotifier;

// Calls quit on the event loop when the desktop session ends, when the toolkit's loop is about to
// end, and when the process gets SIGTERM (what a shutdown sends), SIGINT or SIGHUP. A signal that
// was ignored when the program started (nohup, a background job) stays ignored. One per process.
class SessionEndWatcher : public QObject
{
    Q_OBJECT
public:
    SessionEndWatcher(QGuiApplication &gui, std::function<void()> quit);
    ~SessionEndWatcher() override;

private:
    void readSignals();

    std::function<void()> quit_;
    QSocketNotifier *notifier_ = nullptr;
    int readEnd_ = -1;
};
