// The remote host sheet: the host option string it builds (and that reaches vmrun byte for byte),
// the IPv4 range it expands into the import queue, and its OK rule.
#include "app/HostTable.h"
#include "app/Quoting.h"
#include "app/Zelquorn_Application.h"
#include "dialogs/Host_Window.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/VmrunCommand.h"
#include "runners/ListRegisteredVM_Shell.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/AsyncShell.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList range(const QString &prefix, int low, int high)
{
    QStringList hosts;
    for (int n = low; n <= high; ++n)
        hosts << prefix + QString::number(n);
    return hosts;
}

} // namespace

class TestHostWindow : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void popupRowsAndHelpTag();
    void hostOptionString_data();
    void hostOptionString();
    void ipv4Range_data();
    void ipv4Range();
    void queueIsAppendedTo();
    void refusedEntries_data();
    void refusedEntries();
    void cancelAndReopen();
    void noImportRunner();

private:
    // Fills the sheet, presses OK (then Cancel when the entry was refused) through ShowWindow.
    void enter(int type, const QString &name, const QString &port, const QString &login, const QString &password);

    // It points at Host_String of the ListRegisteredVM_Shell made in init, where an accepted sheet
    // appends its hosts. It is null in noImportRunner, which has no shell.
    QStringList *queue = nullptr;
};

void TestHostWindow::init()
{
    // The shell is created after build, and queue is taken from that new shell.
    prepare();
    build();
    app->My_ListRegisteredVMShell = std::make_unique<ListRegisteredVM_Shell>();
    queue = &app->My_ListRegisteredVMShell->Host_String;
}

void TestHostWindow::cleanup()
{
    // The test fails if s->unexpected holds any entry, and the entries are printed one per line.
    if (s)
        QVERIFY2(s->unexpected.isEmpty(), qPrintable(s->unexpected.join(QLatin1Char('\n'))));
    tearDown();
    // Clearing queue keeps a later test from holding a pointer into this test's shell.
    queue = nullptr;
}

// The handler runs once ShowWindow opens the sheet. It picks the type row, fills the name, port,
// login and password fields, and presses OK. Command_String set here becomes the OK button's text
// (see cancelAndReopen).
void TestHostWindow::enter(int type, const QString &name, const QString &port, const QString &login,
                           const QString &password)
{
    Host_Window *sheet = Host_Window::instance();
    app->Command_String = QStringLiteral("Add Remote Host(s)");
    s->dialogHandlers.enqueue([=](QDialog &) {
        sheet->My_PopupMenu()->setCurrentIndex(type);
        const QStringList texts{name, port, login, password};
        for (int i = 0; i < 4; ++i)
            sheet->My_TextField(i)->setText(texts[i]);
        sheet->My_PushButton(0)->click();
        // A refused entry leaves the sheet open, so Cancel closes it and ShowWindow can return.
        if (sheet->result() != QDialog::Accepted)
            sheet->My_PushButton(1)->click();
        return sheet->result();
    });
    window->ShowWindow(sheet);
}

void TestHostWindow::popupRowsAndHelpTag()
{
    Host_Window *sheet = Host_Window::instance();
    QComboBox *popup = sheet->My_PopupMenu();
    QCOMPARE(popup->count(), 4);
    const QStringList texts = FixedTexts::RemoteTypes;
    // Each row's item data is the word placed after -T in the option string.
    const QStringList tags{"vc", "esx", "server", "server1"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(popup->itemText(i), texts[i]);
        QCOMPARE(popup->itemData(i).toString(), tags[i]);
    }
    QCOMPARE(popup->currentIndex(), 0);
    // Only the name field, which accepts a range, carries the help tooltip.
    QCOMPARE(sheet->My_TextField(0)->toolTip(), FixedTexts::RangeHelpTag);
    for (int i = 1; i < 4; ++i)
        QVERIFY(sheet->My_TextField(i)->toolTip().isEmpty());
}

