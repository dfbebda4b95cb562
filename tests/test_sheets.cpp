// The input sheets: their shared frame, the dialog opener, and the option texts each sheet builds,
// decoded back into the argument vector that vmrun receives.
#include "app/Zelquorn_Application.h"
#include "dialogs/Host_Window.h"
#include "dialogs/LoginPassword_Window.h"
#include "dialogs/Password_Window.h"
#include "dialogs/Run_Window.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/VmrunCommand.h"
#include "support/AppFixture.h"
#include "support/FixedTexts.h"
#include "toolkit/AsyncShell.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtTest>

namespace {

// Maps a data row's sheet name to that sheet's single shared instance. Any other name gives
// nullptr, which each caller rejects with QVERIFY before it touches the sheet.
Sheet_Window *sheetNamed(const QString &name)
{
    if (name == QLatin1String("Run_Window"))
        return Run_Window::instance();
    if (name == QLatin1String("Host_Window"))
        return Host_Window::instance();
    if (name == QLatin1String("LoginPassword_Window"))
        return LoginPassword_Window::instance();
    if (name == QLatin1String("Password_Window"))
        return Password_Window::instance();
    return nullptr;
}

// The focusable controls of a sheet in focus-chain order, starting at the first one given.
QStringList focusChain(QWidget *sheet, QWidget *start)
{
    QStringList names;
    QWidget *w = start;
    // A do-while examines the start widget itself before walking on. The loop ends when the chain
    // wraps back to start or breaks off at null. Only direct children of the sheet that take Tab
    // focus are listed, so controls nested inside other widgets and click-only controls never
    // appear in the result.
    do {
        if (w->parentWidget() == sheet && (w->focusPolicy() & Qt::TabFocus))
            names << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != start);
    return names;
}

} // namespace

// Each slot runs between init and cleanup, so every test starts from freshly prepared and built
// fixture state. The sheets are fetched through their instance() accessors rather than created
// here.
class TestSheets : public QObject, private AppFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void frame_data();
    void frame();
    void showWindowRunsARealModalLoop();
    void captionIsShownAsItStands_data();
    void captionIsShownAsItStands();
    void fieldsDropControlCharacters_data();
    void fieldsDropControlCharacters();

    void runOptionText_data();
    void runOptionText();
    void runSheetRefusesAnEmptyProgram();
    void runSheetAnswersAndReopening();
    void runSheetOptionsHelp();
};

void TestSheets::init()
{
    prepare();
    build();
}

void TestSheets::cleanup()
{
    // Any entry left in the unexpected list fails the test, and the message holds every entry on
    // its own line. The list is only read when the pointer is set.
    if (s)
        QVERIFY2(s->unexpected.isEmpty(), qPrintable(s->unexpected.join(QLatin1Char('\n'))));
    tearDown();
}

void TestSheets::frame_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("height");
    QTest::addColumn<QStringList>("tabOrder");
    QTest::addColumn<QList<int>>("maxLengths");
    QTest::addColumn<QList<bool>>("passwordModes");
    QTest::addColumn<QString>("emptyOkMessage"); // "" when OK with empty fields is accepted
    QTest::addColumn<QStringList>("labels");     // check boxes, then labels

    // Each row pins down one sheet: its fixed height (the width is 600 for all four, as frame
    // checks), its Tab order from the first focusable control, the length limit and password echo
    // of each text field in order, and the message OK shows when every field is blank. For
    // example, the remote host row has four 64-character fields and only the fourth echoes as a
    // password. The encryption password row gives "" because OK with an empty field is accepted
    // there.
    QTest::newRow("run program") << "Run_Window" << 217
                                 << QStringList{"My_ImageWell",  "My_CheckBox0",  "My_CheckBox1",   "My_CheckBox2",
                                                "My_TextField0", "My_TextField1", "My_PushButton1", "My_PushButton0"}
                                 << QList<int>{128, 128} << QList<bool>{false, false} << FixedTexts::ProvideProgram
                                 << FixedTexts::RunLabels;
    QTest::newRow("remote host") << "Host_Window" << 223
                                 << QStringList{"My_PopupMenu",  "My_TextField0",  "My_TextField1", "My_TextField2",
                                                "My_TextField3", "My_PushButton1", "My_PushButton0"}
                                 << QList<int>{64, 64, 64, 64} << QList<bool>{false, false, false, true}
                                 << FixedTexts::ProvideHost << FixedTexts::HostLabels;
    QTest::newRow("guest login") << "LoginPassword_Window" << 122
                                 << QStringList{"My_TextField0", "My_TextField1", "My_PushButton1", "My_PushButton0"}
                                 << QList<int>{64, 64} << QList<bool>{false, true} << FixedTexts::ProvideGuestLogin
                                 << FixedTexts::GuestLoginLabels;
    QTest::newRow("encryption password") << "Password_Window" << 88
                                         << QStringList{"My_TextField", "My_PushButton1", "My_PushButton0"}
                                         << QList<int>{64} << QList<bool>{true} << "" << FixedTexts::PasswordLabels;
}

