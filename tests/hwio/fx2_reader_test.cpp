// The driver reader: the 110-byte record, the retries while the driver does
// not know the version yet, and their pauses on the virtual clock.
#include "factory_fixture.h"

#include "hwio/FX2Device.h"
#include "hwio/Logging.h"
#include "hwio/USBDeviceInfo.h"

#include <IOKit/IOKitLib.h>
#include <mach/mach.h>

#include <sstream>

using namespace hwiotest;
using namespace std::chrono_literals;
using Answer = DriverDevice::Answer;

namespace {

// The service class that DriverDevice registers under and that withConnection looks up.
constexpr char kDriverClass[] = "xx_tavik_driver_QXUSBAudioDevice";
// A return code scripted as the first half of an Answer, {code, version}, to make that call fail.
constexpr std::int32_t kFail = usbsim::ioreturn::notResponding;

class Fx2Reader : public DiscoveryTest {
protected:
    // Opens a user-client connection to the driver service of the only
    // device on the bus and runs fn with it, closing it afterwards.
    template <typename Fn>
    void withConnection(Fn fn)
    {
        // ran stays false if no service matched, or if the open failed: an ASSERT inside the
        // lambda returns from the lambda only, before fn runs.
        bool ran = false;
        forEachService(kDriverClass, [&](io_service_t service) {
            io_connect_t connection = 0;
            ASSERT_EQ(IOServiceOpen(service, mach_task_self(), 0, &connection), KERN_SUCCESS);
            fn(connection);
            // The connection is closed before the scan moves on, so it never outlives the service
            // reference the scan hands out.
            IOServiceClose(connection);
            ran = true;
        });
        EXPECT_TRUE(ran);
    }
    std::shared_ptr<DriverDevice> plug(std::vector<Answer> script)
    {
        auto device = DriverDevice::make(kDriverClass, 0xF1A7, 0x1720, std::move(script));
        usbsim::Bus::instance().plug(device);
        return device;
    }
};

} // namespace

TEST_F(Fx2Reader, RetryPausesFollowTheAnswers)
{
    struct Case {
        const char* what;
        std::vector<Answer> script;
        bool result;
        unsigned calls;
        std::chrono::milliseconds slept;
        std::uint16_t version;
    };
    // Each pause is 100 ms longer than the last (100, 200, 300), so four calls sleep 600 ms and a
    // failure at the third call comes after 100 + 200 = 300 ms. A one-answer script gives that
    // answer to every call.
    const Case cases[] = {
        {"known at once", {{0, 0x0203}}, true, 1, 0ms, 0x0203},
        {"known at the second call", {{0, 0}, {0, 0x0203}}, true, 2, 100ms, 0x0203},
        {"known at the fourth call", {{0, 0}, {0, 0}, {0, 0}, {0, 0x0203}}, true, 4, 600ms, 0x0203},
        {"never known: taken as it stands", {{0, 0}}, true, 4, 600ms, 0},
        {"fails at once", {{kFail, 0}}, false, 1, 0ms, 0},
        {"fails at the third call", {{0, 0}, {0, 0}, {kFail, 0}}, false, 3, 300ms, 0},
    };
    // Each case starts from a fresh virtual clock and ends by unplugging everything, so
    // withConnection finds only this case's device.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On the virtual clock, sleeps are added up instead of waited out, so the case can check
        // the total.
        usbsim::Clock::useVirtual();
        auto device = plug(c.script);
        withConnection([&](io_connect_t connection) {
            TavikUSBDeviceInfo record{};
            record.versionNumber = 0x7777;   // the reader starts from 0 whatever the caller had
            EXPECT_EQ(FX2Device::OSImpl::getTavikUSBDeviceInfo(connection, record), c.result);
            if (c.result) {
                EXPECT_EQ(record.vendorID, 0xF1A7);
                EXPECT_EQ(record.productID, 0x1720);
                EXPECT_STREQ(record.serialNumber, "DRV-0042");
                EXPECT_EQ(record.versionNumber, c.version);
            }
        });
        // calls() counts every request the device answered, failed ones included.
        EXPECT_EQ(device->calls(), c.calls);
        EXPECT_EQ(usbsim::Clock::sleptVirtual(), c.slept);
        // The virtual clock advances only by sleeps, so the time now equals the time slept.
        EXPECT_EQ(usbsim::Clock::now(), c.slept);
        usbsim::Bus::instance().unplugAll();
    }
}

