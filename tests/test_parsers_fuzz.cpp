// Generated and mutated inputs, from a fixed seed, for every reader of outside text: the vmrun
// listings, registered entries and guest process lines, the stored option texts and row tags, the
// IPv4 range of the remote host sheet, and Quote's inverses.
// Nothing may crash or hang (the sanitizer build runs this too); what Quote writes decodes back.
#include "app/HostTable.h"
#include "app/Quoting.h"
#include "app/RowTag.h"
#include "app/Zelquorn_Application.h"
#include "dialogs/Host_Window.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "poller/VmrunCommand.h"
#include "poller/VmrunListing.h"
#include "runners/ListRegisteredVM_Shell.h"
#include "support/TestServices.h"
#include "toolkit/ListBox.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

namespace {

constexpr quint32 Seed = 20261212;

// Characters that matter to the readers, plus plain ones and a few beyond Latin-1.
const QString Alphabet = QStringLiteral("aZ09 \"\\$`'-_./[]:;=|&*?!\t\r\n") + QChar(30) + QChar(31) + QChar(0) +
                         QStringLiteral("\u00e9\u4e2d") + QChar(0xD834) + QChar(0xDD1E);

class Fuzz
{
public:
    explicit Fuzz(quint32 seed) : rng_(seed) {}

    int Below(int n) { return int(rng_.bounded(quint32(n))); }
    bool Chance(int percent) { return Below(100) < percent; }

    QString Text(int maxLength, const QString &alphabet = Alphabet)
    {
        QString text;
        const int length = Below(maxLength + 1);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(Below(alphabet.size()));
        return text;
    }

    // Without the characters the sheets cannot hold in a field that stands bare in the option string.
    QString Word(int maxLength)
    {
        static const QString bare = QStringLiteral("aZ09\"\\$`'-_.:/");
        QString word;
        while (word.isEmpty())
            word = Text(maxLength, bare);
        return word;
    }

    QString NonEmpty(int maxLength)
    {
        QString text;
        while (text.isEmpty())
            text = Text(maxLength);
        return text;
    }

    // Inserts, deletes, replaces, repeats or cuts a few characters.
    QString Mutate(QString text)
    {
        const int edits = 1 + Below(4);
        for (int e = 0; e < edits; ++e) {
            const int at = text.isEmpty() ? 0 : Below(int(text.size()));
            switch (Below(5)) {
            case 0:
                text.insert(at, Alphabet.at(Below(Alphabet.size())));
                break;
            case 1:
                if (!text.isEmpty())
                    text.remove(at, 1 + Below(3));
                break;
            case 2:
                if (!text.isEmpty())
                    text[at] = Alphabet.at(Below(Alphabet.size()));
                break;
            case 3:
                text.insert(at, text.mid(Below(int(text.size()) + 1), Below(12)));
                break;
            default:
                text.truncate(at);
                break;
            }
        }
        return text;
    }

private:
    QRandomGenerator rng_;
};

QString Listing(Fuzz &f, VmrunListing::Kind kind)
{
    const int n = f.Below(6);
    QString text = kind == VmrunListing::Kind::Running ? QStringLiteral("Total running VMs: ")
                                                       : QStringLiteral("Total registered VMs: ");
    text += QString::number(n) + QLatin1Char('\n');
    for (int i = 0; i < n; ++i) {
        QString path = QLatin1Char('[') + f.Text(8) + QStringLiteral("] ") + f.Text(10);
        if (f.Chance(30))
            path += QStringLiteral(".vmwarevm/") + f.Text(6);
        text += path + (f.Chance(50) ? QStringLiteral(".vmx") : QString()) + QLatin1Char('\n');
    }
    return text;
}

bool NoEmptyArgument(const VmrunCommand &command)
{
    for (const QString &argument : command.Arguments) {
        if (argument.isEmpty())
            return false;
    }
    return !command.Program.isEmpty();
}

} // namespace