void TestSheets::frame()
{
    QFETCH(QString, sheet);
    QFETCH(int, height);
    QFETCH(QStringList, tabOrder);
    QFETCH(QList<int>, maxLengths);
    QFETCH(QList<bool>, passwordModes);
    QFETCH(QString, emptyOkMessage);
    QFETCH(QStringList, labels);

    // Asking twice must give the same pointer, and the sheet must start hidden with the main
    // window as parent. So the sheet is created once and reused across openings.
    Sheet_Window *w = sheetNamed(sheet);
    QVERIFY(w);
    QCOMPARE(sheetNamed(sheet), w); // one instance for the run
    QCOMPARE(w->parentWidget(), window);
    QVERIFY(!w->isVisible());
    QCOMPARE(w->windowTitle(), FixedTexts::Title);
    // Minimum and maximum are both 600 by the row's height, so the sheet cannot be resized. The
    // flags check keeps the close, minimize and maximize buttons off its frame.
    QCOMPARE(w->minimumSize(), QSize(600, height));
    QCOMPARE(w->maximumSize(), QSize(600, height));
    QCOMPARE(w->windowModality(), Qt::WindowModal);
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // Button 0 acts as OK and is the default button; button 1 is Cancel. The Return and Escape
    // checks below rely on that split.
    QPushButton *ok = w->My_PushButton(0);
    QPushButton *cancel = w->My_PushButton(1);
    QVERIFY(ok->isDefault());
    QVERIFY(!cancel->isDefault());
    QCOMPARE(cancel->text(), FixedTexts::Cancel);
    // Check box texts come first, taken only from direct children. Then come the labels, from
    // index 0 upward until My_Label returns null, so a gap in the label numbering would cut the
    // list short and fail the comparison.
    QStringList shown;
    for (const QCheckBox *box : w->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly))
        shown << box->text();
    for (int i = 0; w->My_Label(i); ++i)
        shown << w->My_Label(i)->text();
    QCOMPARE(shown, labels);
    QCOMPARE(ok->geometry().right(), 579);
    QCOMPARE(cancel->geometry().left(), 132);
    // The chain is walked from the first expected control, so an extra Tab-focusable child or a
    // swapped pair anywhere in the sheet breaks the match.
    QCOMPARE(focusChain(w, w->findChild<QWidget *>(tabOrder.first())), tabOrder);

    QCOMPARE(w->TextFieldCount(), maxLengths.size());
    for (int i = 0; i < maxLengths.size(); ++i) {
        // setText with one character over the limit shows that the field enforces its limit: a run
        // program field given 129 x characters keeps 128. The field is cleared again so the Return
        // checks below start from empty fields.
        w->My_TextField(i)->setText(QString(maxLengths[i] + 1, QLatin1Char('x')));
        QCOMPARE(w->My_TextField(i)->text().size(), maxLengths[i]);
        w->My_TextField(i)->clear();
        QCOMPARE(w->My_TextField(i)->echoMode() == QLineEdit::Password, passwordModes[i]);
        QVERIFY(w->My_TextField(i)->placeholderText().isEmpty());
        // The sample text is set first. Then every string that a tooltip, status tip, What's This
        // help or the accessibility interface can hand out is joined with '|' and searched for it.
        // The joined text becomes the failure message, so the leaking property can be spotted.
        if (passwordModes[i]) {
            // What assistive tools and help tags can read never holds the password.
            QLineEdit *field = w->My_TextField(i);
            field->setText(QStringLiteral("s3cret"));
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
            QVERIFY(accessible);
            const QStringList readable{field->toolTip(),
                                       field->accessibleName(),
                                       field->accessibleDescription(),
                                       field->whatsThis(),
                                       field->statusTip(),
                                       accessible->text(QAccessible::Name),
                                       accessible->text(QAccessible::Value),
                                       accessible->text(QAccessible::Description)};
            QVERIFY2(!readable.join(QLatin1Char('|')).contains(QLatin1String("s3cret")),
                     qPrintable(readable.join(QLatin1Char('|'))));
            field->clear();
        }
    }

    // Escape and a window-manager close act as Cancel; Parameters_String stays.
    for (int way = 0; way < 2; ++way) {
        // Both values are set before each opening so the check can see Cancel clear Action_Boolean
        // to false while the earlier Parameters_String stays in place.
        app->Parameters_String = QStringLiteral("earlier");
        app->Action_Boolean = true;
        w->show();
        QVERIFY(w->isVisible());
        if (way == 0)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(app->Action_Boolean, false);
        QCOMPARE(app->Parameters_String, QStringLiteral("earlier"));
    }

    // Return presses the default button, also while "Cancel" has the focus.
    w->show();
    cancel->setFocus();
    app->Action_Boolean = false;
    // An empty message marks the sheet that accepts empty fields: Return there closes it and
    // confirms. The other sheets get three blanks in every field and must refuse. They stay open
    // with exactly one plain message (neither caution nor question) holding the row's text. Their
    // fields are trimmed to empty, nothing is confirmed and Parameters_String is untouched. Cancel
    // then closes the sheet.
    if (emptyOkMessage.isEmpty()) {
        QTest::keyClick(cancel, Qt::Key_Return);
        QVERIFY(!w->isVisible());
        QCOMPARE(app->Action_Boolean, true);
    } else {
        for (int i = 0; i < w->TextFieldCount(); ++i)
            w->My_TextField(i)->setText(QStringLiteral("   "));
        QTest::keyClick(cancel, Qt::Key_Return);
        QVERIFY(w->isVisible());
        QCOMPARE(s->messages.size(), 1);
        QCOMPARE(s->messages.last().text, emptyOkMessage);
        QVERIFY(!s->messages.last().caution);
        QVERIFY(!s->messages.last().question);
        for (int i = 0; i < w->TextFieldCount(); ++i)
            QCOMPARE(w->My_TextField(i)->text(), QString()); // trimmed in place
        QCOMPARE(app->Action_Boolean, false);
        QCOMPARE(app->Parameters_String, QStringLiteral("earlier"));
        w->My_PushButton(1)->click();
        QVERIFY(!w->isVisible());
    }
}

