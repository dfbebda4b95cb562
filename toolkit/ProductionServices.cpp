/*
 * Implements the Services interface with real Qt and system calls. Modal runs go straight to exec,
 * folders come from QStandardPaths, QDir and the program's own location, and each Period maps to a
 * fixed number of milliseconds. The only state is the optional machine chooser given at
 * construction and a network manager created on the first httpsGet. The monotonic clock keeps two
 * function-local statics, fixed at its first call.
 */
#include "toolkit/Services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <syslog.h>

ProductionServices::ProductionServices(MachineChooser chooseMachine) : chooseMachine_(std::move(chooseMachine)) {}
ProductionServices::~ProductionServices() = default;

void ProductionServices::execMessageBox(QMessageBox &box)
{
    box.exec();
}

int ProductionServices::execDialog(QDialog &dialog)
{
    return dialog.exec();
}

QString ProductionServices::selectFolder(QWidget *parent, const QString &caption, const QString &folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

QString ProductionServices::openMachine(QWidget *parent, const QString &caption, const QString &folder,
                                        const QString &filter)
{
    if (chooseMachine_)
        return chooseMachine_(parent, caption, folder, filter);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

void ProductionServices::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

QList<Services::Screen> ProductionServices::screens()
{
    QList<Screen> result;
    for (QScreen *screen : QGuiApplication::screens())
        result.append({screen->geometry(), screen->availableGeometry()});
    return result;
}

bool ProductionServices::shiftHeld()
{
    // queryKeyboardModifiers asks the window system for the keys held right now, not the state
    // recorded from the last input event, so the answer is right even before any window has
    // received input.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

QString ProductionServices::appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString ProductionServices::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString ProductionServices::homeFolder()
{
    return QDir::homePath();
}

QString ProductionServices::resourcesFolder()
{
    // applicationDirPath is the executable's folder; going up one level and then into Resources
    // turns X.app/Contents/MacOS into X.app/Contents/Resources.
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    return dir.filePath(QStringLiteral("Resources"));
}

QStringList ProductionServices::vmrunCandidates()
{
    // These are fixed paths listed in the order a caller would try them; nothing here checks that
    // they exist.
    return {QStringLiteral("/Applications/VMware Fusion.app/Contents/Library/vmrun"),
            QStringLiteral("/Library/Application Support/VMware Fusion/vmrun")};
}

int ProductionServices::periodMs(Period period)
{
    // Poll, CommandTimeout and UpdateCheck share one value. The switch has no default, so the
    // return after it covers a value outside the enumerators.
    switch (period) {
    case Period::Poll:
    case Period::CommandTimeout:
    case Period::UpdateCheck:
        return 10000;
    case Period::Splash:
        return 4000;
    case Period::RunnerTick:
        return 1000;
    }
    return 10000;
}

double ProductionServices::monotonicSeconds()
{
    // The steady clock, counted from the wall clock's reading at the first call: whole seconds fall
    // where the wall clock's did then, and a later change of the system clock does not move it.
    static const double origin = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    // Both statics are set once, at the first call. For example, if the wall clock read 100.25 s
    // then, a call made 2.5 s of steady time later returns 102.75, whatever the system clock does
    // meanwhile.
    static const auto start = std::chrono::steady_clock::now();
    return origin + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ProductionServices::httpsGet(const QUrl &url, int timeoutMs, std::function<void(const HttpsAnswer &)> done)
{
    // The manager is created on first use and parented to qApp, so every later request reuses it
    // and it is deleted with the application.
    if (!network_)
        network_ = new QNetworkAccessManager(qApp);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // This policy follows redirects but refuses one that goes from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network_->get(request);
    // The transfer time-out only covers silence; this bounds the whole request.
    QTimer::singleShot(timeoutMs, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
        HttpsAnswer answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A status attribute exists only when an HTTP response arrived, so a time-out, abort or
        // transport failure leaves answered false. An HTTP error such as 404 still counts as
        // answered, with its status and body.
        if (status.isValid()) {
            answer.answered = true;
            answer.status = status.toInt();
            answer.body = reply->read(64 * 1024); // a version text is short
        }
        // The reply is deleted with deleteLater rather than delete, because it is the sender of
        // the signal being handled.
        reply->deleteLater();
        done(answer);
    });
}

void ProductionServices::quitApplication()
{
    // A zero-time single shot posts the quit to the event loop, so the caller's current code
    // finishes before the loop exits.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void ProductionServices::log(int priority, const QString &line)
{
    // The line is passed as the argument of a fixed "%s" format, so any percent signs in it are
    // logged as text, not read as conversions.
    syslog(priority, "%s", line.toUtf8().constData());
}
