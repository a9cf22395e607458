// The serial numbers of a production station: where they come from (a
// counter template, a list file, or the operator's scanner), and the state
// beside the station's record that gives each one out at most once, across
// restarts. The download writes the number into the unit as its ID, in code
// page 936 in the 16-byte ID field; IDs are UTF-8 everywhere else.
// Thread: the station's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/flash/options.h"

namespace quelb::flash {

// The largest state or list file that is read.
inline constexpr std::uint64_t kSerialFileMaxBytes = 64ull * 1024 * 1024;

// Where the serial numbers come from.
struct SerialPlan {
    enum class Kind { None, Template, List, Scan } kind = Kind::None;
    // Template: literal text with one {NN} counter of NN digits, zero-padded
    // ("SN{06}"; "{4}" too); text may follow the counter.
    std::string templateText;
    // Template: the first counter value when the state holds none
    // (--serial-start).
    std::uint64_t start = 1;
    // List: a file of IDs, one a line (UTF-8; blank lines and lines starting
    // with '#' skipped; trailing \r, spaces and tabs trimmed).
    std::string listPath;
    // An ID whose unit failed may be given out again.
    bool reuseFailed = false;
};

// The plan of a station's options (--serial, --serial-list, --scan).
SerialPlan SerialPlanOf(const Options& o);

// Checks the plan before any port is touched: the template has exactly one
// counter {N}, and prefix, N digits and suffix fit the ID field in code page
// 936 (so 1 <= N <= 16), and --serial-start has at most N digits; every line
// of the list fits and no line repeats. An ID has no control characters.
// "" when good, else an English reason:
//   "--serial SN{20}: the IDs would be 22 bytes; the ID field holds 16"
//   "--serial-list ids.txt: line 4 'X...' is 17 bytes in code page 936; the ID field holds 16"
//   "cannot read --serial-list ids.txt: No such file or directory"
std::string CheckSerialPlan(const SerialPlan& plan);

// The plan's IDs as the line's database hands them out (it keeps the state
// instead of the file beside the record): the template's ID of a counter
// value (none past its digits), or the list's IDs in order. Checked as
// CheckSerialPlan does; nothing with `error` when the plan is refused.
struct SerialForms {
    std::function<std::optional<std::string>(std::uint64_t)> ofCounter;  // Template
    std::vector<std::string> list;                                       // List
};
std::optional<SerialForms> SerialFormsOf(const SerialPlan& plan, std::string& error);

// "" when an ID typed or scanned fits the ID field, else why not
// ("ID 'X' is 17 bytes in code page 936; the ID field holds 16").
std::string ScannedIdProblem(const std::string& id);

// The state beside the station's record: the next counter value and the IDs
// given out, so that an ID is used once across restarts. A JSON file,
// {"next": N, "written": [...], "failed": [...], "reserved": [...]}, written
// whole with plat::ReplaceFile before any ID it reserves goes out, and never
// read or written through a symbolic link. "next" is left out until a
// template run has counted, so that a later template run starts at its
// --serial-start. One station at a time uses a state file.
class SerialNumbers {
public:
    // Reads the state at `statePath` (a missing file is an empty state) and
    // the list, when the plan has one; the plan is checked as
    // CheckSerialPlan does. Nothing with `error` (English, with the path and
    // the system's reason) on failure; a state file that does not parse is
    // an error, not an empty state.
    static std::optional<SerialNumbers> Open(const SerialPlan& plan, const std::string& statePath,
                                             std::string& error);

    // The next ID for a unit, reserved in the state file (written) before it
    // is returned. Template: with reuseFailed the oldest failed ID of the
    // template's form, else the counter's next value, skipping IDs given out
    // before (taken ones too); List: the first line neither written nor
    // reserved (nor failed, unless reuseFailed). Nothing with `error` when
    // none is left ("--serial-list ids.txt: every ID has been used"), when
    // the counter no longer fits its digits, or when the state cannot be
    // written. Not for Kind::Scan or None (an error).
    std::optional<std::string> Next(std::string& error);

    // The ID that Next would give out, none of `held` (the IDs other lanes
    // hold as their candidates), without reserving it; nothing with
    // `error` as Next when none is left.
    std::optional<std::string> Peek(const std::set<std::string>& held, std::string& error) const;
    // Reserves an ID that Peek gave, as Next does (the counter's next value
    // moves the counter on); false with `error` when it was given out since
    // or the state cannot be written.
    bool Claim(const std::string& id, std::string& error);

    // An ID the operator typed or scanned (Kind::Scan, or any kind): refused
    // with `error` when it does not fit the field, is empty, has a control
    // character, is reserved for another unit, or was written before (or
    // failed, unless reuseFailed); otherwise reserved like Next.
    bool Take(const std::string& id, std::string& error);

    // The unit's download ended: `acknowledged` when the device acknowledged
    // the ID write (the only thing that makes an ID count as written);
    // otherwise the ID is failed (given out again only with reuseFailed).
    // 0 or the errno value of writing the state; the state in memory holds
    // the ending either way, and the next write carries it.
    int Finished(const std::string& id, bool acknowledged);

    // An ID this station (in this run or an earlier one) wrote into a unit.
    bool Written(const std::string& id) const;
    const std::string& StatePath() const { return statePath_; }

private:
    // IDs in the order they were added, for the file, and as a set.
    class IdSet {
    public:
        bool Has(const std::string& id) const { return members_.count(id) != 0; }
        void Add(const std::string& id);
        void Remove(const std::string& id);
        const std::vector<std::string>& InOrder() const { return order_; }

    private:
        std::vector<std::string> order_;
        std::unordered_set<std::string> members_;
    };

    struct Counter {
        std::string prefix;
        std::size_t digits = 0;
        std::string suffix;
    };

    SerialNumbers() = default;

    struct Candidate {
        std::string id;
        std::optional<std::uint64_t> next;  // the counter's next value once it is given out
    };
    std::optional<Candidate> NextFree(const std::set<std::string>& held, std::string& error) const;
    // The counter's value in `id`, when it has the template's form.
    std::optional<std::uint64_t> CounterValue(const std::string& id) const;

    // Not written, reserved, or failed (unless reuseFailed).
    bool Free(const std::string& id) const;
    // Reserves `id`, with `next` as the counter's next value, and writes the
    // state; on a failure the state in memory is as it was. False with
    // `error` when the state cannot be written.
    bool Reserve(const std::string& id, std::optional<std::uint64_t> next, std::string& error);
    // 0 or the errno value.
    int Save() const;

    SerialPlan plan_;
    std::string statePath_;
    Counter counter_;                 // Template
    std::vector<std::string> list_;   // List, in the file's order
    std::optional<std::uint64_t> next_;
    IdSet written_;
    IdSet failed_;
    IdSet reserved_;
};

// The state file's path for a record at `recordPath`: "<record>.serials.json";
// without a record, "quelb-station.serials.json" in the current folder.
std::string SerialStatePath(const std::optional<std::string>& recordPath);

}  // namespace quelb::flash
