// The controller's pages and state machine over a scripted logic. Ticks are
// driven directly: no test waits for the poll timer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTimer>

#include <iterator>
#include <memory>
#include <vector>

#include "ScriptedLogic.h"
#include "updater/UpdaterController.h"

namespace {

using qxtest::ScriptedLogic;
using Page = UpdaterController::Page;

const QString kDevice = "Meridan R7 G2";
const QString kPage0 = "Please connect your Meridan R7 G2 and click RESCAN.";
const QString kPage1 = "Currently there is no newer firmware for your Meridan R7 G2.";
const QString kPage2 = "A firmware update is available for your Meridan R7 G2. To update the firmware now, click "
                       "UPDATE. To update the firmware later, click QUIT.";
const QString kPage3 = "Please stand by while your Meridan R7 G2 is being updated and do not disconnect it from USB.";
const QString kPage4 = "Your Meridan R7 G2 failed to boot into firmware update mode and could not be properly "
                       "updated. To boot your Meridan R7 G2 into firmware update mode, please power-cycle it and "
                       "click RETRY.";
const QString kPage5 = "The firmware of your Meridan R7 G2 was successfully updated.";
// Builds the failure page text with the error code inserted; for example, page6(-1) contains
// "(error -1)".
QString page6(int error)
{
    return QString("An error occurred while updating your Meridan R7 G2 (error %1). Please disconnect the Meridan R7 "
                   "G2, unpower it and quit the MR7G2 Updater. Then reconnect the Meridan R7 G2, restart MR7G2 "
                   "Updater and try performing the update again. Alternatively contact the QX Technical Support.")
        .arg(error);
}
// Shown on the updating page after the worker reports success while the device has not yet come
// back; only the info text changes, the page stays.
const QString kWaiting = "Update successful, waiting for reboot...";

// What QML sees at one stateChanged.
struct Snapshot {
    // Holds the page as an int because that is what the controller exposes to QML.
    int page;
    QString infoType, infoText, actionText, quitText;
    bool actionVisible, quitVisible, progress;
    // The defaulted comparison checks every field, so EXPECT_EQ on two snapshots fails on any
    // single difference.
    bool operator==(const Snapshot&) const = default;
};

class ControllerTest : public ::testing::Test {
protected:
    // One QCoreApplication serves the whole suite; the timer and signal delivery need an instance,
    // and argc and argv are static because QCoreApplication keeps references to them for its whole
    // lifetime.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "controller-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    // logic is declared before controller, so it is constructed before the controller that is
    // given it and destroyed after it.
    ControllerTest()
        : controller(logic, "Meridan R7 G2", "MR7G2 Updater", "MERIDAN R7 G2 UPDATER", "Copyright", "4.0.0")
    {
        // Every stateChanged appends a snapshot, so seen.size() counts the signals and each entry
        // shows what QML would read at that emission.
        QObject::connect(&controller, &UpdaterController::stateChanged, [this] { seen.push_back(snapshot()); });
    }

    Snapshot snapshot() const
    {
        return {controller.getPage(),           controller.getInfoType(),       controller.getInfoText(),
                controller.getActionButtonText(), controller.getQuitButtonText(), controller.getActionButtonVisible(),
                controller.getQuitButtonVisible(), controller.getProgressVisible()};
    }

    // The poll timer is fetched as the controller's first QTimer child, so tests can read its
    // interval and start or stop it directly.
    QTimer& timer() { return *controller.findChild<QTimer*>(); }

    // Found with an update available, UPDATE accepted, worker started.
    void startUpdate()
    {
        // With installed 0.3.1 and an update available, init lands on the update-available page;
        // the scripted true from resetIntoUpdate then lets UPDATE start the worker.
        logic.plugDevice("0.3.1", true);
        logic.connectNormal.next = {true};
        controller.init();
        ASSERT_EQ(controller.getPage(), UpdaterController::Page_update_available);
        logic.resetIntoUpdate.next = {true};
        controller.onAction();
        ASSERT_EQ(controller.getPage(), UpdaterController::Page_updating);
        ASSERT_TRUE(timer().isActive());
        // Calls and snapshots from the setup are cleared so each test sees only what happens
        // afterwards.
        logic.calls.clear();
        seen.clear();
    }

    // The worker wrote the image; the device is not back for `polls` ticks.
    void failPolls(int polls)
    {
        // connectNormal has no answers left here and otherwise is false, so every tick after the
        // worker's result is a failed poll.
        for (int i = 0; i < polls; ++i)
            controller.timerTick();
    }

