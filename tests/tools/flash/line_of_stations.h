// A line of stations for the tests: each station a quelb-flash process of
// its own with a port folder of its own, all on one database, and simulated
// units plugged into their ports (a unit "plugged into two stations at
// once" is two simulators that report one ID). The stations' outputs are
// read together, so that none of them waits on a full pipe.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"
#include "tests/tools/flash/program_pipe.h"
#include "tools/devsim/simulator.h"

namespace quelb::flash {

class LineOfStations {
public:
    struct Station {
        std::string name;
        std::string links;
        std::string record;
        std::string spool;
        std::unique_ptr<StationRun> run;
    };

    LineOfStations() : image_(tree.Path() + "/image.bin") {
        quelb::testing::WriteBytes(image_, kImage);
    }

    // Station `name` on `db`, with `args` after the line's own.
    Station& Start(const std::string& name, const std::string& db, std::vector<std::string> args = {}) {
        Station s;
        s.name = name;
        s.links = tree.Make("ports-" + name);
        s.record = tree.Path() + "/record-" + name + ".jsonl";
        s.spool = tree.Path() + "/spool-" + name + ".jsonl";
        std::vector<std::string> all = {image_, "--settle", "0", "--db", db, "--spool", s.spool, "--station-name",
                                        name, "--record", s.record};
        all.insert(all.end(), args.begin(), args.end());
        s.run = std::make_unique<StationRun>(s.links, all);
        stations.push_back(std::move(s));
        return stations.back();
    }

    // A unit on COM`port` of station `at`: with its own ID, or none for "".
    devsim::Simulator& PlugIn(std::size_t at, int port, const std::string& id) {
        devsim::SimulatorOptions o;
        o.linkDirectory = stations[at].links;
        o.port = port;
        o.device.deviceId = *devsim::MakeTextField(id);
        if (!id.empty()) o.device.idMode = devsim::IdMode::DeviceIdCheck;
        auto& slot = units[{at, port}];
        slot = std::make_unique<devsim::Simulator>(std::move(o));
        EXPECT_TRUE(slot->Start()) << slot->Error();
        plugged[{at, port}] = id;
        return *slot;
    }

    // Every unit pulled out; what each unit was and how often it was reset
    // is kept in `resets` (by ID, "" for the units without one).
    void PullAll() {
        for (auto& [where, sim] : units) resets.push_back({plugged[where], sim->Resets()});
        units.clear();
        plugged.clear();
    }

    // Reads every station's output for up to `within`, until `done` holds.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            Pump();
            if (done()) return true;
        }
        return false;
    }

    void Pump() {
        for (Station& s : stations)
            s.run->program().ReadUntil(
                [&](const std::string& line) {
                    if (const auto j = Json(line)) s.run->events.push_back(*j);
                    return false;
                },
                std::chrono::milliseconds(10));
    }

    // Events of `kind` of every station (with `result` when given).
    int Count(const char* kind, const std::string& result = {}) const {
        int n = 0;
        for (const Station& s : stations)
            for (const nlohmann::json& e : s.run->events)
                n += Is(e, kind) && (result.empty() || e.value("result", "") == result);
        return n;
    }

    // Ends every station as Ctrl-C does; their exit codes.
    std::vector<int> StopAll() {
        for (Station& s : stations) s.run->program().Signal(SIGTERM);
        std::vector<int> codes;
        for (Station& s : stations) codes.push_back(s.run->program().Wait(std::chrono::seconds(30)));
        return codes;
    }

    std::string Outputs() const {
        std::string all;
        for (const Station& s : stations) all += "--- " + s.name + "\n" + s.run->program().output;
        return all;
    }

    // The lines of a station's record file, parsed.
    static std::vector<nlohmann::json> RecordLines(const Station& s) {
        std::vector<nlohmann::json> lines;
        std::istringstream text(quelb::testing::ReadText(s.record));
        for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    static inline const std::vector<std::uint8_t> kImage = quelb::testing::MakeImage(3000, "SIM-HW-1.0");

    quelb::testing::TempDir tree;
    std::vector<Station> stations;
    std::map<std::pair<std::size_t, int>, std::unique_ptr<devsim::Simulator>> units;
    std::map<std::pair<std::size_t, int>, std::string> plugged;
    std::vector<std::pair<std::string, std::uint64_t>> resets;

private:
    std::string image_;
};

}  // namespace quelb::flash
