/*
 * Name tests, display names and folder listings for the machine list, all comparing file names and
 * paths without regard to letter case. MachineDisplayName combines ItemDisplayName, BaseName and
 * ReadDisplayName, first finding a bundle's configuration file inside the bundle. ReadDisplayName
 * reads line by line under a byte budget. DefaultMachineFolder prefers a machines folder under
 * Documents and otherwise climbs up from the executable.
 */
#include "vmlist/MachineItems.h"

#include "app/TextLimits.h"

#include <QDir>
#include <QFile>

namespace {
const QString VmxEnding = QStringLiteral(".vmx");
const QString VmtmEnding = QStringLiteral(".vmtm");
const QString BundleEnding = QStringLiteral(".vmwarevm");
const QString Marker = QStringLiteral("displayname = \"");

QString RemoveFirst(QString text, const QString &part)
{
    // The first match anywhere in the text is removed, not only a match at the end: "a.vmx.vmx"
    // becomes "a.vmx", and "My.VMX copy" becomes "My copy".
    const qsizetype at = text.indexOf(part, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.remove(at, part.size());
    return text;
}

QString ParentOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}
} // namespace

const VirtualMachineFileType &VirtualMachineFileType::Instance()
{
    static const VirtualMachineFileType type;
    return type;
}

QString VirtualMachineFileType::DialogFilter() const
{
    QStringList patterns;
    // SkipEmptyParts means a stray or trailing ';' adds no bare "*." pattern.
    for (const QString &extension : Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns.append(QStringLiteral("*.") + extension);
    return Name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool VirtualMachineFileType::AcceptsDrop(const QString &path) const
{
    const QFileInfo info(path);
    return info.isDir() || MachineItems::IsMachineName(info.fileName());
}

namespace MachineItems {

bool IsConfigurationName(const QString &name)
{
    return name.endsWith(VmxEnding, Qt::CaseInsensitive) || name.endsWith(VmtmEnding, Qt::CaseInsensitive);
}

bool IsBundleName(const QString &name)
{
    return name.endsWith(BundleEnding, Qt::CaseInsensitive);
}

bool IsMachineName(const QString &name)
{
    return IsConfigurationName(name) || IsBundleName(name);
}

bool IsPlainFolder(const QFileInfo &item)
{
    return item.isDir() && !IsBundleName(item.fileName());
}

QString ItemDisplayName(const QFileInfo &item)
{
    const QString name = item.fileName();
    // Only a folder loses the ending; a file named x.vmwarevm keeps its full name.
    if (item.isDir() && IsBundleName(name))
        return name.left(name.size() - BundleEnding.size());
    return name;
}

QString BaseName(const QString &displayName)
{
    return RemoveFirst(RemoveFirst(displayName, VmxEnding), VmtmEnding);
}

bool ReadDisplayName(const QString &configurationPath, QString &displayName)
{
    // The output is cleared first, so every false return and every absent marker leave it empty.
    displayName.clear();
    // Only a regular file: opening a named pipe would wait for a writer forever.
    if (!QFileInfo(configurationPath).isFile())
        return false;
    QFile file(configurationPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Real configuration files are a few kilobytes; a huge or endless one must not hold the window
    // up or fill the memory, so only its first MiB is looked at, one line at a time.
    qint64 left = DisplayNameReadLimit;
    while (left > 0) {
        // Each read is capped at the bytes left, so even one endless line uses up the budget and
        // ends the loop.
        const QByteArray bytes = file.readLine(left);
        // An empty read means end of file or a read error; the return after the loop tells the two
        // apart.
        if (bytes.isEmpty())
            break;
        left -= bytes.size();
        QString line = QString::fromUtf8(bytes);
        // Stripping both endings keeps an unclosed value from carrying the CR of a CRLF line.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype at = line.indexOf(Marker, 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        // A value ends at its closing quote, or at the end of its line.
        const qsizetype start = at + Marker.size();
        // For the line displayName = "Web Server", start falls on W and end on the closing quote,
        // giving Web Server. Without a closing quote, the rest of the line is taken.
        const qsizetype end = line.indexOf(QLatin1Char('"'), start);
        displayName = TextLimits::DisplayName(end < 0 ? line.mid(start) : line.mid(start, end - start));
        return true;
    }
    // Running out of file or budget without finding the marker counts as success with an empty
    // name; only a device error gives false.
    return file.error() == QFileDevice::NoError;
}

QString MachineDisplayName(const QFileInfo &item)
{
    const QString shown = ItemDisplayName(item);
    const QString base = BaseName(shown);
    QString configuration = item.absoluteFilePath();
    if (item.isDir()) {
        const QDir bundle(configuration);
        // A bundle Web.vmwarevm is expected to hold Web.vmx.
        const QString wanted = shown + VmxEnding;
        configuration = bundle.filePath(wanted);
        if (!QFileInfo::exists(configuration)) {
            // The configuration file may differ from the bundle only in letter case.
            const QStringList names = bundle.entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString &name : names) {
                if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
                    configuration = bundle.filePath(name);
                    break;
                }
            }
        }
    }
    QString found;
    // The base name alone is returned when the file cannot be read, has no display name, or has
    // one equal to the base name. For example, Web.vmx with the display name Mail gives "Web
    // (Mail)".
    if (!ReadDisplayName(configuration, found) || found.isEmpty() || found.compare(base, Qt::CaseInsensitive) == 0)
        return base;
    return base + QStringLiteral(" (") + found + QLatin1Char(')');
}

QString DisplayPath(const QString &path, const QString &homeFolder)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Both a slash at position 0 and no slash at all give "/".
    QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
    QString home = QDir::fromNativeSeparators(homeFolder);
    // Trailing slashes are trimmed so that "/home/ann/" and "/home/ann" compare equal. A lone "/"
    // is kept and then treated as no home at all.
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (home.isEmpty() || home == QLatin1String("/"))
        return folder;
    // Only a whole folder name counts: "/home/ann2" does not lie in "/home/ann".
    if (folder.compare(home, Qt::CaseInsensitive) == 0)
        return QStringLiteral("~");
    // For example, "/home/ann/vm/a.vmx" with home "/home/ann" has the folder "/home/ann/vm" and
    // gives "~/vm".
    if (folder.startsWith(home + QLatin1Char('/'), Qt::CaseInsensitive))
        return QLatin1Char('~') + folder.mid(home.size());
    return folder;
}

QFileInfoList FolderItems(const QString &folder)
{
    const QDir dir(folder);
    // Hidden and system entries are listed too; NoDotAndDotDot keeps "." and ".." out, so a
    // recursive walk cannot loop on them.
    return dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDir::Name | QDir::IgnoreCase);
}

