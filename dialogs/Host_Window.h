#pragma once

#include "dialogs/Sheet_Window.h"

#include <QStringList>

class QComboBox;

// The remote host sheet: one host, or a range of IPv4 addresses in the last field, with the kind of
// host, an optional port and the host login. A valid OK appends the hosts to the import runner's
// queue and leaves the host option string of the entry's first host in Parameters_String.
class Host_Window : public Sheet_Window
{
    Q_OBJECT
public:
    Host_Window();
    static Host_Window *instance();

    QComboBox *My_PopupMenu() const { return popup_; }
    void My_PopupMenu_Open(QComboBox *popup);

    // The hosts an entry names: every address of an IPv4 range ("192.168.1.0-255"), or the text
    // itself. No entry names more than 256 hosts.
    static QStringList ExpandHosts(const QString &name);
    // "-T " type " -h " host [" -P " port] " -u " login " -p " password, quoted as vmrun reads them.
    static QString HostOptionString(const QString &type, const QString &host, const QString &port, const QString &login,
                                    const QString &password);

protected:
    QString MissingEntryMessage() const override;
    QString BuildOption() override;

private:
    QComboBox *popup_ = nullptr;
};
