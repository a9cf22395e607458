// The fixture of quelb-flash's tests: simulated bootloaders on real
// pseudo-terminals published in a temporary port tree, image files, and
// the command line run in-process with what it printed.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/port_tree.h"
#include "tests/support/program_run.h"
#include "tests/support/test_image.h"
#include "tools/devsim/simulator.h"
#include "tools/flash/cli.h"
#include "tools/flash/exit_codes.h"

namespace quelb::flash {

using Bytes = std::vector<std::uint8_t>;
using devsim::Simulator;
using devsim::SimulatorOptions;

using quelb::testing::MakeImage;

// A test starts its simulators first, then calls `Run`, and afterwards reads `out`, `err` and the
// simulators' reports.
class FlashSession : public ::testing::Test {
protected:
    // Directory and port always replace those in `options`. Each simulator has its own allocation,
    // so the returned reference survives growth of `sims`, but not `sims.clear()`. `EXPECT_TRUE`
    // is needed because `ASSERT_TRUE` can't be used in a function that returns a value.
    Simulator& StartSimulator(SimulatorOptions options, int port = 1) {
        options.linkDirectory = links;
        options.port = port;
        sims.push_back(std::make_unique<Simulator>(std::move(options)));
        EXPECT_TRUE(sims.back()->Start()) << sims.back()->Error();
        return *sims.back();
    }

    std::string WriteImage(const Bytes& image, const std::string& name = "image.bin") {
        const std::string path = tree.Path() + "/" + name;
        quelb::testing::WriteBytes(path, image);
        return path;
    }

    // `out` and `err` hold the latest run only.
    int Run(std::vector<std::string> args, const Console& console = {}) {
        std::ostringstream o;
        std::ostringstream e;
        const int code = RunCommandLine(args, o, e, console);
        out = o.str();
        err = e.str();
        return code;
    }

    bool OutHas(const std::string& text) const { return out.find(text) != std::string::npos; }
    bool ErrHas(const std::string& text) const { return err.find(text) != std::string::npos; }

    // Order matters: `tree` and `links` refer into `ports`, so it must be built first, and `sims`
    // comes later so that the simulators are destroyed while their directory still exists.
    quelb::testing::PortTree ports;
    quelb::testing::TempDir& tree = ports.tree;
    std::string& links = ports.links;
    std::vector<std::unique_ptr<Simulator>> sims;
    std::string out;
    std::string err;
};

// Units of a station: simulated bootloaders plugged into COM ports of the
// tree, each with an ID of its own.
class StationUnits : public FlashSession {
protected:
    // A unit with its own ID, which the product-ID step returns (the
    // device answers 0x55 with its ID until a query carries it).
    Simulator& PlugIn(int port, const std::string& id, SimulatorOptions options = {}) {
        options.linkDirectory = links;
        options.port = port;
        options.device.deviceId = *devsim::MakeTextField(id);
        options.device.idMode = devsim::IdMode::DeviceIdCheck;
        auto& slot = units[port];
        slot = std::make_unique<Simulator>(std::move(options));
        EXPECT_TRUE(slot->Start()) << slot->Error();
        return *slot;
    }

    std::map<int, std::unique_ptr<Simulator>> units;
};

}  // namespace quelb::flash
