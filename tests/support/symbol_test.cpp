// Interned symbols: one record per distinct text, texts as exact byte runs,
// head insertion within a bucket, and an arena that goes on past its buffer.
#include "support/symbol/CityHash.h"
#include "support/symbol/symbol.h"
#include "support/symbol/symbol_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::size_t bucketOf(const std::string& text)
{
    // This mirrors the table's bucket choice, the low bits of CityHash64 of the text, which equals
    // the hash modulo kSymbolBucketCount only when that count is a power of two.
    return CityHash64(text.data(), text.size()) & (qx::testing::kSymbolBucketCount - 1);
}

std::size_t recordsWithText(const std::string& text)
{
    std::size_t n = 0;
    // Each match adds one (true converts to 1), so duplicate records with the same text would
    // count above one.
    for (const auto& t : qx::testing::symbol_bucket(bucketOf(text)))
        n += t == text;
    return n;
}

} // namespace

TEST(Symbol, EqualTextsShareOneRecord)
{
    const qx::symbol a("gp", 2);
    const std::string copy = "gp";
    const qx::symbol b(copy.data(), copy.size());
    EXPECT_EQ(a, b);
    // Equal data() pointers show that both handles share one record, which is more than comparing
    // equal.
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(recordsWithText("gp"), 1u);
    EXPECT_EQ(a.text(), "gp");
    EXPECT_EQ(a.hash(), CityHash64("gp", 2));
}

TEST(Symbol, LengthAndEveryByteDecide)
{
    const qx::symbol gp("gp", 2);
    const qx::symbol tracker("gp.resource.tracker", 19);
    // Only the given length is read, so the first two bytes of the longer literal intern as the
    // same symbol as "gp".
    const qx::symbol prefix("gp.resource.tracker", 2);  // the first two bytes only
    EXPECT_NE(gp, tracker);
    EXPECT_EQ(prefix, gp);

    const char withZero1[] = {'a', '\0', 'b'};
    const char withZero2[] = {'a', '\0', 'c'};
    const qx::symbol z1(withZero1, 3);
    const qx::symbol z2(withZero2, 3);
    const qx::symbol shortA(withZero1, 1);
    const qx::symbol zeroEnded(withZero1, 2);
    EXPECT_NE(z1, z2);
    // "a" with length 1 and "a\0" with length 2 differ, so a trailing zero byte counts as text.
    EXPECT_NE(shortA, zeroEnded);
    EXPECT_NE(z1, shortA);
    EXPECT_EQ(z1.text(), std::string(withZero1, 3));
    EXPECT_EQ(zeroEnded.text().size(), 2u);
}

TEST(Symbol, TheEmptyTextIsASymbolOfItsOwn)
{
    const qx::symbol empty1("", 0);
    const qx::symbol empty2(nullptr, 0);
    const qx::symbol zeroByte("\0", 1);
    EXPECT_EQ(empty1, empty2);
    EXPECT_NE(empty1, zeroByte);
    EXPECT_TRUE(empty1.text().empty());
    // The empty text hashes to CityHash64 of zero bytes, the same constant as the length-0 known
    // answer.
    EXPECT_EQ(empty1.hash(), 0x9ae16a3b2f90404fULL);
}

TEST(Symbol, ALaterTextGoesInFrontOfItsBucket)
{
    // Find two fresh texts that share a bucket.
    std::vector<std::string> byBucket(qx::testing::kSymbolBucketCount);
    std::string first, second;
    // At most kSymbolBucketCount + 1 probes are needed before two texts share a bucket, and the
    // probe texts must not have been interned before.
    for (int i = 0; second.empty(); ++i) {
        std::string text = "bucket-probe-" + std::to_string(i);
        std::string& seen = byBucket[bucketOf(text)];
        if (seen.empty())
            seen = text;
        else {
            first = seen;
            second = text;
        }
    }
    const std::size_t bucket = bucketOf(first);
    // Counting the existing records first lets the test tolerate symbols that earlier tests left
    // in this bucket.
    const std::size_t before = qx::testing::symbol_bucket(bucket).size();

    const qx::symbol a(first);
    const qx::symbol b(second);
    EXPECT_NE(a, b);
    const auto texts = qx::testing::symbol_bucket(bucket);
    ASSERT_EQ(texts.size(), before + 2);
    // The later text sits at index 0, so a new record is linked at the head of its bucket.
    EXPECT_EQ(texts[0], second);
    EXPECT_EQ(texts[1], first);
    // Interning again changes nothing.
    EXPECT_EQ(qx::symbol(first), a);
    // Interning an existing text again must leave the bucket's contents and order unchanged.
    EXPECT_EQ(qx::testing::symbol_bucket(bucket), texts);
}

TEST(Symbol, TheArenaGoesOnPastItsBufferAndEarlyHandlesStayValid)
{
    const qx::symbol early("early-symbol", 12);
    // The first symbols are expected to land in the static buffer.
    EXPECT_TRUE(qx::testing::symbol_in_static_buffer(early.data()));

    // Each record takes 64 bytes and each of these texts a block of its own:
    // far more than the static buffer holds.
    std::vector<qx::symbol> many;
    bool reachedUpstream = false;
    for (int i = 0; i < 1500; ++i) {
        const std::string text = "arena-filler-with-a-text-longer-than-the-in-place-storage-" + std::to_string(i);
        many.emplace_back(text);
        // The |= records whether any record was placed outside the static buffer.
        reachedUpstream |= !qx::testing::symbol_in_static_buffer(many.back().data());
    }
    EXPECT_TRUE(reachedUpstream);

    // The early handle still reads its text after the arena grows, so records are never moved.
    EXPECT_EQ(early.text(), "early-symbol");
    EXPECT_EQ(qx::symbol("early-symbol", 12), early);
    for (int i = 0; i < 1500; ++i) {
        const std::string text = "arena-filler-with-a-text-longer-than-the-in-place-storage-" + std::to_string(i);
        ASSERT_EQ(many[i].text(), text);
        ASSERT_EQ(qx::symbol(text), many[i]);
    }
}

TEST(Symbol, HandlesHaveAStrictOrder)
{
    const qx::symbol a("order-a", 7);
    const qx::symbol b("order-b", 7);
    // For distinct symbols exactly one of a<b and b<a holds, and a<a is false.
    EXPECT_TRUE((a < b) != (b < a));
    EXPECT_FALSE(a < a);
}