    ScriptedLogic logic;
    UpdaterController controller;
    std::vector<Snapshot> seen;
};

TEST_F(ControllerTest, ValuesQmlReadsBeforeInit)
{
    EXPECT_EQ(controller.getNewestVersion(), "-");
    EXPECT_EQ(controller.getInstalledVersion(), "-");
    EXPECT_EQ(controller.getSerialNumber(), "-");
    EXPECT_EQ(controller.getInfoType(), "info");
    EXPECT_EQ(controller.getInfoText(), "");
    EXPECT_EQ(controller.getActionButtonText(), "");
    EXPECT_TRUE(controller.getActionButtonVisible());
    EXPECT_EQ(controller.getQuitButtonText(), "QUIT");
    EXPECT_TRUE(controller.getQuitButtonVisible());
    EXPECT_FALSE(controller.getProgressVisible());
    EXPECT_EQ(controller.getDeviceImageUrl(), "");
    EXPECT_EQ(controller.getDeviceTroubleshootingUrl(), "");
    // page must be an int property rather than the enumeration type, which QVariant equality would
    // otherwise tell apart.
    EXPECT_EQ(controller.property("page"), QVariant(0)); // an int, not the enumeration
    EXPECT_EQ(controller.property("page").typeId(), QMetaType::Int);
    EXPECT_EQ(controller.property("applicationTitle").toString(), "MERIDAN R7 G2 UPDATER");
    EXPECT_EQ(controller.property("contributorsLine5").toString(), "");
    EXPECT_FALSE(controller.property("contributorsLine1").toString().isEmpty());
    // resourceUrl prefixes the qrc resource folder, so an empty path yields the folder itself with
    // its trailing slash.
    EXPECT_EQ(controller.resourceUrl(""), "qrc:/com/quorvex/DeviceUpdater/resources/");
    EXPECT_EQ(controller.resourceUrl("FirmwareUpdater/skin/pictures/Logo_QX.png"),
              "qrc:/com/quorvex/DeviceUpdater/resources/FirmwareUpdater/skin/pictures/Logo_QX.png");
    EXPECT_FALSE(timer().isActive());
    // The default poll interval is 500 ms, and the timer stays stopped until an update runs.
    EXPECT_EQ(timer().interval(), 500);
    EXPECT_TRUE(logic.calls.empty());
    EXPECT_TRUE(seen.empty());

    // Read-only for QML: no property can be written.
    const QMetaObject* meta = controller.metaObject();
    // Starting at propertyOffset skips QObject's own properties, such as the writable objectName,
    // and checks only the controller's.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        EXPECT_FALSE(meta->property(i).isWritable()) << meta->property(i).name();
}

// What QML binds to: property and method order, kinds and the page values.
TEST_F(ControllerTest, MetaObjectIsTheQmlContract)
{
    const QMetaObject* meta = controller.metaObject();
    struct Property {
        const char* name;
        bool constant;
    };
    // Order matters: the index of each entry must match the property's index after the offset;
    // constant ones have no notify signal, and every other one must notify through stateChanged.
    const Property properties[] = {
        {"applicationTitle", true},  {"applicationName", true},  {"deviceName", true},
        {"programVersion", true},    {"copyright", true},        {"newestVersion", false},
        {"installedVersion", false}, {"serialNumber", false},    {"deviceImageUrl", false},
        {"deviceTroubleshootingUrl", false}, {"infoType", false}, {"infoText", false},
        {"actionButtonText", false}, {"actionButtonVisible", false}, {"quitButtonText", false},
        {"quitButtonVisible", false}, {"progressVisible", false}, {"contributorsLine1", true},
        {"contributorsLine2", true}, {"contributorsLine3", true}, {"contributorsLine4", true},
        {"contributorsLine5", true}, {"page", false},
    };
    // Counting from the offset makes the test fail if the controller gains or loses a property,
    // not only if one is renamed.
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), static_cast<int>(std::size(properties)));
    for (int i = 0; i < static_cast<int>(std::size(properties)); ++i) {
        const QMetaProperty p = meta->property(meta->propertyOffset() + i);
        EXPECT_STREQ(p.name(), properties[i].name) << i;
        EXPECT_EQ(p.isConstant(), properties[i].constant) << p.name();
        if (!properties[i].constant) {
            EXPECT_EQ(p.notifySignal().name(), "stateChanged") << p.name();
        }
    }

    // Signals come first, then the invokable methods in declaration order; QObject's own methods
    // lie below methodOffset and are excluded.
    const char* methods[] = {"stateChanged()", "requestReconnectDecision()", "quitRequested()", "init()",
                             "onAction()", "onQuit()", "timerTick()", "handleReconnectDecision(bool)",
                             "resourceUrl(QString)"};
    ASSERT_EQ(meta->methodCount() - meta->methodOffset(), static_cast<int>(std::size(methods)));
    for (int i = 0; i < static_cast<int>(std::size(methods)); ++i)
        EXPECT_EQ(meta->method(meta->methodOffset() + i).methodSignature(), methods[i]) << i;

    // QML compares page as an int, so each enumerator must keep its value: 0 for no device through
    // 6 for update failed.
    const QMetaEnum pages = QMetaEnum::fromType<UpdaterController::Page>();
    EXPECT_STREQ(QMetaType::fromType<UpdaterController::Page>().name(), "UpdaterController::Page");
    const char* names[] = {"Page_no_device_connected", "Page_no_update_available", "Page_update_available",
                           "Page_updating", "Page_no_update_mode", "Page_update_successful",
                           "Page_update_failed"};
    ASSERT_EQ(pages.keyCount(), 7);
    for (int value = 0; value < 7; ++value)
        EXPECT_EQ(pages.keyToValue(names[value]), value) << names[value];
}

