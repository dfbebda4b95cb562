// Guest logins and encryption passwords: the sheets, the walk over the selected machines, the row
// tag they write, and the credentials' way from the sheet through the settings file to vmrun.
#include "app/RowTag.h"
#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "dialogs/LoginPassword_Window.h"
#include "dialogs/Password_Window.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "poller/VmrunCommand.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/ListBox.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

namespace {

// RS splits a row tag into the encryption field before it and the guest-login field after it. US
// splits the guest-login field into the login option and the password option. The tests below
// build and read tags in that shape, for example "-vp \"k\"" + RS + "-gu joe" + US + "-gp \"x\"".
const QString RS(RowTag::RS);
const QString US(RowTag::US);

// What a sheet showed when it came up.
struct Shown
{
    // Text of the sheet's first push button, the one answer() presses as OK; the tests compare it
    // with the name of the machine being edited.
    QString caption;
    // Field texts as the sheet first came up, read before anything is typed, so they show what was
    // stored for the machine.
    QStringList fields;
};

} // namespace

// Each slot runs between init and cleanup. A test queues dialog handlers and message answers on
// the fixture's s, then starts an edit that consumes them in order. cleanup then checks that every
// queued item was used.
class TestCredentials : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void openers();
    void optionTexts_data();
    void optionTexts();
    void emptyLoginIsRefused();
    void cancelKeepsEverything();
    void emptyEncryptionPasswordClears();
    void noSelection();
    void sameAnswerYes();
    void sameAnswerNo();
    void cancelOnTheSecondOfThree();
    void emptyEncryptionAnswerIsNotCarried();
    void rowTagsReadByPosition();
    void unansweredSheetCountsAsCancel();
    void updateRunsAfterGuestLoginsOnly();
    void survivesARestartAndReachesVmrun();

private:
    // A null rowTag leaves the row's tag unset. An empty but non-null one sets an empty tag.
    void addMachine(const QString &name, const QString &rowTag = QString());
    // Answers the next sheet: records what it showed, types the texts (null: leave the field) and
    // presses OK, or Cancel when cancel is set.
    void answer(const QStringList &texts, bool cancel = false);
    // Row tags of every row, in list order, whether or not the row is selected.
    QStringList rowTags() const;

    // Taken from the window again after every build or start, because each one makes a new window.
    ListBox *list = nullptr;
    // One entry per sheet that came up, in the order the walk showed them.
    QList<Shown> shown;
};

// The machine list is emptied after build, so each test sees only the rows it adds itself.
void TestCredentials::init()
{
    prepare();
    build();
    list = window->VM_Listbox();
    list->DeleteAllRows();
    shown.clear();
}

// A handler or answer left in a queue means a sheet or question the test expected never appeared.
// That fails here, even when the test's own comparisons passed.
void TestCredentials::cleanup()
{
    if (s) {
        QVERIFY2(s->unexpected.isEmpty(), qPrintable(s->unexpected.join(QLatin1Char('\n'))));
        QVERIFY(s->dialogHandlers.isEmpty());
        QVERIFY(s->answers.isEmpty());
    }
    tearDown();
    list = nullptr;
}

// Column 1 holds the display name and column 2 the folder. The cell tags hold the file name and
// full path; for "Win" they are "Win.vmx" and "/vms/Win.vmx".
void TestCredentials::addMachine(const QString &name, const QString &rowTag)
{
    list->AddRow({QString(), name, QStringLiteral("/vms"), QString()});
    const int row = list->ListCount() - 1;
    list->SetCellTag(row, MachineCellTag::Name, name + QStringLiteral(".vmx"));
    list->SetCellTag(row, MachineCellTag::Path, QStringLiteral("/vms/") + name + QStringLiteral(".vmx"));
    if (!rowTag.isNull())
        list->SetRowTag(row, rowTag);
}

