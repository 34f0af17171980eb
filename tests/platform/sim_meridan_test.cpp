// The virtual Meridan R7 G2 driven directly on its default pipe, on the
// virtual clock: mode switches, downloads, manifestation and every fault.
#include "usbsim/bus.h"
#include "usbsim/clock.h"
#include "usbsim/descriptors.h"
#include "usbsim/firmware_image.h"
#include "usbsim/meridan_r7g2.h"

#include <qxplatform/clock.h>

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using namespace usbsim;

namespace {

constexpr std::uint16_t appPid = 0x1540;
constexpr std::uint16_t dfuPid = 0x1542;

// Result of scanning a configuration for DFU. protocol is 1 in application mode and 2 in DFU mode,
// as the tests below expect. alternates counts one interface descriptor per alternate setting.
struct DfuInterface {
    bool found = false;
    std::uint8_t number = 0;
    std::uint8_t protocol = 0;
    unsigned alternates = 0;
    std::vector<std::uint8_t> functional;
};

// What the configuration offers for DFU: the interface descriptors of class
// 0xFE/1 and the functional descriptor after the last of them.
DfuInterface findDfu(const std::vector<std::uint8_t>& cfg)
{
    DfuInterface r;
    // Each descriptor's first byte is its length, so the walk jumps by it. A zero length ends the
    // walk instead of looping forever, and i + 1 < size keeps the type byte readable.
    for (std::size_t i = 0; i + 1 < cfg.size() && cfg[i] > 0; i += cfg[i]) {
        const auto* d = &cfg[i];
        // d[0] >= 9 ensures bytes 2, 5, 6 and 7 lie inside the descriptor before they are read.
        // Number and protocol come from the last matching descriptor.
        if (d[1] == usb::interfaceDescriptorType && d[0] >= 9 && d[5] == 0xFE && d[6] == 1) {
            r.found = true;
            r.number = d[2];
            r.protocol = d[7];
            ++r.alternates;
        } else if (d[1] == 0x21 && r.found) {
            // Type 0x21 counts only after a DFU interface has been seen. The copy is clamped to
            // the bytes left, so an overlong length field cannot read past the configuration, and
            // a later functional descriptor replaces an earlier one.
            r.functional.assign(d, d + std::min<std::size_t>(d[0], cfg.size() - i));
        }
    }
    return r;
}

// The wBlockNum of the zero-length DFU_DNLOAD that ends the download of an
// image: one past its last block.
std::uint16_t zeroLengthBlock(std::size_t imageSize, std::uint16_t transferSize)
{
    // Ceiling division. A 4000-byte image at 512 bytes per block fills blocks 0..7, (4000 + 511) /
    // 512 = 8, so the closing block is 8; an empty image gives 0.
    return static_cast<std::uint16_t>((imageSize + transferSize - 1) / transferSize);
}

// Drives the device's default pipe directly through controlRequest and returns the raw ioreturn
// codes, so refused or failed requests stay visible to the tests.
class Host {
public:
    explicit Host(std::shared_ptr<MeridanR7G2> device) : dev(std::move(device)) {}

    // Re-read on every request, because the configuration and its DFU interface number change with
    // the device's mode.
    std::uint16_t iface() const { return findDfu(dev->configurationDescriptor()).number; }

    std::int32_t out(std::uint8_t bRequest, std::uint16_t wValue = 0, std::vector<std::uint8_t> data = {})
    {
        // Class request from host to interface. wLength follows the vector, and the vector
        // outlives the call.
        Setup s{dfu::hostToDevice, bRequest, wValue, iface(), static_cast<std::uint16_t>(data.size())};
        std::uint32_t done = 0;
        return dev->controlRequest(s, data.data(), done, 5000);
    }

    std::int32_t in(std::uint8_t bmRequestType, std::uint8_t bRequest, std::uint16_t wValue,
                    std::uint16_t wIndex, std::uint16_t wLength, std::vector<std::uint8_t>& answer)
    {
        // Filling with 0xCC makes bytes the device did not write recognisable. Only on success is
        // the answer cut to the bytes actually sent.
        answer.assign(wLength, 0xCC);
        Setup s{bmRequestType, bRequest, wValue, wIndex, wLength};
        std::uint32_t done = 0;
        const auto r = dev->controlRequest(s, answer.data(), done, 5000);
        if (r == ioreturn::success)
            answer.resize(done);
        return r;
    }

    // DFU_GETSTATUS: {bStatus, poll, state}; bStatus 0xFF when the request failed.
    struct Status {
        std::int32_t result = 0;
        std::uint8_t bStatus = 0xFF;
        std::uint32_t poll = 0;
        std::uint8_t state = 0xFF;
    };
    Status status()
    {
        std::vector<std::uint8_t> a;
        Status st;
        st.result = in(dfu::deviceToHost, dfu::getStatus, 0, iface(), 6, a);
        if (st.result == ioreturn::success && a.size() == 6) {
            st.bStatus = a[0];
            // bwPollTimeout is a 3-byte little-endian count of milliseconds in bytes 1 to 3.
            st.poll = a[1] | (a[2] << 8) | (a[3] << 16);
            st.state = a[4];
        }
        return st;
    }

