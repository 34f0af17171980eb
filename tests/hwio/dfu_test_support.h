#pragma once
// The fixture of the DFU tests: virtual time, an empty bus, the stand-in's
// object counts checked on the way out, and connecting a DFUDevice through a
// one-shot scan as the updater does.
#include "dfu_connect.h"
#include "dfu_scripted_device.h"

#include "hwio/DFUDevice.h"

#include <qxplatform/testing.h>

#include "usbsim/bus.h"
#include "usbsim/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dfutest {

using std::chrono::milliseconds;
using QX::HWIO::DFUDevice;

// The texts that reached the system log while the capture was alive, with
// the ASL level they carried (2 critical for Error, 3 error for Warning).
inline std::vector<std::pair<int, std::string>> traces(const qxplatform::testing::LogCapture& capture)
{
    std::vector<std::pair<int, std::string>> out;
    for (const auto& r : capture.records())
        out.emplace_back(r.level, r.message);
    return out;
}

inline std::pair<int, std::string> errorTrace(const std::string& message) { return {2, message}; }
inline std::pair<int, std::string> warningTrace(const std::string& message) { return {3, message}; }

class DFUFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        usbsim::Clock::useVirtual();
        usbsim::Bus::instance().unplugAll();
        before_ = qxplatform::testing::liveObjects();
        device = std::make_unique<DFUDevice>();
    }

    void TearDown() override
    {
        device.reset();
        usbsim::Bus::instance().unplugAll();
        usbsim::Clock::useVirtual();   // drops events that still hold devices
        plugged_.clear();
        faults_.reset();
        const auto after = qxplatform::testing::liveObjects();
        EXPECT_TRUE(before_.sameLeakableAs(after))
            << qxplatform::testing::describeDifference(before_, after);
        usbsim::Clock::useReal();
    }

    // A fresh device object on an empty bus and a fresh virtual clock, for a
    // test that runs several cases in turn.
    void startOver()
    {
        usbsim::Bus::instance().unplugAll();
        device = std::make_unique<DFUDevice>();
        usbsim::Clock::useVirtual();
    }

    // A scripted device with the given IDs and configuration, plugged now.
    std::shared_ptr<ScriptedDFUDevice> plug(std::uint16_t pid, Bytes config,
                                            std::string serial = "R7G2-000123")
    {
        auto d = std::make_shared<ScriptedDFUDevice>();
        d->pid = pid;
        d->config = std::move(config);
        d->serial = std::move(serial);
        usbsim::Bus::instance().plug(d);
        plugged_.push_back(d);
        return d;
    }

    // Plugs a DFU-mode device and connects the fixture's device to it.
    std::shared_ptr<ScriptedDFUDevice> plugAndConnect(std::uint16_t pid, Bytes config,
                                                      std::string serial = "R7G2-000123")
    {
        auto d = plug(pid, std::move(config), std::move(serial));
        connectByScan(*device, d->vid, pid);
        EXPECT_TRUE(device->connected);
        return d;
    }

    static milliseconds now() { return usbsim::Clock::now(); }
    static milliseconds slept() { return usbsim::Clock::sleptVirtual(); }

    std::unique_ptr<DFUDevice> device;
    std::unique_ptr<qxplatform::testing::ScopedFaults> faults_ =
        std::make_unique<qxplatform::testing::ScopedFaults>();

private:
    qxplatform::testing::ObjectCounts before_;
    std::vector<std::shared_ptr<ScriptedDFUDevice>> plugged_;
};

} // namespace dfutest
