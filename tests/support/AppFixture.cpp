/*
 * Builds the application under test on the fixture's services, so prepare() must run first. start
 * sends the open event and build skips it. Each new application replaces the previous one.
 */
#include "support/AppFixture.h"

#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Toolbar.h"
#include "mainwindow/Zelquorn_Window.h"
#include "toolkit/ListBox.h"

AppFixture::AppFixture() = default;

AppFixture::~AppFixture()
{
    tearDown();
}

void AppFixture::makeApplication()
{
    // Cleared before the reset, because window was taken from the application that is about to be
    // destroyed.
    window = nullptr;
    app.reset();
    app = std::make_unique<Zelquorn_Application>(*s);
}

void AppFixture::build()
{
    makeApplication();
    window = app->MainWindow();
}

void AppFixture::start(bool withVmrun)
{
    if (withVmrun)
        s->candidates = {FakeVmrunFarm::Program()};
    makeApplication();
    app->Event_Open();
    window = app->MainWindow();
}

void AppFixture::tearDown()
{
    window = nullptr;
    app.reset();
    s.reset();
    farm.reset();
}

ListBox *AppFixture::list() const
{
    return window->VM_Listbox();
}

QAction *AppFixture::tool(const QString &caption) const
{
    return window->My_Toolbar()->Item(window->ToolButton_Dictionary.value(caption, -1));
}