DefaultFolder DefaultMachineFolder(const QString &documentsFolder, const QString &applicationFilePath)
{
    if (!documentsFolder.isEmpty() && QFileInfo(documentsFolder).isDir()) {
        const QDir documents(documentsFolder);
        // The names are tried in this order; the first that is an existing folder is returned with
        // recursion on.
        for (const char *name : {"Virtual Machines", "My Virtual Machines"}) {
            const QString candidate = documents.filePath(QString::fromLatin1(name));
            if (QFileInfo(candidate).isDir())
                return {candidate, true};
        }
        // When neither subfolder exists, Documents itself is used, without recursion.
        return {QFileInfo(documentsFolder).absoluteFilePath(), false};
    }
    // The folder that holds the application: on macOS the bundle's folder
    // (X.app/Contents/MacOS/program), elsewhere the folder that holds the install folder (bin/program).
#ifdef Q_OS_MACOS
    const int levels = 4;
#else
    const int levels = 3;
#endif
    QString folder = QFileInfo(applicationFilePath).absoluteFilePath();
    // Each step takes a parent folder: with three levels, /opt/app/bin/program becomes
    // /opt/app/bin, then /opt/app, then /opt.
    for (int i = 0; i < levels; ++i)
        folder = ParentOf(folder);
    return {folder, false};
}

} // namespace MachineItems