// Handlers are consumed in order, one per sheet. Each answer() call therefore has to match one
// sheet the walk is expected to show.
void TestCredentials::answer(const QStringList &texts, bool cancel)
{
    s->dialogHandlers.enqueue([this, texts, cancel](QDialog &dialog) {
        auto *sheet = qobject_cast<Sheet_Window *>(&dialog);
        Shown now;
        now.caption = sheet->My_PushButton(0)->text();
        for (int i = 0; i < sheet->TextFieldCount(); ++i)
            now.fields << sheet->My_TextField(i)->text();
        shown << now;
        // Only non-null entries are typed, so an empty list presses OK on the stored values
        // unchanged. QStringLiteral("") is not null, so it clears the field.
        for (int i = 0; i < texts.size(); ++i) {
            if (!texts[i].isNull())
                sheet->My_TextField(i)->setText(texts[i]);
        }
        // Button 0 is OK and button 1 is Cancel. The handler returns the dialog's result after the
        // click, as if the modal loop had ended normally.
        sheet->My_PushButton(cancel ? 1 : 0)->click();
        return sheet->result();
    });
}

QStringList TestCredentials::rowTags() const
{
    QStringList tags;
    for (int row = 0; row < list->ListCount(); ++row)
        tags << list->RowTag(row);
    return tags;
}

// A single click selects the row and a double click opens the guest-login sheet. Return opens it
// again, and the menu action opens the encryption sheet.
void TestCredentials::openers()
{
    addMachine(QStringLiteral("A"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTreeView *view = list->View();
    const QPoint cell = view->visualRect(view->model()->index(0, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
    QVERIFY(list->Selected(0));

    answer({QStringLiteral("joe")});
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    answer({}, true);
    QTest::keyClick(view, Qt::Key_Return);
    answer({}, true);
    window->Event_EnableMenuItems();
    window->VirtualMachineEditEncryptionPasswords()->trigger();
    QCOMPARE(s->dialogsShown, (QStringList{"LoginPassword_Window", "LoginPassword_Window", "Password_Window"}));
    // The second sheet already shows "joe", so the first OK stored the login before the next
    // opening read it back.
    QCOMPARE(shown[1].fields, (QStringList{"joe", ""}));
    // A login with no password gives no US part, and the empty encryption field still keeps the
    // leading RS.
    QCOMPARE(list->RowTag(0), RS + QStringLiteral("-gu joe"));
}

// The stored texts follow these rules. Login and password are trimmed. A login is quoted only when
// it holds a blank, so "\"joe\"" is stored as it stands. A password is always quoted. Inner double
// quotes get a backslash. Backslashes, $ and backticks pass through unchanged.
void TestCredentials::optionTexts_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("guestLogin"); // the stored texts
    QTest::addColumn<QString>("encryption");

    QTest::newRow("plain, trimmed") << "  joe\t"
                                    << " pw  "
                                    << "-gu joe" + US + "-gp \"pw\""
                                    << "-vp \"pw\"";
    QTest::newRow("blank inside") << "Ann Lee"
                                  << "a b"
                                  << "-gu \"Ann Lee\"" + US + "-gp \"a b\""
                                  << "-vp \"a b\"";
    QTest::newRow("dollar") << "$USER"
                            << "pa$word"
                            << "-gu $USER" + US + "-gp \"pa$word\""
                            << "-vp \"pa$word\"";
    QTest::newRow("two dollars") << "a$$b"
                                 << "$$"
                                 << "-gu a$$b" + US + "-gp \"$$\""
                                 << "-vp \"$$\"";
    QTest::newRow("backtick") << "`id`"
                              << "x`id`y"
                              << "-gu `id`" + US + "-gp \"x`id`y\""
                              << "-vp \"x`id`y\"";
    QTest::newRow("backslash, domain login") << R"(DOMAIN\user)"
                                             << R"(a\b)"
                                             << R"(-gu DOMAIN\user)" + US + R"(-gp "a\b")"
                                             << R"(-vp "a\b")";
    QTest::newRow("trailing backslash") << R"(joe\)"
                                        << R"(pw\)"
                                        << R"(-gu joe\)" + US + R"(-gp "pw\")"
                                        << R"(-vp "pw\")";
    QTest::newRow("double quotes") << R"(the "boss")"
                                   << R"(say "hi")"
                                   << R"(-gu "the \"boss\"")" + US + R"(-gp "say \"hi\"")"
                                   << R"(-vp "say \"hi\"")";
    QTest::newRow("quote without a blank") << R"("joe")"
                                           << R"(")"
                                           << R"(-gu "joe")" + US + R"(-gp "\"")"
                                           << R"(-vp "\"")";
    QTest::newRow("non-ASCII") << "jörg"
                               << "pässwört ✓"
                               << "-gu jörg" + US + "-gp \"pässwört ✓\""
                               << "-vp \"pässwört ✓\"";
    // "   " trims to empty. The guest field then has no US part and the encryption field is empty.
    QTest::newRow("empty password") << "joe"
                                    << "   "
                                    << "-gu joe"
                                    << "";
}

