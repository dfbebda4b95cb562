#pragma once

#include "toolkit/AsyncShell.h"
#include "toolkit/ModeTimer.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <vector>

class ListBox;
class QAbstractItemModel;
struct VmrunCommand;
struct VmrunMachine;

// The guest poller: one long-lived vmrun runner that polls the machines, lists guest processes and
// captures guest screens, one command at a time. My_Timer is both the watchdog of the running
// command and the pause between the end of one poll cycle and the start of the next.
class ListProcessVistrel_Shell : public AsyncShell
{
    Q_OBJECT
public:
    explicit ListProcessVistrel_Shell(int periodMs = 10000, QObject *parent = nullptr);
    ~ListProcessVistrel_Shell() override;

    QStringList Host_String; // hosts still to list this cycle; "" (the local machines) first
    bool ListRegisteredVM_Boolean = false;
    bool Process_Boolean = false;
    bool Vistrel_Boolean = false;
    bool Exit_Boolean = false;
    ModeTimer *My_Timer = nullptr;

    // Starts a poll cycle; ignored while a command runs.
    void Run();
    void Process();
    void Vistrel();
    void TimerAction();
    void Event_Completed();

    // The steps of a cycle, fed with a result; Event_Completed calls them, benchmarks may too.
    // Returns whether the machine list holds a local machine row.
    bool LocalFileCheck();
    void RegisteredListingStep(int exitCode, const QString &text);
    void RunningListingStep(int exitCode, const QString &text);
    void CaptureBranch(int exitCode, const QString &text);
    void ProcessListingBranch(int exitCode, const QString &text);

    struct ProcessLine
    {
        QString Id;
        QString Owner;
        QString Command;
    };
    static ProcessLine CutProcessLine(const QString &line);

    static QString MissingText();

private:
    void completionTail();
    void startHostListing();
    void startVmrun(const VmrunCommand &command);
    // The selected row's machine, kept as the one the command's result belongs to; false for no row.
    bool selectedMachine(VmrunMachine &machine);
    void arm();
    void dropHead();
    bool takeResult();
    bool pauseOn() const;
    bool listHasRows() const;

    // The machine rows of each remote host ("" for the local machines), so that every step walks
    // only its own host's rows; built again after rows were added, removed or put in another order.
    QList<int> rowsOf(const QString &host);
    QHash<QString, QList<int>> hostRows_;
    QPointer<QAbstractItemModel> watchedRows_;
    bool rowsChanged_ = true;

    // Per row, what its path gives every cycle: the hash that ignores letter case and the encoded
    // local path; made again when the row holds another path.
    struct RowKey
    {
        QString path;
        size_t hash = 0;
        QByteArray local;
        qsizetype nameAt = 0; // where the name after the folder begins in local, 0 for none
        bool encoded = false;
        bool made = false;
    };
    RowKey &rowKey(ListBox *list, int row);
    std::vector<RowKey> rowKeys_;

    // The machine a process listing or capture was started for: a completion whose row no longer
    // holds it is dropped.
    QString commandHost_;
    QString commandPath_;
};
