// QX_SIMULATED_DEVICE: what a person may write, and what is refused.
#include "usbsim/simulated_device_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

using namespace usbsim;

namespace {

// Each accepted text is parsed and all four settings are compared. The empty text gives the
// defaults: revision 0x0031, serial R7G2-000001, all three attribute bits and transfer size 512.
// Every other case differs from these only where its keys say. A dotted revision packs as first<<8
// | second<<4 | third, so 0.3.1 gives 0x0031, 1.0.0 gives 0x0100, and 255.15.15 reaches 0xFFFF,
// the same as the hex form.
TEST(SimEnvironment, GoodValues)
{
    struct Case {
        const char* text;
        std::uint16_t revision;
        const char* serial;
        std::uint8_t attributes;
        std::uint16_t transferSize;
    };
    // The default attributes. manifestation=reset clears manifestationTolerant, and
    // detach=vendor-reset clears willDetach.
    const std::uint8_t all = dfu::canDownload | dfu::manifestationTolerant | dfu::willDetach;
    // Spaces around keys and values and a trailing comma are accepted, and transfer-size may be 0.
    const Case cases[] = {
        {"", 0x0031, "R7G2-000001", all, 512},
        {"revision=0.3.1,serial=R7G2-000123,manifestation=reset", 0x0031, "R7G2-000123",
         dfu::canDownload | dfu::willDetach, 512},
        {"revision=0x0031", 0x0031, "R7G2-000001", all, 512},
        {"revision=0XFFFF", 0xFFFF, "R7G2-000001", all, 512},
        {"revision=255.15.15", 0xFFFF, "R7G2-000001", all, 512},
        {"revision=1.0.0", 0x0100, "R7G2-000001", all, 512},
        {" detach = vendor-reset , manifestation=tolerant ,", 0x0031, "R7G2-000001",
         dfu::canDownload | dfu::manifestationTolerant, 512},
        {"transfer-size=0", 0x0031, "R7G2-000001", all, 0},
        {"transfer-size=8192", 0x0031, "R7G2-000001", all, 8192},
        {"detach=will-detach,transfer-size=64", 0x0031, "R7G2-000001", all, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = parseSimulatedDevice(c.text);
        // ASSERT so that a refused text ends the case before config is dereferenced, with the
        // parser's message attached.
        ASSERT_TRUE(r.config) << r.error;
        EXPECT_EQ(r.config->settings.revision, c.revision);
        EXPECT_EQ(r.config->settings.serialNumber, c.serial);
        EXPECT_EQ(r.config->settings.attributes, c.attributes);
        EXPECT_EQ(r.config->settings.transferSize, c.transferSize);
    }
}

// The key fault may repeat, unlike revision or serial, and each value switches on one fault.
TEST(SimEnvironment, Faults)
{
    const auto r = parseSimulatedDevice(
        "serial=ABC,fault=never-returns,fault=returns-other-serial,fault=returns-without-dfu,"
        "fault=stays-busy,fault=manifestation-never-returns,fault=vanishes-at-block:7,"
        "fault=block-fails:3,fault=detach-refused");
    ASSERT_TRUE(r.config) << r.error;
    const auto& f = r.config->faults;
    EXPECT_TRUE(f.afterDetach.never);
    // returns-other-serial derives the returning serial from the configured one: "ABC" comes back
    // as "ABC-X".
    EXPECT_EQ(f.afterDetach.serialNumber, "ABC-X");
    EXPECT_TRUE(f.afterDetach.withoutDfuInterface);
    EXPECT_TRUE(f.staysBusy);
    EXPECT_TRUE(f.afterManifestation.never);
    EXPECT_EQ(f.vanishAfterBlock, 7);
    // The three request faults are block-fails and the two forms of detach-refused; the dnload
    // fault comes first.
    ASSERT_EQ(r.config->requestFaults.size(), 3u);
    EXPECT_EQ(r.config->requestFaults[0].bRequest, dfu::dnload);
    EXPECT_EQ(r.config->requestFaults[0].occurrence, 4u);   // block 3 is the fourth DFU_DNLOAD

    // The parsed device refuses the detach in both forms.
    auto dev = makeSimulatedDevice(*r.config);
    std::uint32_t done = 0;
    // Setup fields in order: bmRequestType, bRequest, wValue, wIndex, wLength. With no data stage,
    // a null buffer is passed.
    EXPECT_EQ(dev->controlRequest({0x21, dfu::detach, 1000, 2, 0}, nullptr, done, 0), ioreturn::pipeStalled);
    EXPECT_EQ(dev->controlRequest({0x21, dfu::resetIntoDfu, 0, 2, 0}, nullptr, done, 0), ioreturn::pipeStalled);
}

// Every refused text yields no config and a single printable-ASCII line that starts with the
// variable's name and quotes the offending key. The revision cases cover too few parts, a middle
// part over 15, a first part over 255, hex over 16 bits, and empty or signed values. The remaining
// cases cover a key without '=', a key given twice, and control or non-ASCII bytes, which appear
// as uppercase \xHH escapes.
TEST(SimEnvironment, BadValuesNameTheKey)
{
    struct Case {
        const char* text;
        const char* mentions;
    };
    const Case cases[] = {
        {"revision=0.3", "\"revision\""},
        {"revision=0.16.0", "\"revision\""},
        {"revision=256.0.0", "\"revision\""},
        {"revision=0x10000", "\"revision\""},
        {"revision=0x", "\"revision\""},
        {"revision=-1.0.0", "\"revision\""},
        {"revision=", "\"revision\""},
        {"serial=", "\"serial\""},
        {"serial=has space", "\"serial\""},
        {"manifestation=sometimes", "\"manifestation\""},
        {"detach=yes", "\"detach\""},
        {"transfer-size=65536", "\"transfer-size\""},
        {"transfer-size=12k", "\"transfer-size\""},
        {"fault=explodes", "\"fault\""},
        {"fault=block-fails:", "\"fault\""},
        {"fault=vanishes-at-block:70000", "\"fault\""},
        {"colour=red", "\"colour\""},
        {"revision", "\"revision\""},
        {"revision=0.3.1,revision=0.3.2", "\"revision\""},
        {"serial=R7G2\n-000123", "\"serial\""},   // shown as \x0A, still one line
        {"colo\nur=red", "\"colo\\x0Aur\""},
        {"revision\r", "\"revision\\x0D\""},
        {"serial=caf\xE9", "\"caf\\xE9\""},   // not UTF-8: shown as \xE9, the line stays valid text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = parseSimulatedDevice(c.text);
        EXPECT_FALSE(r.config);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find_first_of("\n\r"), std::string::npos) << "one line";
        EXPECT_TRUE(std::all_of(r.error.begin(), r.error.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7E; }))
            << "printable ASCII only";
        // rfind from position 0 matches only at the start, so this checks a prefix.
        EXPECT_EQ(r.error.rfind("QX_SIMULATED_DEVICE: ", 0), 0u);
    }
    // Besides naming the key, messages state what form is accepted or that a key may appear only
    // once.
    EXPECT_NE(parseSimulatedDevice("revision=0.3").error.find("0.3.1"), std::string::npos)
        << "says what is allowed";
    EXPECT_NE(parseSimulatedDevice("serial=A,serial=B").error.find("allowed once"), std::string::npos)
        << "says what is allowed";

