// writeImage and writeDFUData against a scripted DFU device on the virtual
// clock: block numbering, busy polling, manifestation of both kinds of
// device, the bounds on the open-ended waits, and the failure table.
#include "dfu_test_support.h"

#include "hwio/Logging.h"

#include <qxplatform/testing.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <tuple>

namespace dfutest {
namespace {

using QX::HWIO::DFU::GetStatus;
using Answer = ScriptedDFUDevice::Answer;

// This is the manifestation-tolerant bit of bmAttributes; in these tests, devices without it are
// the ones that leave the bus after the download instead of reporting on it.
constexpr std::uint8_t TOLERANT = 0x04;
constexpr std::uint8_t WILL_DETACH = 0x08;
// This value is wider than any state byte, so it can mark a FailureCase whose state is left
// unchecked.
constexpr std::uint32_t KEEP = 0xFFFFFFFF;

// Fails the n-th (1-based) DFU request with this code with the given result.
ScriptedDFUDevice::Hook failNth(std::uint8_t bRequest, int n, std::int32_t result = usbsim::ioreturn::pipeStalled)
{
    // The count is held by pointer so that every copy of the returned hook shares one count and
    // the const call operator can still change it.
    auto seen = std::make_shared<int>(0);
    return [=](const Seen& s) -> std::optional<Answer> {
        // The 0x60 mask picks the type field of bmRequestType, and 0x20 means a class request. The
        // counter moves only for class requests with this code, so failNth(0x01, 2) stalls the
        // second DNLOAD whatever other requests came between.
        if ((s.setup.bmRequestType & 0x60) == 0x20 && s.setup.bRequest == bRequest && ++*seen == n)
            return Answer{result, {}};
        return std::nullopt;
    };
}

// Counts IOServiceMatching calls since the last resetCallCounts; the tests take one such call as
// one device scan.
std::size_t countScans() { return qxplatform::testing::callCount("IOServiceMatching"); }

class DFUDownload : public DFUFixture {
protected:
    std::shared_ptr<ScriptedDFUDevice> dfu(std::uint8_t attributes, std::uint16_t transferSize,
                                           std::uint16_t detachTimeOut = 1000, std::uint16_t pid = 0x1542)
    {
        // The log is cleared so that request checks see only what the download sends, not the
        // requests made while connecting.
        auto d = plugAndConnect(pid, dfuConfiguration(2, attributes, detachTimeOut, transferSize));
        d->log.clear();
        return d;
    }
};

// ---- Blocks -----------------------------------------------------------------

struct BlockCase {
    const char* name;
    std::size_t imageSize;
    std::uint16_t transferSize;
    std::size_t dataBlocks;
    std::uint16_t lastLength;
    // This is the wValue expected on the zero-length DNLOAD that ends the download; it follows the
    // last data block's number, modulo 65536.
    std::uint16_t endBlockNumber;
};

class DFUBlocks : public DFUDownload, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(DFUBlocks, NumbersBlocksAndDeliversTheImageWhole)
{
    const BlockCase& c = GetParam();
    auto d = dfu(TOLERANT, c.transferSize);
    const Bytes image = testImage(c.imageSize);
    GetStatus result;
    ASSERT_TRUE(device->writeImage(image.data(), static_cast<unsigned>(image.size()), result));
    EXPECT_EQ(d->received, image);

