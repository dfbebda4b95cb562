#include "BuildConfig.h"
#include "app/SettingsDatabase.h"
#include "app/Zelquorn_Application.h"
#include "dialogs/About_Window.h"
#include "mainwindow/Zelquorn_MenuBar.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "poller/ListProcessVistrel_Shell.h"
#include "toolkit/ListBox.h"
#include "toolkit/Services.h"

#include <QAction>
#include <QEventLoop>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Height and width that the menu bar and toolbar add to the content area.
QSize chromeOf(Zelquorn_Window *window)
{
    if (QLayout *layout = window->layout())
        layout->activate();
    return window->size() - window->Content()->size();
}

// In 64 bits: a saved rectangle near the int limits would otherwise wrap round and pass. Its far
// edges must also be ints, or the window's own rectangle could not hold it.
bool fitsAvailableArea(const SavedWindow &saved, const QRect &available)
{
    const qint64 left = saved.Left, top = saved.Top, right = left + saved.Width, bottom = top + saved.Height;
    const qint64 areaLeft = available.left(), areaTop = available.top();
    return areaLeft < left && areaTop < top && saved.Width < available.width() && saved.Height < available.height() &&
           right < areaLeft + available.width() && bottom < areaTop + available.height() &&
           right - 1 >= std::numeric_limits<int>::min() && bottom - 1 >= std::numeric_limits<int>::min();
}

QUrl updateCheckUrl()
{
    return QUrl(QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromHex(BuildConfig::UpdateUrlHex))));
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A version text is "major[.minor[.patch]]" (up to six digits each) after optional blanks,
// optionally followed by something that is neither a digit nor a dot ("1.2.4\n", "1.2.4-beta").
// Anything else, a long body included, is not one. A missing minor or patch counts as 0.
std::optional<QVersionNumber> parseVersionText(const QByteArray &body)
{
    if (body.size() > 64)
        return std::nullopt;
    const QString text = QString::fromUtf8(body);
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QStringView rest = QStringView(text).mid(start);
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(rest, &end);
    if (version.isNull() || version.segmentCount() > 3 ||
        (end < rest.size() && (isDigit(rest[end]) || rest[end] == u'.')))
        return std::nullopt;
    for (const QStringView number : rest.first(end).split(u'.')) {
        if (number.isEmpty() || number.size() > 6 || !std::all_of(number.begin(), number.end(), isDigit))
            return std::nullopt;
    }
    return QVersionNumber(version.majorVersion(), version.minorVersion(), version.microVersion());
}

// Waits, with the event loop running, for the answer to a GET; no answer within the limit counts
// as none. An answer that comes later is dropped.
Services::HttpsAnswer getAndWait(Services &services, const QUrl &url, int limitMs)
{
    struct Wait
    {
        bool over = false;
        Services::HttpsAnswer answer;
        QPointer<QEventLoop> loop;
    };
    auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    wait->loop = &loop;
    services.httpsGet(url, limitMs, [wait](const Services::HttpsAnswer &answer) {
        if (wait->over)
            return;
        wait->over = true;
        wait->answer = answer;
        if (wait->loop)
            wait->loop->quit();
    });
    if (!wait->over) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(limitMs);
        loop.exec();
    }
    Services::HttpsAnswer answer = wait->over ? wait->answer : Services::HttpsAnswer{};
    wait->over = true;
    wait->loop = nullptr;
    return answer;
}

} // namespace

