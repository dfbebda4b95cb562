#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// What vmrun prints for "list" and "listregisteredvm": a header with a count, then one machine
// path per line. The one reader of both listings (the poller's marks and the remote import).
namespace VmrunListing {

enum class Kind { Running, Registered };

// Exit code 0, the header (ignoring letter case) and a count that does not begin with "0".
// A text too short to hold the count's first digit passes the count test.
bool IsValid(Kind kind, int exitCode, const QString &text);

// The lines between the header and the text after the last line feed; none when not valid.
// Running listings have a path inside a ".vmwarevm" bundle cut to the bundle folder.
QStringList Entries(Kind kind, int exitCode, const QString &text);
// The same entries as views into text, which must outlive them (no copy per entry).
QList<QStringView> EntryViews(Kind kind, int exitCode, const QString &text);

// A machine of a remote host's registered listing, as its row shows it.
struct RegisteredMachine
{
    QString Name;        // the file name
    QString DisplayName; // Name without its first ".vmx"
    QString DisplayPath; // the entry up to the "/" (or blank) before the file name at its end
};

// Entry: "[datastore] folder/name.vmx". Path is the entry itself.
RegisteredMachine ParseRegistered(const QString &entry);

} // namespace VmrunListing