void TestSheets::showWindowRunsARealModalLoop()
{
    // The window is shown so the sheet can open over it. Command_String supplies the OK caption
    // checked later, and Parameters_String must survive the Cancel at the end.
    window->show();
    Run_Window *sheet = Run_Window::instance();
    app->Command_String = QStringLiteral("Run");
    app->Parameters_String = QStringLiteral("kept");

    // The timer counts a tick every 5 ms. Ticks only arrive while events are processed, so at
    // least five ticks seen while the sheet is open prove that ShowWindow runs an event loop
    // instead of blocking.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);

    // A child process started before the sheet completes while the sheet is up.
    FakeVmrunFarm farm;
    AsyncShell shell;
    bool completed = false;
    QObject::connect(&shell, &AsyncShell::Completed, [&] { completed = true; });
    // The shell runs the farm program with "list" before the sheet opens. Its Completed signal can
    // only be delivered through that same event loop, so a completion seen while the sheet is open
    // is a second proof.
    QVERIFY(shell.Start(FakeVmrunFarm::Program(), {QStringLiteral("list")}));

    bool wasShown = false, hadFocus = false, completedWhileOpen = false;
    QString caption;
    int ticksWhileOpen = 0;
    // Looks at the open sheet once the ticks and the completion came in, or after ten seconds.
    QElapsedTimer open;
    open.start();
    QTimer closer;
    // Polled every 10 ms. It waits while the sheet is hidden, or while fewer than five ticks or no
    // completion have arrived and less than 10000 ms have passed. Then it stops itself, records
    // what the open sheet shows and clicks Cancel, which lets ShowWindow return. After the timeout
    // it still records and closes, so the assertions below report the failure instead of hanging.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!sheet->isVisible() || ((ticks < 5 || !completed) && open.elapsed() < 10000))
            return;
        closer.stop();
        wasShown = sheet->isModal();
        caption = sheet->My_PushButton(0)->text();
        hadFocus = sheet->focusWidget() == sheet->My_PushButton(0);
        ticksWhileOpen = ticks;
        completedWhileOpen = completed;
        sheet->My_PushButton(1)->click();
    });
    closer.start(10);
    // The queued handler runs the dialog's own exec, so this opening goes through a real modal
    // loop rather than an answer supplied at once.
    s->dialogHandlers.enqueue([](QDialog &dialog) { return dialog.exec(); });
    window->ShowWindow(sheet);

    QVERIFY(wasShown);
    QCOMPARE(caption, QStringLiteral("Run"));
    QVERIFY(hadFocus);
    QVERIFY2(ticksWhileOpen >= 5, qPrintable(QString::number(ticksWhileOpen)));
    QVERIFY(completedWhileOpen);
    QCOMPARE(shell.ExitCode(), 0);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(app->Action_Boolean, false);
    QCOMPARE(app->Parameters_String, QStringLiteral("kept"));
    // Exactly one sheet was opened during the whole test, and it was the run sheet.
    QCOMPARE(s->dialogsShown, QStringList{"Run_Window"});
}

