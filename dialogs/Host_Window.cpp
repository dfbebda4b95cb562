/*
 * Builds the host entry sheet: a remote type popup, fields for name or address, port, login and
 * password, and a button pair. BuildOption expands a name whose last dotted part is a numeric
 * range into one address per number, queues all of them on the registered machine lister's host
 * list, and returns the option string for the first. HostOptionString runs only login and password
 * through Quoting; MissingEntryMessage reports when name, login or password is empty.
 */
#include "dialogs/Host_Window.h"

#include "app/Quoting.h"
#include "app/Zelquorn_Application.h"
#include "runners/ListRegisteredVM_Shell.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

// The number a part is written as; false unless it is decimal digits alone (a host name such as
// esx.lab.host-01 is no range) or when it exceeds 255, which no address can hold.
bool readOctet(QStringView part, int &value)
{
    value = 0;
    if (part.isEmpty())
        return false;
    for (QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
        // Checked after every digit, so a long run of digits stops before it can overflow; "256"
        // fails at its last digit.
        if (value > 255)
            return false;
    }
    return true;
}

} // namespace

// The sheet is 223 high; the rows below sit at fixed offsets about 34 pixels apart.
Host_Window::Host_Window() : Sheet_Window(223, SheetParent())
{
    setObjectName(QStringLiteral("Host_Window"));

    AddLabel(QStringLiteral("Remote Type"), 14);
    popup_ = new QComboBox(this);
    popup_->setObjectName(QStringLiteral("My_PopupMenu"));
    popup_->setGeometry(FieldLeft, 14, FieldWidth, 20);
    popup_->setAccessibleName(QStringLiteral("Remote Type"));
    // Label 0 belongs to the popup; the text fields are numbered 0 to 3 in the order they are
    // added: name, port, login, password.
    My_Label(0)->setBuddy(popup_);

    AddLabel(QStringLiteral("Name or IP"), 47)->setBuddy(AddTextField(QStringLiteral("Name or IP"), 46, false));
    My_TextField(0)->setToolTip(QStringLiteral(
        "A range of IPv4 addresses may be entered by using a hypen in the last octet (e.g. 192.168.1.0-255)."));
    AddLabel(QStringLiteral("Port"), 81)->setBuddy(AddTextField(QStringLiteral("Port"), 80, false));
    AddLabel(QStringLiteral("Host Login"), 115)->setBuddy(AddTextField(QStringLiteral("Host Login"), 114, false));
    AddLabel(QStringLiteral("Password"), 149)->setBuddy(AddTextField(QStringLiteral("Password"), 148, true));
    AddButtonPair(182);
    SetTabOrder({popup_, My_TextField(0), My_TextField(1), My_TextField(2), My_TextField(3)});

    My_PopupMenu_Open(popup_);
    Event_Open();
}

Host_Window *Host_Window::instance()
{
    static QPointer<Host_Window> current;
    return SheetInstance(current);
}

void Host_Window::My_PopupMenu_Open(QComboBox *popup)
{
    // The item data is the type token that HostOptionString puts after -T; the visible text is for
    // display only.
    popup->addItem(QStringLiteral("VMware vCenter Server"), QStringLiteral("vc"));
    popup->addItem(QStringLiteral("VMware ESXi/ESX"), QStringLiteral("esx"));
    popup->addItem(QStringLiteral("VMware Server 2.x"), QStringLiteral("server"));
    popup->addItem(QStringLiteral("VMware Server 1.x"), QStringLiteral("server1"));
    popup->setCurrentIndex(0);
}

QStringList Host_Window::ExpandHosts(const QString &name)
{
    // Worked example: a name of four dotted parts whose last part is "10-12" gives low 10 and high
    // 12, so three hosts with the same first three parts and last parts 10, 11 and 12.
    const QStringList fields = name.split(QLatin1Char('.'));
    // Anything without exactly four dotted parts, such as a plain host name, comes back unchanged
    // as a one-entry list.
    if (fields.size() != 4)
        return {name};
    const QString &last = fields[3];
    const qsizetype hyphen = last.indexOf(QLatin1Char('-'));
    if (hyphen < 0)
        return {name};
    const QStringView lowPart = QStringView(last).left(hyphen);
    QStringView highPart = QStringView(last).mid(hyphen + 1);
    const qsizetype nextHyphen = highPart.indexOf(QLatin1Char('-'));
    // Only the text up to a second hyphen counts as the high end, so "1-5-9" yields 1 to 5.
    if (nextHyphen >= 0)
        highPart = highPart.left(nextHyphen);
    int low = 0, high = 0;
    // A range must rise: "5-5" or "9-3" is returned as written, as one literal host name rather
    // than an error.
    if (!readOctet(lowPart, low) || !readOctet(highPart, high) || low >= high)
        return {name};

    // The first three parts are copied as text and not checked; only the last part has to be
    // numeric.
    const QString prefix = fields[0] + QLatin1Char('.') + fields[1] + QLatin1Char('.') + fields[2] + QLatin1Char('.');
    QStringList hosts;
    // At most 256 entries, since 0 ≤ low < high ≤ 255.
    hosts.reserve(high - low + 1);
    for (int n = low; n <= high; ++n)
        hosts.append(prefix + QString::number(n));
    return hosts;
}

QString Host_Window::HostOptionString(const QString &type, const QString &host, const QString &port,
                                      const QString &login, const QString &password)
{
    // Type and host are appended as given; the port appears as -P only when one was entered.
    QString options = QStringLiteral("-T ") + type + QStringLiteral(" -h ") + host;
    if (!port.isEmpty())
        options += QStringLiteral(" -P ") + port;
    options += QStringLiteral(" -u ") + Quoting::Quote(login, false);
    options += QStringLiteral(" -p ") + Quoting::Quote(password, true);
    return options;
}

QString Host_Window::MissingEntryMessage() const
{
    // The port may stay empty; the other three text fields must all have text.
    if (My_TextField(0)->text().isEmpty() || My_TextField(2)->text().isEmpty() || My_TextField(3)->text().isEmpty())
        return QStringLiteral("Please provide a 'Name or IP', 'Host Login' and 'Password'.");
    return QString();
}

QString Host_Window::BuildOption()
{
    // ExpandHosts returns at least one entry, so hosts.first() below always has a value.
    const QStringList hosts = ExpandHosts(My_TextField(0)->text());
    Zelquorn_Application *app = App();
    if (app && app->My_ListRegisteredVMShell)
        app->My_ListRegisteredVMShell->Host_String.append(hosts);
    // The entry's own first host: the queue is empty whenever this sheet can be confirmed, and a
    // host left over from an earlier entry must not carry this entry's login.
    return HostOptionString(popup_->currentData().toString(), hosts.first(), My_TextField(1)->text(),
                            My_TextField(2)->text(), My_TextField(3)->text());
}