// The same password is typed into both sheets for one machine. The row tag then reads encryption +
// RS + guestLogin.
void TestCredentials::optionTexts()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, guestLogin);
    QFETCH(QString, encryption);

    addMachine(QStringLiteral("Win"));
    list->SetSelected(0, true);
    answer({login, password});
    window->EditGuestLogins();
    answer({password});
    window->EditEncryptionPasswords();
    QCOMPARE(list->RowTag(0), encryption + RS + guestLogin);

    // The argument vector vmrun receives carries every typed value, trimmed, byte for byte.
    QStringList argv;
    // Each decode appends to argv. Because the guest login is decoded first, the order is -gu,
    // -gp, then -vp. For an empty password only "-gu", login remains.
    QVERIFY(VmrunCommandBuilder::DecodeGuestLogin(guestLogin, argv));
    QVERIFY(VmrunCommandBuilder::DecodeEncryptionOption(encryption, argv));
    QStringList expected{"-gu", login.trimmed()};
    if (!password.trimmed().isEmpty())
        expected << "-gp" << password.trimmed() << "-vp" << password.trimmed();
    QCOMPARE(argv, expected);

    // Opened again, the sheets show the values as typed; confirming unchanged stores the same text.
    const QString before = list->RowTag(0);
    // Second pass: both sheets are confirmed without typing. They must show the trimmed values,
    // and the tag must not change.
    shown.clear();
    answer({});
    window->EditGuestLogins();
    answer({});
    window->EditEncryptionPasswords();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].fields, (QStringList{login.trimmed(), password.trimmed()}));
    QCOMPARE(shown[1].fields, QStringList{password.trimmed()});
    QCOMPARE(list->RowTag(0), before);
}

// A single handler drives the whole sheet, because the refusal keeps the sheet open after OK. The
// test checks that state and then presses Cancel itself.
void TestCredentials::emptyLoginIsRefused()
{
    addMachine(QStringLiteral("Win"), QStringLiteral("-vp \"k\"") + RS + QStringLiteral("-gu old"));
    list->SetSelected(0, true);
    LoginPassword_Window *sheet = LoginPassword_Window::instance();
    s->dialogHandlers.enqueue([&](QDialog &) {
        sheet->My_TextField(0)->setText(QStringLiteral("  \t "));
        sheet->My_TextField(1)->setText(QStringLiteral(" pw "));
        sheet->My_PushButton(0)->click();
        // QCOMPARE returns from the function it sits in when it fails. The inner lambda takes that
        // return, so the handler still reaches Cancel and returns an int.
        [&] {
            QCOMPARE(s->messages.size(), 1);
            QCOMPARE(s->messages[0].text, FixedTexts::ProvideGuestLogin);
            QVERIFY(!s->messages[0].caution && !s->messages[0].question);
            // The refusal writes the trimmed texts back into the fields: the blank login becomes
            // empty and " pw " becomes "pw".
            QCOMPARE(sheet->My_TextField(0)->text(), QString());
            QCOMPARE(sheet->My_TextField(1)->text(), QStringLiteral("pw"));
            QCOMPARE(app->Parameters_String, QString());
            QCOMPARE(app->Action_Boolean, false);
        }();
        sheet->My_PushButton(1)->click();
        return sheet->result();
    });
    window->EditGuestLogins();
    // After Cancel, the old encryption field and login are both kept.
    QCOMPARE(list->RowTag(0), QStringLiteral("-vp \"k\"") + RS + QStringLiteral("-gu old"));
}