    std::uint8_t state()
    {
        std::vector<std::uint8_t> a;
        // DFU_GETSTATE answers one byte; anything else, including a failed request, gives 0xFF.
        return in(dfu::deviceToHost, dfu::getState, 0, iface(), 1, a) == ioreturn::success && a.size() == 1
                   ? a[0]
                   : 0xFF;
    }

    std::string serial()
    {
        std::vector<std::uint8_t> a;
        // String descriptor 3 in language 0x0409, read with a generous wLength. The empty string
        // means the request failed or the answer was shorter than a header.
        if (in(0x80, usb::getDescriptor, 0x0303, 0x0409, 512, a) != ioreturn::success || a.size() < 2)
            return {};
        std::string s;
        // Keeps the low byte of each UTF-16 unit after the 2-byte header, which is enough for the
        // ASCII serials used here. The answer size bounds the loop, not bLength.
        for (std::size_t i = 2; i + 1 < a.size(); i += 2)
            s.push_back(static_cast<char>(a[i]));
        return s;
    }

    std::uint16_t bcdDevice()
    {
        std::vector<std::uint8_t> a;
        if (in(0x80, usb::getDescriptor, 0x0100, 0, 256, a) != ioreturn::success || a.size() < 18)
            return 0;
        // bcdDevice sits little-endian at bytes 12 and 13 of the 18-byte device descriptor; 0
        // means it could not be read.
        return static_cast<std::uint16_t>(a[12] | (a[13] << 8));
    }

    // Sends the image block by block, polling through busy answers, then the
    // zero-length block. Returns false at the first refused step.
    bool download(const std::vector<std::uint8_t>& image, std::uint16_t transferSize, bool pollLastBlock = true)
    {
        std::uint16_t block = 0;
        // Block numbers count up from 0 and wrap at 65536, because block is 16 bits.
        for (std::size_t at = 0; at < image.size(); at += transferSize, ++block) {
            const auto n = std::min<std::size_t>(transferSize, image.size() - at);
            if (out(dfu::dnload, block, {image.begin() + at, image.begin() + at + n}) != ioreturn::success)
                return false;
            // Every data block must settle in dfuDNLOAD_IDLE before the next one may be sent.
            if (!pollUntilNotBusy(dfu::dfuDNLOAD_IDLE))
                return false;
        }
        // block is now one past the last data block, the number the closing zero-length request
        // carries.
        if (out(dfu::dnload, block) != ioreturn::success)
            return false;
        // With pollLastBlock false the download ends as soon as the zero-length request is
        // accepted, and the state is left for the test to read.
        return !pollLastBlock || pollUntilNotBusy(dfu::dfuMANIFEST);
    }

    bool pollUntilNotBusy(std::uint8_t expected)
    {
        // At most 100 polls. The first answer that is not dfuDNBUSY decides: true only for bStatus
        // 0 in the expected state. A failed request reports state 0xFF and so ends the loop with
        // false.
        for (int i = 0; i < 100; ++i) {
            const auto st = status();
            if (st.state != dfu::dfuDNBUSY)
                return st.bStatus == 0 && st.state == expected;
            // Waits the advertised poll time, capped at one second, so that a huge bwPollTimeout
            // cannot stall the loop.
            qxplatform::sleepFor(std::chrono::milliseconds(std::min<std::uint32_t>(st.poll, 1000)));
        }
        return false;
    }

    std::shared_ptr<MeridanR7G2> dev;
};

// Each test starts on the virtual clock with an empty bus and leaves the bus empty again.
class SimMeridan : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::useVirtual();
        Bus::instance().unplugAll();
    }
    void TearDown() override
    {
        Bus::instance().unplugAll();
        Clock::useReal();
    }

    std::shared_ptr<MeridanR7G2> plug(MeridanSettings s = {}, MeridanFaults f = {})
    {
        auto dev = MeridanR7G2::create(std::move(s), std::move(f));
        Bus::instance().plug(dev);
        return dev;
    }

    // Empty while the device is off the bus. Each reappearance carries a new attachment id.
    static std::optional<Attachment> onBus(const std::shared_ptr<MeridanR7G2>& dev)
    {
        return Bus::instance().attachmentOf(dev.get());
    }

    // Switches a plugged device into DFU mode the way the updater does.
    static void intoDfu(Host& host)
    {
        ASSERT_EQ(host.out(dfu::detach, host.dev->settings().detachTimeOut), ioreturn::success);
        Clock::advance(host.dev->settings().leaveDelay + host.dev->settings().detachReturnDelay);
        ASSERT_EQ(host.dev->productId(), dfuPid);
        ASSERT_TRUE(onBus(host.dev));
    }
};