namespace {
// Where a push button draws its text: inside its frame and margins, as its style lays it out.
QRect textArea(const QPushButton *button)
{
    // Options derives from QPushButton only to name the protected initStyleOption. The member
    // pointer taken through the derived class is applied to the given button, which fills the
    // option the way the button's own painting does.
    struct Options : QPushButton
    {
        static void Of(const QPushButton *button, QStyleOptionButton *option)
        {
            (button->*&Options::initStyleOption)(option);
        }
    };
    QStyleOptionButton option;
    Options::Of(button, &option);
    // SE_PushButtonContents is the rectangle the style leaves for the text after the button's
    // frame and margins.
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
}
} // namespace

void TestSheets::captionIsShownAsItStands_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("fits");
    // The fitting caption holds an ampersand, so this row also shows that "&" reaches the button
    // as text and is not turned into a mnemonic.
    QTest::newRow("fits") << "Tom & Jerry" << true;
    QTest::newRow("wider than the button")
        << "Tom & Jerry (This is a rather long display name for a virtual machine used by the quality assurance team)"
        << false;
}

// A caption too wide for the button keeps its beginning, which tells the machine, and loses its end:
// what is left fits where the button draws its text, inside its frame and margins. The button is
// shown at a span of widths wider than any character, so that at some width the whole button would
// hold one character more than its text area.
void TestSheets::captionIsShownAsItStands()
{
    QFETCH(QString, caption);
    QFETCH(bool, fits);
    Run_Window *sheet = Run_Window::instance();
    QPushButton *ok = sheet->My_PushButton(0);
    // Widths from the designed width up to 23 pixels wider are tried, so the elided text is
    // checked against many different fits.
    const int designed = ok->width();
    app->Command_String = caption;
    for (int extra = 0; extra < 24; ++extra) {
        ok->resize(designed + extra, ok->height());
        // The queued handler rejects at once. ShowWindow still sets the caption from
        // Command_String, and the sheet is closed again before the checks.
        s->dialogHandlers.enqueue([](QDialog &) { return int(QDialog::Rejected); });
        window->ShowWindow(sheet);
        QCOMPARE(app->Command_String, caption);
        QVERIFY(ok->shortcut().isEmpty()); // no keyboard shortcut made from the "&"
        // The button text holds "&&" for each literal "&"; turning that back makes the text
        // comparable with the caption.
        const QString shown = ok->text().replace(QLatin1String("&&"), QLatin1String("&"));
        if (fits) {
            QCOMPARE(shown, caption);
            continue;
        }
        // An elided caption ends in U+2026, and what comes before the ellipsis must be a prefix of
        // the caption. So the beginning is kept and only the end is cut.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && caption.startsWith(shown.chopped(1)), qPrintable(shown));
        const int width = ok->fontMetrics().horizontalAdvance(shown);
        const QRect area = textArea(ok);
        QVERIFY2(area.width() < ok->width(), "the style gives the button no margin");
        // The elided text must fit the text area yet fill more than half of it. That shows it is
        // measured against the area rather than the whole button, and is not cut far shorter than
        // needed. The margin check before it makes sure the area is narrower than the button, so
        // the two can be told apart.
        QVERIFY2(width <= area.width() && width > area.width() / 2,
                 qPrintable(QStringLiteral("%1 wide in a text area of %2").arg(width).arg(area.width())));
    }
}

