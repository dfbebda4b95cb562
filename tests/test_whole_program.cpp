// The whole program in one run and a second start, with the stand-in vmrun and temporary folders:
// the first scan, a poll, a guest login, the process list and a capture, a guest process stopped,
// a remote host imported and polled, a machine removed, and everything back after a restart.
#include "app/Quoting.h"
#include "app/RowTag.h"
#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "dialogs/Host_Window.h"
#include "dialogs/LoginPassword_Window.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "runners/ListRegisteredVM_Shell.h"
#include "runners/StopStartRun_Shell.h"
#include "support/FakeVmrunFarm.h"
#include "support/FixedTexts.h"
#include "support/TestServices.h"
#include "toolkit/ListBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

namespace {

constexpr int Wait = 30000;
const QString HostPassword = QStringLiteral("p$ss \"w0rd\" `x` \\");

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// What a restart must find again: every row's cells, tags and credentials, in order, and the hosts.
// A row tag never edited reads back as its two empty fields.
QStringList snapshot(Zelquorn_Application &app)
{
    QStringList lines;
    ListBox *list = app.MainWindow()->VM_Listbox();
    for (int row = 0; row < list->ListCount(); ++row)
        lines << QStringList{list->Cell(row, MachineCell::DisplayName), list->Cell(row, MachineCell::DisplayPath),
                             list->Cell(row, MachineCell::Host),        list->CellTag(row, MachineCellTag::Name),
                             list->CellTag(row, MachineCellTag::Path),  RowTag::EncryptionPassword(list->RowTag(row)),
                             RowTag::GuestLogin(list->RowTag(row))}
                     .join(QLatin1Char('|'));
    for (int i = 0; i < app.Host_Dictionary->Count(); ++i)
        lines << app.Host_Dictionary->Key(i) + QLatin1String(" => ") +
                     app.Host_Dictionary->Value(app.Host_Dictionary->Key(i));
    return lines;
}

int rowOf(ListBox *list, const QString &displayName)
{
    for (int row = 0; row < list->ListCount(); ++row) {
        if (list->Cell(row, MachineCell::DisplayName) == displayName)
            return row;
    }
    return -1;
}

} // namespace

class TestWholeProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runAndRestart();
};