TEST_F(SimMeridan, ApplicationModeShowsTheRunTimeInterface)
{
    auto dev = plug();
    Host host(dev);
    const auto dfuIf = findDfu(dev->configurationDescriptor());
    ASSERT_TRUE(dfuIf.found);
    EXPECT_EQ(dfuIf.protocol, 1);
    EXPECT_EQ(dfuIf.alternates, 1u);
    // Bytes: bLength 9, type 0x21, bmAttributes 0x0D (can download, manifestation tolerant, will
    // detach), wDetachTimeOut 0x03E8 = 1000 ms, wTransferSize 0x0200 = 512, bcdDFUVersion 0x0110.
    const std::vector<std::uint8_t> functional{9, 0x21, 0x0D, 0xE8, 0x03, 0x00, 0x02, 0x10, 0x01};
    EXPECT_EQ(dfuIf.functional, functional);
    EXPECT_EQ(dev->vendorId(), 0xF1A7);
    EXPECT_EQ(dev->productId(), appPid);
    EXPECT_EQ(host.bcdDevice(), 0x0031);
    EXPECT_EQ(host.serial(), "R7G2-000001");
    // GET_DESCRIPTOR(configuration) gives the same bytes as the interface's pointer.
    std::vector<std::uint8_t> cfg;
    // wValue 0x0200 asks for configuration descriptor 0. Its wTotalLength in bytes 2 and 3 must
    // equal the bytes returned.
    ASSERT_EQ(host.in(0x80, usb::getDescriptor, 0x0200, 0, 1024, cfg), ioreturn::success);
    EXPECT_EQ(cfg, dev->configurationDescriptor());
    EXPECT_EQ(cfg[2] | (cfg[3] << 8), static_cast<int>(cfg.size()));
    const auto st = host.status();
    EXPECT_EQ(st.state, dfu::appIDLE);
    EXPECT_EQ(st.bStatus, 0);
}

// Both ways into DFU mode: the DFU detach of a will-detach device and the
// vendor request of one without that bit.
TEST_F(SimMeridan, DetachLeavesAndReturnsUnderTheDfuIdWithTheSameSerial)
{
    struct Case {
        std::uint8_t attributes;
        std::uint8_t request;
    };
    for (const Case c : {Case{dfu::canDownload | dfu::manifestationTolerant | dfu::willDetach, dfu::detach},
                         Case{dfu::canDownload | dfu::manifestationTolerant, dfu::resetIntoDfu}}) {
        SCOPED_TRACE(int(c.request));
        // Switching to the virtual clock again per case starts time over, which the Clock::now()
        // check below relies on in the second case too.
        Clock::useVirtual();
        MeridanSettings s;
        s.serialNumber = "R7G2-000123";
        s.attributes = c.attributes;
        auto dev = plug(s);
        Host host(dev);
        const auto first = onBus(dev)->id;

        // DFU_DETACH carries the detach time-out in wValue, while the vendor request takes 0.
        ASSERT_EQ(host.out(c.request, c.request == dfu::detach ? s.detachTimeOut : 0), ioreturn::success);
        EXPECT_TRUE(onBus(dev)) << "still answering the status stage";
        Clock::advance(s.leaveDelay);
        EXPECT_FALSE(onBus(dev));
        EXPECT_EQ(host.status().result, ioreturn::noDevice);
        // Stepping to 1 ms before the return and then to the return shows the device reappears
        // exactly at leaveDelay + detachReturnDelay.
        Clock::advance(s.detachReturnDelay - 1ms);
        EXPECT_FALSE(onBus(dev));
        Clock::advance(1ms);
        ASSERT_TRUE(onBus(dev));
        EXPECT_NE(onBus(dev)->id, first);
        EXPECT_EQ(Clock::now(), s.leaveDelay + s.detachReturnDelay);

        EXPECT_EQ(dev->productId(), dfuPid);
        EXPECT_EQ(host.serial(), "R7G2-000123");
        const auto dfuIf = findDfu(dev->configurationDescriptor());
        EXPECT_EQ(dfuIf.protocol, 2);
        EXPECT_EQ(dfuIf.number, 0);
        EXPECT_EQ(host.status().state, dfu::dfuIDLE);
        // Each case plugs its own device, so the previous one is removed before the loop goes on.
        Bus::instance().unplugAll();
    }
}

// Without the will-detach bit the device enters appDETACH and waits for a bus reset. Since none
// comes, 20 s later it is still on the bus in application mode.
TEST_F(SimMeridan, DetachWithoutWillDetachBitWaitsForAResetThatNeverComes)
{
    MeridanSettings s;
    s.attributes = dfu::canDownload;
    auto dev = plug(s);
    Host host(dev);
    EXPECT_EQ(host.out(dfu::detach, 1000), ioreturn::success);
    qxplatform::sleepFor(20s);
    EXPECT_TRUE(onBus(dev));
    EXPECT_EQ(dev->productId(), appPid);
    EXPECT_EQ(host.status().state, dfu::appDETACH);
}