void TestSheets::fieldsDropControlCharacters_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("ownUnitSeparators"); // the guest login sheet parts login and password with US
    QTest::addColumn<int>("limit");             // of each of the sheet's fields
    QTest::newRow("run program") << "Run_Window" << 0 << 128;
    QTest::newRow("remote host") << "Host_Window" << 0 << 64;
    QTest::newRow("guest login") << "LoginPassword_Window" << 1 << 64;
    QTest::newRow("encryption password") << "Password_Window" << 0 << 64;
}

// The row tag separates its fields with RS and US: no field may hand on either, nor any other
// control character, however it arrives.
void TestSheets::fieldsDropControlCharacters()
{
    QFETCH(QString, sheet);
    QFETCH(int, ownUnitSeparators);
    QFETCH(int, limit);
    Sheet_Window *w = sheetNamed(sheet);
    QVERIFY(w);
    w->show();
    // RS is U+001E and US is U+001F.
    const QChar rs(0x1E), us(0x1F);
    for (int i = 0; i < w->TextFieldCount(); ++i) {
        QLineEdit *field = w->My_TextField(i);
        field->setFocus();

        // The limit counts only the characters kept, and still holds once they are dropped.
        field->clear();
        // The clipboard holds limit - 4 US characters followed by "password". For the 128 limit
        // that is 124 + 8 = 132 characters, over the limit, yet all eight letters are kept because
        // only kept characters count.
        QGuiApplication::clipboard()->setText(QString(limit - 4, us) + QStringLiteral("password"));
        field->paste();
        QCOMPARE(field->text(), QStringLiteral("password"));
        field->clear();
        // The "RS k" pair is repeated limit + 1 times, so twice the limit plus two characters
        // arrive. After RS is dropped there are limit + 1 k's, and the field keeps exactly limit
        // of them.
        field->insert((QString(rs) + QLatin1Char('k')).repeated(limit + 1));
        QCOMPARE(field->text(), QString(limit, QLatin1Char('k')));
        field->home(false);
        QTest::keyClicks(field, QStringLiteral("z")); // a full field takes nothing more, wherever typed
        QCOMPARE(field->text(), QString(limit, QLatin1Char('k')));

        field->clear();

        // Typed: a key whose text is a control character (Ctrl+^ gives RS), among plain keys.
        for (const QChar c : QStringLiteral("a") + rs + QStringLiteral("b") + us + QChar(0x01) + QStringLiteral("c")) {
            if (c.isPrint())
                QTest::keyClicks(field, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(field->text(), QStringLiteral("abc"));

        // Besides RS and US, the paste holds NUL, tab, newline and DEL. All of them are dropped,
        // and "deefg" is appended after "abc".
        QGuiApplication::clipboard()->setText(QStringLiteral("d") + rs + QStringLiteral("e") + us + QChar(0) +
                                              QStringLiteral("\te\nf") + QChar(0x7F) + QStringLiteral("g"));
        field->paste();
        QCOMPARE(field->text(), QStringLiteral("abcdeefg"));

        // insert drops the separators too and leaves the cursor at the end, so typing continues
        // after "hi".
        field->insert(QStringLiteral("h") + rs + QStringLiteral("i") + us);
        QTest::keyClicks(field, QStringLiteral("j")); // typing goes on at the end
        QCOMPARE(field->text(), QStringLiteral("abcdeefghij"));

        // Undo takes back what was typed or pasted, also where the limit cut it or characters were
        // dropped from it. (Undo in a password field empties it, as Qt's own does.)
        const QString empty;
        field->clear();
        // One key click too many leaves the field holding limit t's, and a single Undo takes back
        // the whole typed run, leaving the field empty.
        QTest::keyClicks(field, QString(limit + 1, QLatin1Char('t')));
        QCOMPARE(field->text(), QString(limit, QLatin1Char('t')));
        QTest::keySequence(field, QKeySequence::Undo);
        QCOMPARE(field->text(), empty);
        QTest::keyClicks(field, QStringLiteral("ab"));
        // After "ab", the paste brings RS and limit p's, and only limit - 2 p's fit. Undo must
        // then restore "ab" in a normal field and empty a password field. The next key goes in at
        // the cursor, giving "abc" or "c".
        QGuiApplication::clipboard()->setText(QString(rs) + QString(limit, QLatin1Char('p')));
        QTest::keySequence(field, QKeySequence::Paste);
        QCOMPARE(field->text(), QStringLiteral("ab") + QString(limit - 2, QLatin1Char('p')));
        QTest::keySequence(field, QKeySequence::Undo);
        QCOMPARE(field->text(), field->echoMode() == QLineEdit::Normal ? QStringLiteral("ab") : empty);
        QTest::keyClicks(field, QStringLiteral("c")); // and typing goes on where it was
        QCOMPARE(field->text(), field->echoMode() == QLineEdit::Normal ? QStringLiteral("abc") : QStringLiteral("c"));
    }

    // What the sheet builds from its fields holds no separator either.
    s->answers.enqueue(true); // the run program sheet's question
    // The queued true answer confirms the run sheet's question, so clicking OK closes the sheet
    // confirmed.
    w->My_PushButton(0)->click();
    QVERIFY(!w->isVisible());
    QVERIFY(app->Action_Boolean);
    // RS must not appear at all, and US must appear exactly as often as the row allows. That is
    // once in the guest login sheet, which joins login and password with it, and zero times in the
    // other sheets.
    QVERIFY2(!app->Parameters_String.contains(rs) && app->Parameters_String.count(us) == ownUnitSeparators,
             qPrintable(app->Parameters_String));
}

void TestSheets::runOptionText_data()
{
    QTest::addColumn<int>("boxes"); // bit 0 No Wait, 1 Active Window, 2 Interactive
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("argv");

    // In every row the options appear in the order no wait, active window, interactive, followed
    // by the program and then the arguments. Row "no wait, active" has boxes 3, that is bits 0 and
    // 1, giving "-nowait -activewindow /bin/ls".
    const QString p = QStringLiteral("/bin/ls");
    QTest::newRow("none") << 0 << p << "" << p << QStringList{p};
    QTest::newRow("no wait") << 1 << p << ""
                             << "-nowait " + p << QStringList{"-nowait", p};
    QTest::newRow("active") << 2 << p << ""
                            << "-activewindow " + p << QStringList{"-activewindow", p};
    QTest::newRow("interactive") << 4 << p << ""
                                 << "-interactive " + p << QStringList{"-interactive", p};
    QTest::newRow("no wait, active") << 3 << p << ""
                                     << "-nowait -activewindow " + p << QStringList{"-nowait", "-activewindow", p};
    QTest::newRow("no wait, interactive") << 5 << p << ""
                                          << "-nowait -interactive " + p << QStringList{"-nowait", "-interactive", p};
    QTest::newRow("active, interactive") << 6 << p << ""
                                         << "-activewindow -interactive " + p
                                         << QStringList{"-activewindow", "-interactive", p};
    QTest::newRow("all three") << 7 << p << "-la"
                               << "-nowait -activewindow -interactive /bin/ls -la"
                               << QStringList{"-nowait", "-activewindow", "-interactive", p, "-la"};
    // Program and arguments are trimmed. A program containing a blank is wrapped in double quotes,
    // and arguments that are blank after trimming add nothing to the text.
    QTest::newRow("program with a blank, trimmed")
        << 1 << "  C:\\Program Files\\app.exe \t"
        << " "
        << R"(-nowait "C:\Program Files\app.exe")" << QStringList{"-nowait", R"(C:\Program Files\app.exe)"};
    // A quote without a blank leaves the program unquoted and unchanged.
    QTest::newRow("program with a quote, no blank") << 0 << R"(C:\a"b.exe)"
                                                    << ""
                                                    << R"(C:\a"b.exe)" << QStringList{R"(C:\a"b.exe)"};
    // Arguments containing blanks are wrapped in double quotes, and each inner quote gains a
    // backslash, while the lone backslash before " end" stays as it is. The decoder turns the
    // whole back into a single argv entry, not one per blank.
    QTest::newRow("arguments with a quote and blanks")
        << 0 << p << R"(-c "echo $HOME `id` \ end\")"
        << R"(/bin/ls "-c \"echo $HOME `id` \ end\\"")" << QStringList{p, R"(-c "echo $HOME `id` \ end\")"};
    // Arguments holding a quote but no blank are passed on bare, quotes included.
    QTest::newRow("arguments with a quote, no blank") << 0 << p << R"("x")"
                                                      << R"(/bin/ls "x")" << QStringList{p, R"("x")"};
    // Non-ASCII characters pass through unchanged; only the blank in the arguments causes quoting.
    QTest::newRow("non-ASCII") << 4 << "/usr/bin/grüßen"
                               << "Ωmega tést"
                               << "-interactive /usr/bin/grüßen \"Ωmega tést\""
                               << QStringList{"-interactive", "/usr/bin/grüßen", "Ωmega tést"};
}