// Geometry: the window's rectangle is its geometry() without the frame (menu bar and toolbar
// included), which is also what the settings writer saves and a restore sets; the place start-up
// computes itself is the frame's. Heights that the form is designed for (600) are those of the
// content area; the maximum size is held on the content area, so the window's maximum is the
// content's plus the menu bar and toolbar.
void Zelquorn_Window::Event_Open()
{
    Zelquorn_Application *app = App();
    if (app->Quiting_Boolean)
        return;
    Services &services = app->services();

    if (auto *bar = qobject_cast<Zelquorn_MenuBar *>(menuBar()))
        bar->CloseFileMenu(); // only where the platform has an application menu

    setWindowTitle(Zelquorn_Application::ShortVersion());

    const QList<Services::Screen> screens = services.screens();
    const QSize chrome = chromeOf(this);
    for (const Services::Screen &screen : screens) {
        const QSize windowMaximum = Content()->maximumSize() + chrome;
        if (windowMaximum.width() < screen.available.width() && windowMaximum.height() < screen.available.height())
            Content()->setMaximumSize(screen.available.size() - chrome);
    }

    if (!screens.isEmpty()) {
        const int fullWidth = screens.first().geometry.width();
        const int availableWidth = screens.first().available.width();
        const int height = ContentSize().height();
        if (2 * height < availableWidth - (fullWidth - availableWidth)) {
            ResizeContent(2 * height, height);
            // move() places the frame: placing the content at the top would leave the title bar
            // above the screen, where the window can be neither seen nor dragged.
            move((fullWidth - width()) / 2, screens.first().available.top());
        }
    }

    if (!app->Shift_Boolean && !app->FolderFailedAtStart()) {
        std::optional<SavedWindow> saved;
        const SettingsDatabase::ReadResult read = SettingsDatabase::ReadWindow(services.appDataFolder(), saved);
        if (read == SettingsDatabase::ReadResult::CannotOpen) {
            app->SettingsUnreadable_Boolean = true;
            show();
            app->MessageBox(QStringLiteral("Unable to open 'Zelquorn.db'.  Restore functionality is not available."),
                            true);
            if (app->Quiting_Boolean)
                return;
        } else if (read == SettingsDatabase::ReadResult::Ok && saved) {
            if (saved->IsFullScreen()) {
                setWindowState(windowState() | Qt::WindowFullScreen);
            } else {
                for (const Services::Screen &screen : screens) {
                    if (fitsAvailableArea(*saved, screen.available)) {
                        setGeometry(saved->Left, saved->Top, saved->Width, saved->Height);
                        break;
                    }
                }
            }
        }
    }

    show();

    // The splash closes itself; the window is gone once execDialog returns.
    About_Window *about = About_Window::instance();
    about->Splash();
    services.execDialog(*about);
    if (app->Quiting_Boolean)
        return;

    ListBox *machines = VM_Listbox();
    if (!app->vmRun_String.isEmpty()) {
        if (machines->ListCount() > 0) {
            app->MessageBox(GuestLoginNotice(), false);
            if (app->Quiting_Boolean)
                return;
            if (app->My_ListProcessVistrelShell)
                app->My_ListProcessVistrelShell->Run();
        } else {
            app->MessageBox(QStringLiteral("No Virtual Machines were found.\n\nTo add Virtual Machines, click the Add "
                                           "button in the toolbar."),
                            false);
            if (app->Quiting_Boolean)
                return;
        }
    } else {
        if (Add_MenuItem) {
            for (QAction *item : Add_MenuItem->actions()) {
                if (item->text().remove(QLatin1Char('&')) == QLatin1String("Remote Hosts"))
                    item->setEnabled(false);
            }
        }
        const bool download =
            app->MessageBoxYesNo(QStringLiteral("vmRun was not found.  It is needed by Zelquorn.\n\nvmRun is usually "
                                                "installed with VMware Fusion.  Would you like to download VMware "
                                                "Fusion?"),
                                 true);
        if (app->Quiting_Boolean)
            return;
        if (download) {
            services.openUrl(QUrl(QString::fromUtf8(BuildConfig::VmrunDownloadUrl)));
            app->MessageBox(QStringLiteral("After downloading and installing VMware Fusion, please rerun Zelquorn."),
                            false);
            close();
            return;
        }
    }

    if (machines->ListCount() == 0)
        SetMachineToolButtons(false);

    const Services::HttpsAnswer answer =
        getAndWait(services, updateCheckUrl(), services.periodMs(Services::Period::UpdateCheck));
    if (app->Quiting_Boolean || !answer.answered || answer.status != 200)
        return;
    const std::optional<QVersionNumber> server = parseVersionText(answer.body);
    const QVersionNumber own(BuildConfig::VersionMajor, BuildConfig::VersionMinor, BuildConfig::VersionPatch);
    if (!server || !(own < *server))
        return;
    if (app->MessageBoxYesNo(QStringLiteral("A new version of Zelquorn is available.  Would you like to download it?"),
                             false)) {
        if (app->Quiting_Boolean)
            return;
        services.openUrl(QUrl(QString::fromUtf8(BuildConfig::DownloadUrl)));
        close();
    }
}

bool Zelquorn_Window::Event_CancelClose(bool appQuitting)
{
    // Closing the main window quits the program: the quit sequence runs before the window goes.
    if (!appQuitting) {
        App()->Event_CancelClose();
        App()->services().quitApplication();
    }
    return false;
}