class TestParsersFuzz : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void quoteRoundTrip();
    void hostOptionsRoundTrip();
    void storedOptionTexts();
    void listings();
    void registeredEntries();
    void importOfMutatedListings();
    void ipv4Ranges();
    void processLines();
};

void TestParsersFuzz::quoteRoundTrip()
{
    Fuzz f(Seed);
    for (int i = 0; i < 20000; ++i) {
        const QString text = f.Text(24);
        QString value;
        QVERIFY2(Quoting::UnquoteAlways(Quoting::Quote(text, true), value), qPrintable(text));
        QCOMPARE(value, text);
        QCOMPARE(Quoting::Unquote(Quoting::Quote(text, false)), text);
        // Whatever text the readers meet: no crash, and an accepted text re-quotes to itself.
        const QString mutated = f.Mutate(Quoting::Quote(text, f.Chance(50)));
        if (Quoting::UnquoteAlways(mutated, value))
            QCOMPARE(Quoting::Quote(value, true), mutated);
        Quoting::Unquote(mutated);
    }
}

// The host option string as the remote host sheet writes it, for every type, with and without
// a port, decodes back to the same fields.
void TestParsersFuzz::hostOptionsRoundTrip()
{
    Fuzz f(Seed + 1);
    const QStringList types = {"vc", "esx", "server", "server1"};
    for (int i = 0; i < 20000; ++i) {
        const QString type = types.at(f.Below(4));
        const QString host = f.Word(20);
        const QString port = f.Chance(50) ? f.Word(6) : QString();
        const QString login = f.NonEmpty(16).trimmed();
        const QString password = f.NonEmpty(16).trimmed();
        if (login.isEmpty() || password.isEmpty())
            continue;
        QString options = "-T " + type + " -h " + host;
        if (!port.isEmpty())
            options += " -P " + port;
        options += " -u " + Quoting::Quote(login, false) + " -p " + Quoting::Quote(password, true);

        QStringList expected = {"-T", type, "-h", host};
        if (!port.isEmpty())
            expected << "-P" << port;
        expected << "-u" << login << "-p" << password;
        QStringList arguments;
        QVERIFY2(VmrunCommandBuilder::DecodeHostOptions(options, arguments), qPrintable(options));
        QCOMPARE(arguments, expected);

        // The import's host field swap touches the host field only.
        const QString next = f.Word(20);
        QStringList swapped;
        QVERIFY(VmrunCommandBuilder::DecodeHostOptions(ListRegisteredVM_Shell::WithHost(options, host, next), swapped));
        expected[3] = next;
        QCOMPARE(swapped, expected);

        arguments.clear();
        VmrunCommandBuilder::DecodeHostOptions(f.Mutate(options), arguments);
    }
}

