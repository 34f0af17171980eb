#pragma once
// Shared pieces of the end-to-end tests: a virtual Meridan R7 G2 on an empty
// bus, the updater's window over the real logic, and the few ways a person
// looks at it and clicks it.
#include <gtest/gtest.h>

#include <QObject>
#include <QQuickItem>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "UpdaterWindowHarness.h"
#include "mr7g2_fixture.h"
#include "updater/UpdaterController.h"
#include "updater/mr7g2/MR7G2UpdaterUpgradeLogicQt.h"
#include "usbsim/meridan_r7g2.h"

namespace e2e {

// The same virtual devices and image as the logic's own tests.
using mr7g2test::firmwareFile;
using mr7g2test::resettingDevice;
using mr7g2test::tolerantDevice;

// The text property of a QML object, or "<missing>".
QString textOf(QObject* object);

// An empty bus on the virtual clock at the start of each test, as for the
// logic's tests; plug() puts a virtual Meridan R7 G2 on it.
class UpdaterE2ETest : public mr7g2test::VirtualBusTest {
protected:
    static void SetUpTestSuite();
    // Closes the window first, then empties the bus.
    void TearDown() override;

    // Builds the logic and the window; the window's completion runs the first scan.
    void openWindow();
    // Shuts down as the application object does: the worker first, then the
    // window and the controller, then the logic.
    void closeWindow();

    UpdaterController& controller() { return ui->controller(); }
    int page() { return controller().getPage(); }
    QString text(const char* objectName) const;
    bool shows(const char* objectName) const;
    // A left click in the middle of the named item, as a person would do it;
    // the click's effect on the controller is complete when it returns.
    void click(const char* objectName);
    // Runs the event loop (and so the controller's polling timer) until the
    // page is on show or the real-time limit has passed.
    bool waitForPage(UpdaterController::Page expected, std::chrono::milliseconds limit = std::chrono::seconds(15));

    std::unique_ptr<QX::MR7G2UpdaterUpgradeLogicQt> logic;
    std::unique_ptr<qxtest::UpdaterWindowHarness> ui;
};

} // namespace e2e
