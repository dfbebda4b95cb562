#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <memory>

// One child process at a time, run asynchronously and never through a shell. Every start (and
// Fail) ends in exactly one Completed signal on the event loop: a finished, killed or unstartable
// command alike.
class AsyncShell : public QObject
{
    Q_OBJECT
public:
    explicit AsyncShell(QObject *parent = nullptr);
    ~AsyncShell() override;

    // Starts program with arguments; standard input is the null device. While a command runs
    // nothing starts and false comes back: no completion will follow for this call.
    [[nodiscard]] bool Start(const QString &program, const QStringList &arguments);
    // Completes as a failure (exit code -1, no text) on the event loop without starting anything:
    // for a command that cannot be made. Like Start, refused while a command runs.
    bool Fail();
    // From a start (or Fail) until its completion has been sent.
    bool IsRunning() const { return running_; }
    // Kills the running command; its completion still follows, as a failure. A command that had
    // already exited keeps its own exit code and output.
    void Close();

    // Of the last completed command: standard output followed by standard error, and the exit code
    // (never 0 for a command that was killed, crashed or could not start).
    QString Result() const { return result_; }
    int ExitCode() const { return exitCode_; }

Q_SIGNALS:
    void Completed(AsyncShell *shell);

private:
    quint64 begin();
    void finish(int exitCode);

    std::unique_ptr<QProcess> process_;
    bool running_ = false;
    QString result_;
    int exitCode_ = 0;
    quint64 generation_ = 0;
};