void TestSheets::runOptionText()
{
    QFETCH(int, boxes);
    QFETCH(QString, program);
    QFETCH(QString, arguments);
    QFETCH(QString, text);
    QFETCH(QStringList, argv);

    Run_Window *sheet = Run_Window::instance();
    app->Command_String = QStringLiteral("Run");
    // The true answer confirms the run question asked after OK.
    s->answers.enqueue(true);
    // Inside the open sheet, box i is checked when bit i of boxes is set, the fields get the row's
    // raw values, and OK is clicked. Returning the sheet's own result lets ShowWindow see how the
    // sheet closed.
    s->dialogHandlers.enqueue([&](QDialog &) {
        for (int i = 0; i < 3; ++i)
            sheet->My_CheckBox(i)->setChecked(boxes & (1 << i));
        sheet->My_TextField(0)->setText(program);
        sheet->My_TextField(1)->setText(arguments);
        sheet->My_PushButton(0)->click();
        return sheet->result();
    });
    window->ShowWindow(sheet);

    QCOMPARE(app->Parameters_String, text);
    QCOMPARE(app->Action_Boolean, true);
    // Exactly one message came up: the run question, marked as a question and not as a caution.
    QCOMPARE(s->messages.size(), 1);
    QCOMPARE(s->messages[0].text, FixedTexts::RunQuestion);
    QVERIFY(s->messages[0].question && !s->messages[0].caution);
    // The fields hold the trimmed values afterwards, so trimming happens in place.
    QCOMPARE(sheet->My_TextField(0)->text(), program.trimmed());
    QCOMPARE(sheet->My_TextField(1)->text(), arguments.trimmed());

    QStringList decoded;
    // The text must decode back to the row's argument vector, so the sheet's encoding and
    // DecodeRunOptions agree.
    QVERIFY(VmrunCommandBuilder::DecodeRunOptions(app->Parameters_String, decoded));
    QCOMPARE(decoded, argv);
}