// Cancel on either sheet leaves the tag as it was, including the US-separated password, and
// Action_Boolean stays false.
void TestCredentials::cancelKeepsEverything()
{
    const QString tag = QStringLiteral("-vp \"k\"") + RS + QStringLiteral("-gu joe") + US + QStringLiteral("-gp \"x\"");
    addMachine(QStringLiteral("Win"), tag);
    list->SetSelected(0, true);
    answer({QStringLiteral("other"), QStringLiteral("y")}, true);
    window->EditGuestLogins();
    answer({QStringLiteral("z")}, true);
    window->EditEncryptionPasswords();
    QCOMPARE(list->RowTag(0), tag);
    QCOMPARE(app->Action_Boolean, false);
    QCOMPARE(app->Parameters_String, QString()); // emptied at the start of each walk, nothing since
}

// A blank encryption answer removes the -vp part but keeps RS and the guest login. It sets
// Action_Boolean and asks no question.
void TestCredentials::emptyEncryptionPasswordClears()
{
    addMachine(QStringLiteral("Win"), QStringLiteral("-vp \"k\"") + RS + QStringLiteral("-gu joe"));
    list->SetSelected(0, true);
    answer({QStringLiteral("   ")});
    window->EditEncryptionPasswords();
    QCOMPARE(app->Action_Boolean, true);
    QCOMPARE(app->Parameters_String, QString());
    QCOMPARE(list->RowTag(0), RS + QStringLiteral("-gu joe"));
    QVERIFY(s->messages.isEmpty());
}

// Both edits go through the same check. With nothing selected, each shows one plain SelectMachines
// message and no sheet, and the tag is untouched.
void TestCredentials::noSelection()
{
    addMachine(QStringLiteral("Win"), QStringLiteral("-vp \"k\"") + RS);
    for (auto edit : {&Zelquorn_Window::EditGuestLogins, &Zelquorn_Window::EditEncryptionPasswords}) {
        s->messages.clear();
        (window->*edit)();
        QCOMPARE(s->messages.size(), 1);
        QCOMPARE(s->messages[0].text, FixedTexts::SelectMachines);
        QVERIFY(!s->messages[0].caution);
    }
    QVERIFY(s->dialogsShown.isEmpty());
    QCOMPARE(list->RowTag(0), QStringLiteral("-vp \"k\"") + RS);
}

// Rows 0, 2 and 3 are selected and row 1 is not. After the first sheet, the SameLoginQuestion is
// answered yes, so B and C take A's login without sheets of their own.
void TestCredentials::sameAnswerYes()
{
    addMachine(QStringLiteral("A"), QStringLiteral("-vp \"a\"") + RS + QStringLiteral("-gu old"));
    addMachine(QStringLiteral("skipped"), QStringLiteral("-vp \"s\"") + RS);
    addMachine(QStringLiteral("B"));
    addMachine(QStringLiteral("C"), QStringLiteral("-vp \"c\""));
    for (int row : {0, 2, 3})
        list->SetSelected(row, true);
    answer({QStringLiteral("Ann Lee"), QStringLiteral("pw")});
    // A machine the import adds while the sheet is up is visited and passed over.
    s->dialogHandlers.head() = [this, next = s->dialogHandlers.head()](QDialog &dialog) {
        addMachine(QStringLiteral("imported"));
        return next(dialog);
    };
    s->answers.enqueue(true);
    window->EditGuestLogins();

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("A"));
    QCOMPARE(shown[0].fields, (QStringList{"old", ""}));
    QCOMPARE(s->messages.size(), 1);
    QCOMPARE(s->messages[0].text, FixedTexts::SameLoginQuestion);
    const QString login = QStringLiteral("-gu \"Ann Lee\"") + US + QStringLiteral("-gp \"pw\"");
    // C's tag had no RS. It gains RS followed by the login, and its -vp part is kept. B had no tag
    // at all and becomes RS + login.
    QCOMPARE(rowTags(),
             (QStringList{"-vp \"a\"" + RS + login, "-vp \"s\"" + RS, RS + login, "-vp \"c\"" + RS + login, ""}));
}

