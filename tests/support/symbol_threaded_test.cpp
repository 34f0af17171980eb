// Interning from several threads at once: every thread gets the same record
// for the same text, and no text is recorded twice.
#include "support/symbol/symbol.h"
#include "support/symbol/symbol_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

TEST(SymbolThreaded, ConcurrentInterningAgreesOnOneRecordPerText)
{
    constexpr int kThreads = 4;
    constexpr int kTexts = 300;
    std::vector<std::vector<const void*>> seen(kThreads, std::vector<const void*>(kTexts));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kTexts; ++i) {
                // Each thread walks the texts in its own order.
                const int n = (i * 7 + t * 53) % kTexts;  // 7 and 300 share no factor
                const std::string text = "concurrent-" + std::to_string(n);
                seen[t][n] = qx::symbol(text).data();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < kTexts; ++i)
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]) << i;

    auto all = qx::testing::symbol_table_contents();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}