void TestSheets::runSheetRefusesAnEmptyProgram()
{
    Run_Window *sheet = Run_Window::instance();
    // Earlier values are planted to show that a refused OK changes neither of them.
    app->Parameters_String = QStringLiteral("-nowait /bin/earlier");
    app->Action_Boolean = true;
    sheet->show();
    // A program made of blanks and a tab counts as empty. Both fields are trimmed in place before
    // the refusal, so the arguments field shows "-x" afterwards.
    sheet->My_TextField(0)->setText(QStringLiteral(" \t "));
    sheet->My_TextField(1)->setText(QStringLiteral("  -x  "));
    sheet->My_PushButton(0)->click();

    QVERIFY(sheet->isVisible());
    QCOMPARE(s->messages.size(), 1);
    QCOMPARE(s->messages[0].text, FixedTexts::ProvideProgram);
    QCOMPARE(sheet->My_TextField(0)->text(), QString());
    QCOMPARE(sheet->My_TextField(1)->text(), QStringLiteral("-x"));
    QCOMPARE(app->Parameters_String, QStringLiteral("-nowait /bin/earlier"));
    QCOMPARE(app->Action_Boolean, true);

    // Cancel after the refusal: hidden, not confirmed, the earlier text kept.
    sheet->My_PushButton(1)->click();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(app->Action_Boolean, false);
    QCOMPARE(app->Parameters_String, QStringLiteral("-nowait /bin/earlier"));
}

