/*
 * Implements the scripted Services for tests. Every message box, dialog and file or folder picker
 * is recorded and then answered from the queues a test filled beforehand. A prompt that finds its
 * queue empty is noted in unexpected instead of blocking. All folders live under one temporary
 * directory made at construction, periods fall back to short defaults, and an HTTPS request with
 * no scripted handler gets an empty answer on a later event-loop turn.
 */
#include "support/TestServices.h"

#include <QAbstractButton>
#include <QDir>
#include <QPushButton>
#include <QTimer>

TestServices::TestServices()
{
    // The three subfolders are created before their paths are stored, so each folder accessor
    // names a directory that exists; resources alone points into the build tree.
    QDir root(dir_.path());
    for (const char *name : {"appdata", "documents", "home"})
        root.mkpath(QString::fromLatin1(name));
    appData = root.filePath(QStringLiteral("appdata"));
    documents = root.filePath(QStringLiteral("documents"));
    home = root.filePath(QStringLiteral("home"));
    resources = QStringLiteral(ZELQUORN_BINARY_DIR "/Resources");
}

TestServices::~TestServices() = default;

void TestServices::execMessageBox(QMessageBox &box)
{
    Message message;
    message.title = box.windowTitle();
    message.text = box.text();
    message.caution = box.icon() == QMessageBox::Warning;
    // Exactly two buttons make a question; a box with one or three buttons is treated as a message
    // and closed through its first button.
    message.question = box.buttons().size() == 2;
    messages.append(message);
    // whileShown runs before any button is clicked, so it sees the box still up.
    if (whileShown)
        whileShown(box);
    if (!message.question) {
        // value(0) gives null for a box without buttons, and then nothing is clicked.
        if (QAbstractButton *button = box.buttons().value(0))
            button->click();
        return;
    }
    bool yes = false;
    // An unscripted question is recorded and answered No, so the test keeps running and fails
    // later on unexpected.
    if (answers.isEmpty())
        unexpected.append(QStringLiteral("question: ") + message.text);
    else
        yes = answers.dequeue();
    // Yes clicks the default button and No the escape button; when that button is null, nothing is
    // clicked.
    QAbstractButton *button = yes ? static_cast<QAbstractButton *>(box.defaultButton()) : box.escapeButton();
    if (button)
        button->click();
}

int TestServices::execDialog(QDialog &dialog)
{
    dialogsShown.append(QString::fromLatin1(dialog.metaObject()->className()));
    // With no handler queued, the dialog is never shown and counts as rejected.
    if (dialogHandlers.isEmpty()) {
        unexpected.append(QStringLiteral("dialog: ") + dialogsShown.last());
        return QDialog::Rejected;
    }
    return dialogHandlers.dequeue()(dialog);
}

QString TestServices::openMachine(QWidget *, const QString &caption, const QString &folder, const QString &)
{
    dialogTitles.append(caption);
    dialogStartFolders.append(folder);
    if (openFileAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("open-file dialog"));
        return {};
    }
    // An empty answer list, a cancelled pick, gives an empty string through value(0), the same
    // result as the unscripted case.
    return openFileAnswers.dequeue().value(0);
}

QString TestServices::selectFolder(QWidget *, const QString &caption, const QString &folder)
{
    dialogTitles.append(caption);
    dialogStartFolders.append(folder);
    if (folderAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("select-folder dialog"));
        return {};
    }
    return folderAnswers.dequeue();
}

int TestServices::periodMs(Period period)
{
    // A period a test set in periods wins; otherwise Splash is 50 ms, RunnerTick 20 ms and every
    // other period 200 ms.
    auto it = periods.constFind(int(period));
    if (it != periods.constEnd())
        return *it;
    switch (period) {
    case Period::Splash:
        return 50;
    case Period::RunnerTick:
        return 20;
    default:
        return 200;
    }
}

void TestServices::httpsGet(const QUrl &url, int timeoutMs, std::function<void(const HttpsAnswer &)> done)
{
    if (https) {
        https(url, timeoutMs, std::move(done));
        return;
    }
    // Without a handler, the callback still fires later with a default HttpsAnswer, so a caller
    // never receives the answer inside its own call.
    QTimer::singleShot(0, [done] { done(HttpsAnswer{}); });
}