    // A value at the limit is shown whole; a longer one only up to the limit, marked as cut.
    const std::string atLimit(maxEchoedLength, '7');
    EXPECT_NE(parseSimulatedDevice("revision=" + atLimit).error.find("\"" + atLimit + "\" for key"), std::string::npos);
    // The error keeps only the first maxEchoedLength characters of the 100000-character value,
    // followed by "...". The size bound proves the rest was dropped.
    const auto huge = parseSimulatedDevice("revision=" + std::string(100'000, '7')).error;
    EXPECT_NE(huge.find("\"" + atLimit + "...\" for key \"revision\""), std::string::npos) << huge;
    EXPECT_LT(huge.size(), 400u);
}

// environmentDevice reflects the variable as it was read before main.
TEST(SimEnvironment, UnsetMeansAnEmptyBus)
{
    // The test runs without the variable: nothing was plugged before main.
    EXPECT_EQ(environmentDevice(), nullptr);
}

// A malformed value stops the program before main with exit code 2.
TEST(SimEnvironmentDeathTest, MalformedValueExitsWithCode2)
{
    // The threadsafe style runs the statement in a freshly started child. There execl restarts
    // this binary with the bad value set, so the parse before main fails and the process exits
    // with code 2 and the message. _Exit(99) runs only if execl returns, and that code would fail
    // the expectation.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QX_SIMULATED_DEVICE", "revision=banana", 1);
            execl("/proc/self/exe", "sim_environment_test", "--gtest_list_tests", static_cast<char*>(nullptr));
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(2), "QX_SIMULATED_DEVICE: bad value \"banana\" for key \"revision\"");
}

} // namespace