// Row tags and host option strings of any shape, as a damaged or foreign settings file could
// hold them: every command is either refused or made of non-empty arguments.
void TestParsersFuzz::storedOptionTexts()
{
    Fuzz f(Seed + 2);
    HostTable hosts;
    const VmrunCommandBuilder builder(QStringLiteral("\"/opt/vm tools/vmrun\""), &hosts, QStringLiteral("/data"));
    const QStringList words = {"stop", "start", "killprocessinguest", "runprograminguest"};
    for (int i = 0; i < 5000; ++i) {
        const QString encryption = f.Chance(50) ? "-vp " + Quoting::Quote(f.Text(10), true) : f.Text(12);
        QString guest = f.Chance(50) ? "-gu " + Quoting::Quote(f.NonEmpty(10), false) : f.Text(12);
        if (f.Chance(50))
            guest += RowTag::US + QStringLiteral("-gp ") + Quoting::Quote(f.Text(10), true);
        QString rowTag = RowTag::Make(encryption, guest);
        if (f.Chance(40))
            rowTag = f.Mutate(rowTag);
        QString options =
            "-T esx -h h -u " + Quoting::Quote(f.NonEmpty(8), false) + " -p " + Quoting::Quote(f.NonEmpty(8), true);
        if (f.Chance(40))
            options = f.Mutate(options);
        hosts.SetValue(QStringLiteral("h"), options);

        const VmrunMachine machine{f.Chance(50) ? QStringLiteral("h") : QString(), f.Text(16), rowTag};
        const VmrunCommand commands[] = {
            builder.List(machine.Host),
            builder.ListRegistered(QStringLiteral("h")),
            builder.ListRegisteredWith(options),
            builder.ListProcesses(machine),
            builder.CaptureScreen(machine),
            builder.RunnerCommand(machine, words.at(f.Below(4)), f.Chance(50) ? f.Text(6) : f.Mutate("-nowait p a")),
        };
        for (const VmrunCommand &command : commands) {
            if (command.Valid)
                QVERIFY2(NoEmptyArgument(command), qPrintable(command.Arguments.join(QLatin1Char('|'))));
        }
        QStringList arguments;
        VmrunCommandBuilder::DecodeEncryptionOption(f.Mutate(encryption), arguments);
        VmrunCommandBuilder::DecodeGuestLogin(f.Mutate(guest), arguments);
        VmrunCommandBuilder::DecodeRunOptions(f.Text(20), arguments);
    }
}

void TestParsersFuzz::listings()
{
    Fuzz f(Seed + 3);
    for (int i = 0; i < 20000; ++i) {
        const auto kind = f.Chance(50) ? VmrunListing::Kind::Running : VmrunListing::Kind::Registered;
        QString text = Listing(f, kind);
        if (f.Chance(70))
            text = f.Mutate(text);
        const int exitCode = f.Chance(90) ? 0 : f.Below(256) - 1;
        const bool valid = VmrunListing::IsValid(kind, exitCode, text);
        const QStringList entries = VmrunListing::Entries(kind, exitCode, text);
        QVERIFY(valid || entries.isEmpty());
        if (!valid)
            continue;
        // One entry per line between the header and the text after the last line feed.
        QCOMPARE(entries.size(), qMax<qsizetype>(0, text.count(QLatin1Char('\n')) - 1));
        for (const QString &entry : entries) {
            QVERIFY(!entry.contains(QLatin1Char('\n')));
            if (kind == VmrunListing::Kind::Registered)
                QVERIFY(text.contains(QLatin1Char('\n') + entry + QLatin1Char('\n')));
        }
    }
}

void TestParsersFuzz::registeredEntries()
{
    Fuzz f(Seed + 4);
    for (int i = 0; i < 20000; ++i) {
        QString entry = QLatin1Char('[') + f.Text(8) + QStringLiteral("] ") + f.Text(8) + QLatin1Char('/') + f.Text(8) +
                        QStringLiteral(".vmx");
        if (f.Chance(60))
            entry = f.Mutate(entry);
        const VmrunListing::RegisteredMachine machine = VmrunListing::ParseRegistered(entry);
        QVERIFY(entry.startsWith(machine.DisplayPath));
        QVERIFY(!machine.Name.contains(QLatin1Char('/')));
        QVERIFY(entry.contains(machine.Name));
        QVERIFY(machine.DisplayName.size() <= machine.Name.size());
        // The folder and the file name, with the character between them, make up the field.
        if (!machine.Name.isEmpty())
            QVERIFY(entry.mid(machine.DisplayPath.size() + 1).startsWith(machine.Name));
    }
}