    // These are the DNLOAD requests in order; the extra one is the zero-length end of the
    // download.
    const auto blocks = d->dfuRequests(0x01);
    ASSERT_EQ(blocks.size(), c.dataBlocks + 1);
    for (std::size_t i = 0; i < c.dataBlocks; ++i) {
        ASSERT_EQ(blocks[i].setup.wValue, static_cast<std::uint16_t>(i)) << "block " << i;
        // Every block but the last carries a full wTransferSize, and the last carries what is
        // left.
        const std::uint16_t expected = i + 1 == c.dataBlocks ? c.lastLength : c.transferSize;
        ASSERT_EQ(blocks[i].setup.wLength, expected) << "block " << i;
    }
    EXPECT_EQ(blocks.back().setup.wValue, c.endBlockNumber);
    EXPECT_EQ(blocks.back().setup.wLength, 0);
    EXPECT_EQ(slept(), milliseconds(0));
}

// Worked counts: 357632 / 512 gives 698 full blocks plus 256 bytes, so 699 data blocks and an end
// block numbered 699. 357632 / 64 is exactly 5588. 65537 one-byte blocks use numbers 0 to 65535
// and then 0, so the end block gets 65537 mod 65536 = 1.
INSTANTIATE_TEST_SUITE_P(
    Table, DFUBlocks,
    ::testing::Values(BlockCase{"Short", 100, 512, 1, 100, 1}, BlockCase{"Exact", 1024, 512, 2, 512, 2},
                      BlockCase{"Image512", 357632, 512, 699, 256, 699},
                      BlockCase{"Image64", 357632, 64, 5588, 64, 5588},
                      // 65,537 blocks: the last data block is numbered 0 again.
                      BlockCase{"WrapPast65535", 65537, 1, 65537, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Busy polling -------------------------------------------------------------

TEST_F(DFUDownload, BusyAnswersWaitTheirPollTimeOutUpToOneSecond)
{
    // The expected wait is the poll timeout capped at 1000 ms: 300 waits 300 ms, while 5000 and
    // the 24-bit maximum 0xFFFFFF both wait 1000 ms.
    const std::pair<std::uint32_t, milliseconds> cases[] = {
        {0, milliseconds(0)},      {300, milliseconds(300)},      {1000, milliseconds(1000)},
        {5000, milliseconds(1000)}, {0xFFFFFF, milliseconds(1000)},
    };
    for (const auto& [poll, wait] : cases) {
        SCOPED_TRACE(poll);
        startOver();
        auto d = dfu(TOLERANT, 512);
        // The two busy answers (state 4) each put one wait before the next GETSTATUS, and the
        // third answer, state 5, lets the download go on. The polls therefore land at 0, at one
        // wait and at two waits.
        d->statusScript = {statusAnswer(0, poll, 4), statusAnswer(0, poll, 4), statusAnswer(0, poll, 5)};
        const Bytes image = testImage(512);
        GetStatus result;
        const milliseconds start = now();
        ASSERT_TRUE(device->writeImage(image.data(), 512, result));
        const auto polls = d->dfuRequests(0x03);
        ASSERT_GE(polls.size(), 3u);
        EXPECT_EQ(polls[0].at - start, milliseconds(0));
        EXPECT_EQ(polls[1].at - start, wait);
        EXPECT_EQ(polls[2].at - start, 2 * wait);
        EXPECT_EQ(slept(), 2 * wait);
    }
}

TEST_F(DFUDownload, BusyForSixtySecondsGivesUp)
{
    // 60 busy answers a second apart still end well; the 61st, 60 s after
    // the first, gives up.
    for (const int busyAnswers : {60, 61}) {
        SCOPED_TRACE(busyAnswers);
        startOver();
        auto d = dfu(TOLERANT, 512);
        // Each busy answer asks for 1000 ms, so after 60 of them 60 s have been slept.
        for (int i = 0; i < busyAnswers; ++i)
            d->statusScript.push_back(statusAnswer(0, 1000, 4));
        qxplatform::testing::LogCapture capture;
        const Bytes image = testImage(512);
        GetStatus result;
        const bool ok = device->writeImage(image.data(), 512, result);
        if (busyAnswers == 60) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(slept(), milliseconds(60'000));
            EXPECT_TRUE(traces(capture).empty());
        } else {
            EXPECT_FALSE(ok);
            // The failed result keeps the busy state the device last reported, together with
            // status 14.
            EXPECT_EQ(result.bStatus, 14);
            EXPECT_EQ(result.bState, 4);
            EXPECT_EQ(slept(), milliseconds(60'000));
            EXPECT_EQ(d->dfuRequests(0x03).size(), 61u);
            // The bound is hit on the first block, so neither further data nor the end block is
            // sent.
            EXPECT_EQ(d->dfuRequests(0x01).size(), 1u);   // no further block
            EXPECT_EQ(traces(capture),
                      (std::vector<std::pair<int, std::string>>{
                          errorTrace("DFUDevice: DFU_DNLOAD failed with status 0xe00002d6 (I/O Timeout)\n")}));
        }
    }
}

TEST_F(DFUDownload, BusyWithoutPollTimeOutOnAStandingClockStillEnds)
{
    // The virtual clock does not move while the device answers at once; each
    // busy answer still counts as a millisecond.
    auto d = dfu(TOLERANT, 512);
    // Every GETSTATUS (a class request to the interface, device-to-host) is answered busy with no
    // poll timeout, for as long as it is asked.
    d->hook = [](const Seen& s) -> std::optional<Answer> {
        if (s.setup.bmRequestType == 0xA1 && s.setup.bRequest == 0x03)
            return Answer{0, statusAnswer(0, 0, 4)};
        return std::nullopt;
    };
    qxplatform::testing::LogCapture capture;
    const Bytes image = testImage(512);
    GetStatus result;
    EXPECT_FALSE(device->writeImage(image.data(), 512, result));
    EXPECT_EQ(result.bStatus, 14);
    EXPECT_EQ(slept(), milliseconds(0));
    // Counted at one millisecond per answer, the 60,000 ms are used up by 60,000 answers, and the
    // 60,001st gives up without any real sleep.
    EXPECT_EQ(d->dfuRequests(0x03).size(), 60'001u);
    EXPECT_EQ(traces(capture).size(), 1u);
}

// ---- Manifestation, tolerant device ---------------------------------------------

TEST_F(DFUDownload, TolerantDeviceIsPolledOnceASecondThroughManifestation)
{
    auto d = dfu(TOLERANT, 512);
    // block 0, end block, then the answers of the manifestation: 7, 7, 2, and the deciding one.
    d->statusScript = {statusAnswer(0, 0, 5), statusAnswer(0, 0, 6), statusAnswer(0, 0, 7),
                       statusAnswer(0, 0, 7), statusAnswer(0, 0, 2), statusAnswer(0, 0, 2)};
    // GETSTATE answers 6 (manifest-sync), so the download goes on polling GETSTATUS until the
    // device leaves manifestation.
    d->stateScript = {6};
    const Bytes image = testImage(512);
    GetStatus result;
    ASSERT_TRUE(device->writeImage(image.data(), 512, result));
    EXPECT_EQ(result.bState, 2);

    const auto all = d->dfuRequests();
    // Timings are measured from the GETSTATE request, and every request after it must be a
    // GETSTATUS.
    auto getState = std::find_if(all.begin(), all.end(), [](const Seen& s) { return s.setup.bRequest == 0x05; });
    ASSERT_NE(getState, all.end());
    std::vector<milliseconds> after;
    for (auto it = getState + 1; it != all.end(); ++it) {
        EXPECT_EQ(it->setup.bRequest, 0x03);
        after.push_back(it->at - getState->at);
    }
    // Polls while the state is 7 come a second apart. The poll that first sees 2 is followed at
    // once by the deciding one, so the last two share the 2000 ms mark.
    EXPECT_EQ(after, (std::vector<milliseconds>{milliseconds(0), milliseconds(1000), milliseconds(2000),
                                                milliseconds(2000)}));
    EXPECT_EQ(slept(), milliseconds(2000));
}

TEST_F(DFUDownload, TolerantDeviceInManifestForTwoMinutesGivesUp)
{
    // The device leaves dfuMANIFEST with the 120th poll in one run, never in the other.
    for (const bool leaves : {true, false}) {
        SCOPED_TRACE(leaves);
        startOver();
        auto d = dfu(TOLERANT, 512);
        d->stateAfterEnd = 7;
        d->statusScript = {statusAnswer(0, 0, 5), statusAnswer(0, 0, 7)};
        // The end block's answer and these 119 make 120 answers of state 7, each followed by a
        // one-second wait. The next answer comes at 120 s and either leaves manifestation or meets
        // the bound.
        for (int i = 0; i < 119; ++i)
            d->statusScript.push_back(statusAnswer(0, 0, 7));
        d->statusScript.push_back(statusAnswer(0, 0, leaves ? 2 : 7));
        d->statusScript.push_back(statusAnswer(0, 0, 2));
        qxplatform::testing::LogCapture capture;
        const Bytes image = testImage(512);
        GetStatus result;
        const bool ok = device->writeImage(image.data(), 512, result);
        EXPECT_EQ(slept(), milliseconds(120'000));
        if (leaves) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(traces(capture).empty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(result.bStatus, 14);
            EXPECT_EQ(result.bState, 7);
            EXPECT_EQ(traces(capture),
                      (std::vector<std::pair<int, std::string>>{errorTrace(
                          "DFUDevice: DFU_GETSTATUS failed with status 0xe00002d6 (I/O Timeout)\n")}));
        }
    }
}

// ---- Manifestation, device that resets ----------------------------------------

class DFUResettingDevice : public DFUDownload {
protected:
    // The device leaves the bus when the download ends and, after `back`,
    // comes back as `returning` (or not at all).
    void leaveAfterDownload(const std::shared_ptr<ScriptedDFUDevice>& d, std::optional<milliseconds> back,
                            std::shared_ptr<ScriptedDFUDevice> returning)
    {
        // The device owns its hook, so the hook holds only a weak reference; a strong one would
        // keep the device alive through a cycle.
        std::weak_ptr<ScriptedDFUDevice> weak = d;
        d->stateAfterEnd = 7;
        d->hook = [weak, back, returning](const Seen& s) -> std::optional<Answer> {
            // Only GETSTATE sets off the reset, and returning nullopt lets the device give its
            // usual answer first.
            if (s.setup.bRequest != 0x05 || s.setup.bmRequestType != 0xA1)
                return std::nullopt;
            // Answers DFU_GETSTATE, then resets.
            usbsim::Clock::schedule(milliseconds(0), [weak] {
                // The device may already be gone by the time the scheduled call runs.
                if (auto self = weak.lock())
                    usbsim::Bus::instance().unplug(self);
            });
            // When there is no return time or no returning device, the device simply stays away.
            if (back && returning)
                usbsim::Clock::schedule(*back, [returning] { usbsim::Bus::instance().plug(returning); });
            return std::nullopt;
        };
    }

    std::shared_ptr<ScriptedDFUDevice> appModeDevice(std::uint16_t pid, std::string serial)
    {
        auto a = std::make_shared<ScriptedDFUDevice>();
        a->pid = pid;
        a->serial = std::move(serial);
        a->config = dfuConfiguration(1, 0x00, 1000, 512);
        // The fixture keeps the device alive for the whole test, whether or not it is ever plugged
        // in.
        returning_.push_back(a);
        return a;
    }

    std::vector<std::shared_ptr<ScriptedDFUDevice>> returning_;
};

TEST_F(DFUResettingDevice, FoundAgainAfterKScansAndReconnectedInApplicationMode)
{
    for (const int k : {1, 3}) {
        SCOPED_TRACE(k);
        startOver();
        // Attributes 0x00 mean not manifestation-tolerant, so after the download the device resets
        // instead of reporting on manifestation.
        auto d = dfu(0x00, 512, 1000);
        // A stranger with the application-mode product ID is on the bus all along.
        plug(0x1540, dfuConfiguration(1, 0, 0, 64), "SOMEONE-ELSE");
        auto back = appModeDevice(0x1540, "R7G2-000123");
        // The device is back at 5 s for k = 1 and at 25 s for k = 3. Scans come every 10 s, so it
        // is found by scan k at 10k seconds.
        leaveAfterDownload(d, milliseconds(10'000 * k - 5'000), back);
        // Counting starts here, so scans made while connecting are left out.
        qxplatform::testing::resetCallCounts();

        const Bytes image = testImage(1000);
        GetStatus result;
        const milliseconds start = now();
        ASSERT_TRUE(device->writeImage(image.data(), 1000, result));
        EXPECT_EQ(result.bStatus, 0);
        EXPECT_EQ(result.bState, 8);
        EXPECT_EQ(now() - start, milliseconds(10'000 * k));
        EXPECT_EQ(countScans(), static_cast<std::size_t>(k));
        EXPECT_TRUE(device->connected);
        EXPECT_EQ(device->mode, DFUDevice::APP);
        EXPECT_EQ(device->info.productID, 0x1540);
        EXPECT_EQ(device->info.serialNumber, "R7G2-000123");
        // The OS handle must point at the returned device's attachment, not at the stranger's with
        // the same product ID.
        EXPECT_EQ(qxplatform::testing::serviceAttachment(device->osHandle),
                  usbsim::Bus::instance().attachmentOf(back.get())->id);
        // Back in application mode already: nothing to send.
        back->log.clear();
        EXPECT_TRUE(device->returnToAPPMode());
        EXPECT_TRUE(back->log.empty());
        // The end of the download was the bare request: no status poll after it.
        const auto all = d->dfuRequests();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[all.size() - 2].setup.bRequest, 0x01);
        EXPECT_EQ(all[all.size() - 2].setup.wLength, 0);
        EXPECT_EQ(all.back().setup.bRequest, 0x05);
    }
}

TEST_F(DFUResettingDevice, GivesUpAfterTheDetachTimeOutCountedInSeconds)
{
    // Worked through with wDetachTimeOut 0: one scan follows the first 10 s wait, and the second
    // wait ends the attempt at 20 s. With 1000, the counts 0 to 1000 each get a wait and a scan,
    // making 101 scans, and the wait that brings the count to 1010 ends it at 1,020 s.
    const std::tuple<std::uint16_t, milliseconds, std::size_t> cases[] = {
        {0, milliseconds(20'000), 1},
        {1000, milliseconds(1'020'000), 101},
    };
    for (const auto& [detach, giveUp, scans] : cases) {
        SCOPED_TRACE(detach);
        startOver();
        auto d = dfu(0x00, 512, detach);
        // Back with another serial number only: never taken.
        leaveAfterDownload(d, milliseconds(1000), appModeDevice(0x1540, "R7G2-999999"));
        qxplatform::testing::resetCallCounts();
        const Bytes image = testImage(512);
        GetStatus result;
        const milliseconds start = now();
        EXPECT_FALSE(device->writeImage(image.data(), 512, result));
        EXPECT_EQ(result.bStatus, 14);
        EXPECT_EQ(now() - start, giveUp);
        EXPECT_EQ(countScans(), scans);
        EXPECT_FALSE(device->connected && device->mode == DFUDevice::APP);
    }
}

TEST_F(DFUResettingDevice, DeviceWhoseIdentityShowsAnotherProductIDIsNotTaken)
{
    // The scan matches on the registry's product ID; the identity read
    // through the device interface decides. Here that read yields no product
    // ID, so the device that came back with the right serial number is
    // refused all the same.
    auto d = dfu(0x00, 512, 0);
    auto back = appModeDevice(0x1540, "R7G2-000123");
    leaveAfterDownload(d, milliseconds(1000), back);
    // The fault is set at 2 s, after the device is back at 1 s and before the only scan at 10 s,
    // so it hits that device's identity read.
    usbsim::Clock::schedule(milliseconds(2000), [] {
        qxplatform::testing::injectFault("GetDeviceProduct", static_cast<std::int32_t>(0xE00002BC));
    });
    qxplatform::testing::resetCallCounts();
    const Bytes image = testImage(512);
    GetStatus result;
    EXPECT_FALSE(device->writeImage(image.data(), 512, result));
    EXPECT_EQ(result.bStatus, 14);
    EXPECT_EQ(countScans(), 1u);
    EXPECT_FALSE(device->connected && device->mode == DFUDevice::APP);
    // The device was reported and its serial number read: only the product ID refused it.
    EXPECT_TRUE(std::any_of(back->log.begin(), back->log.end(), [](const Seen& s) {
        // This is a standard GET_DESCRIPTOR request for string descriptor index 3.
        return s.setup.bmRequestType == 0x80 && s.setup.bRequest == 0x06 && s.setup.wValue == 0x0303;
    }));
}

TEST_F(DFUResettingDevice, NoFilterForTheApplicationModeIDMeansNoScan)
{
    // With the DFU-mode ID 0x7772, the returning 0x7770 device is never looked for, while the
    // detach count of 30 still runs its full course.
    auto d = dfu(0x00, 512, 30, 0x7772);
    leaveAfterDownload(d, milliseconds(1000), appModeDevice(0x7770, "R7G2-000123"));
    qxplatform::testing::resetCallCounts();
    const Bytes image = testImage(512);
    GetStatus result;
    const milliseconds start = now();
    EXPECT_FALSE(device->writeImage(image.data(), 512, result));
    EXPECT_EQ(result.bStatus, 14);
    EXPECT_EQ(now() - start, milliseconds(50'000));   // counts 0, 10, 20, 30, then 40 > 30
    EXPECT_EQ(countScans(), 0u);
}

// ---- The failure table ---------------------------------------------------------

struct FailureCase {
    std::string name;
    std::uint8_t attributes;
    std::function<void(ScriptedDFUDevice&)> script;
    bool expected;
    std::uint8_t bStatus;
    std::uint32_t bState;   // KEEP: not checked
    // These are the expected (level, message) pairs from the log capture, in order.
    std::vector<std::pair<int, std::string>> traces;
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DFUFailures : public DFUDownload, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DFUFailures, EndsAsTheTableSays)
{
    const FailureCase& c = GetParam();
    auto d = dfu(c.attributes, 512);
    // The script sets the device's answers first. The 1500-byte image then goes out as blocks of
    // 512, 512 and 476 bytes plus the zero-length end, which makes four DNLOADs.
    c.script(*d);
    qxplatform::testing::LogCapture capture;
    const Bytes image = testImage(1500);
    GetStatus result;
    EXPECT_EQ(device->writeImage(image.data(), 1500, result), c.expected);
    EXPECT_EQ(result.bStatus, c.bStatus);
    if (c.bState != KEEP) {
        EXPECT_EQ(result.bState, c.bState);
    }
    EXPECT_EQ(traces(capture), c.traces);
}

const std::string dnloadStalled = "DFUDevice: DFU_DNLOAD failed with status 0xe000404f (Pipe has stalled)\n";
const std::string getStatusStalled = "DFUDevice: DFU_GETSTATUS failed with status 0xe000404f (Pipe has stalled)\n";
const std::string getStateStalled = "DFUDevice: DFU_GETSTATE failed with status 0xe000404f (Pipe has stalled)\n";

std::function<void(ScriptedDFUDevice&)> states(std::deque<Bytes> statuses, std::deque<std::uint8_t> getState = {})
{
    // The deques are captured by value and copied into the device on each run, so every
    // instantiation starts from the full script.
    return [=](ScriptedDFUDevice& d) {
        d.statusScript = statuses;
        d.stateScript = getState;
    };
}

std::vector<FailureCase> failureCases()
{
    // Request counts for this image: DNLOAD 2 is the second block and GETSTATUS 1 answers block 0.
    // On a tolerant device GETSTATUS 4 follows the end block, so GETSTATUS 5 is the first one of
    // manifestation, and DNLOAD 4 is the bare end block. A 5-byte status answer is one short of
    // the 6 bytes GETSTATUS returns.
    std::vector<FailureCase> cases = {
        {"DnloadOfASecondBlockFails", TOLERANT, [](ScriptedDFUDevice& d) { d.hook = failNth(0x01, 2); }, false, 0,
         5, {errorTrace(dnloadStalled)}},
        {"GetStatusInsideABlockFails", TOLERANT, [](ScriptedDFUDevice& d) { d.hook = failNth(0x03, 1); }, false,
         0, 0, {errorTrace(getStatusStalled)}},
        {"ShortGetStatusInsideABlock", TOLERANT, states({Bytes{0, 0, 0, 0, 5}}), false, 0, 0,
         {errorTrace("DFUDevice: DFU_GETSTATUS failed with status 0x0 (success)\n")}},
        {"DeviceStatusErrVerify", TOLERANT, states({statusAnswer(0x07, 0, 10)}), false, 0x07, 10, {}},
        {"StateErrorWithStatusOK", TOLERANT, states({statusAnswer(0, 0, 10)}), false, 0, 10, {}},
        {"UnknownStateAfterABlock", TOLERANT, states({statusAnswer(0, 0, 0xC8)}), false, 0, 0xC8, {}},
        {"BareEndOfDownloadFails", 0x00, [](ScriptedDFUDevice& d) { d.hook = failNth(0x01, 4); }, false, 14,
         KEEP, {errorTrace(dnloadStalled)}},
        {"GetStateFailsEntirely", TOLERANT, [](ScriptedDFUDevice& d) { d.hook = failNth(0x05, 1); }, false, 14,
         KEEP, {errorTrace(getStateStalled)}},
        {"GetStatusFailsWhileManifesting", TOLERANT,
         [](ScriptedDFUDevice& d) {
             // GETSTATE answers 7, so the fifth GETSTATUS, the first one in manifestation, is the
             // one that stalls.
             d.stateScript = {7};
             d.hook = failNth(0x03, 5);
         },
         false, 14, KEEP, {errorTrace(getStatusStalled)}},
        {"FailedGetStatusInManifestSyncIsNotHeldAgainstTheDevice", TOLERANT,
         [](ScriptedDFUDevice& d) {
             // Here the stall falls in manifest-sync: it is logged, yet the download still ends
             // well with state 2.
             d.stateScript = {6};
             d.statusScript = {statusAnswer(0, 0, 5), statusAnswer(0, 0, 5), statusAnswer(0, 0, 5),
                               statusAnswer(0, 0, 6)};
             d.hook = failNth(0x03, 5);
         },
         true, 0, 2, {errorTrace(getStatusStalled)}},
        {"DeviceStatusWhileManifesting", TOLERANT,
         states({statusAnswer(0, 0, 5), statusAnswer(0, 0, 5), statusAnswer(0, 0, 5), statusAnswer(0, 0, 6),
                 statusAnswer(0x0A, 0, 10)},
                {6}),
         false, 0x0A, 10, {}},
        {"GetStateIdleThenStatusDecidesWell", TOLERANT, states({}, {2}), true, 0, 2, {}},
        {"GetStateIdleThenStatusDecidesBadly", TOLERANT,
         states({statusAnswer(0, 0, 5), statusAnswer(0, 0, 5), statusAnswer(0, 0, 5), statusAnswer(0, 0, 2),
                 statusAnswer(0x0E, 0, 10)},
                {2}),
         false, 0x0E, 10, {}},
        {"GetStateAppIdle", TOLERANT, states({}, {0}), true, 0, 0, {}},
        {"GetStateWaitReset", 0x00, states({}, {8}), true, 0, 8, {}},
    };
    // Any other GETSTATE answer ends the download with status 14 and no trace.
    for (const std::uint8_t bad : {1, 3, 4, 5, 9, 10, 11, 255})
        cases.push_back({"GetStateAnswers" + std::to_string(bad), TOLERANT, states({}, {bad}), false, 14, KEEP, {}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, DFUFailures, ::testing::ValuesIn(failureCases()),
                         [](const auto& info) { return info.param.name; });

// ---- Bad arguments and refused devices ----------------------------------------

TEST_F(DFUDownload, ArgumentModeAndTransferSizeAreTestedInThatOrder)
{
    const Bytes image = testImage(100);
    GetStatus result;
    {
    qxplatform::testing::LogCapture capture;

    // Not connected, mode None: the image test comes first.
    result.bStatus = 0x55;
    EXPECT_FALSE(device->writeImage(nullptr, 100, result));
    EXPECT_EQ(result.bStatus, 1);
    EXPECT_FALSE(device->writeImage(image.data(), 0, result));
    EXPECT_EQ(result.bStatus, 1);
    EXPECT_FALSE(device->writeImage(image.data(), 100, result));
    EXPECT_EQ(result.bStatus, 3);

    // The device is connected, but in application mode: it is refused with 3 before any request
    // reaches it.
    auto app = plugAndConnect(0x1540, dfuConfiguration(1, 0x0B, 1000, 512));
    app->log.clear();
    EXPECT_FALSE(device->writeImage(image.data(), 100, result));
    EXPECT_EQ(result.bStatus, 3);
    EXPECT_TRUE(app->log.empty());
    EXPECT_TRUE(traces(capture).empty());
    }

    // A transfer size of zero, and sizes of 8192 and above, are refused before any request goes
    // out.
    for (const std::uint16_t size : {0, 8192, 0xFFFF}) {
        SCOPED_TRACE(size);
        startOver();
        qxplatform::testing::LogCapture sizeCapture;
        auto d = dfu(TOLERANT, size);
        EXPECT_FALSE(device->writeImage(image.data(), 100, result));
        EXPECT_EQ(result.bStatus, 14);
        EXPECT_TRUE(d->log.empty());
        EXPECT_EQ(traces(sizeCapture), (std::vector<std::pair<int, std::string>>{warningTrace(
                                           "DFUDevice: Unsupported wTransferSize (" + std::to_string(size) + ")\n")}));
    }
}

TEST_F(DFUDownload, TracesAreBuiltOnlyForTheReportLevelAndGoWhereItSays)
{
    // At report level 3 the transfer-size warning is not even handed over
    // (the trace function would send it to the system log); at levels 0 and
    // 1 both messages go to standard error instead of the system log.
    namespace Logging = QX::HWIO::Logging;
    // The report level is a global. It is saved here and put back before the expectations run, so
    // later tests see the old level.
    const std::uint32_t saved = Logging::detail::__reportLevelAsUInt;
    const std::string warning = "DFUDevice: Unsupported wTransferSize (0)\n";
    const std::string error = "DFUDevice: DFU_ABORT failed with status 0xbadbabe (device not connected)\n";
    const std::tuple<std::uint32_t, std::vector<std::pair<int, std::string>>, std::string> cases[] = {
        {3, {errorTrace(error)}, ""},
        {2, {warningTrace(warning), errorTrace(error)}, ""},
        {1, {}, warning + error},
        {0, {}, warning + error},
    };
    const Bytes image = testImage(100);
    for (const auto& [level, logged, written] : cases) {
        SCOPED_TRACE(level);
        startOver();
        // A transfer size of 0 produces the warning.
        dfu(TOLERANT, 0);
        qxplatform::testing::LogCapture capture;
        Logging::detail::__reportLevelAsUInt = level;
        ::testing::internal::CaptureStderr();
        GetStatus result;
        EXPECT_FALSE(device->writeImage(image.data(), 100, result));
        // Disconnecting makes the abort fail, which produces the not-connected error line.
        device->disconnect();
        EXPECT_FALSE(device->sendDFUAbort());
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        Logging::detail::__reportLevelAsUInt = saved;
        EXPECT_EQ(traces(capture), logged);
        EXPECT_EQ(stderrText, written);
    }
}

TEST_F(DFUDownload, DeviceThatVanishesBetweenTwoBlocks)
{
    auto d = dfu(TOLERANT, 512);
    std::weak_ptr<ScriptedDFUDevice> weak = d;
    // The first GETSTATUS schedules an unplug, so the device is gone before the second block.
    d->hook = [weak](const Seen& s) -> std::optional<Answer> {
        if (s.setup.bRequest == 0x03 && s.setup.bmRequestType == 0xA1)
            usbsim::Clock::schedule(milliseconds(0), [weak] {
                if (auto self = weak.lock())
                    usbsim::Bus::instance().unplug(self);
            });
        return std::nullopt;
    };
    qxplatform::testing::LogCapture capture;
    const Bytes image = testImage(2048);
    GetStatus result;
    EXPECT_FALSE(device->writeImage(image.data(), 2048, result));
    // The failing second DNLOAD never reaches the device's log.
    EXPECT_EQ(d->dfuRequests(0x01).size(), 1u);
    EXPECT_EQ(traces(capture),
              (std::vector<std::pair<int, std::string>>{
                  errorTrace("DFUDevice: DFU_DNLOAD failed with status 0xe00002c0 (no such device)\n")}));
}

TEST_F(DFUDownload, BlockLongerThanThePayloadIsRefused)
{
    auto d = dfu(TOLERANT, 512);
    QX::HWIO::DFUClient::Payload payload;
    payload.wBlockNum = 0;
    // The length is one past 8192, and writeDFUData refuses it before sending anything.
    payload.wLength = 8193;
    GetStatus status;
    EXPECT_FALSE(device->writeDFUData(payload, status));
    EXPECT_TRUE(d->log.empty());
}

} // namespace
} // namespace dfutest
