#pragma once
// The leak check of the fuzz targets, which run without the test framework:
// an input that leaves platform objects behind stops the run, naming them.
#include <qxplatform/testing.h>

#include <cstdio>
#include <cstdlib>

namespace hwiotest {

// Runs body and aborts when the stand-in's object counts differ after it.
template <typename Body>
void abortOnObjectsLeft(Body&& body)
{
    const auto before = qxplatform::testing::liveObjects();
    body();
    const auto after = qxplatform::testing::liveObjects();
    if (!before.sameLeakableAs(after)) {
        std::fprintf(stderr, "objects left behind: %s\n",
                     qxplatform::testing::describeDifference(before, after).c_str());
        std::abort();
    }
}

} // namespace hwiotest