void TestSheets::runSheetAnswersAndReopening()
{
    Run_Window *sheet = Run_Window::instance();
    // All three boxes start checked on a freshly built sheet.
    for (int i = 0; i < 3; ++i)
        QVERIFY(sheet->My_CheckBox(i)->isChecked());

    // "No": hidden, not confirmed, but the text is built.
    app->Command_String = QStringLiteral("Run");
    // The false answer is "No" to the run question.
    s->answers.enqueue(false);
    s->dialogHandlers.enqueue([&](QDialog &) {
        sheet->My_CheckBox(1)->setChecked(false);
        sheet->My_TextField(0)->setText(QStringLiteral("/bin/true"));
        sheet->My_PushButton(0)->click();
        return sheet->result();
    });
    window->ShowWindow(sheet);
    QCOMPARE(app->Action_Boolean, false);
    // With box 1 (active window) unchecked, the text is built and stored even though the answer
    // was No.
    QCOMPARE(app->Parameters_String, QStringLiteral("-nowait -interactive /bin/true"));

    // The next opening shows the last entries and the caption again; Cancel keeps the text.
    app->Command_String = QStringLiteral("Run");
    // The stale caption must be replaced from Command_String on the next opening.
    sheet->My_PushButton(0)->setText(QStringLiteral("stale"));
    s->dialogHandlers.enqueue([&](QDialog &) {
        // The checks run in a lambda called at once. A failing check then returns only from that
        // lambda, so Cancel is still clicked and the handler still returns, instead of leaving the
        // sheet open.
        [&] {
            QCOMPARE(sheet->My_PushButton(0)->text(), QStringLiteral("Run"));
            QCOMPARE(sheet->My_TextField(0)->text(), QStringLiteral("/bin/true"));
            QVERIFY(sheet->My_CheckBox(0)->isChecked());
            QVERIFY(!sheet->My_CheckBox(1)->isChecked());
            QVERIFY(sheet->My_CheckBox(2)->isChecked());
        }();
        sheet->My_PushButton(1)->click();
        return sheet->result();
    });
    window->ShowWindow(sheet);
    QCOMPARE(app->Action_Boolean, false);
    QCOMPARE(app->Parameters_String, QStringLiteral("-nowait -interactive /bin/true"));
}

void TestSheets::runSheetOptionsHelp()
{
    Run_Window *sheet = Run_Window::instance();
    // The help picture must be loaded before the sheet is shown.
    QVERIFY(!sheet->My_ImageWell()->Image().isNull());
    sheet->show();
    sheet->My_TextField(0)->setText(QStringLiteral(" /bin/x "));
    // A left click inside the image well opens the help. The program field holds padded text to
    // show that the help leaves it untrimmed.
    QTest::mouseClick(sheet->My_ImageWell(), Qt::LeftButton, {}, QPoint(50, 40));

    QCOMPARE(s->messages.size(), 1);
    // The help text has five paragraphs separated by blank lines. The first four must match the
    // fixed texts, and the fifth is not compared here.
    const QStringList parts = s->messages[0].text.split(QStringLiteral("\n\n"));
    QCOMPARE(parts.size(), 5);
    QCOMPARE(parts.mid(0, 4), FixedTexts::RunOptionsHelp);
    QVERIFY(!s->messages[0].question && !s->messages[0].caution);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->My_TextField(0)->text(), QStringLiteral(" /bin/x ")); // untouched
    sheet->My_PushButton(1)->click();
}

QTEST_MAIN(TestSheets)
#include "test_sheets.moc"