// Answering no to the question means each selected machine gets its own sheet. The question is
// asked only once, and B's -vp part survives its edit.
void TestCredentials::sameAnswerNo()
{
    for (const char *name : {"A", "B", "C"})
        addMachine(QString::fromLatin1(name), QString::fromLatin1(name) == QLatin1String("B") ? "-vp \"b\"" + RS : "");
    list->SelectAll();
    answer({QStringLiteral("a")});
    answer({QStringLiteral("b"), QStringLiteral("x y")});
    answer({QStringLiteral("c")});
    s->answers.enqueue(false);
    window->EditGuestLogins();

    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].caption + shown[1].caption + shown[2].caption, QStringLiteral("ABC"));
    QCOMPARE(s->messages.size(), 1);
    QCOMPARE(rowTags(), (QStringList{RS + "-gu a", "-vp \"b\"" + RS + "-gu b" + US + "-gp \"x y\"", RS + "-gu c"}));
}

// Cancel on B ends the walk. C is never shown, and its tag keeps its RS-less form. A's answer,
// given before the Cancel, stays stored.
void TestCredentials::cancelOnTheSecondOfThree()
{
    addMachine(QStringLiteral("A"));
    addMachine(QStringLiteral("B"), RS + QStringLiteral("-gu keep"));
    addMachine(QStringLiteral("C"), QStringLiteral("-vp \"c\""));
    list->SelectAll();
    answer({QStringLiteral("new")});
    answer({QStringLiteral("changed")}, true);
    s->answers.enqueue(false);
    window->EditGuestLogins();

    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].fields, (QStringList{"keep", ""}));
    QCOMPARE(s->messages.size(), 1);
    QCOMPARE(rowTags(), (QStringList{RS + "-gu new", RS + "-gu keep", "-vp \"c\""}));
}

// Two messages come up and the first queued yes is used, yet B still gets its own sheet: A's empty
// answer is not applied to the rest. The yes after B's "k" then gives C "-vp \"k\"" in front of
// its login.
void TestCredentials::emptyEncryptionAnswerIsNotCarried()
{
    addMachine(QStringLiteral("A"), QStringLiteral("-vp \"a\"") + RS + QStringLiteral("-gu a"));
    // The stored password is b "q" with escaped quotes. B's sheet shows it unescaped.
    addMachine(QStringLiteral("B"), QStringLiteral("-vp \"b \\\"q\\\"\"") + RS);
    addMachine(QStringLiteral("C"), RS + QStringLiteral("-gu c"));
    list->SelectAll();
    answer({QStringLiteral("")}); // clears A's password: no answer to carry on
    s->answers.enqueue(true);
    answer({QStringLiteral(" k ")});
    s->answers.enqueue(true);
    window->EditEncryptionPasswords();

    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].fields, QStringList{"a"});
    QCOMPARE(shown[1].caption, QStringLiteral("B"));
    QCOMPARE(shown[1].fields, QStringList{"b \"q\""});
    QCOMPARE(s->messages.size(), 2);
    QCOMPARE(s->messages[1].text, FixedTexts::SamePasswordQuestion);
    QCOMPARE(rowTags(), (QStringList{RS + "-gu a", "-vp \"k\"" + RS, "-vp \"k\"" + RS + "-gu c"}));
}

