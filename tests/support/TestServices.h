#pragma once

#include "toolkit/Services.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QQueue>
#include <QTemporaryDir>
#include <functional>

// Services for tests: records every message, answers questions from a queue, hands dialogs to
// scripted handlers, and keeps all folders in a temporary directory.
class TestServices : public Services
{
public:
    struct Message
    {
        QString title;
        QString text;
        bool caution = false;
        bool question = false; // had "Yes"/"No" buttons
    };

    TestServices();
    ~TestServices() override;

    // Scripting.
    QQueue<bool> answers;                                 // next Yes (true) / No (false)
    std::function<void(QMessageBox &)> whileShown;        // runs while each message box is up
    QQueue<std::function<int(QDialog &)>> dialogHandlers; // next dialog's behaviour
    QQueue<QStringList> openFileAnswers;
    QStringList dialogStartFolders; // the folder each open-file or select-folder dialog started in
    QStringList dialogTitles;
    QQueue<QString> folderAnswers;
    std::function<void(const QUrl &, int, std::function<void(const HttpsAnswer &)>)> https; // default: no answer
    QList<Screen> screenList{{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)}};
    bool shift = false;
    QStringList candidates;
    double monotonic = 5000.0; // moves only when a test moves it
    QHash<int, int> periods;   // Period -> ms; unset ones use short defaults

    // Recorded effects.
    QList<Message> messages;
    QStringList unexpected; // messages or dialogs that had no scripted answer
    QList<QUrl> openedUrls;
    QList<QPair<int, QString>> logLines;
    int quitRequests = 0;
    QList<QString> dialogsShown; // class names

    QString root() const { return dir_.path(); }

    void execMessageBox(QMessageBox &box) override;
    int execDialog(QDialog &dialog) override;
    QString selectFolder(QWidget *parent, const QString &caption, const QString &folder) override;
    // Answered from openFileAnswers (the first path of the next answer).
    QString openMachine(QWidget *parent, const QString &caption, const QString &folder, const QString &filter) override;
    void openUrl(const QUrl &url) override { openedUrls.append(url); }
    QList<Screen> screens() override { return screenList; }
    bool shiftHeld() override { return shift; }
    QString appDataFolder() override { return appData; }
    QString documentsFolder() override { return documents; }
    QString homeFolder() override { return home; }
    QString resourcesFolder() override { return resources; }
    QStringList vmrunCandidates() override { return candidates; }
    int periodMs(Period period) override;
    double monotonicSeconds() override { return monotonic; }
    void httpsGet(const QUrl &url, int timeoutMs, std::function<void(const HttpsAnswer &)> done) override;
    void quitApplication() override { ++quitRequests; }
    void log(int priority, const QString &line) override { logLines.append({priority, line}); }

    QString appData, documents, home, resources;

private:
    QTemporaryDir dir_;
};