void TestWholeProgram::runAndRestart()
{
    FakeVmrunFarm farm;
    TestServices s;
    s.candidates = {FakeVmrunFarm::Program()};
    s.periods[int(Services::Period::Poll)] = 100;
    s.periods[int(Services::Period::CommandTimeout)] = 10000;
    s.periods[int(Services::Period::UpdateCheck)] = 50;

    // Two local machines in the default folder: a configuration file and a bundle in a subfolder.
    const QString vms = QDir(s.documents).filePath(QStringLiteral("Virtual Machines"));
    const QString win = vms + QStringLiteral("/Win 10.vmx");
    const QString bundle = vms + QStringLiteral("/Lab/Ubuntu.vmwarevm");
    writeFile(win, "displayName = \"Windows 10\"\n");
    writeFile(bundle + QStringLiteral("/Ubuntu.vmx"), "displayName = \"Ubuntu\"\n");
    FakeMachine winMachine{.Path = win, .Running = true, .GuestUser = "admin", .GuestPassword = "pw 1"};
    winMachine.Processes = {{"100", "admin", "explorer.exe"}, {"200", "admin", "notepad.exe"}};
    farm.AddMachine(QString(), winMachine);
    farm.AddMachine(QString(), FakeMachine{.Path = bundle});
    // A remote host with one running and one stopped machine.
    farm.AddHost("esx1.lab", "esx", "root", HostPassword);
    farm.AddMachine("esx1.lab", FakeMachine{.Path = "[ds1] web/web.vmx", .Running = true});
    farm.AddMachine("esx1.lab", FakeMachine{.Path = "[ds1] db/db.vmx"});

    QStringList saved;
    {
        Zelquorn_Application app(s);
        app.Event_Open();
        Zelquorn_Window *window = app.MainWindow();
        ListBox *list = window->VM_Listbox();
        QCOMPARE(list->ListCount(), 2);
        const int winRow = rowOf(list, "Win 10 (Windows 10)");
        QVERIFY(winRow >= 0);
        QVERIFY(rowOf(list, "Ubuntu") >= 0);

        // Start-up: the splash closes at once, the reminder, the first poll.
        s.dialogHandlers.enqueue([](QDialog &) { return int(QDialog::Rejected); });
        window->show();
        window->Event_Open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(list->Cell(winRow, MachineCell::Running), QStringLiteral(" "), Wait);
        QCOMPARE(list->Cell(rowOf(list, "Ubuntu"), MachineCell::Running), QString());

        // A guest login through its sheet; the Update that follows lists processes and captures.
        LoginPassword_Window *login = LoginPassword_Window::instance();
        s.dialogHandlers.enqueue([login](QDialog &) {
            login->My_TextField(0)->setText("admin");
            login->My_TextField(1)->setText("pw 1");
            login->My_PushButton(0)->click();
            return login->result();
        });
        list->ClearSelection();
        list->SetSelected(winRow, true);
        window->EditGuestLogins();
        QCOMPARE(RowTag::GuestLogin(list->RowTag(winRow)), QStringLiteral("-gu admin") + RowTag::US + "-gp \"pw 1\"");
        ListBox *processes = window->Process_Listbox();
        QTRY_COMPARE_WITH_TIMEOUT(processes->ListCount(), 2, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Vistrel_Picture.isNull(), Wait);

        // Stop notepad from the process list, and update the list afterwards.
        const int notepad = processes->Cell(0, ProcessCell::Id) == "200" ? 0 : 1;
        QCOMPARE(processes->Cell(notepad, ProcessCell::Id), QStringLiteral("200"));
        processes->ClearSelection();
        processes->SetSelected(notepad, true);
        processes->View()->setFocus();
        QTRY_VERIFY(processes->HasKeyboardFocus());
        s.answers << true << true;
        window->StopStartRun(true, false);
        QTRY_COMPARE_WITH_TIMEOUT(farm.Processes(QString(), win).size(), 1, Wait);
        QCOMPARE(farm.Processes(QString(), win).first().Pid, QStringLiteral("100"));
        QTRY_VERIFY_WITH_TIMEOUT(s.answers.isEmpty(), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(processes->ListCount(), 1, Wait);

        // A remote host through its sheet: imported, then polled.
        Host_Window *hostSheet = Host_Window::instance();
        s.dialogHandlers.enqueue([hostSheet](QDialog &) {
            hostSheet->My_PopupMenu()->setCurrentIndex(1);
            const QStringList texts{"esx1.lab", QString(), "root", HostPassword};
            for (int i = 0; i < 4; ++i)
                hostSheet->My_TextField(i)->setText(texts[i]);
            hostSheet->My_PushButton(0)->click();
            return hostSheet->result();
        });
        window->AddRemoteHosts();
        QAction *add = window->My_Toolbar()->Item(window->ToolButton_Dictionary.value("Add"));
        QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled(), Wait);
        QCOMPARE(list->ListCount(), 4);
        QCOMPARE(s.messages.last().text, FixedTexts::filled(FixedTexts::ManyAddedFrom, "2", "'esx1.lab'"));
        QCOMPARE(app.Host_Dictionary->Value("esx1.lab"),
                 "-T esx -h esx1.lab -u root -p " + Quoting::Quote(HostPassword, true));
        QTRY_COMPARE_WITH_TIMEOUT(list->Cell(rowOf(list, "web"), MachineCell::Running), QStringLiteral(" "), Wait);
        QCOMPARE(list->Cell(rowOf(list, "db"), MachineCell::Running), QString());

        // The stopped remote machine removed: its host stays for the other one.
        list->ClearSelection();
        list->SetSelected(rowOf(list, "db"), true);
        s.answers << true;
        window->Remove();
        QCOMPARE(list->ListCount(), 3);
        QVERIFY(rowOf(list, "db") < 0);
        QVERIFY(app.Host_Dictionary->HasKey("esx1.lab"));

        saved = snapshot(app);
        window->close();
        QVERIFY(app.Quiting_Boolean);
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('\n'))));
    }

    // The file on disk is encrypted, and a second start reads everything back in its order.
    QFile file(SettingsDatabase::DatabasePath(s.appData));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    file.close();

    Zelquorn_Application again(s);
    again.Event_Open();
    QVERIFY(!again.Quiting_Boolean);
    QCOMPARE(snapshot(again), saved);
    QCOMPARE(saved.size(), 4);
    QVERIFY(saved.join(QLatin1Char('\n')).contains(QStringLiteral("-gu admin") + RowTag::US + "-gp \"pw 1\""));
}

QTEST_MAIN(TestWholeProgram)
#include "test_whole_program.moc"
