// Reading a machine file for its display name looks at its first MiB only, line by line.
#include "vmlist/MachineItems.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestDisplayNameRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds the bytes written to the machine file and the name ReadDisplayName must give
    // back. An empty expected name means no marker was found within DisplayNameReadLimit.
    void read_data()
    {
        const QByteArray filler = QByteArray("config.version = \"8\"\n").repeated(2000);
        const qint64 limit = MachineItems::DisplayNameReadLimit;
        // These are lines of 100 bytes each (99 'x' and a newline), with one line more than the
        // limit holds. For a limit of 1,048,576, that is 1048576 / 100 + 1 = 10486 lines, or
        // 1,048,600 bytes, so the last one crosses the limit.
        const QByteArray fullLines = QByteArray(99, 'x').append('\n').repeated(int(limit / 100) + 1);
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("after many lines") << filler + "displayName = \"Deep\"\n"
                                          << "Deep";
        QTest::newRow("first marker wins") << QByteArray("displayname = \"One\"\ndisplayName = \"Two\"\n") << "One";
        QTest::newRow("no closing quote: the line ends it")
            << QByteArray("displayName = \"Half\nguestOS = \"other\"\n") << "Half";
        QTest::newRow("no closing quote, CRLF") << QByteArray("displayName = \"Half\r\nnext = 1\r\n") << "Half";
        // The cut at limit - 64 need not fall on a line end, so the marker can follow other bytes
        // on its line. Its 21-byte line still ends 43 bytes before the limit.
        QTest::newRow("last line within the limit") << fullLines.left(limit - 64) + "displayName = \"Edge\"\n"
                                                    << "Edge";
        // The marker line starts after every byte of fullLines, which is already past the limit,
        // so nothing is found.
        QTest::newRow("line beyond the limit") << fullLines + "displayName = \"Late\"\n"
                                               << "";
        const QString face = QStringLiteral("\U0001F600");
        // The value is short enough that its whole line stays inside the limit. The result is then
        // capped at 1,024 characters.
        QTest::newRow("a name of nearly 1 MiB: its first 1,024 characters")
            << "displayName = \"" + QByteArray(int(limit) - 100, 'n') + "\"\n"
            << QString(1024, QLatin1Char('n'));
        // The face lies outside the BMP, so it takes two UTF-16 units. Keeping 1,024 units would
        // split the pair, so the name stops at 1,023.
        QTest::newRow("no half surrogate pair at the cut")
            << "displayName = \"" + QString(1023, QLatin1Char('n')).toUtf8() + face.toUtf8() + "\"\n"
            << QString(1023, QLatin1Char('n'));
        // All on one line, the marker begins exactly at the limit and is not seen.
        QTest::newRow("marker beyond the limit in one long line")
            << QByteArray(int(limit), ' ') + "displayName = \"Late\"\n"
            << "";
    }

    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.vmx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // Presetting "stale" shows that a read that finds no name still returns true and leaves an
        // empty name.
        QString name = QStringLiteral("stale");
        QVERIFY(MachineItems::ReadDisplayName(file.fileName(), name));
        QCOMPARE(name, expected);
    }

    void hugeFileWithoutLineEnds()
    {
        // Sparse, so it costs no disk: 512 MiB of zero bytes before a display name line that comes
        // too late. Read whole, it would take the memory of the file several times over.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("huge.vmx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file grows to 512 << 20 = 536,870,912 bytes before the marker line is written at its
        // end.
        QVERIFY(file.resize(qint64(512) << 20));
        QVERIFY(file.seek(file.size()));
        file.write("\ndisplayName = \"Late\"\n");
        file.close();
        QString name;
        QVERIFY(MachineItems::ReadDisplayName(file.fileName(), name));
        QCOMPARE(name, QString());
    }
};

QTEST_GUILESS_MAIN(TestDisplayNameRead)
#include "test_display_name_read.moc"
