#pragma once
// The platform's time service. Every wait of the device library and of the
// update worker goes through here, so that the simulated bus can run the same
// code on a virtual clock. In the application the clock is real.
#include <chrono>

namespace qxplatform {

// A plain sleep of the calling thread; never an interruption point.
void sleepFor(std::chrono::milliseconds duration);

// A sleep that is an interruption point of boost::thread (it throws
// boost::thread_interrupted when the thread's interruption is requested before
// or during the wait), on the real or the virtual clock alike.
void interruptibleSleepFor(std::chrono::milliseconds duration);

// Milliseconds since an arbitrary fixed origin, on the clock in force.
std::chrono::milliseconds now();

} // namespace qxplatform
