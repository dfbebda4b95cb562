#pragma once

#include "support/FakeVmrunFarm.h"
#include "support/TestServices.h"

#include <QString>
#include <memory>

class ListBox;
class QAction;
class Zelquorn_Application;
class Zelquorn_Window;

// The application under test with the services it runs on and, for the tests that run vmrun, a
// fake farm. Test classes derive from it, so their bodies reach farm, s, app and window directly.
class AppFixture
{
public:
    AppFixture();
    ~AppFixture();
    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;

protected:
    // Fresh services for the next test, of the test's own kind when it needs one.
    template <typename Kind = TestServices> Kind &prepare()
    {
        tearDown();
        return makeServices<Kind>();
    }
    // The same, with a fresh fake farm beside them.
    template <typename Kind = TestServices> Kind &prepareWithFarm()
    {
        tearDown();
        farm = std::make_unique<FakeVmrunFarm>();
        return makeServices<Kind>();
    }
    // The application on the services as they stand and its main window, without the open event.
    void build();
    // The application through its open event, as the program starts; withVmrun makes the fake
    // vmrun the one candidate, otherwise the candidates stay as the test left them.
    void start(bool withVmrun = true);
    // The application first, then the services it calls, then the farm its children read.
    void tearDown();

    ListBox *list() const;
    QAction *tool(const QString &caption) const; // a toolbar button by caption; null when none

    std::unique_ptr<FakeVmrunFarm> farm;
    std::unique_ptr<TestServices> s;
    std::unique_ptr<Zelquorn_Application> app;
    Zelquorn_Window *window = nullptr;

private:
    // Any earlier application goes first: it holds the single-instance lock.
    void makeApplication();
    template <typename Kind> Kind &makeServices()
    {
        auto services = std::make_unique<Kind>();
        Kind &made = *services;
        s = std::move(services);
        return made;
    }
};