// The whole road: detach, download, manifestation, back in application mode
// with the new revision; for a tolerant device and for one that resets.
TEST_F(SimMeridan, WholeImageIsInstalledAfterManifestation)
{
    // 5000 bytes make blocks 0..9, the last holding 5000 - 9 * 512 = 392 bytes. The zero-length
    // request is block 10, so 11 block numbers are recorded.
    const auto image = makeFirmwareImage(0x0032, 5000);
    for (const bool tolerant : {true, false}) {
        SCOPED_TRACE(tolerant ? "tolerant" : "reset");
        Clock::useVirtual();
        MeridanSettings s;
        if (!tolerant)
            s.attributes &= static_cast<std::uint8_t>(~dfu::manifestationTolerant);
        // One busy answer per block makes download go through its polling path for every block.
        s.busyAnswersPerBlock = 1;
        auto dev = plug(s);
        Host host(dev);
        intoDfu(host);

        // Tolerant: the zero-length block is polled; not tolerant: sent bare.
        ASSERT_TRUE(host.download(image, s.transferSize, tolerant));
        EXPECT_TRUE(dev->imageComplete());
        EXPECT_EQ(dev->receivedImage(), image);
        EXPECT_TRUE(dev->protocolViolations().empty());
        const std::vector<std::uint16_t> blocks{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        EXPECT_EQ(dev->downloadBlockNumbers(), blocks);

        if (tolerant) {
            // GETSTATE does not move the state, so after the polled zero-length block the device
            // still reports dfuMANIFEST.
            EXPECT_EQ(host.state(), dfu::dfuMANIFEST);
            qxplatform::sleepFor(1s);
            EXPECT_EQ(host.status().state, dfu::dfuMANIFEST);   // manifestation takes 1.5 s
            qxplatform::sleepFor(1s);
            const auto st = host.status();
            EXPECT_EQ(st.state, dfu::dfuIDLE);
            EXPECT_EQ(st.bStatus, 0);
            EXPECT_EQ(dev->installedRevision(), 0x0032);
            EXPECT_EQ(host.bcdDevice(), 0x0031) << "the appearance keeps its descriptor";
            ASSERT_EQ(host.out(dfu::detach, s.detachTimeOut), ioreturn::success);
            // A tolerant device stays in DFU mode after manifesting, so it is detached explicitly
            // to return with the new image.
            Clock::advance(s.leaveDelay + s.resetReturnDelay);
        } else {
            // Unpolled, the device sits in dfuMANIFEST_SYNC, and the first GETSTATUS moves it on
            // to dfuMANIFEST.
            EXPECT_EQ(host.state(), dfu::dfuMANIFEST_SYNC);
            EXPECT_EQ(host.status().state, dfu::dfuMANIFEST);
            const auto started = Clock::now();
            Clock::advance(s.manifestationTime);
            EXPECT_EQ(dev->dfuState(), dfu::dfuMANIFEST_WAIT_RESET);
            Clock::advance(s.leaveDelay);
            EXPECT_FALSE(onBus(dev));
            Clock::advance(s.manifestationReturnDelay);
            // From the first GETSTATUS, return to the bus takes manifestation time, leave delay
            // and return delay, in that order.
            EXPECT_EQ(Clock::now() - started, s.manifestationTime + s.leaveDelay + s.manifestationReturnDelay);
        }
        // On both paths the device ends up in application mode with the new revision, the same
        // serial and the run-time DFU interface.
        ASSERT_TRUE(onBus(dev));
        EXPECT_EQ(dev->productId(), appPid);
        EXPECT_EQ(host.bcdDevice(), 0x0032);
        EXPECT_EQ(host.serial(), s.serialNumber);
        EXPECT_EQ(findDfu(dev->configurationDescriptor()).protocol, 1);
        Bus::instance().unplugAll();
    }
}

// An image that did not arrive whole and valid leaves the old revision.
TEST_F(SimMeridan, BrokenImagesLeaveTheOldRevision)
{
    const auto good = makeFirmwareImage(0x0032, 3000);
    auto badCrc = good;
    badCrc[100] ^= 0x01;
    // Dropping the last byte leaves every other byte intact.
    const std::vector<std::uint8_t> badLength(good.begin(), good.end() - 1);   // length field no longer matches
    auto badMagic = good;
    badMagic[0] = 'X';

    for (const auto& [name, image] : {std::pair{"crc", badCrc}, std::pair{"length", badLength},
                                      std::pair{"magic", badMagic},
                                      std::pair{"tiny", makeFirmwareImage(0x0032, 19)}}) {
        SCOPED_TRACE(name);
        Clock::useVirtual();
        auto dev = plug();
        Host host(dev);
        intoDfu(host);
        // Each broken image still passes the transfer itself, and download returns true once
        // dfuMANIFEST is reached. The rejection shows only after manifestation, as dfuERROR with
        // errFILE.
        ASSERT_TRUE(host.download(image, 512));
        qxplatform::sleepFor(2s);
        const auto st = host.status();
        EXPECT_EQ(st.state, dfu::dfuERROR);
        EXPECT_EQ(st.bStatus, dfu::errFILE);
        EXPECT_EQ(dev->installedRevision(), 0x0031);
        ASSERT_EQ(host.out(dfu::resetFromDfu), ioreturn::success);
        // One virtual minute is ample time for the reset back to application mode to finish.
        Clock::advance(1min);
        EXPECT_EQ(dev->productId(), appPid);
        EXPECT_EQ(host.bcdDevice(), 0x0031);
        Bus::instance().unplugAll();
    }
}

TEST_F(SimMeridan, TruncatedDownloadThenAbortKeepsTheOldRevision)
{
    auto dev = plug();
    Host host(dev);
    intoDfu(host);
    const auto image = makeFirmwareImage(0x0032, 4096);
    // Only 4 of the image's 8 blocks are sent, 2048 bytes, before DFU_ABORT takes the device back
    // to dfuIDLE.
    for (std::uint16_t block = 0; block < 4; ++block) {
        ASSERT_EQ(host.out(dfu::dnload, block, {image.begin() + block * 512, image.begin() + (block + 1) * 512}),
                  ioreturn::success);
        ASSERT_EQ(host.status().state, dfu::dfuDNLOAD_IDLE);
    }
    EXPECT_EQ(host.out(dfu::abort), ioreturn::success);
    EXPECT_EQ(host.status().state, dfu::dfuIDLE);
    EXPECT_EQ(dev->countRequests(dfu::abort, dfu::hostToDevice), 1u);
    EXPECT_EQ(dev->receivedImage().size(), 2048u);
    EXPECT_FALSE(dev->imageComplete());
    ASSERT_EQ(host.out(dfu::resetFromDfu), ioreturn::success);
    Clock::advance(1min);
    EXPECT_EQ(host.bcdDevice(), 0x0031);
    EXPECT_EQ(dev->installedRevision(), 0x0031);
}

// Each request that breaks the download rules is stalled. Of the six stalls below, the device
// records five as protocol violations, and DFU_CLRSTATUS brings it back to dfuIDLE after each
// error.
TEST_F(SimMeridan, HostMistakesAreStalledAndRecorded)
{
    auto dev = plug();
    Host host(dev);
    intoDfu(host);
    const std::vector<std::uint8_t> block(512, 0xAB);

    EXPECT_EQ(host.out(dfu::dnload, 1, block), ioreturn::pipeStalled);   // must start at 0
    EXPECT_EQ(host.status().state, dfu::dfuERROR);
    EXPECT_EQ(host.status().bStatus, dfu::errADDRESS);
    EXPECT_EQ(host.out(dfu::abort), ioreturn::pipeStalled);              // not in dfuERROR
    EXPECT_EQ(host.out(dfu::clrStatus), ioreturn::success);
    EXPECT_EQ(host.status().state, dfu::dfuIDLE);

    EXPECT_EQ(host.out(dfu::dnload, 0, std::vector<std::uint8_t>(513)), ioreturn::pipeStalled);   // too long
    ASSERT_EQ(host.out(dfu::clrStatus), ioreturn::success);
    EXPECT_EQ(host.out(dfu::dnload, 0), ioreturn::pipeStalled);          // zero length while idle
    ASSERT_EQ(host.out(dfu::clrStatus), ioreturn::success);

    ASSERT_EQ(host.out(dfu::dnload, 0, block), ioreturn::success);
    EXPECT_EQ(host.out(dfu::dnload, 1, block), ioreturn::pipeStalled);   // no GETSTATUS in between
    ASSERT_EQ(host.out(dfu::clrStatus), ioreturn::success);

    ASSERT_EQ(host.out(dfu::dnload, 0, std::vector<std::uint8_t>(100)), ioreturn::success);
    ASSERT_EQ(host.status().state, dfu::dfuDNLOAD_IDLE);
    EXPECT_EQ(host.out(dfu::dnload, 1, block), ioreturn::pipeStalled);   // after a short block
    EXPECT_EQ(dev->protocolViolations().size(), 5u);

    // Requests to another interface, or of the wrong type, are no DFU requests.
    usbsim::Setup wrong{dfu::hostToDevice, dfu::clrStatus, 0, 5, 0};
    std::uint32_t done = 0;
    EXPECT_EQ(dev->controlRequest(wrong, nullptr, done, 0), ioreturn::pipeStalled);
}

// With 1-byte blocks, 65538 data blocks take the 16-bit block number past 65535: requests 65536
// and 65537 carry 0 and 1. The device still accepts them in order and stores every byte.
TEST_F(SimMeridan, BlockNumbersWrapAfter65535)
{
    MeridanSettings s;
    s.transferSize = 1;
    s.initialMode = MeridanSettings::Mode::Dfu;
    auto dev = plug(s);
    Host host(dev);
    const std::vector<std::uint8_t> one{0x55};
    for (std::uint32_t i = 0; i < 65538; ++i) {
        ASSERT_EQ(host.out(dfu::dnload, static_cast<std::uint16_t>(i), one), ioreturn::success) << i;
        ASSERT_EQ(host.status().state, dfu::dfuDNLOAD_IDLE);
    }
    EXPECT_EQ(host.out(dfu::dnload, 2), ioreturn::success);   // zero-length block 65538 mod 65536
    EXPECT_TRUE(dev->imageComplete());
    EXPECT_EQ(dev->receivedImage().size(), 65538u);
}

// --- faults --------------------------------------------------------------------------

TEST_F(SimMeridan, RequestFaultsAnswerAsScripted)
{
    auto dev = plug();
    Host host(dev);

    // A refused detach: the device stays where it is.
    dev->addFault(RequestFault::failWith(dfu::detach, ioreturn::pipeStalled, 0, dfu::hostToDevice));
    EXPECT_EQ(host.out(dfu::detach, 1000), ioreturn::pipeStalled);
    qxplatform::sleepFor(10s);
    EXPECT_EQ(dev->productId(), appPid);
    EXPECT_TRUE(onBus(dev));

    // A time-out that the device acted on all the same.
    dev->clearFaults();
    auto timedOut = RequestFault::failWith(dfu::detach, ioreturn::transactionTimeout);
    // applied marks a fault whose request the device still carries out, so the host sees a
    // time-out while the device switches to DFU mode anyway.
    timedOut.applied = true;
    dev->addFault(timedOut);
    EXPECT_EQ(host.out(dfu::detach, 1000), ioreturn::transactionTimeout);
    qxplatform::sleepFor(10s);
    EXPECT_EQ(dev->productId(), dfuPid);
    dev->clearFaults();

    // Only the second GETSTATUS is short; the host's bytes beyond it stay its own.
    dev->addFault(RequestFault::shortAnswer(dfu::getStatus, 4, 2));
    std::vector<std::uint8_t> a;
    // The first GETSTATUS is answered in full.
    EXPECT_EQ(host.in(dfu::deviceToHost, dfu::getStatus, 0, 0, 6, a), ioreturn::success);
    EXPECT_EQ(a.size(), 6u);
    std::array<std::uint8_t, 6> raw;
    raw.fill(0xCC);
    std::uint32_t done = 0;
    EXPECT_EQ(dev->controlRequest({dfu::deviceToHost, dfu::getStatus, 0, 0, 6}, raw.data(), done, 0),
              ioreturn::success);
    EXPECT_EQ(done, 4u);
    // Bytes the short answer did not cover keep the host's 0xCC.
    EXPECT_EQ(raw[4], 0xCC);
    EXPECT_EQ(raw[5], 0xCC);
    EXPECT_EQ(host.status().state, dfu::dfuIDLE);

    // A scripted answer replaces the device's own.
    dev->addFault(RequestFault::answerWith(dfu::getState, {dfu::dfuMANIFEST_SYNC}, 1));
    EXPECT_EQ(host.state(), dfu::dfuMANIFEST_SYNC);
    // The scripted answer replaces only the first GETSTATE; the next one reports the real state.
    EXPECT_EQ(host.state(), dfu::dfuIDLE);

    // 0x06 is GET_DESCRIPTOR for 0x80 and DFU_ABORT for 0x21: a typed fault hits only one.
    dev->addFault(RequestFault::failWith(dfu::abort, ioreturn::notResponding, 0, dfu::hostToDevice));
    EXPECT_EQ(host.out(dfu::abort), ioreturn::notResponding);
    EXPECT_EQ(host.serial(), "R7G2-000001");

    const auto log = dev->requests();
    ASSERT_FALSE(log.empty());
    // The last logged request is the GET_DESCRIPTOR for the serial, which the abort fault did not
    // touch.
    EXPECT_TRUE(log.back().faulted == false);
    // Refused and timed-out requests still count as requests.
    EXPECT_EQ(dev->countRequests(dfu::detach, dfu::hostToDevice), 2u);
}

TEST_F(SimMeridan, DownloadFailsAtTheScriptedBlock)
{
    const auto image = makeFirmwareImage(0x0032, 4000);
    // The first case fails data block 3. The second fails the closing zero-length block, number 8
    // for 4000 bytes. The occurrence is failing + 1 because block 0 is the first DFU_DNLOAD.
    for (const std::uint16_t failing : {std::uint16_t{3}, zeroLengthBlock(image.size(), 512)}) {
        SCOPED_TRACE(failing);
        MeridanSettings s;
        s.initialMode = MeridanSettings::Mode::Dfu;
        auto dev = plug(s);
        dev->addFault(RequestFault::failWith(dfu::dnload, ioreturn::pipeStalled, failing + 1u, dfu::hostToDevice));
        Host host(dev);
        EXPECT_FALSE(host.download(image, 512));
        std::vector<std::uint16_t> blocks(failing + 1u);
        std::iota(blocks.begin(), blocks.end(), std::uint16_t{0});
        // The failing block is logged too, so blocks 0 up to failing are present.
        EXPECT_EQ(dev->downloadBlockNumbers(), blocks);
        EXPECT_EQ(dev->requests().back().result, ioreturn::pipeStalled);
        EXPECT_FALSE(dev->imageComplete());
        Bus::instance().unplugAll();
    }
}

TEST_F(SimMeridan, ReturnFaults)
{
    {
        MeridanFaults f;
        f.afterDetach.never = true;
        auto dev = plug({}, f);
        Host host(dev);
        ASSERT_EQ(host.out(dfu::detach, 1000), ioreturn::success);
        qxplatform::sleepFor(1h);
        EXPECT_FALSE(onBus(dev));
        EXPECT_FALSE(dev->isPresent());
        // A device that never returns leaves nothing scheduled on the clock.
        EXPECT_EQ(Clock::pendingEvents(), 0u);
    }
    {
        MeridanFaults f;
        f.afterDetach.serialNumber = "R7G2-999999";
        auto dev = plug({}, f);
        Host host(dev);
        intoDfu(host);
        EXPECT_EQ(host.serial(), "R7G2-999999");
    }
    {
        MeridanFaults f;
        f.afterDetach.withoutDfuInterface = true;
        auto dev = plug({}, f);
        Host host(dev);
        intoDfu(host);
        EXPECT_FALSE(findDfu(dev->configurationDescriptor()).found);
        // Without a DFU interface in the returned configuration, GETSTATUS has no interface to go
        // to and is stalled.
        EXPECT_EQ(host.status().result, ioreturn::pipeStalled);
    }
    {
        MeridanSettings s;
        // Without manifestationTolerant the device resets after manifesting, which gives the
        // afterManifestation fault its moment.
        s.attributes = dfu::canDownload | dfu::willDetach;   // resets after manifestation
        MeridanFaults f;
        f.afterManifestation.never = true;
        auto dev = plug(s, f);
        Host host(dev);
        intoDfu(host);
        ASSERT_TRUE(host.download(makeFirmwareImage(0x0032, 1000), 512, false));
        EXPECT_EQ(host.status().state, dfu::dfuMANIFEST);
        qxplatform::sleepFor(1h);
        EXPECT_FALSE(onBus(dev));
        EXPECT_EQ(dev->installedRevision(), 0x0032) << "it installed, then never came back";
    }
}

TEST_F(SimMeridan, VanishesAfterTheGivenBlock)
{
    const auto image = makeFirmwareImage(0x0032, 4000);
    const std::uint16_t transferSize = MeridanSettings{}.transferSize;
    const auto blockOf = [&](std::uint16_t b) {
        // Both ends are clamped to the image. For 4000 bytes, block 8 runs from 4000 to 4000 and
        // comes out empty, which is the closing zero-length block.
        const auto from = std::min<std::size_t>(std::size_t{b} * transferSize, image.size());
        const auto to = std::min<std::size_t>(from + transferSize, image.size());
        return std::vector<std::uint8_t>(image.begin() + from, image.begin() + to);
    };
    // The device vanishes either after data block 2 or after the zero-length block 8.
    for (const std::uint16_t vanishAt : {std::uint16_t{2}, zeroLengthBlock(image.size(), transferSize)}) {
        SCOPED_TRACE(vanishAt);
        MeridanSettings s;
        s.initialMode = MeridanSettings::Mode::Dfu;
        MeridanFaults f;
        f.vanishAfterBlock = vanishAt;
        auto dev = plug(s, f);
        Host host(dev);
        for (std::uint16_t b = 0; b < vanishAt; ++b) {
            ASSERT_EQ(host.out(dfu::dnload, b, blockOf(b)), ioreturn::success);
            ASSERT_EQ(host.status().state, dfu::dfuDNLOAD_IDLE);
        }
        EXPECT_EQ(host.out(dfu::dnload, vanishAt, blockOf(vanishAt)), ioreturn::success);
        EXPECT_FALSE(onBus(dev)) << "gone at once, before any clock event";
        EXPECT_EQ(host.status().result, ioreturn::noDevice);
        qxplatform::sleepFor(1h);
        EXPECT_FALSE(onBus(dev));

        // Plugging back in application mode brings the old revision, since nothing was manifested.
        dev->plugIn(MeridanSettings::Mode::Application);
        EXPECT_TRUE(onBus(dev));
        EXPECT_EQ(host.bcdDevice(), 0x0031);
        Bus::instance().unplugAll();
    }
}

TEST_F(SimMeridan, BusyAnswersAndReportedStates)
{
    MeridanSettings s;
    s.initialMode = MeridanSettings::Mode::Dfu;
    // Two busy answers come before each block settles, and the largest 24-bit poll time is
    // reported unchanged.
    s.busyAnswersPerBlock = 2;
    s.pollTimeoutMs = 0xFFFFFF;
    auto dev = plug(s);
    Host host(dev);
    const std::vector<std::uint8_t> block(512, 1);

    ASSERT_EQ(host.out(dfu::dnload, 0, block), ioreturn::success);
    auto st = host.status();
    EXPECT_EQ(st.state, dfu::dfuDNBUSY);
    EXPECT_EQ(st.poll, 0xFFFFFFu);
    EXPECT_EQ(host.status().state, dfu::dfuDNBUSY);
    EXPECT_EQ(host.status().state, dfu::dfuDNLOAD_IDLE);

    MeridanFaults f;
    f.staysBusy = true;
    // setFaults changes the faults of a device already on the bus; with staysBusy every later poll
    // answers dfuDNBUSY.
    dev->setFaults(f);
    ASSERT_EQ(host.out(dfu::dnload, 1, block), ioreturn::success);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(host.status().state, dfu::dfuDNBUSY);

    f = {};
    // reportedState overrides the state byte in both GETSTATUS and GETSTATE.
    f.reportedState = 42;
    dev->setFaults(f);
    EXPECT_EQ(host.status().state, 42);
    EXPECT_EQ(host.state(), 42);
}

// The configuration is built for several functional descriptor lengths, alternate counts and
// transfer sizes without plugging the device. wTransferSize occupies bytes 5 and 6, so it is
// checked only when the descriptor has at least 7 bytes.
TEST_F(SimMeridan, DescriptorShapes)
{
    struct Case {
        std::uint8_t functionalLength;
        unsigned alternates;
        std::uint16_t transferSize;
    };
    for (const Case c : {Case{6, 1, 512}, Case{7, 1, 512}, Case{9, 2, 512}, Case{9, 3, 0}, Case{9, 1, 8192}}) {
        MeridanSettings s;
        s.initialMode = MeridanSettings::Mode::Dfu;
        s.functionalDescriptorLength = c.functionalLength;
        s.dfuAlternateSettings = c.alternates;
        s.transferSize = c.transferSize;
        auto dev = MeridanR7G2::create(s);
        const auto cfg = dev->configurationDescriptor();
        const auto dfuIf = findDfu(cfg);
        EXPECT_EQ(cfg[2] | (cfg[3] << 8), static_cast<int>(cfg.size()));
        EXPECT_EQ(dfuIf.alternates, c.alternates);
        ASSERT_EQ(dfuIf.functional.size(), c.functionalLength);
        EXPECT_EQ(dfuIf.functional[0], c.functionalLength);
        if (c.functionalLength >= 7) {
            EXPECT_EQ(dfuIf.functional[5] | (dfuIf.functional[6] << 8), c.transferSize);
        }
    }
}

// Pulling the cable 100 ms into the detach cancels the scheduled return. Even an hour later the
// device is off the bus and still in application mode.
TEST_F(SimMeridan, PulledCableCancelsAPendingReturn)
{
    auto dev = plug();
    Host host(dev);
    ASSERT_EQ(host.out(dfu::detach, 1000), ioreturn::success);
    Clock::advance(100ms);
    dev->pullCable();
    qxplatform::sleepFor(1h);
    EXPECT_FALSE(onBus(dev));
    EXPECT_EQ(dev->mode(), MeridanSettings::Mode::Application);
}

} // namespace

