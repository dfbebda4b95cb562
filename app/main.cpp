#include "app/ZelquornQApplication.h"
#include "app/Zelquorn_Application.h"
#include "toolkit/Services.h"

int main(int argc, char **argv)
{
    ZelquornQApplication qtApp(argc, argv);
    qtApp.setApplicationName(QStringLiteral("Zelquorn"));
    qtApp.setApplicationVersion(Zelquorn_Application::ShortVersion());
    qtApp.setQuitOnLastWindowClosed(false);

    ProductionServices services;
    Zelquorn_Application app(services);
    PostOpenEvents(app);
    return qtApp.exec();
}