void TestHostWindow::hostOptionString_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("argv"); // typed values, trimmed

    // Across these rows, an empty port drops -P and the password is always double-quoted. The
    // login is quoted only when it holds a blank, inner double quotes are escaped with a
    // backslash, and other backslashes, dollars and backticks pass unchanged.
    QTest::newRow("vc, no port") << 0 << "vc.lab"
                                 << ""
                                 << "root"
                                 << "secret"
                                 << R"(-T vc -h vc.lab -u root -p "secret")"
                                 << QStringList{"-T", "vc", "-h", "vc.lab", "-u", "root", "-p", "secret"};
    QTest::newRow("esx, port, login with a blank")
        << 1 << "10.0.0.5"
        << "902"
        << "ad min"
        << "pw"
        << R"(-T esx -h 10.0.0.5 -P 902 -u "ad min" -p "pw")"
        << QStringList{"-T", "esx", "-h", "10.0.0.5", "-P", "902", "-u", "ad min", "-p", "pw"};
    QTest::newRow("server, port of letters, dollars and backtick")
        << 2 << "srv"
        << "https"
        << "admin"
        << "pa$$`id`$(x)"
        << R"x(-T server -h srv -P https -u admin -p "pa$$`id`$(x)")x"
        << QStringList{"-T", "server", "-h", "srv", "-P", "https", "-u", "admin", "-p", "pa$$`id`$(x)"};
    QTest::newRow("server1, domain login, backslashes")
        << 3 << "old"
        << ""
        << R"(LAB\joe)"
        << R"(a\b\)"
        << R"(-T server1 -h old -u LAB\joe -p "a\b\")"
        << QStringList{"-T", "server1", "-h", "old", "-u", R"(LAB\joe)", "-p", R"(a\b\)"};
    // The trailing blank is trimmed, so the password ends in a backslash right before the closing
    // quote. Decoding must still read that backslash as a plain character.
    QTest::newRow("double quotes and blanks inside")
        << 1 << "esx1"
        << ""
        << R"(the "boss")"
        << R"(say "hi" \ )"
        << R"(-T esx -h esx1 -u "the \"boss\"" -p "say \"hi\" \")"
        << QStringList{"-T", "esx", "-h", "esx1", "-u", R"(the "boss")", "-p", R"(say "hi" \)"};
    // With no blank, the quoted login passes raw, and the password keeps "-u y" inside its quotes
    // as one value.
    QTest::newRow("quote in a login without a blank")
        << 1 << "esx1"
        << ""
        << R"("joe")"
        << "x -u y"
        << R"(-T esx -h esx1 -u "joe" -p "x -u y")"
        << QStringList{"-T", "esx", "-h", "esx1", "-u", R"("joe")", "-p", "x -u y"};
    // Every field is trimmed, the tab included, and non-ASCII characters pass unquoted.
    QTest::newRow("blanks around every field, non-ASCII")
        << 0 << "  vc.lab\t"
        << " 443 "
        << "  jörg "
        << " pässwört "
        << R"(-T vc -h vc.lab -P 443 -u jörg -p "pässwört")"
        << QStringList{"-T", "vc", "-h", "vc.lab", "-P", "443", "-u", "jörg", "-p", "pässwört"};
}

void TestHostWindow::hostOptionString()
{
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, options);
    QFETCH(QStringList, argv);

    enter(type, host, port, login, password);
    QCOMPARE(app->Action_Boolean, true);
    QCOMPARE(app->Parameters_String, options);
    // An accepted entry queues the trimmed host, which is a single name because it holds no range.
    QCOMPARE(*queue, QStringList{host.trimmed()});

    QStringList decoded;
    QVERIFY(VmrunCommandBuilder::DecodeHostOptions(app->Parameters_String, decoded));
    QCOMPARE(decoded, argv);

    // The import's command line reaches vmrun with every value byte for byte.
    FakeVmrunFarm farm;
    // The host is registered with the typed values, so the child succeeds only if every word
    // arrives intact. The program is linked under a directory holding a blank, then quoted.
    farm.AddHost(argv[3], argv[1], login.trimmed(), password.trimmed(), port.trimmed());
    const VmrunCommandBuilder builder(Quoting::Quote(farm.LinkProgram("vm tools/vmrun"), false), nullptr);
    const VmrunCommand command = builder.ListRegisteredWith(app->Parameters_String);
    QVERIFY(command.Valid);
    AsyncShell shell;
    QSignalSpy completed(&shell, &AsyncShell::Completed);
    QVERIFY(shell.Start(command.Program, command.Arguments));
    QVERIFY(completed.wait(10000));
    QCOMPARE(shell.ExitCode(), 0);
    // The words the child received must equal the decoded options followed by the sub-command.
    QCOMPARE(farm.Calls().last(), argv + QStringList{"listregisteredvm"});
}