TEST_F(ControllerTest, EveryPageFillsItsFieldsAndLeavesTheOthers)
{
    struct Case {
        Page page;
        QString kind, text;
        // Expected after the page, starting from page 0 then page 5 (action
        // text "RESCAN", quit text "FINISH"): blank fields of a page keep those.
        QString actionText;
        bool actionVisible;
        QString quitText;
        bool quitVisible, progress;
    };
    const Case cases[] = {
        {UpdaterController::Page_no_device_connected, "info", kPage0, "RESCAN", true, "QUIT", true, false},
        {UpdaterController::Page_no_update_available, "success", kPage1, "RESCAN", false, "QUIT", true, false},
        {UpdaterController::Page_update_available, "info", kPage2, "UPDATE", true, "QUIT", true, false},
        {UpdaterController::Page_updating, "info", kPage3, "RESCAN", false, "FINISH", false, true},
        {UpdaterController::Page_no_update_mode, "failure", kPage4, "RETRY", true, "QUIT", true, false},
        {UpdaterController::Page_update_successful, "success", kPage5, "RESCAN", false, "FINISH", true, false},
        {UpdaterController::Page_update_failed, "failure", page6(0), "RESCAN", false, "QUIT", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Showing page 0 and then page 5 gives the same starting buttons in every case, which is
        // the starting point the expected action and quit texts assume.
        controller.showPage(UpdaterController::Page_no_device_connected);
        controller.showPage(UpdaterController::Page_update_successful);
        const Snapshot before = snapshot();
        seen.clear();

        // showPage emits stateChanged twice: once after setting the page and panel, and once after
        // setting the buttons and progress.
        controller.showPage(c.page);

        const Snapshot after{c.page, c.kind, c.text, c.actionText, c.quitText, c.actionVisible, c.quitVisible,
                             c.progress};
        EXPECT_EQ(snapshot(), after);
        // Two signals: the first with the new panel and the old buttons, the
        // second complete.
        ASSERT_EQ(seen.size(), 2u);
        // The expected first emission is the starting snapshot with only the page, info type and
        // info text replaced.
        Snapshot first = before;
        first.page = c.page;
        first.infoType = c.kind;
        first.infoText = c.text;
        EXPECT_EQ(seen[0], first);
        EXPECT_EQ(seen[1], after);
    }
}

TEST_F(ControllerTest, PageZeroRefreshesFromTheLogicWithoutADevice)
{
    // ScriptedLogic starts with the no-device info, so page 0 takes newest version 0.3.2 and the
    // picture path from getDeviceInfo, called once.
    controller.showPage(UpdaterController::Page_no_device_connected);
    EXPECT_EQ(controller.getNewestVersion(), "0.3.2");
    EXPECT_EQ(controller.getInstalledVersion(), ""); // empty, not "-"
    EXPECT_EQ(controller.getSerialNumber(), "");
    // The logic's relative picture path is prefixed with the same resource folder that resourceUrl
    // uses.
    EXPECT_EQ(controller.getDeviceImageUrl(), "qrc:/com/quorvex/DeviceUpdater/resources/MR7G2/pictures/device.png");
    EXPECT_EQ(controller.getDeviceTroubleshootingUrl(), "");
    EXPECT_EQ(logic.count("getDeviceInfo"), 1);
}

TEST_F(ControllerTest, SetInfoPanelInfoAndRevisionsEmitOnce)
{
    // Unlike showPage, each of these two setters emits stateChanged exactly once.
    controller.setInfoPanelInfo("text");
    // A non-ASCII serial number checks that the std::string from the logic is converted into
    // QString as UTF-8.
    controller.showFirmwareRevisionsAndSerialNumber("0.3.1", "0.3.2", "S\u00e9rie-1");
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(controller.getInfoType(), "info");
    EXPECT_EQ(controller.getInfoText(), "text");
    EXPECT_EQ(controller.getInstalledVersion(), "0.3.1");
    EXPECT_EQ(controller.getNewestVersion(), "0.3.2");
    EXPECT_EQ(controller.getSerialNumber(), QString::fromUtf8("S\u00e9rie-1"));
}

TEST_F(ControllerTest, InitWithoutADeviceStaysOnPageZeroAndRescanFindsIt)
{
    // connectNormal has no scripted answers and otherwise is false, so the single scan in init
    // finds nothing.
    controller.init();
    EXPECT_EQ(controller.getPage(), UpdaterController::Page_no_device_connected);
    EXPECT_EQ(controller.getInfoText(), kPage0);
    EXPECT_EQ(controller.getActionButtonText(), "RESCAN");
    EXPECT_EQ(logic.count("connectInNormalMode"), 1);

    struct Case {
        bool updateAvailable;
        Page page;
    };
    for (const Case c : {Case{true, UpdaterController::Page_update_available},
                         Case{false, UpdaterController::Page_no_update_available}}) {
        controller.showPage(UpdaterController::Page_no_device_connected);
        // The installed version follows the case: 0.3.1 with an update available, 1.0.0 without.
        logic.plugDevice(c.updateAvailable ? "0.3.1" : "1.0.0", c.updateAvailable);
        logic.info.troubleshootingUrl = "https://support.quorvex.example/t";
        logic.connectNormal.next = {true};
        seen.clear();
        // On page 0 the action button is RESCAN; a found device leads to page 2 or page 1
        // depending on updateAvailable.
        controller.onAction();
        EXPECT_EQ(controller.getPage(), c.page);
        EXPECT_EQ(controller.getInstalledVersion(), c.updateAvailable ? "0.3.1" : "1.0.0");
        EXPECT_EQ(controller.getSerialNumber(), "R7G2-000123");
        EXPECT_EQ(controller.getDeviceTroubleshootingUrl(), "https://support.quorvex.example/t");
        // Revisions, then the page's two signals.
        EXPECT_EQ(seen.size(), 3u);
    }
    // RESCAN that finds nothing changes nothing.
    controller.showPage(UpdaterController::Page_no_device_connected);
    seen.clear();
    // The answers are used up again, so this RESCAN's connect fails, the page is not re-shown and
    // no signal is emitted.
    controller.onAction();
    EXPECT_EQ(controller.getPage(), UpdaterController::Page_no_device_connected);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ControllerTest, UpdateStartsTheWorkerOrFails)
{
    // Switch refused: the no-update-mode page.
    logic.plugDevice("0.3.1", true);
    logic.connectNormal.next = {true};
    controller.init();
    // With the switch into update mode refused, the controller goes to page 4 without calling
    // performUpdate.
    logic.resetIntoUpdate.next = {false};
    controller.onAction();
    EXPECT_EQ(controller.getPage(), UpdaterController::Page_no_update_mode);
    EXPECT_EQ(logic.count("performUpdate"), 0);

    // Switch done but performUpdate refuses: error -1 at once, no timer.
    controller.showPage(UpdaterController::Page_update_available);
    logic.resetIntoUpdate.next = {true};
    logic.performUpdateStarts = false;
    controller.onAction();
    EXPECT_EQ(controller.getPage(), UpdaterController::Page_update_failed);
    // The refusal is shown as error -1 without waiting for the worker, and the poll timer is never
    // started.
    EXPECT_EQ(controller.getInfoText(), page6(-1));
    EXPECT_FALSE(timer().isActive());
}

TEST_F(ControllerTest, RetryOnTheNoUpdateModePage)
{
    struct Case {
        const char* name;
        std::deque<bool> update, normal, reset;
        Page page;
        std::vector<std::string> calls;
    };
    // RETRY first tries update mode; only if that fails does it connect in normal mode and try the
    // reset again, as the recorded call lists show.
    const Case cases[] = {
        {"update mode at once", {true}, {}, {}, UpdaterController::Page_updating,
         {"connectInUpdateMode", "performUpdate"}},
        {"device absent", {false}, {false}, {}, UpdaterController::Page_no_update_mode,
         {"connectInUpdateMode", "connectInNormalMode"}},
        {"found, switched", {false}, {true}, {true}, UpdaterController::Page_updating,
         {"connectInUpdateMode", "connectInNormalMode", "resetIntoUpdateMode", "performUpdate"}},
        {"found, not switched", {false}, {true}, {false}, UpdaterController::Page_no_update_mode,
         {"connectInUpdateMode", "connectInNormalMode", "resetIntoUpdateMode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The timer is stopped each round so that the active check reflects only this case's
        // onAction.
        timer().stop();
        controller.showPage(UpdaterController::Page_no_update_mode);
        logic.connectUpdate.next = c.update;
        logic.connectNormal.next = c.normal;
        logic.resetIntoUpdate.next = c.reset;
        logic.calls.clear();
        seen.clear();
        controller.onAction();
        EXPECT_EQ(controller.getPage(), c.page);
        EXPECT_EQ(logic.calls, c.calls);
        // A RETRY that ends back on page 4 emits no signal; one that reaches the updating page
        // starts the poll timer.
        if (c.page == UpdaterController::Page_no_update_mode) {
            EXPECT_TRUE(seen.empty());
        } else {
            EXPECT_TRUE(timer().isActive());
        }
    }
}

TEST_F(ControllerTest, WorkerResultsDecideTheOutcome)
{
    struct Case {
        const char* name;
        int result;
        bool deviceBack;
        const char* version;
        Page page;
        QString text;
        int scans;
    };
    // Negative results fail at once with that code and no scan; result 1 scans for the device and
    // succeeds only if it reports the newest version 0.3.2.
    const Case cases[] = {
        {"download failed", -2, false, "", UpdaterController::Page_update_failed, page6(-2), 0},
        {"no DFU device", -1, false, "", UpdaterController::Page_update_failed, page6(-1), 0},
        {"back with the new version", 1, true, "0.3.2", UpdaterController::Page_update_successful, kPage5, 1},
        {"back with another version", 1, true, "0.3.1", UpdaterController::Page_update_failed, page6(1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh ScriptedLogic clears the previous case's answers, recorded calls, device info
        // and result pointer.
        logic = ScriptedLogic();
        startUpdate();

        // While the worker runs, the ticks leave the device alone.
        controller.timerTick();
        EXPECT_TRUE(logic.calls.empty());
        EXPECT_TRUE(seen.empty());

        // Stores the code into the integer the controller handed to performUpdate, as the worker
        // would when it ends.
        logic.finishWorker(c.result);
        logic.plugDevice(c.version, false);
        logic.connectNormal.next = {c.deviceBack};
        controller.timerTick();
        EXPECT_EQ(controller.getPage(), c.page);
        EXPECT_EQ(controller.getInfoText(), c.text);
        // A negative result ends without any connectInNormalMode call; result 1 leads to exactly
        // one.
        EXPECT_EQ(logic.count("connectInNormalMode"), c.scans);
        EXPECT_FALSE(timer().isActive());
        if (c.deviceBack) {
            EXPECT_EQ(controller.getInstalledVersion(), c.version);
        }
        if (c.page == UpdaterController::Page_update_successful) {
            EXPECT_EQ(controller.getQuitButtonText(), "FINISH");
        }
        // A final page: nothing more happens.
        logic.calls.clear();
        // On a final page neither the action nor a tick calls the logic or changes the page.
        controller.onAction();
        controller.timerTick();
        EXPECT_EQ(controller.getPage(), c.page);
        EXPECT_TRUE(logic.calls.empty());
    }
}

TEST_F(ControllerTest, SlowRebootAsksAfterThreeHundredFailedPolls)
{
    startUpdate();
    QSignalSpy question(&controller, &UpdaterController::requestReconnectDecision);
    // Result 1 means the image was written, so the ticks now poll for the device in normal mode.
    logic.finishWorker(1);

    // The first failed poll shows the waiting message, the page stays.
    controller.timerTick();
    EXPECT_EQ(controller.getPage(), UpdaterController::Page_updating);
    EXPECT_EQ(controller.getInfoType(), "info");
    EXPECT_EQ(controller.getInfoText(), kWaiting);
    EXPECT_TRUE(controller.getProgressVisible());
    EXPECT_FALSE(controller.getQuitButtonVisible());
    EXPECT_EQ(seen.size(), 1u);

    // Failed polls 2 to 300 only count.
    failPolls(299);
    EXPECT_EQ(question.count(), 0);
    EXPECT_TRUE(timer().isActive());
    EXPECT_EQ(seen.size(), 1u);

    // The 301st asks, once, and stops the timer.
    controller.timerTick();
    EXPECT_EQ(question.count(), 1);
    EXPECT_FALSE(timer().isActive());
    EXPECT_EQ(logic.count("connectInNormalMode"), 301);

    // Yes: 1000 ms, the counter restarts at 1, the message stays.
    controller.handleReconnectDecision(true);
    EXPECT_TRUE(timer().isActive());
    EXPECT_EQ(timer().interval(), 1000);
    EXPECT_EQ(controller.getPage(), UpdaterController::Page_updating);
    EXPECT_EQ(controller.getInfoText(), kWaiting);
    // A second answer to the same question changes nothing.
    controller.handleReconnectDecision(false);
    EXPECT_EQ(controller.getPage(), UpdaterController::Page_updating);
    EXPECT_TRUE(timer().isActive());

    // Because the counter restarted at 1 after the yes, 299 more failed polls plus the next tick
    // make the 300th.
    failPolls(299);
    EXPECT_EQ(question.count(), 1);
    EXPECT_EQ(seen.size(), 1u); // no second waiting message
    controller.timerTick();     // the 300th failed poll after the yes
    EXPECT_EQ(question.count(), 2);
    EXPECT_FALSE(timer().isActive());

    // No: error 1.
    controller.handleReconnectDecision(false);
    EXPECT_EQ(controller.getPage(), UpdaterController::Page_update_failed);
    EXPECT_EQ(controller.getInfoText(), page6(1));
    EXPECT_FALSE(timer().isActive());
}

TEST_F(ControllerTest, DeviceBackAfterAYesSucceeds)
{
    startUpdate();
    logic.finishWorker(1);
    // 301 failed polls raise the question, and the yes restarts polling at 1000 ms.
    failPolls(301);
    controller.handleReconnectDecision(true);
    failPolls(10);
    logic.plugDevice("0.3.2", false);
    logic.connectNormal.next = {true};
    // Device back with version 0.3.2 after the yes: success, and the timer stops.
    controller.timerTick();
    EXPECT_EQ(controller.getPage(), UpdaterController::Page_update_successful);
    EXPECT_FALSE(timer().isActive());
}

// With no question pending, both answers leave the page, the 500 ms interval and the running timer
// unchanged, and nothing is emitted.
TEST_F(ControllerTest, DecisionWithoutAQuestionChangesNothing)
{
    startUpdate();
    for (bool yes : {true, false}) {
        controller.handleReconnectDecision(yes);
        EXPECT_EQ(controller.getPage(), UpdaterController::Page_updating);
        EXPECT_EQ(timer().interval(), 500);
        EXPECT_TRUE(timer().isActive());
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(ControllerTest, QuitIsIgnoredOnlyWhileUpdating)
{
    QSignalSpy quit(&controller, &UpdaterController::quitRequested);
    for (int page = 0; page <= 6; ++page) {
        controller.showPage(static_cast<Page>(page));
        controller.onQuit();
        // One signal per page shown so far, but none on the updating page.
        const int expected = page < UpdaterController::Page_updating ? page + 1 : page;
        EXPECT_EQ(quit.count(), expected) << page;
    }
}

// If the page has left updating before a tick, the tick stops the timer and makes no logic call,
// even with a worker result stored.
TEST_F(ControllerTest, TickOffTheUpdatingPageStopsTheTimer)
{
    startUpdate();
    controller.showPage(UpdaterController::Page_update_failed);
    logic.finishWorker(1);
    controller.timerTick();
    EXPECT_FALSE(timer().isActive());
    EXPECT_TRUE(logic.calls.empty());
}

TEST_F(ControllerTest, ActionWhileAnUpdateRunsStartsNoSecondRun)
{
    startUpdate();
    // On the updating page the action starts no second performUpdate and leaves the page
    // unchanged.
    controller.onAction();
    EXPECT_EQ(logic.count("performUpdate"), 0);
    EXPECT_EQ(controller.getPage(), UpdaterController::Page_updating);
}

} // namespace
