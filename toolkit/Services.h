#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QDialog;
class QMessageBox;
class QWidget;

// Every outside effect that a test must control goes through one Services object: modal answers,
// dialogs, the browser, the screens, the keyboard at start, the folders, the vmrun candidates,
// timer periods, the clock, the HTTPS getter, quitting and the system log.
class Services
{
public:
    struct Screen
    {
        QRect geometry;  // full area
        QRect available; // area windows may use
    };
    struct HttpsAnswer
    {
        bool answered = false; // false: no answer within the limit, or a transport failure
        int status = 0;
        QByteArray body;
    };
    enum class Period { Poll, Splash, RunnerTick, CommandTimeout, UpdateCheck };

    virtual ~Services() = default;

    // Runs a fully built message box modally; the caller reads clickedButton() afterwards.
    virtual void execMessageBox(QMessageBox &box) = 0;
    // Runs a dialog (sheet) modally within its parent window; returns QDialog::exec's result.
    virtual int execDialog(QDialog &dialog) = 0;
    virtual QString selectFolder(QWidget *parent, const QString &caption, const QString &folder) = 0;
    // One machine file or bundle folder (a bundle is chosen, not entered); "" when cancelled.
    virtual QString openMachine(QWidget *parent, const QString &caption, const QString &folder,
                                const QString &filter) = 0;
    virtual void openUrl(const QUrl &url) = 0;
    virtual QList<Screen> screens() = 0;
    virtual bool shiftHeld() = 0;

    virtual QString appDataFolder() = 0; // the user's application data folder
    virtual QString documentsFolder() = 0;
    virtual QString homeFolder() = 0;
    virtual QString resourcesFolder() = 0; // "Resources" beside the program's folder
    virtual QStringList vmrunCandidates() = 0;

    virtual int periodMs(Period period) = 0;
    // Seconds on a clock that only moves forward: a change of the system clock does not move it.
    virtual double monotonicSeconds() = 0;
    // Asynchronous GET; done is called exactly once, on the event loop.
    virtual void httpsGet(const QUrl &url, int timeoutMs, std::function<void(const HttpsAnswer &)> done) = 0;

    virtual void quitApplication() = 0;
    virtual void log(int priority, const QString &line) = 0;
};

// The real effects.
class ProductionServices : public Services
{
public:
    // openMachine's dialog comes from the layer that knows machine files; without one, a plain
    // open-file dialog.
    using MachineChooser =
        std::function<QString(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)>;
    explicit ProductionServices(MachineChooser chooseMachine = {});
    ~ProductionServices() override;

    void execMessageBox(QMessageBox &box) override;
    int execDialog(QDialog &dialog) override;
    QString selectFolder(QWidget *parent, const QString &caption, const QString &folder) override;
    QString openMachine(QWidget *parent, const QString &caption, const QString &folder, const QString &filter) override;
    void openUrl(const QUrl &url) override;
    QList<Screen> screens() override;
    bool shiftHeld() override;
    QString appDataFolder() override;
    QString documentsFolder() override;
    QString homeFolder() override;
    QString resourcesFolder() override;
    QStringList vmrunCandidates() override;
    int periodMs(Period period) override;
    double monotonicSeconds() override;
    void httpsGet(const QUrl &url, int timeoutMs, std::function<void(const HttpsAnswer &)> done) override;
    void quitApplication() override;
    void log(int priority, const QString &line) override;

private:
    MachineChooser chooseMachine_;
    class QNetworkAccessManager *network_ = nullptr;
};
