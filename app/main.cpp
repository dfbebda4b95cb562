#include "app/SessionEndWatcher.h"
#include "app/ZelquornQApplication.h"
#include "app/Zelquorn_Application.h"
#include "toolkit/Services.h"
#include "vmlist/MachineFileDialog.h"

int main(int argc, char **argv)
{
    ZelquornQApplication qtApp(argc, argv);
    qtApp.setApplicationName(QStringLiteral("Zelquorn"));
    qtApp.setApplicationVersion(Zelquorn_Application::ShortVersion());
    qtApp.setQuitOnLastWindowClosed(false);

    ProductionServices services(ChooseMachine);
    Zelquorn_Application app(services);
    // A logout, a shutdown or a signal quits as the user's quit does, asking nothing.
    SessionEndWatcher sessionEnd(qtApp, [&app] { app.QuitWithoutQuestions(); });
    PostOpenEvents(app);
    return qtApp.exec();
}