TEST_F(Fx2Reader, DeviceInfoCopiesTextsOnlyWhenAsked)
{
    auto device = plug({{0, 0x0310}});
    // The reader must stop at the field's end rather than at a zero byte; all 33 characters come
    // back below.
    device->setText(37, std::string(33, 'P'));   // fills its field: no zero byte
    withConnection([&](io_connect_t connection) {
        USBDeviceInfo info;
        // With the texts flag false, these caller values must come through untouched while the
        // numbers are overwritten.
        info.manufacturer = "keep";
        info.product = "keep";
        info.serialNumber = "keep";
        ASSERT_TRUE(FX2Device::OSImpl::getDeviceInfo(connection, info, false));
        EXPECT_EQ(info.vendorID, 0xF1A7);
        EXPECT_EQ(info.productID, 0x1720);
        EXPECT_EQ(info.versionNumber, 0x0310);
        EXPECT_EQ(info.manufacturer, "keep");
        EXPECT_EQ(info.product, "keep");
        EXPECT_EQ(info.serialNumber, "keep");

        ASSERT_TRUE(FX2Device::OSImpl::getDeviceInfo(connection, info, true));
        EXPECT_EQ(info.manufacturer, "Quorvex");
        EXPECT_EQ(info.product, std::string(33, 'P'));
        EXPECT_EQ(info.serialNumber, "DRV-0042");
    });
}

TEST_F(Fx2Reader, NoConnectionOrFailedRecordLeavesInfoUnchanged)
{
    // Counts are reset so the zero below covers only the call with a null connection.
    qxplatform::testing::resetCallCounts();
    USBDeviceInfo info;
    info.vendorID = 0x1234;
    // Connection 0 is refused before any driver call is made.
    EXPECT_FALSE(FX2Device::OSImpl::getDeviceInfo(0, info, true));
    EXPECT_EQ(qxplatform::testing::callCount("IOConnectCallMethod"), 0u);

    plug({{kFail, 0}});
    withConnection([&](io_connect_t connection) {
        EXPECT_FALSE(FX2Device::OSImpl::getDeviceInfo(connection, info, true));
    });
    // A failed read writes nothing: the vendor stays the caller's and the serial keeps its default
    // empty text.
    EXPECT_EQ(info.vendorID, 0x1234);
    EXPECT_EQ(info.serialNumber, "");
}

TEST_F(Fx2Reader, MessagesOnlyForAnAllowedCategoryAtInfoLevel)
{
    namespace L = QX::HWIO::Logging;
    std::ostringstream out;
    // The stream table and report level are process-wide; both are restored at the end so other
    // tests, which expect the defaults, are unaffected.
    std::ostream* const savedStream = L::destinationStream[1];
    const std::uint32_t savedLevel = L::detail::__reportLevelAsUInt;
    L::destinationStream[1] = &out;
    // Report level 1 sends messages to destinationStream[1], here the captured stream.
    L::detail::__reportLevelAsUInt = 1;

    // A script of one {0, 0} answer makes the reader call four times, pause three times and give
    // up, which is the four lines expected at the end.
    auto readFourZeros = [&] {
        plug({{0, 0}});
        withConnection([&](io_connect_t connection) {
            TavikUSBDeviceInfo record{};
            EXPECT_TRUE(FX2Device::OSImpl::getTavikUSBDeviceInfo(connection, record));
        });
        usbsim::Bus::instance().unplugAll();
    };

    readFourZeros();   // the category set is empty
    EXPECT_EQ(out.str(), "");

    // The category is removed again right after the read, restoring the empty set that other tests
    // expect.
    L::allowedCategories.insert("FX2Device");
    readFourZeros();
    L::allowedCategories.erase("FX2Device");
    L::destinationStream[1] = savedStream;
    L::detail::__reportLevelAsUInt = savedLevel;

    // One line for each pause, each 100 ms longer, then a give-up line after the three timeouts.
    EXPECT_EQ(out.str(), "FX2Device: IOConnectCallMethod(GetDeviceInfo) timed out -> sleeping for 100 ms\n"
                         "FX2Device: IOConnectCallMethod(GetDeviceInfo) timed out -> sleeping for 200 ms\n"
                         "FX2Device: IOConnectCallMethod(GetDeviceInfo) timed out -> sleeping for 300 ms\n"
                         "FX2Device: IOConnectCallMethod(GetDeviceInfo) timed out 3 times -> gave up\n");
}
