#include "poller/VmrunListing.h"

#include <QStringMatcher>

namespace VmrunListing {

namespace {

QLatin1String header(Kind kind)
{
    return kind == Kind::Running ? QLatin1String("Total running VMs:") : QLatin1String("Total registered VMs:");
}

} // namespace

bool IsValid(Kind kind, int exitCode, const QString &text)
{
    if (exitCode != 0)
        return false;
    const QLatin1String words = header(kind);
    if (!text.startsWith(words, Qt::CaseInsensitive))
        return false;
    // The count's first digit stands behind the header and one blank.
    const qsizetype digit = words.size() + 1;
    return digit >= text.size() || text.at(digit) != QLatin1Char('0');
}

QStringList Entries(Kind kind, int exitCode, const QString &text)
{
    if (!IsValid(kind, exitCode, text))
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // The header goes, then whatever follows the last line feed; a text without any line feed
    // holds nothing more.
    if (lines.size() < 2)
        return {};
    lines.removeFirst();
    lines.removeLast();
    if (kind == Kind::Running) {
        // A path inside a bundle names the bundle folder.
        static const QString bundle = QStringLiteral(".vmwarevm/");
        static const QStringMatcher matcher(bundle, Qt::CaseInsensitive);
        for (QString &line : lines) {
            const qsizetype at = matcher.indexIn(line);
            if (at >= 0)
                line.truncate(at + bundle.size() - 1);
        }
    }
    return lines;
}

RegisteredMachine ParseRegistered(const QString &entry)
{
    const QLatin1String bracket("] ");
    RegisteredMachine machine;
    const qsizetype open = entry.indexOf(bracket);
    if (open < 0)
        return machine; // no file name: an empty DisplayPath as well
    const qsizetype start = open + bracket.size();
    const qsizetype next = entry.indexOf(bracket, start);
    const QString field = entry.mid(start, next < 0 ? -1 : next - start);
    machine.Name = field.mid(field.lastIndexOf(QLatin1Char('/')) + 1);

    machine.DisplayName = machine.Name;
    const qsizetype vmx = machine.DisplayName.indexOf(QLatin1String(".vmx"), 0, Qt::CaseInsensitive);
    if (vmx >= 0)
        machine.DisplayName.remove(vmx, 4);

    // The folder is what stands before the file name where the field ends, never an earlier
    // occurrence of the same text (a datastore or folder named like the file).
    const qsizetype nameAt = start + field.size() - machine.Name.size();
    machine.DisplayPath = entry.left(qMax<qsizetype>(0, nameAt - 1));
    return machine;
}

} // namespace VmrunListing
