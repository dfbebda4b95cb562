#pragma once

#include <QFileInfo>
#include <QFileInfoList>
#include <QString>

// The file type for virtual machines: configuration files, team files and bundle folders.
// Folders pass too, so that a whole folder can be dropped or chosen.
struct VirtualMachineFileType
{
    QString Name = QStringLiteral("Virtual Machine");
    QString Extensions = QStringLiteral("vmx;vmtm;vmwarevm");

    // Made once, on first use, and kept for the whole run.
    static const VirtualMachineFileType &Instance();

    // "Virtual Machine (*.vmx *.vmtm *.vmwarevm)", for the open-file dialog.
    QString DialogFilter() const;
    // What the machine list accepts in a drop: folders and items with one of the extensions.
    bool AcceptsDrop(const QString &path) const;
};

// Items of the file system as the machine list sees them. Every comparison ignores letter case.
namespace MachineItems {

bool IsConfigurationName(const QString &name); // ".vmx" or ".vmtm"
bool IsBundleName(const QString &name);        // ".vmwarevm"
bool IsMachineName(const QString &name);       // any of the three

// A folder that is walked: not a bundle. Links to folders are never walked.
bool IsPlainFolder(const QFileInfo &item);

// The name as the desktop would show it; a bundle shows without ".vmwarevm".
QString ItemDisplayName(const QFileInfo &item);

// The display name with the first ".vmx" and then the first ".vmtm" removed.
QString BaseName(const QString &displayName);

// The text after the first `displayname = "` in the file, up to the next double quote or the end
// of that line. Only the first DisplayNameReadLimit bytes are read. False when the file cannot be
// read; an absent marker gives true and "".
constexpr qint64 DisplayNameReadLimit = 1024 * 1024;
bool ReadDisplayName(const QString &configurationPath, QString &displayName);

// The row's DisplayName: the base name, or the base name and the file's display name in parentheses.
QString MachineDisplayName(const QFileInfo &item);

// The folder that holds the item, with the home folder written "~" when the path lies in it.
QString DisplayPath(const QString &path, const QString &homeFolder);

// A folder's items in the order the machine list numbers them (by name, ignoring case).
QFileInfoList FolderItems(const QString &folder);

struct DefaultFolder
{
    QString folder;
    bool recurse = false;
};
// The folder the first scan looks in and the add dialogs start in.
DefaultFolder DefaultMachineFolder(const QString &documentsFolder, const QString &applicationFilePath);

} // namespace MachineItems
