// The checks of `quelb-flash doctor`: each a function from the facts of the
// computer (and of one port) to one finding with the exact fix. Pure; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/flash/doctor_facts.h"

namespace quelb::flash {

enum class Severity { Ok, Warning, Problem, Unknown };

const char* SeverityName(Severity severity);  // "ok", "warning", "problem", "unknown"

struct Finding {
    std::string check;                // "access", "modemmanager", ...
    std::optional<std::string> port;  // none: a computer-wide finding
    Severity severity = Severity::Ok;
    std::string message;
    std::optional<std::string> fix;   // a command to run or a file to add
    // Only a problem stands in the way of flashing.
    bool Ok() const { return severity != Severity::Problem; }
};

// The checks' names, in the order they are made.
inline constexpr char kCheckAccess[] = "access";
inline constexpr char kCheckModemManager[] = "modemmanager";
inline constexpr char kCheckBrltty[] = "brltty";
inline constexpr char kCheckAdapter[] = "adapter";
inline constexpr char kCheckLatency[] = "latency";
inline constexpr char kCheckHolders[] = "holders";
inline constexpr char kCheckLock[] = "lock";
inline constexpr char kCheckUdevRule[] = "udev-rule";
inline constexpr char kCheckPorts[] = "ports";

Finding CheckAccess(const SystemFacts& system, const PortFacts& port);
// `port` null: the computer-wide finding.
Finding CheckModemManager(const SystemFacts& system, const PortFacts* port);
Finding CheckBrltty(const SystemFacts& system, const PortFacts* port);
Finding CheckAdapter(const PortFacts& port);
Finding CheckLatency(const SystemFacts& system, const PortFacts& port);
Finding CheckHolders(const SystemFacts& system, const PortFacts& port);
Finding CheckLock(const PortFacts& port);
Finding CheckUdevRule(const SystemFacts& system, const PortFacts* port);

// The computer-wide findings, then each port's.
std::vector<Finding> CheckAll(const SystemFacts& system, const std::vector<PortFacts>& ports);

}  // namespace quelb::flash
