#include "toolkit/AsyncShell.h"

#include <QTimer>

AsyncShell::AsyncShell(QObject *parent) : QObject(parent) {}

AsyncShell::~AsyncShell()
{
    if (process_) {
        process_->disconnect(this);
        if (process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(1000);
        }
    }
}

bool AsyncShell::Start(const QString &program, const QStringList &arguments)
{
    if (running_)
        return false;
    // A fresh process per command, so a command started from inside a completion is safe.
    if (process_) {
        process_->disconnect(this);
        process_.release()->deleteLater();
    }
    process_ = std::make_unique<QProcess>();
    process_->setStandardInputFile(QProcess::nullDevice());
    const quint64 generation = begin();
    QProcess *process = process_.get();

    connect(process, &QProcess::finished, this, [this, process, generation](int code, QProcess::ExitStatus status) {
        if (generation != generation_ || !running_)
            return;
        result_ = QString::fromLocal8Bit(process->readAllStandardOutput()) +
                  QString::fromLocal8Bit(process->readAllStandardError());
        // Killing sends SIGKILL, which ends a process as a crash; a process that had exited
        // before the kill reached it exited normally and its own result stands.
        const bool failed = status != QProcess::NormalExit;
        finish(failed ? (code != 0 ? code : -1) : code);
    });
    connect(process, &QProcess::errorOccurred, this, [this, generation](QProcess::ProcessError error) {
        // Qt sends no finished() when the program cannot start: complete here, on the loop.
        if (error != QProcess::FailedToStart || generation != generation_ || !running_)
            return;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == generation_ && running_)
                finish(-1);
        });
    });
    process->start(program, arguments, QIODevice::ReadOnly);
    return true;
}

bool AsyncShell::Fail()
{
    if (running_)
        return false;
    const quint64 generation = begin();
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == generation_ && running_)
            finish(-1);
    });
    return true;
}

quint64 AsyncShell::begin()
{
    running_ = true;
    result_.clear();
    exitCode_ = 0;
    return ++generation_;
}

void AsyncShell::Close()
{
    if (!running_ || !process_)
        return;
    if (process_->state() != QProcess::NotRunning)
        process_->kill();
}

void AsyncShell::finish(int exitCode)
{
    running_ = false;
    exitCode_ = exitCode;
    Q_EMIT Completed(this);
}