// A's tag has no RS, so "-vp \"a\"" is read entirely as the encryption field. The guest sheet then
// shows empty fields, and the login is appended after an added RS.
void TestCredentials::rowTagsReadByPosition()
{
    // No RS: all of it is the encryption field; no US: no password. Neither is lost on an edit, and
    // an edited row tag always holds both fields.
    addMachine(QStringLiteral("A"), QStringLiteral("-vp \"a\""));
    addMachine(QStringLiteral("B"), RS + QStringLiteral("-gu \"Ann Lee\""));
    list->SetSelected(0, true);
    answer({});
    window->EditEncryptionPasswords();
    answer({QStringLiteral("joe")});
    window->EditGuestLogins();
    list->SetSelected(0, false);
    list->SetSelected(1, true);
    answer({});
    window->EditGuestLogins();

    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].fields, QStringList{"a"});
    QCOMPARE(shown[1].fields, (QStringList{"", ""}));
    // B has no US, so the password field is empty. Confirming unchanged stores the same text.
    QCOMPARE(shown[2].fields, (QStringList{"Ann Lee", ""}));
    QCOMPARE(rowTags(), (QStringList{"-vp \"a\"" + RS + "-gu joe", RS + "-gu \"Ann Lee\""}));
}

void TestCredentials::unansweredSheetCountsAsCancel()
{
    // A sheet whose modal loop ends without OK or Cancel (the program quits meanwhile) must not
    // leave the previous sheet's confirmation standing for this machine.
    addMachine(QStringLiteral("A"), RS + QStringLiteral("-gu a"));
    addMachine(QStringLiteral("B"), RS + QStringLiteral("-gu b"));
    list->SelectAll();
    answer({QStringLiteral("new")});
    s->answers.enqueue(false);
    // Rejected is returned without any button click. The first question is answered no, so B gets
    // a sheet, and that sheet's end must not reuse A's OK.
    s->dialogHandlers.enqueue([](QDialog &) { return int(QDialog::Rejected); });
    window->EditGuestLogins();
    QCOMPARE(app->Action_Boolean, false);
    QCOMPARE(rowTags(), (QStringList{RS + "-gu new", RS + "-gu b"}));
}

// An emptied process list is taken as the sign that Update ran. The test skips when Update itself
// does not empty the list.
void TestCredentials::updateRunsAfterGuestLoginsOnly()
{
    ListBox *processes = window->Process_Listbox();
    const QStringList processRow{"42", "root", "/bin/sh", "A", "/vms", ""};
    processes->AddRow(processRow);
    window->Update();
    if (processes->ListCount() != 0)
        QSKIP("Update does not empty the process list yet");

    addMachine(QStringLiteral("A"));
    addMachine(QStringLiteral("B"));
    processes->AddRow(processRow);
    window->EditGuestLogins(); // nothing selected: no Update
    QCOMPARE(processes->ListCount(), 1);

    // Because selecting runs its own Update, the process row is added again afterwards. That way
    // only the edit's own Update could empty it.
    list->SelectAll(); // a change of selection runs Update of its own
    processes->AddRow(processRow);
    answer({QStringLiteral("k")});
    s->answers.enqueue(true);
    window->EditEncryptionPasswords();
    // The encryption walk ends without Update, so the row stays.
    QCOMPARE(processes->ListCount(), 1);

    answer({QStringLiteral("joe")});
    // The question is answered no, so B gets its own sheet, and the Cancel pressed there still
    // leads to Update after guest logins.
    answer({}, true); // Cancel on the second sheet still ends with Update
    s->answers.enqueue(false);
    window->EditGuestLogins();
    QCOMPARE(processes->ListCount(), 0);
}

