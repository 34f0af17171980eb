// Closing the window while the image is being downloaded, through the real
// application object: the event loop ends, the worker finishes the download,
// skips its pause and stores no result, and only then are the controller and
// the logic destroyed. Runs in a process of its own: the application object
// is the process's one GUI application.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "E2ESupport.h"
#include "updater/UpdaterApplication.h"
#include "usbsim/bus.h"
#include "usbsim/clock.h"

using namespace std::chrono_literals;

namespace e2e {
namespace {

std::vector<std::string> events;   // GUI thread only
std::atomic<bool> workerHeld{false};
std::atomic<std::int32_t>* updateResult = nullptr;

// The production logic, watched from the outside.
class WatchedLogic : public QX::MR7G2UpdaterUpgradeLogicQt {
public:
    bool performUpdate(std::atomic<std::int32_t>& result) override
    {
        updateResult = &result;
        // A second of download in (a hundred blocks), the worker is held until
        // its interruption has been requested, so the window is surely closed
        // in the middle of the download.
        usbsim::Clock::schedule(1000ms, [] {
            workerHeld = true;
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (!boost::this_thread::interruption_requested() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(1ms);
        });
        return MR7G2UpdaterUpgradeLogicQt::performUpdate(result);
    }

    void applicationCloseRequest() override
    {
        events.push_back("close request");
        MR7G2UpdaterUpgradeLogicQt::applicationCloseRequest();
        events.push_back("worker ended");
    }

    ~WatchedLogic() override { events.push_back("logic destroyed"); }
};

QQuickWindow* updaterWindow()
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->objectName() == "mainWindow")
            return quick;
    return nullptr;
}

TEST(ShutdownE2E, ClosingTheWindowDuringADownloadEndsTheWorkerBeforeTheControllerGoes)
{
    usbsim::Bus::instance().unplugAll();
    usbsim::Clock::useVirtual();
    auto settings = tolerantDevice();
    settings.busyAnswersPerBlock = 1;   // 10 ms of virtual time per block
    settings.pollTimeoutMs = 10;
    auto device = usbsim::MeridanR7G2::create(settings);
    usbsim::Bus::instance().plug(device);

    static int argc = 1;
    static char name[] = "e2e-shutdown";
    static char* argv[] = {name, nullptr};
    auto app = std::make_unique<QX::UpdaterApplication<WatchedLogic>>(
        argc, argv, std::make_unique<WatchedLogic>(),
        QX::UpdaterMetadata{"Meridan R7 G2", "MR7G2 Updater", "MERIDAN R7 G2 UPDATER", "Copyright", "4.0.0"});

    bool driven = false;
    const auto drive = [&] {
        QQuickWindow* window = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (window = updaterWindow()) != nullptr; }, 5000));
        auto* controller = qmlEngine(window)->rootContext()->contextProperty("controller").value<QObject*>();
        ASSERT_NE(controller, nullptr);
        QObject::connect(controller, &QObject::destroyed, [] { events.push_back("controller destroyed"); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->property("page").toInt() == 2; }, 5000));

        auto* update = window->findChild<QQuickItem*>("actionButton");
        ASSERT_NE(update, nullptr);
        ASSERT_EQ(update->property("text").toString(), "UPDATE");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          update->mapToScene(QPointF(update->width() / 2, update->height() / 2)).toPoint());
        ASSERT_EQ(controller->property("page").toInt(), 3);
        ASSERT_TRUE(QTest::qWaitFor([] { return workerHeld.load(); }, 5000));
        EXPECT_FALSE(device->imageComplete());
        driven = true;
        window->close();   // the window's own close control, not QUIT
    };
    QTimer::singleShot(0, [&] {
        drive();
        if (!driven)   // a failed step above: end the loop rather than hang
            QCoreApplication::exit(98);
    });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });

    const int exitCode = app->exec();
    ASSERT_TRUE(driven);
    EXPECT_EQ(exitCode, 0);

    // exec returned only after the worker had ended: the download ran to its
    // end and the device was sent back, the pause was skipped, and nothing
    // was stored into the controller's result, which still exists.
    ASSERT_EQ(events, (std::vector<std::string>{"close request", "worker ended"}));
    EXPECT_EQ(device->receivedImage(), firmwareFile());
    EXPECT_EQ(device->countRequests(usbsim::dfu::detach, usbsim::dfu::hostToDevice), 2u);   // into and out of DFU mode
    EXPECT_LT(usbsim::Clock::now(), device->requests().back().at + 5000ms);
    ASSERT_NE(updateResult, nullptr);
    EXPECT_EQ(updateResult->load(std::memory_order_acquire), 0);

    app.reset();
    EXPECT_EQ(events, (std::vector<std::string>{"close request", "worker ended", "controller destroyed",
                                                "logic destroyed"}));
    usbsim::Bus::instance().unplugAll();
}

} // namespace
} // namespace e2e
