#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// A timer with a period, a mode (off, single, multiple) and an action. Setting a mode other than
// Off restarts the period.
class ModeTimer : public QObject
{
    Q_OBJECT
public:
    enum Mode { Off = 0, Single = 1, Multiple = 2 };

    explicit ModeTimer(QObject *parent = nullptr);

    void SetPeriod(int ms);
    int Period() const { return period_; }
    Qt::TimerType TimerType() const { return timer_.timerType(); }
    void SetMode(Mode mode);
    Mode GetMode() const { return mode_; }
    void SetAction(std::function<void()> action) { action_ = std::move(action); }
    // Runs the action as if the timer had fired (single mode turns off first).
    void Fire();

private:
    QTimer timer_;
    int period_ = 1000;
    Mode mode_ = Off;
    std::function<void()> action_;
};