// The settings file is written with one saved machine before the first start. The credentials are
// then edited and the application closed. A restart must restore the same row tag and pass each
// credential unchanged to vmrun.
void TestCredentials::survivesARestartAndReachesVmrun()
{
    FakeVmrunFarm farm;
    const QString vmx = farm.Dir() + QStringLiteral("/my vms/Win 10.vmx");
    SavedVM vm;
    vm.Path = vmx;
    vm.Name = QStringLiteral("Win 10.vmx");
    vm.DisplayPath = farm.Dir() + QStringLiteral("/my vms");
    vm.DisplayName = QStringLiteral("Win 10");
    QCOMPARE(SettingsDatabase::Write(s->appData, {}, {vm}, SavedWindow{10, 20, 900, 700}),
             SettingsDatabase::WriteResult::Ok);

    // These texts hold blanks, quotes, $, backticks and backslashes, so any quoting slip would
    // change the bytes vmrun receives.
    const QString login = QStringLiteral(R"(DOM\a "b" $c)");
    const QString password = QStringLiteral(R"(p$$ `id` "q" \)");
    const QString encryption = QStringLiteral(R"($(x) \"y\)");

    start(false);
    list = window->VM_Listbox();
    QCOMPARE(list->ListCount(), 1);
    list->SetSelected(0, true);
    answer({login, password});
    window->EditGuestLogins();
    answer({encryption});
    window->EditEncryptionPasswords();
    const QString stored = list->RowTag(0);
    // A false result means closing was not cancelled. The stored tag must therefore come back from
    // the settings file after the restart.
    QVERIFY(!app->Event_CancelClose());

    // The restart finds vmrun; the poller's commands carry every credential byte for byte.
    QDir().mkpath(QFileInfo(vmx).path());
    QFile file(vmx);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    farm.AddMachine(QString(), FakeMachine{.Path = vmx,
                                           .Running = true,
                                           .EncryptionPassword = encryption,
                                           .GuestUser = login,
                                           .GuestPassword = password,
                                           .Processes = {{"42", "root", "/bin/sh"}}});
    // The vmrun link sits under a folder whose name holds a blank.
    s->candidates = {farm.LinkProgram(QStringLiteral("vm tools/vmrun"))};
    start(false);
    list = window->VM_Listbox();
    QCOMPARE(list->ListCount(), 1);
    QCOMPARE(list->RowTag(0), stored);

    ListProcessVistrel_Shell *poller = app->My_ListProcessVistrelShell.get();
    QVERIFY(poller);
    list->SetSelected(0, true);
    poller->Run(); // marks the machine running, then captures its screen
    // The first wait covers the Running cell being filled and the poller finishing, before Update
    // starts a process listing.
    QTRY_VERIFY_WITH_TIMEOUT(!list->Cell(0, MachineCell::Running).isEmpty() && !poller->IsRunning(), 20000);
    window->Update();
    QTRY_COMPARE_WITH_TIMEOUT(window->Process_Listbox()->ListCount(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!poller->IsRunning(), 20000);
    app->Quiting_Boolean = true;

    const QStringList credentials{"-vp", encryption, "-gu", login, "-gp", password};
    QStringList guestCalls;
    // Each guest call is expected to open with the six credential arguments in a fixed order, with
    // the verb at index 6 and the .vmx path at index 7. The test collects the verbs to confirm
    // that both kinds of call happened.
    for (const QStringList &call : farm.Calls()) {
        if (call.contains(QStringLiteral("listprocessesinguest")) || call.contains(QStringLiteral("capturescreen"))) {
            QCOMPARE(call.mid(0, 6), credentials);
            QCOMPARE(call.value(7), vmx);
            guestCalls << call.value(6);
        }
    }
    QVERIFY2(guestCalls.contains(QStringLiteral("listprocessesinguest")), qPrintable(guestCalls.join(' ')));
    QVERIFY2(guestCalls.contains(QStringLiteral("capturescreen")), qPrintable(guestCalls.join(' ')));
}

QTEST_MAIN(TestCredentials)
#include "test_credentials.moc"
