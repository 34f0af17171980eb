// The whole updater as a person uses it, against a virtual Meridan R7 G2:
// the real window and controller over the device logic and the device
// library, offscreen. Clicks are real mouse events on the QML buttons; the
// page comes from the controller, the texts from the QML items. The device
// protocol's waits run on the virtual clock; the controller's polling timer
// runs on Qt's clock.
#include "E2ESupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using usbsim::MeridanR7G2;
namespace dfu = usbsim::dfu;

namespace e2e {
namespace {

const QString availableText = "A firmware update is available for your Meridan R7 G2. To update the firmware now, "
                              "click UPDATE. To update the firmware later, click QUIT.";
const QString successText = "The firmware of your Meridan R7 G2 was successfully updated.";
const QString noUpdateModeText =
    "Your Meridan R7 G2 failed to boot into firmware update mode and could not be properly updated. To boot your "
    "Meridan R7 G2 into firmware update mode, please power-cycle it and click RETRY.";

QString failedText(int error)
{
    return QString("An error occurred while updating your Meridan R7 G2 (error %1). Please disconnect the Meridan "
                   "R7 G2, unpower it and quit the MR7G2 Updater. Then reconnect the Meridan R7 G2, restart MR7G2 "
                   "Updater and try performing the update again. Alternatively contact the QX Technical Support.")
        .arg(error);
}

class UpdateE2E : public UpdaterE2ETest {
protected:
    // UPDATE on the update-available page; the switch into DFU mode and the
    // start of the worker happen inside the click.
    void clickUpdate()
    {
        ASSERT_EQ(page(), UpdaterController::Page_update_available);
        ASSERT_EQ(text("actionButton"), "UPDATE");
        click("actionButton");
    }

    void expectUpdatingPage()
    {
        EXPECT_EQ(page(), UpdaterController::Page_updating);
        EXPECT_FALSE(shows("actionButton"));
        EXPECT_FALSE(shows("quitButton"));
        EXPECT_TRUE(shows("busyIndicator"));
    }

    void expectSuccessPage(const MeridanR7G2& device)
    {
        ASSERT_TRUE(waitForPage(UpdaterController::Page_update_successful)) << text("infoText").toStdString();
        EXPECT_EQ(text("infoText"), successText);
        EXPECT_EQ(text("quitButton"), "FINISH");
        EXPECT_FALSE(shows("actionButton"));
        EXPECT_EQ(text("installedBadge"), "0.3.2");
        EXPECT_EQ(device.installedRevision(), 0x0032);
        EXPECT_EQ(device.receivedImage(), firmwareFile());
        EXPECT_TRUE(device.protocolViolations().empty());
    }

    void expectFailedPage(int error)
    {
        ASSERT_TRUE(waitForPage(UpdaterController::Page_update_failed)) << text("infoText").toStdString();
        EXPECT_EQ(text("infoText"), failedText(error));
        EXPECT_EQ(text("quitButton"), "QUIT");
        EXPECT_FALSE(shows("actionButton"));
    }
};

struct DeviceCase {
    const char* name;
    usbsim::MeridanSettings settings;
    friend void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }
};

class WholeUpdateE2E : public UpdateE2E, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(WholeUpdateE2E, UpdateEndsOnTheSuccessPageWithTheImageOnTheDevice)
{
    auto device = plug(GetParam().settings);
    openWindow();

    EXPECT_EQ(page(), UpdaterController::Page_update_available);
    EXPECT_EQ(text("infoText"), availableText);
    EXPECT_EQ(text("installedBadge"), "0.3.1");
    EXPECT_EQ(text("newestBadge"), "0.3.2");
    EXPECT_EQ(text("serialBadge"), "R7G2-000123");

