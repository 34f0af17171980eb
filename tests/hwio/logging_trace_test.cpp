// Where trace messages go: a stream chosen by the report level, or the
// system log by the message's level.
#include "hwio/Logging.h"

#include <asl.h>
#include <qxplatform/testing.h>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace Logging = QX::HWIO::Logging;
using Logging::detail::__reportLevelAsUInt;
using Logging::detail::__trace__msg;
namespace qt = qxplatform::testing;

namespace {

// Each test sets the process-wide report level through traceAt; the fixture puts the starting
// value back.
class Trace : public ::testing::Test {
protected:
    // The destructor restores the level even when an ASSERT ended the test early.
    ~Trace() override { __reportLevelAsUInt = m_savedLevel; }

    // Traces at the given report level; gives what reached standard error.
    template <typename... Args>
    std::string traceAt(unsigned reportLevel, Logging::Level level, const char* format, Args... args)
    {
        __reportLevelAsUInt = reportLevel;
        // gtest's capture redirects standard error's descriptor, so stream writes to std::cerr are
        // caught along with raw writes.
        testing::internal::CaptureStderr();
        __trace__msg(level, format, args...);
        return testing::internal::GetCapturedStderr();
    }

private:
    // Initialized at construction, before any test body changes the level.
    std::uint32_t m_savedLevel = __reportLevelAsUInt;
};

TEST_F(Trace, SettingsBeforeMain)
{
    // The defaults are report level 2; streams 0 and 1 go to standard error and streams 2 and 3
    // are empty.
    EXPECT_EQ(__reportLevelAsUInt, 2u);
    EXPECT_EQ(Logging::destinationStream[0], &std::cerr);
    EXPECT_EQ(Logging::destinationStream[1], &std::cerr);
    EXPECT_EQ(Logging::destinationStream[2], nullptr);
    EXPECT_EQ(Logging::destinationStream[3], nullptr);
    EXPECT_TRUE(Logging::allowedCategories.empty());
    EXPECT_FALSE(Logging::allowedCategories.contains("FX2Device"));
    EXPECT_EQ(static_cast<int>(Logging::Debug), 0);
    EXPECT_EQ(static_cast<int>(Logging::Info), 1);
    EXPECT_EQ(static_cast<int>(Logging::Warning), 2);
    EXPECT_EQ(static_cast<int>(Logging::Error), 3);
}

TEST_F(Trace, SystemLogTakesErrorsAsCriticalAndWarningsAsErrors)
{
    // Report levels 2 and 3 have no stream, so errors and warnings go to the system log and
    // nothing reaches standard error.
    for (unsigned reportLevel : {2u, 3u}) {
        // The capture is created inside the loop, so each report level's records are counted
        // apart.
        qt::LogCapture capture;
        EXPECT_EQ(traceAt(reportLevel, Logging::Error, "%s: DFU_ABORT failed with status 0x%x (%s)\n",
                          "DFUDevice", 0xE000404Fu, "Pipe has stalled"),
                  "");
        EXPECT_EQ(traceAt(reportLevel, Logging::Warning, "%s: Unsupported wTransferSize (%d)\n", "DFUDevice", 0),
                  "");
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 2u) << "report level " << reportLevel;
        EXPECT_EQ(records[0].level, ASL_LEVEL_CRIT);
        // The system log receives the text after formatting, with %x giving lowercase hex digits.
        EXPECT_EQ(records[0].message, "DFUDevice: DFU_ABORT failed with status 0xe000404f (Pipe has stalled)\n");
        EXPECT_EQ(records[1].level, ASL_LEVEL_ERR);
        EXPECT_EQ(records[1].message, "DFUDevice: Unsupported wTransferSize (0)\n");
    }
}

// With no stream, Debug and Info messages go neither to standard error nor to the system log.
TEST_F(Trace, InfoAndDebugWithoutAStreamAreDropped)
{
    qt::LogCapture capture;
    for (unsigned reportLevel : {2u, 3u})
        for (Logging::Level level : {Logging::Debug, Logging::Info})
            EXPECT_EQ(traceAt(reportLevel, level, "%s: dropped %d\n", "FX2Device", 1), "");
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(Trace, LowReportLevelsWriteToStandardErrorOnly)
{
    qt::LogCapture capture;
    // Report levels 0 and 1 both map to standard error, and the system log gets nothing even for
    // errors.
    for (unsigned reportLevel : {0u, 1u}) {
        EXPECT_EQ(traceAt(reportLevel, Logging::Error, "%s: %s failed with status 0x%x\n", "DFUDevice",
                          "DFU_DNLOAD", 0xE0004051u),
                  "DFUDevice: DFU_DNLOAD failed with status 0xe0004051\n");
        // No line end of its own.
        EXPECT_EQ(traceAt(reportLevel, Logging::Debug, "no newline %d", 7), "no newline 7");
    }
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(Trace, StreamMessagesAreCutTo1023Characters)
{
    const std::string longText(2000, 'x');
    for (unsigned reportLevel : {0u, 1u}) {
        const std::string written = traceAt(reportLevel, Logging::Warning, "%s|%s\n", "head", longText.c_str());
        // "head|", 2000 characters and a newline make 2006 characters, cut to 1023. The newline is
        // lost, so the last character is 'x'.
        ASSERT_EQ(written.size(), 1023u);
        EXPECT_EQ(written.substr(0, 5), "head|");
        EXPECT_EQ(written.back(), 'x');
    }
    const std::string exact(1023, 'y');
    // Exactly 1023 characters pass whole, so the cut starts only beyond that.
    EXPECT_EQ(traceAt(0, Logging::Error, "%s", exact.c_str()), exact);
}

TEST_F(Trace, SystemLogPathSetsNoLengthOfItsOwn)
{
    qt::LogCapture capture;
    const std::string longText(3000, 'z');
    EXPECT_EQ(traceAt(2, Logging::Error, "%s\n", longText.c_str()), "");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    // 3000 characters plus the newline reach the system log uncut.
    EXPECT_EQ(records[0].message.size(), 3001u);
}

TEST_F(Trace, WritesToTheStreamOfTheTable)
{
    std::ostringstream stream;
    std::ostream* const saved = Logging::destinationStream[1];
    Logging::destinationStream[1] = &stream;
    // The report level picks the table entry, so an Info message at level 1 goes to the replaced
    // stream and standard error stays empty.
    EXPECT_EQ(traceAt(1, Logging::Info, "%s: timed out %d times -> gave up\n", "FX2Device", 3), "");
    Logging::destinationStream[1] = saved;
    EXPECT_EQ(stream.str(), "FX2Device: timed out 3 times -> gave up\n");
}

} // namespace
