// One whole update on the real clock, as a person would see it: the switch
// into DFU mode, the download, the device's manifestation, the worker's
// pause and the controller's polling all take their real time (about 12 s).
#include "E2ESupport.h"

#include "usbsim/clock.h"

using namespace std::chrono_literals;

namespace e2e {
namespace {

class RealClockE2E : public UpdaterE2ETest {
protected:
    void SetUp() override
    {
        UpdaterE2ETest::SetUp();
        usbsim::Clock::useReal();
    }
};

TEST_F(RealClockE2E, WholeUpdateInRealTime)
{
    auto device = plug(tolerantDevice());
    openWindow();
    ASSERT_EQ(page(), UpdaterController::Page_update_available);

    const auto start = std::chrono::steady_clock::now();
    click("actionButton");
    EXPECT_EQ(page(), UpdaterController::Page_updating);
    ASSERT_TRUE(waitForPage(UpdaterController::Page_update_successful, 60s)) << text("infoText").toStdString();
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(text("infoText"), "The firmware of your Meridan R7 G2 was successfully updated.");
    EXPECT_EQ(text("installedBadge"), "0.3.2");
    EXPECT_EQ(device->receivedImage(), firmwareFile());
    // The protocol's own waits: 3.5 s to find the device in DFU mode, 2 s of
    // manifestation polls, the 5-second pause.
    EXPECT_GE(took, 10500ms);
}

} // namespace
} // namespace e2e