namespace {

// On the real clock events run only when someone looks; a late look still
// finds every step at its own time, so one look after the whole road sees the
// device back rather than only its first step.
TEST(SimMeridanRealClock, LateLookCatchesUpTheWholeRoad)
{
    // Runs on the real clock with 5 ms delays. Events fire only when the bus or device is queried,
    // and a single query after 100 ms must run every due step in order.
    Clock::useReal();
    Bus::instance().unplugAll();
    MeridanSettings s;
    s.attributes = dfu::canDownload | dfu::willDetach;   // resets after manifestation
    s.initialMode = MeridanSettings::Mode::Dfu;
    s.manifestationTime = 5ms;
    s.leaveDelay = 5ms;
    s.manifestationReturnDelay = 5ms;
    auto dev = MeridanR7G2::create(s);
    Bus::instance().plug(dev);
    Host host(dev);
    ASSERT_TRUE(host.download(makeFirmwareImage(0x0032, 600), 512, false));
    EXPECT_EQ(host.status().state, dfu::dfuMANIFEST);
    // A thread sleep rather than qxplatform::sleepFor, so nothing touches the simulation while the
    // delays pass.
    std::this_thread::sleep_for(100ms);   // nobody looks meanwhile
    const auto attachment = Bus::instance().attachmentOf(dev.get());
    ASSERT_TRUE(attachment);
    EXPECT_EQ(dev->productId(), appPid);
    EXPECT_EQ(host.bcdDevice(), 0x0032);
    Bus::instance().unplugAll();
}

} // namespace
