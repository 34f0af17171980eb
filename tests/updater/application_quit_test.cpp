// The application object over a scripted logic: QUIT ends the loop with 0,
// the worker is stopped before anything it uses goes, and the QML objects go
// inside exec, before the controller they read.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "ScriptedLogic.h"
#include "updater/UpdaterApplication.h"

namespace {

using qxtest::ScriptedLogic;

// Runs the real application over a scripted logic and clicks QUIT from inside the running event
// loop, then checks the exit code and the order in which the logic, window and controller are torn
// down.
TEST(ApplicationTest, QuitButtonEndsWithZeroAndShutsDownInOrder)
{
    std::vector<std::string> events;
    auto logic = std::make_unique<ScriptedLogic>();
    // Only these three names are kept, so other logic calls such as getDeviceInfo do not enter the
    // list compared at the end.
    logic->onCall = [&events](const std::string& name) {
        if (name == "connectInNormalMode" || name == "applicationCloseRequest" || name == "~ScriptedLogic")
            events.push_back(name);
    };

    int argc = 1;
    char name[] = "mr7g2-updater";
    char* argv[] = {name, nullptr};
    const QX::UpdaterMetadata metadata{"Meridan R7 G2", "MR7G2 Updater", "MERIDAN R7 G2 UPDATER", "Copyright",
                                       "4.0.0"};
    auto app = std::make_unique<QX::UpdaterApplication<ScriptedLogic>>(argc, argv, std::move(logic), metadata);

    bool clicked = false;
    // A zero-delay single shot runs only once exec has started the event loop, so the window
    // created by the constructor already exists and can be exposed and clicked.
    QTimer::singleShot(0, [&] {
        QQuickWindow* window = nullptr;
        // The main window is picked among all top-level windows by its objectName; if none
        // matches, the ASSERT returns from the lambda before the click and clicked stays false.
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->objectName() == "mainWindow")
                window = quick;
        }
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QObject::connect(window, &QObject::destroyed, [&events] { events.push_back("window destroyed"); });
        // The controller is read back from the engine's root context as a QObject so that its
        // destruction can be tracked like the window's.
        auto* controller = qmlEngine(window)->rootContext()->contextProperty("controller").value<QObject*>();
        ASSERT_NE(controller, nullptr);
        QObject::connect(controller, &QObject::destroyed, [&events] { events.push_back("controller destroyed"); });

        auto* quit = window->findChild<QQuickItem*>("quitButton");
        ASSERT_NE(quit, nullptr);
        // The button's centre is mapped into scene coordinates, which for a QQuickWindow are the
        // window coordinates mouseClick expects.
        const QPointF centre = quit->mapToScene(QPointF(quit->width() / 2, quit->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        clicked = true;
    });

    const int result = app->exec();
    events.push_back("exec returned");
    // Destroying the application object must produce the last two expected events: the controller
    // first, then the logic's destructor.
    app.reset();

    EXPECT_TRUE(clicked);
    EXPECT_EQ(result, 0);
    // The close request must come before the window is destroyed, and the window must be gone
    // before exec returns, while the controller only goes once the application object is reset.
    const std::vector<std::string> expected{"connectInNormalMode", "applicationCloseRequest", "window destroyed",
                                            "exec returned",       "controller destroyed",    "~ScriptedLogic"};
    EXPECT_EQ(events, expected);
}

} // namespace
