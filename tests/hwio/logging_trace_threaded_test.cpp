// Two threads tracing at once: each message reaches the stream whole.
#include "hwio/Logging.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

namespace Logging = QX::HWIO::Logging;

namespace {

TEST(TraceThreads, MessagesNeverMix)
{
    std::ostringstream stream;
    std::ostream* const saved = Logging::destinationStream[0];
    const std::uint32_t savedLevel = Logging::detail::__reportLevelAsUInt;
    // Report level 0 routes messages to destinationStream[0], here the shared string stream.
    Logging::destinationStream[0] = &stream;
    Logging::detail::__reportLevelAsUInt = 0;

    constexpr int kMessages = 500;
    const std::string a(100, 'a');
    const std::string b(100, 'b');
    // kMessages is a constant expression, so the lambda uses it without capturing anything.
    auto writer = [](const std::string& text) {
        for (int i = 0; i < kMessages; ++i)
            Logging::detail::__trace__msg(Logging::Error, "%s\n", text.c_str());
    };
    std::thread first(writer, std::cref(a));
    std::thread second(writer, std::cref(b));
    first.join();
    second.join();

    // The globals are restored only after both joins, so no thread can still be writing to the
    // local stream.
    Logging::destinationStream[0] = saved;
    Logging::detail::__reportLevelAsUInt = savedLevel;

    std::istringstream lines(stream.str());
    int countA = 0;
    int countB = 0;
    for (std::string line; std::getline(lines, line);) {
        // A message broken by the other thread's text would give a line that is neither all 'a'
        // nor all 'b'.
        ASSERT_TRUE(line == a || line == b) << line;
        (line == a ? countA : countB)++;
    }
    // Exactly 500 whole lines of each kind show that no message was lost or split across lines.
    EXPECT_EQ(countA, kMessages);
    EXPECT_EQ(countB, kMessages);
}

} // namespace