// As the rows show, a name expands only when it has exactly four dot-separated fields and the last
// one is digits, a hyphen and digits. Both bounds must be within 0 to 255 and low must be below
// high. Text after a second hyphen is ignored; any other name is queued as typed.
void TestHostWindow::ipv4Range_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("hosts");

    QTest::newRow("0-255") << "192.168.1.0-255" << range("192.168.1.", 0, 255);
    QTest::newRow("equal bounds") << "192.168.1.7-7" << QStringList{"192.168.1.7-7"};
    QTest::newRow("low above high") << "192.168.1.9-3" << QStringList{"192.168.1.9-3"};
    QTest::newRow("empty low part") << "192.168.1.-5" << QStringList{"192.168.1.-5"};
    QTest::newRow("empty high part") << "192.168.1.5-" << QStringList{"192.168.1.5-"};
    QTest::newRow("second hyphen") << "192.168.1.1-3-9" << range("192.168.1.", 1, 3);
    QTest::newRow("leading zeros") << "192.168.1.01-03" << range("192.168.1.", 1, 3);
    // The first three fields are not checked, so even empty ones expand.
    QTest::newRow("empty first fields") << "...1-2" << QStringList{"...1", "...2"};
    QTest::newRow("word as low part") << "a.b.c.node-2" << QStringList{"a.b.c.node-2"};
    QTest::newRow("host name, hyphen in the last field")
        << "esx.lab.example.host-01" << QStringList{"esx.lab.example.host-01"};
    QTest::newRow("digits then letters in the low part") << "10.0.0.1a-3" << QStringList{"10.0.0.1a-3"};
    QTest::newRow("digits then letters in the high part") << "10.0.0.1-3b" << QStringList{"10.0.0.1-3b"};
    QTest::newRow("word after the second hyphen") << "10.0.0.1-3-rack" << range("10.0.0.", 1, 3);
    QTest::newRow("sign in the high part") << "10.0.0.1-+3" << QStringList{"10.0.0.1-+3"};
    QTest::newRow("five fields") << "192.168.1.0-255.1" << QStringList{"192.168.1.0-255.1"};
    QTest::newRow("three fields") << "192.168.1-5" << QStringList{"192.168.1-5"};
    QTest::newRow("above 255") << "10.0.0.300-400" << QStringList{"10.0.0.300-400"};
    QTest::newRow("high above 255") << "10.0.0.250-256" << QStringList{"10.0.0.250-256"};
    QTest::newRow("huge number") << "10.0.0.1-99999999999999999999" << QStringList{"10.0.0.1-99999999999999999999"};
    QTest::newRow("host name") << "esx-01.lab.example.com" << QStringList{"esx-01.lab.example.com"};
}

void TestHostWindow::ipv4Range()
{
    QFETCH(QString, name);
    QFETCH(QStringList, hosts);

    // The blanks around the name show that trimming comes before expansion. The options name only
    // the first queued host.
    enter(1, QStringLiteral(" ") + name + QStringLiteral(" "), QString(), QStringLiteral("root"), QStringLiteral("pw"));
    QCOMPARE(app->Action_Boolean, true);
    QCOMPARE(*queue, hosts);
    QCOMPARE(app->Parameters_String,
             QStringLiteral("-T esx -h ") + hosts.first() + QStringLiteral(" -u root -p \"pw\""));
}

void TestHostWindow::queueIsAppendedTo()
{
    // Never the case while the toolbar's Add is disabled during an import, but a host left in the
    // queue must neither be dropped nor be named by the new entry's options.
    queue->append(QStringLiteral("left.over"));
    enter(0, QStringLiteral("10.1.1.1-2"), QString(), QStringLiteral("u"), QStringLiteral("p"));
    // New hosts are added after the leftover one, and the options name the first new host, not
    // left.over.
    QCOMPARE(*queue, (QStringList{"left.over", "10.1.1.1", "10.1.1.2"}));
    QCOMPARE(app->Parameters_String, QStringLiteral("-T vc -h 10.1.1.1 -u u -p \"p\""));
}

