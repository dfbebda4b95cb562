#include "toolkit/ModeTimer.h"

ModeTimer::ModeTimer(QObject *parent) : QObject(parent)
{
    // A coarse timer may fire up to 5 % early; the periods here are meant to the millisecond.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ModeTimer::Fire);
}

void ModeTimer::SetPeriod(int ms)
{
    period_ = ms;
    if (timer_.isActive())
        timer_.start(period_);
}

void ModeTimer::SetMode(Mode mode)
{
    mode_ = mode;
    timer_.stop();
    if (mode == Off)
        return;
    timer_.setSingleShot(mode == Single);
    timer_.start(period_);
}

void ModeTimer::Fire()
{
    if (mode_ == Single) {
        mode_ = Off;
        timer_.stop();
    }
    if (action_)
        action_();
}
