#pragma once
#include <qxplatform/testing.h>

#include <gtest/gtest.h>

namespace hwiotest {

// Base of tests that must leave the stand-in's object counts where they
// found them. The counts are taken before, and compared after, every member
// of the derived fixture.
class LeakCheckedTest : public ::testing::Test {
protected:
    ~LeakCheckedTest() override
    {
        const auto after = qxplatform::testing::liveObjects();
        EXPECT_TRUE(m_before.sameLeakableAs(after))
            << qxplatform::testing::describeDifference(m_before, after);
    }

private:
    qxplatform::testing::ObjectCounts m_before = qxplatform::testing::liveObjects();
};

} // namespace hwiotest