    clickUpdate();
    expectUpdatingPage();
    expectSuccessPage(*device);
    EXPECT_EQ(device->mode(), MeridanR7G2::Mode::Application);
}

INSTANTIATE_TEST_SUITE_P(Devices, WholeUpdateE2E,
                         ::testing::Values(DeviceCase{"ManifestationTolerant", tolerantDevice()},
                                           DeviceCase{"Resetting", resettingDevice()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateE2E, DeviceAlreadyInDfuModeIsUpdatedWithoutDetach)
{
    auto settings = tolerantDevice();
    settings.initialMode = usbsim::MeridanSettings::Mode::Dfu;
    auto device = plug(settings);
    openWindow();

    clickUpdate();
    expectSuccessPage(*device);
    EXPECT_EQ(device->countRequests(dfu::resetIntoDfu, dfu::hostToDevice), 0u);
    // The one DFU_DETACH came after the download, to leave DFU mode.
    EXPECT_EQ(device->countRequests(dfu::detach, dfu::hostToDevice), 1u);
    const auto requests = device->requests();
    for (const auto& r : requests) {
        if (r.setup.bRequest == dfu::detach && r.setup.bmRequestType == dfu::hostToDevice) {
            EXPECT_EQ(r.productId, settings.dfuProductId());
            EXPECT_TRUE(device->imageComplete());
        }
    }
}

struct RevisionCase {
    const char* name;
    std::uint16_t revision;
    const char* shown;
    friend void PrintTo(const RevisionCase& c, std::ostream* os) { *os << c.name; }
};

class NoUpdateE2E : public UpdateE2E, public ::testing::WithParamInterface<RevisionCase> {};

TEST_P(NoUpdateE2E, DeviceNotOlderThanTheImageGetsNoUpdate)
{
    auto settings = tolerantDevice();
    settings.revision = GetParam().revision;
    auto device = plug(settings);
    openWindow();

    EXPECT_EQ(page(), UpdaterController::Page_no_update_available);
    EXPECT_EQ(text("infoText"), "Currently there is no newer firmware for your Meridan R7 G2.");
    EXPECT_EQ(text("installedBadge"), GetParam().shown);
    EXPECT_FALSE(shows("actionButton"));
    EXPECT_TRUE(shows("quitButton"));
    EXPECT_EQ(device->countRequests(dfu::detach, dfu::hostToDevice), 0u);
}

INSTANTIATE_TEST_SUITE_P(Revisions, NoUpdateE2E,
                         ::testing::Values(RevisionCase{"Newest", 0x0032, "0.3.2"},
                                           RevisionCase{"Newer", 0x0100, "1.0.0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateE2E, RescanFindsTheDevicePluggedInAfterStart)
{
    openWindow();
    EXPECT_EQ(page(), UpdaterController::Page_no_device_connected);
    EXPECT_EQ(text("infoText"), "Please connect your Meridan R7 G2 and click RESCAN.");
    EXPECT_EQ(text("installedBadge"), "-");

    click("actionButton");   // RESCAN with nothing attached changes nothing
    EXPECT_EQ(page(), UpdaterController::Page_no_device_connected);

    plug();
    ASSERT_EQ(text("actionButton"), "RESCAN");
    click("actionButton");
    EXPECT_EQ(page(), UpdaterController::Page_update_available);
    EXPECT_EQ(text("serialBadge"), "R7G2-000123");
}

TEST_F(UpdateE2E, RefusedDetachShowsNoUpdateModeAndRetryRunsTheUpdate)
{
    auto device = plug();
    device->addFault(usbsim::RequestFault::failWith(dfu::detach, usbsim::ioreturn::pipeStalled, 1, dfu::hostToDevice));
    openWindow();

    clickUpdate();
    EXPECT_EQ(page(), UpdaterController::Page_no_update_mode);
    EXPECT_EQ(text("infoText"), noUpdateModeText);
    EXPECT_EQ(text("actionButton"), "RETRY");
    EXPECT_EQ(device->mode(), MeridanR7G2::Mode::Application);

    // The device still runs its application: RETRY finds it in normal mode and
    // asks it again, and this time it switches.
    click("actionButton");
    expectUpdatingPage();
    expectSuccessPage(*device);
}

TEST_F(UpdateE2E, DeviceLateFromDetachShowsNoUpdateModeAndRetryFindsItOnceBack)
{
    usbsim::MeridanFaults faults;
    faults.afterDetach.never = true;
    auto device = plug(tolerantDevice(), faults);
    openWindow();

    clickUpdate();
    EXPECT_EQ(page(), UpdaterController::Page_no_update_mode);
    EXPECT_EQ(text("infoText"), noUpdateModeText);

    // RETRY while it is still away changes nothing.
    click("actionButton");
    EXPECT_EQ(page(), UpdaterController::Page_no_update_mode);

    // The user power-cycles it into DFU mode: RETRY reconnects and updates.
    device->plugIn(MeridanR7G2::Mode::Dfu);
    click("actionButton");
    expectUpdatingPage();
    expectSuccessPage(*device);
}

TEST_F(UpdateE2E, DownloadFailingAtABlockIsAbortedAndShowsErrorMinusTwo)
{
    auto device = plug();
    device->addFault(usbsim::RequestFault::failWith(dfu::dnload, usbsim::ioreturn::pipeStalled, 201, dfu::hostToDevice));
    openWindow();

    clickUpdate();
    expectUpdatingPage();
    expectFailedPage(-2);

    EXPECT_EQ(device->countRequests(dfu::abort, dfu::hostToDevice), 1u);
    // Sent back to application mode after the abort (DFU_DETACH in DFU mode),
    // where it runs its old firmware.
    const auto requests = device->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().setup.bRequest, dfu::detach);
    EXPECT_EQ(requests.back().productId, device->settings().dfuProductId());
    EXPECT_EQ(device->mode(), MeridanR7G2::Mode::Application);
    EXPECT_EQ(device->installedRevision(), 0x0031);
}

TEST_F(UpdateE2E, DeviceVanishingWithTheZeroLengthBlockShowsErrorMinusTwo)
{
    // The zero-length block that ends the download comes one past the image's last block.
    const auto settings = tolerantDevice();
    usbsim::MeridanFaults faults;
    faults.vanishAfterBlock =
        static_cast<std::uint16_t>((firmwareFile().size() + settings.transferSize - 1) / settings.transferSize);
    auto device = plug(settings, faults);
    openWindow();

    clickUpdate();
    expectUpdatingPage();
    expectFailedPage(-2);
    EXPECT_TRUE(device->imageComplete());
    EXPECT_FALSE(device->isPresent());
    EXPECT_EQ(device->installedRevision(), 0x0031);
}

TEST_F(UpdateE2E, DeviceBackWithItsOldRevisionShowsErrorOne)
{
    auto device = plug();
    // The device claims to wait for its reset right after the download, so it
    // is sent back to application mode before it installed anything.
    device->addFault(usbsim::RequestFault::answerWith(dfu::getState, {dfu::dfuMANIFEST_WAIT_RESET}, 0,
                                                      dfu::deviceToHost));
    openWindow();

    clickUpdate();
    expectFailedPage(1);
    EXPECT_EQ(text("installedBadge"), "0.3.1");
    EXPECT_EQ(device->installedRevision(), 0x0031);
}

TEST_F(UpdateE2E, DeviceThatNeverComesBackLeadsToTheQuestionAndNoGivesErrorOne)
{
    usbsim::MeridanFaults faults;
    faults.afterReset.never = true;
    auto device = plug(tolerantDevice(), faults);
    openWindow();
    QSignalSpy question(&controller(), &UpdaterController::requestReconnectDecision);

    clickUpdate();
    // The first poll that misses the device shows the waiting message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("infoText") == "Update successful, waiting for reboot..."; },
                                15000));
    EXPECT_EQ(page(), UpdaterController::Page_updating);
    EXPECT_EQ(device->receivedImage(), firmwareFile());

    // The remaining polls are driven directly rather than waited for (300 of
    // them at 500 ms would take minutes); each still scans the bus.
    int polls = 0;
    while (question.count() == 0 && polls < 400) {
        controller().timerTick();
        ++polls;
    }
    ASSERT_EQ(question.count(), 1);
    EXPECT_GE(polls, 290);   // a few came from the timer itself
    EXPECT_LE(polls, 300);

    QObject* dialog = ui->object("reconnectDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 2000));
    EXPECT_EQ(text("reconnectText"),
              "Your device is taking a long time to reconnect, would you like to try for another 5 min?");

    QQuickItem* no = ui->buttonWithText(dialog, "No");
    ASSERT_NE(no, nullptr);
    ui->click(no);
    expectFailedPage(1);
}

} // namespace
} // namespace e2e
