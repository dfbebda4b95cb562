// Bounds on outside texts: what vmrun printed as shown to the user, a machine's error help tag
// after failures, and display names.
#include "app/TextLimits.h"

#include <QtTest>

namespace {

// Used by the cut tests below to check that no cut leaves half of a surrogate pair.
const QString Face = QStringLiteral("\U0001F600"); // two UTF-16 units

// "p0\np1\n...": count lines, each ending in a line end.
QString lines(int count, const QString &prefix = QStringLiteral("l"))
{
    QString text;
    // With one-digit numbers each line is 3 units, so lines(3) is "l0\nl1\nl2\n" (9 units) and
    // lines(10).size() is 30.
    for (int i = 0; i < count; ++i)
        text += prefix + QString::number(i) + QLatin1Char('\n');
    return text;
}

} // namespace

// Each _data slot fills a table whose rows QFETCH hands, one at a time, to the slot of the same
// name without the suffix.
class TestTextLimits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shownOutput_data()
    {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("shown");
        // ShownOutput keeps at most 40 lines and 4,000 UTF-16 units, and a cut text ends in the
        // ellipsis, which is one unit.
        const QString x4000(4000, QLatin1Char('x'));
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("short") << "Error: E\n"
                               << "Error: E\n";
        QTest::newRow("40 lines, final line end") << lines(40) << lines(40);
        QTest::newRow("40 lines, no final line end") << lines(40).chopped(1) << lines(40).chopped(1);
        // The 40 kept lines already end in a line end, so the ellipsis follows directly with no
        // extra line end.
        QTest::newRow("41 lines") << lines(41) << lines(40) + "…";
        // The two trailing line ends make 42 lines, so blank lines count too and the text is cut
        // after l39.
        QTest::newRow("40 lines and blanks") << lines(40) + "\n\n" << lines(40) + "…";
        QTest::newRow("10,004 lines") << lines(10004) << lines(40) + "…";
        QTest::newRow("4,000 characters") << x4000 << x4000;
        // 4,001 units in, 4,000 out: 3,998 x, a line end and the ellipsis.
        QTest::newRow("4,000 characters and a line end") << x4000 + "\n" << x4000.left(3998) + "\n…";
        // The line end and the ellipsis count among the 4,000.
        QTest::newRow("4,001 characters") << x4000 + "y" << x4000.left(3998) + "\n…";
        // "a\n" (2 units) plus 3,996 x plus "\n…" (2 units) makes 4,000; the rest of the long line
        // and b are dropped.
        QTest::newRow("one long line among short ones") << "a\n" + x4000 + "\nb\n"
                                                        << "a\n" + x4000.left(3996) + "\n…";
        // The first 3,998 units already end in the line end, so only one line end comes before the
        // ellipsis and the result is 3,999 units.
        QTest::newRow("cut just after a line end") << x4000.left(3997) + "\nzzzz" << x4000.left(3997) + "\n…";
        // Unit 3,998 would be the high half of Face, so it is dropped, leaving 3,997 x, then the
        // line end and the ellipsis.
        QTest::newRow("a surrogate pair across the cut") << x4000.left(3997) + Face + "yy" << x4000.left(3997) + "\n…";
        // Here Face fills units 3,997 and 3,998 whole and stays, so the result is the full 4,000.
        QTest::newRow("a surrogate pair just inside")
            << x4000.left(3996) + Face + "yyy" << x4000.left(3996) + Face + "\n…";
    }

    void shownOutput()
    {
        QFETCH(QString, printed);
        QFETCH(QString, shown);
        QCOMPARE(TextLimits::ShownOutput(printed), shown);
    }

    // WithError puts the printed text on a line of its own after the tag unless the tag already
    // holds it, then keeps the last 20 lines within 4,000 units.
    void errorTag_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("result");
        const QString a = QStringLiteral("Error: The guest tools are not running\n");
        const QString b = QStringLiteral("Error: Invalid user name or password for the guest\n");
        QTest::newRow("first failure") << QString() << a << a;
        QTest::newRow("nothing printed") << QStringLiteral("X") << QString() << QStringLiteral("X");
        QTest::newRow("a new text is added on a line of its own") << QStringLiteral("X") << a << "X\n" + a;
        QTest::newRow("the same text again") << a << a << a;
        // Matching ignores letter case, so the upper-case repeat leaves the tag unchanged.
        QTest::newRow("the same text in other letter case") << a << a.toUpper() << a;
        // A text anywhere in the tag, not just the last one, is not added again.
        QTest::newRow("a text already before the last") << a + "\n" + b << a << a + "\n" + b;
        QTest::newRow("a huge first text is shown cut") << QString() << lines(100) << lines(40) + "…";
        // lines(19) already ends in a line end, so joining adds a blank line: l0 to l18, a blank
        // and new make 21 lines; dropping l0 (3 units) leaves 20.
        QTest::newRow("the last 20 lines") << lines(19) << QStringLiteral("new") << lines(19).mid(3) + "\nnew";
        const QString long1(1500, QLatin1Char('1')), long2(1500, QLatin1Char('2')), long3(1500, QLatin1Char('3'));
        // long1, long2 and long3 joined make 4,502 units; dropping the whole first line leaves
        // 3,001.
        QTest::newRow("whole lines within 4,000 characters") << long1 + "\n" + long2 << long3 << long2 + "\n" + long3;
        // The tag X goes and the 7,001-unit new text is cut at its head: 3,000 y, Face (2 units),
        // 996 z and "\n…" make 4,000.
        QTest::newRow("a long text after the tag keeps its head")
            << QStringLiteral("X") << QString(3000, QLatin1Char('y')) + Face + QString(3999, QLatin1Char('z'))
            << QString(3000, QLatin1Char('y')) + Face + QString(996, QLatin1Char('z')) + "\n…";
    }

    void errorTag()
    {
        QFETCH(QString, tag);
        QFETCH(QString, printed);
        QFETCH(QString, result);
        QCOMPARE(TextLimits::WithError(tag, printed), result);
    }

    // Cycle after cycle, alternating or ever new failures keep the tag within its bounds.
    void errorTagOverManyCycles()
    {
        const QString a = QStringLiteral("Error: The guest tools are not running\n");
        const QString b = QStringLiteral("Error: Invalid user name or password for the guest\n");
        QString tag;
        for (int cycle = 0; cycle < 1000; ++cycle)
            tag = TextLimits::WithError(tag, cycle % 2 ? b : a);
        QCOMPARE(tag, a + "\n" + b);

        tag.clear();
        for (int cycle = 0; cycle < 1000; ++cycle) {
            // Each text is unique and grows to "Error 699: " plus 699 e, so older entries must
            // keep being dropped.
            const QString text = QStringLiteral("Error %1: ").arg(cycle) + QString(cycle % 700, QLatin1Char('e'));
            tag = TextLimits::WithError(tag, text);
            QVERIFY(tag.size() <= 4000);
            QVERIFY(tag.count(QLatin1Char('\n')) < 20);
            // The newest text must stay whole at the end after every cycle.
            QVERIFY(tag.endsWith(text));
            QVERIFY(tag.startsWith(QLatin1String("Error "))); // cut at a line end
        }
    }

    void keepLastLines()
    {
        // Keeping the last 20 of 30 lines drops lines(10), which is 30 units, and leaves l10 to
        // l29.
        QCOMPARE(TextLimits::KeepLast(lines(30), 20, 4000), lines(30).mid(lines(10).size()));
        QCOMPARE(TextLimits::KeepLast(QStringLiteral("a\nb"), 20, 4000), QStringLiteral("a\nb"));
        // The end of a last line that is too long on its own, never half a surrogate pair.
        QCOMPARE(TextLimits::KeepLast("a\n" + Face + "bc", 20, 3), QStringLiteral("bc"));
        // With room for 4 units, the whole last line (Face and bc) fits.
        QCOMPARE(TextLimits::KeepLast("a\n" + Face + "bc", 20, 4), Face + "bc");
    }

    // DisplayName keeps at most 1,024 UTF-16 units and adds no ellipsis.
    void displayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        const QString n1024(1024, QLatin1Char('n'));
        QTest::newRow("short") << QStringLiteral("Ubuntu 64-bit") << QStringLiteral("Ubuntu 64-bit");
        QTest::newRow("1,024 characters") << n1024 << n1024;
        // 1 << 20 is 1,048,576 units, which is cut to the first 1,024.
        QTest::newRow("1 MiB") << QString(1 << 20, QLatin1Char('n')) << n1024;
        // 1,023 units plus Face makes 1,025; the 1,024th unit is Face's high half, so it goes and
        // 1,023 remain.
        QTest::newRow("a surrogate pair across the cut") << n1024.left(1023) + Face << n1024.left(1023);
        // 1,022 units plus Face fills exactly 1,024, so Face stays and only the final n is
        // dropped.
        QTest::newRow("a surrogate pair at the end") << n1024.left(1022) + Face + "n" << n1024.left(1022) + Face;
    }

    void displayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(TextLimits::DisplayName(name), shown);
    }
};

QTEST_APPLESS_MAIN(TestTextLimits)
#include "test_text_limits.moc"