// The import's completion on mutated listings: rows only for valid ones, one per distinct entry.
void TestParsersFuzz::importOfMutatedListings()
{
    TestServices s;
    QDir(s.documents).mkpath(QStringLiteral("Virtual Machines"));
    s.candidates = {QStringLiteral(FAKE_VMRUN_PATH)};
    Zelquorn_Application app(s);
    app.Event_Open();
    app.My_ListProcessVistrelShell.reset();
    ListBox *list = app.MainWindow()->VM_Listbox();
    ListRegisteredVM_Shell *runner = app.My_ListRegisteredVMShell.get();
    QVERIFY(runner);
    runner->Parameters_String = QStringLiteral("-T esx -h h -u u -p \"p\"");

    Fuzz f(Seed + 5);
    QSet<QString> listed;
    for (int i = 0; i < 400; ++i) {
        QString text = Listing(f, VmrunListing::Kind::Registered);
        if (f.Chance(50))
            text = f.Mutate(text);
        runner->Host_String = {QStringLiteral("h")};
        const int before = list->ListCount();
        runner->ImportListing(0, text);
        for (const QString &entry : VmrunListing::Entries(VmrunListing::Kind::Registered, 0, text))
            listed.insert(entry.toCaseFolded());
        QCOMPARE(list->ListCount(), listed.size());
        QVERIFY(list->ListCount() >= before);
        QVERIFY(runner->Host_String.isEmpty());
    }
    QVERIFY(s.unexpected.isEmpty());
}

// Any "Name or IP" text: the text itself, or at most 256 ascending addresses of its first three fields.
void TestParsersFuzz::ipv4Ranges()
{
    Fuzz f(Seed + 6);
    const QString digits = QStringLiteral("0123456789-.a ");
    // Only digits on both sides of the hyphen make a range: half the last fields hold nothing else.
    const QString bounds = QStringLiteral("0123456789-");
    int ranges = 0;
    for (int i = 0; i < 20000; ++i) {
        QString text = f.Text(4, digits) + "." + f.Text(3, digits) + "." + f.Text(3, digits) + "." +
                       f.Text(9, f.Chance(50) ? bounds : digits);
        if (f.Chance(30))
            text = f.Mutate(text);
        const QStringList hosts = Host_Window::ExpandHosts(text);
        QVERIFY(!hosts.isEmpty());
        QVERIFY(hosts.size() <= 256);
        if (hosts.size() == 1 && hosts.first() == text)
            continue;
        QVERIFY2(hosts.size() >= 2, qPrintable(text));
        ++ranges;
        const QString prefix = text.section(QLatin1Char('.'), 0, 2) + QLatin1Char('.');
        int previous = -1;
        for (const QString &host : hosts) {
            QVERIFY(host.startsWith(prefix));
            bool number = false;
            const int n = host.mid(prefix.size()).toInt(&number);
            QVERIFY(number && n <= 255);
            QVERIFY(previous < 0 || n == previous + 1);
            previous = n;
        }
    }
    QVERIFY(ranges > 100);
}

// A guest process line as vmrun prints it gives its three fields back; any other line is cut safely.
void TestParsersFuzz::processLines()
{
    Fuzz f(Seed + 7);
    QString plain = Alphabet;
    plain.remove(QLatin1Char('\n'));
    QString owners = plain;
    owners.remove(QLatin1Char(','));
    for (int i = 0; i < 20000; ++i) {
        const QString id = QString::number(f.Below(100000));
        const QString owner = f.Text(12, owners);
        const QString command = f.Text(30, plain + QStringLiteral(",="));
        const QString line = "pid=" + id + ", owner=" + owner + ", cmd=" + command;
        if (!command.contains(QStringLiteral("cmd="), Qt::CaseInsensitive)) {
            const ListProcessVistrel_Shell::ProcessLine cut = ListProcessVistrel_Shell::CutProcessLine(line);
            QCOMPARE(cut.Id, id);
            QCOMPARE(cut.Owner, owner);
            QCOMPARE(cut.Command, command);
        }
        ListProcessVistrel_Shell::CutProcessLine(f.Mutate(line));
        ListProcessVistrel_Shell::CutProcessLine(f.Text(40));
    }
}

QTEST_MAIN(TestParsersFuzz)
#include "test_parsers_fuzz.moc"