void TestHostWindow::refusedEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::newRow("no name") << "  "
                             << "root"
                             << "pw";
    QTest::newRow("no login") << "esx1"
                              << "\t"
                              << "pw";
    QTest::newRow("no password") << "esx1"
                                 << "root"
                                 << " ";
}

void TestHostWindow::refusedEntries()
{
    QFETCH(QString, name);
    QFETCH(QString, login);
    QFETCH(QString, password);

    // These values must survive a refused entry unchanged.
    queue->append(QStringLiteral("earlier"));
    app->Parameters_String = QStringLiteral("kept");
    Host_Window *sheet = Host_Window::instance();
    sheet->show();
    const QStringList texts{name, QStringLiteral(" 99 "), login, password};
    for (int i = 0; i < 4; ++i)
        sheet->My_TextField(i)->setText(texts[i]);
    // Action_Boolean is set to true first, so Cancel's false is seen as a change.
    app->Action_Boolean = true;
    sheet->My_PushButton(0)->click();

    // A refusal keeps the sheet open and shows one plain message (neither caution nor question).
    // Every field is rewritten trimmed, " 99 " becoming "99", and the queue, Parameters_String and
    // Action_Boolean are left untouched.
    QVERIFY(sheet->isVisible());
    QCOMPARE(s->messages.size(), 1);
    QCOMPARE(s->messages[0].text, FixedTexts::ProvideHost);
    QVERIFY(!s->messages[0].caution && !s->messages[0].question);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(sheet->My_TextField(i)->text(), texts[i].trimmed());
    QCOMPARE(*queue, QStringList{"earlier"});
    QCOMPARE(app->Parameters_String, QStringLiteral("kept"));
    QCOMPARE(app->Action_Boolean, true);

    // Cancel closes the sheet and sets Action_Boolean to false. The queue and options stay as they
    // were.
    sheet->My_PushButton(1)->click();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(app->Action_Boolean, false);
    QCOMPARE(*queue, QStringList{"earlier"});
    QCOMPARE(app->Parameters_String, QStringLiteral("kept"));
}

void TestHostWindow::cancelAndReopen()
{
    enter(2, QStringLiteral("srv"), QString(), QStringLiteral("joe"), QStringLiteral("pw"));
    QCOMPARE(*queue, QStringList{"srv"});
    queue->clear(); // the import ran

    // The next opening shows the last entry; Cancel queues nothing and keeps Parameters_String.
    Host_Window *sheet = Host_Window::instance();
    const QString before = app->Parameters_String;
    app->Command_String = QStringLiteral("Add Remote Host(s)");
    QStringList shown;
    int shownType = -1;
    s->dialogHandlers.enqueue([&](QDialog &) {
        for (int i = 0; i < 4; ++i)
            shown << sheet->My_TextField(i)->text();
        shownType = sheet->My_PopupMenu()->currentIndex();
        sheet->My_PushButton(1)->click();
        return sheet->result();
    });
    window->ShowWindow(sheet);
    QCOMPARE(shown, (QStringList{"srv", "", "joe", "pw"}));
    QCOMPARE(shownType, 2);
    // The OK button carries the text of Command_String.
    QCOMPARE(sheet->My_PushButton(0)->text(), QStringLiteral("Add Remote Host(s)"));
    QCOMPARE(app->Action_Boolean, false);
    QVERIFY(queue->isEmpty());
    QCOMPARE(app->Parameters_String, before);
}

void TestHostWindow::noImportRunner()
{
    // With no import shell, the sheet still accepts the entry and builds the options, and nothing
    // is queued.
    app->My_ListRegisteredVMShell.reset();
    queue = nullptr;
    enter(0, QStringLiteral("vc1"), QString(), QStringLiteral("u"), QStringLiteral("p"));
    QCOMPARE(app->Action_Boolean, true);
    QCOMPARE(app->Parameters_String, QStringLiteral("-T vc -h vc1 -u u -p \"p\""));
}

// QTEST_MAIN (not the GUI-less form) provides the application that these widgets need.
QTEST_MAIN(TestHostWindow)
#include "test_host_window.moc"
