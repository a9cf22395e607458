#include "tools/flash/serial_numbers.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/cp936.h"
#include "platform/safe_file.h"
#include "protocol/sequencer_state.h"
#include "tools/flash/json_object.h"

namespace quelb::flash {
namespace {

using Json = nlohmann::ordered_json;

// The digits of a counter's width: "{6}" or "{06}".
constexpr std::size_t kCounterWidthChars = 2;
// The bytes of an ID or a line shown in a message, before "...".
constexpr std::size_t kShownTextBytes = 40;
// A UTF-8 byte order mark, which some editors put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The widest counter is as wide as the field, and its values fit 64 bits.
static_assert(kTextFieldBytes <= 19);

constexpr const char* kStateKeyNext = "next";
constexpr const char* kStateKeyWritten = "written";
constexpr const char* kStateKeyFailed = "failed";
constexpr const char* kStateKeyReserved = "reserved";

// `text` for a message: bytes that are not UTF-8 and control characters as
// \xNN.
std::string Escaped(std::string_view text) {
    std::string shown;
    for (const char c : EscapeNonUtf8(text)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", b);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

// An ID or a line for a message: Escaped, cut after kShownTextBytes.
std::string Shown(std::string_view text) {
    const std::string shown = Escaped(text);
    if (shown.size() <= kShownTextBytes) return shown;
    std::size_t cut = kShownTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return shown.substr(0, cut) + "...";
}

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// The bytes of `text` in code page 936; nothing with `problem` when it has
// none or is no text for the field.
std::optional<std::size_t> FieldBytes(std::string_view text, std::string& problem) {
    if (!IsUtf8(text)) {
        problem = "is not UTF-8";
        return std::nullopt;
    }
    if (HasControl(text)) {
        problem = "has a control character";
        return std::nullopt;
    }
    const std::optional<std::string> field = plat::cp936::FromUtf8(text);
    if (!field) {
        problem = "has a character that code page 936 does not have";
        return std::nullopt;
    }
    return field->size();
}

// "" when `id` fits the ID field, else what is wrong, to follow the ID.
std::string IdProblem(std::string_view id) {
    if (id.empty()) return "is empty";
    std::string problem;
    const std::optional<std::size_t> bytes = FieldBytes(id, problem);
    if (!bytes) return problem;
    if (*bytes > kTextFieldBytes)
        return "is " + std::to_string(*bytes) + " bytes in code page 936; the ID field holds " +
               std::to_string(kTextFieldBytes);
    return "";
}

std::string ReadErrorText(int error) {
    if (error == ELOOP) return "a symbolic link, which is not followed";
    if (error == plat::kNotRegularFileError) return "not a regular file";
    if (error == EFBIG) return "larger than " + std::to_string(kSerialFileMaxBytes / (1024 * 1024)) + " MiB";
    return std::strerror(error);
}

// The whole of the regular file at `path`, at most kSerialFileMaxBytes; a
// symbolic link is followed only with `followLink`. 0 or the errno value
// (ELOOP for a link not followed, EISDIR or plat::kNotRegularFileError for
// anything but a regular file, EFBIG for a larger file).
int ReadWhole(const std::string& path, bool followLink, std::string& bytes) {
    return plat::ReadWholeFile(path, kSerialFileMaxBytes, followLink, bytes);
}

// The IDs of the list file, in its order; "" or the reason it is refused.
std::string ReadList(const std::string& path, std::vector<std::string>& ids) {
    ids.clear();
    std::string bytes;
    if (const int error = ReadWhole(path, true, bytes); error != 0)
        return "cannot read --serial-list " + Escaped(path) + ": " + ReadErrorText(error);
    const std::string where = "--serial-list " + Escaped(path) + ": ";
    std::string_view rest = bytes;
    if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
    std::vector<std::size_t> lineOf;  // the line of each ID
    for (std::size_t line = 1; !rest.empty(); ++line) {
        const std::size_t end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        if (text.empty() || text.front() == '#') continue;
        const std::string lineName = "line " + std::to_string(line) + " '" + Shown(text) + "' ";
        if (const std::string problem = IdProblem(text); !problem.empty()) return where + lineName + problem;
        const auto before = std::find(ids.begin(), ids.end(), text);
        if (before != ids.end())
            return where + lineName + "repeats line " + std::to_string(lineOf[before - ids.begin()]);
        ids.emplace_back(text);
        lineOf.push_back(line);
    }
    if (ids.empty()) return where + "no IDs in the file";
    return "";
}

std::uint64_t PowerOfTen(std::size_t exponent) {
    std::uint64_t value = 1;
    for (std::size_t i = 0; i < exponent; ++i) value *= 10;
    return value;
}

// The counter's parts; "" or the reason the template is refused.
std::string ParseTemplate(const SerialPlan& plan, std::string& prefix, std::size_t& digits, std::string& suffix) {
    const std::string& text = plan.templateText;
    const std::string where = "--serial " + Shown(text) + ": ";
    const std::size_t open = text.find('{');
    if (open == std::string::npos) {
        if (text.find('}') != std::string::npos) return where + "'}' without '{'";
        return where + "no counter; put {N} where the N-digit number goes, as in SN{06}";
    }
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos) return where + "'{' without '}'";
    if (text.find_first_of("{}", close + 1) != std::string::npos || text.find('}') < open)
        return where + "more than one counter or a stray brace; an ID has one counter {N}";
    const std::string width = text.substr(open + 1, close - open - 1);
    if (width.empty() || width.size() > kCounterWidthChars ||
        !std::all_of(width.begin(), width.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return where + "{" + Shown(width) + "} is not a counter; a counter is {N}, N its digits";
    digits = 0;
    for (const char d : width) digits = digits * 10 + static_cast<std::size_t>(d - '0');
    if (digits == 0) return where + "a counter has at least 1 digit";
    prefix = text.substr(0, open);
    suffix = text.substr(close + 1);
    std::size_t bytes = digits;
    for (const std::string* part : {&prefix, &suffix}) {
        std::string problem;
        const std::optional<std::size_t> partBytes = FieldBytes(*part, problem);
        if (!partBytes) return where + "'" + Shown(*part) + "' " + problem;
        bytes += *partBytes;
    }
    if (bytes > kTextFieldBytes)
        return where + "the IDs would be " + std::to_string(bytes) + " bytes; the ID field holds " +
               std::to_string(kTextFieldBytes);
    if (plan.start >= PowerOfTen(digits))
        return where + "--serial-start " + std::to_string(plan.start) + " has more than " + std::to_string(digits) +
               (digits == 1 ? " digit" : " digits");
    return "";
}

// The IDs under `key` of the state, when it is a list of texts (or absent).
bool ReadIds(const Json& state, const char* key, std::vector<std::string>& ids) {
    const auto found = state.find(key);
    if (found == state.end()) return true;
    if (!found->is_array()) return false;
    for (const Json& id : *found) {
        if (!id.is_string()) return false;
        ids.push_back(id.get<std::string>());
    }
    return true;
}

}  // namespace

SerialPlan SerialPlanOf(const Options& o) {
    SerialPlan plan;
    plan.reuseFailed = o.reuseFailed;
    if (o.serialTemplate) {
        plan.kind = SerialPlan::Kind::Template;
        plan.templateText = *o.serialTemplate;
        plan.start = o.serialStart.value_or(1);
    } else if (o.serialList) {
        plan.kind = SerialPlan::Kind::List;
        plan.listPath = *o.serialList;
    } else if (o.scan) {
        plan.kind = SerialPlan::Kind::Scan;
    }
    return plan;
}

std::string CheckSerialPlan(const SerialPlan& plan) {
    switch (plan.kind) {
    case SerialPlan::Kind::Template: {
        std::string prefix, suffix;
        std::size_t digits = 0;
        return ParseTemplate(plan, prefix, digits, suffix);
    }
    case SerialPlan::Kind::List: {
        std::vector<std::string> ids;
        return ReadList(plan.listPath, ids);
    }
    case SerialPlan::Kind::None:
    case SerialPlan::Kind::Scan: return "";
    }
    return "";
}

std::optional<SerialForms> SerialFormsOf(const SerialPlan& plan, std::string& error) {
    SerialForms forms;
    if (plan.kind == SerialPlan::Kind::Template) {
        std::string prefix, suffix;
        std::size_t digits = 0;
        if (error = ParseTemplate(plan, prefix, digits, suffix); !error.empty()) return std::nullopt;
        const std::uint64_t limit = PowerOfTen(digits);
        forms.ofCounter = [=](std::uint64_t value) -> std::optional<std::string> {
            if (value >= limit) return std::nullopt;
            const std::string number = std::to_string(value);
            return prefix + std::string(digits - number.size(), '0') + number + suffix;
        };
    } else if (plan.kind == SerialPlan::Kind::List) {
        if (error = ReadList(plan.listPath, forms.list); !error.empty()) return std::nullopt;
    }
    return forms;
}

std::string ScannedIdProblem(const std::string& id) {
    const std::string problem = IdProblem(id);
    return problem.empty() ? problem : "ID '" + Shown(id) + "' " + problem;
}

void SerialNumbers::IdSet::Add(const std::string& id) {
    if (members_.insert(id).second) order_.push_back(id);
}

void SerialNumbers::IdSet::Remove(const std::string& id) {
    if (members_.erase(id) != 0) order_.erase(std::find(order_.begin(), order_.end(), id));
}

std::optional<SerialNumbers> SerialNumbers::Open(const SerialPlan& plan, const std::string& statePath,
                                                 std::string& error) {
    SerialNumbers numbers;
    numbers.plan_ = plan;
    numbers.statePath_ = statePath;
    if (plan.kind == SerialPlan::Kind::Template) {
        Counter& c = numbers.counter_;
        if (error = ParseTemplate(plan, c.prefix, c.digits, c.suffix); !error.empty()) return std::nullopt;
    } else if (plan.kind == SerialPlan::Kind::List) {
        if (error = ReadList(plan.listPath, numbers.list_); !error.empty()) return std::nullopt;
    }

    std::string bytes;
    const int readError = ReadWhole(statePath, false, bytes);
    if (readError == ENOENT) return numbers;
    if (readError != 0) {
        error = "cannot read the serial state " + Escaped(statePath) + ": " + ReadErrorText(readError);
        return std::nullopt;
    }
    const std::string refused = "the serial state " + Escaped(statePath) + " does not parse: ";
    const Json state = Json::parse(bytes, nullptr, false);
    if (state.is_discarded() || !state.is_object()) {
        error = refused + "not a JSON object";
        return std::nullopt;
    }
    if (const auto next = state.find(kStateKeyNext); next != state.end()) {
        if (!next->is_number_unsigned()) {
            error = refused + "\"next\" is not a whole number";
            return std::nullopt;
        }
        numbers.next_ = next->get<std::uint64_t>();
    }
    std::vector<std::string> written, failed, reserved;
    for (const auto& [key, ids] : {std::pair{kStateKeyWritten, &written}, std::pair{kStateKeyFailed, &failed},
                                   std::pair{kStateKeyReserved, &reserved}}) {
        if (!ReadIds(state, key, *ids)) {
            error = refused + "\"" + key + "\" is not a list of IDs";
            return std::nullopt;
        }
    }
    for (const std::string& id : written) numbers.written_.Add(id);
    // A reserved ID whose unit never finished (the station stopped during
    // its download) may or may not be in that unit: it counts as failed, so
    // that it is given out again only with reuseFailed.
    for (const std::vector<std::string>* ids : {&failed, &reserved})
        for (const std::string& id : *ids)
            if (!numbers.written_.Has(id)) numbers.failed_.Add(id);
    return numbers;
}

bool SerialNumbers::Free(const std::string& id) const {
    return !written_.Has(id) && !reserved_.Has(id) && (plan_.reuseFailed || !failed_.Has(id));
}

std::optional<std::string> SerialNumbers::Next(std::string& error) {
    const std::optional<Candidate> next = NextFree({}, error);
    if (!next || !Reserve(next->id, next->next, error)) return std::nullopt;
    return next->id;
}

std::optional<std::string> SerialNumbers::Peek(const std::set<std::string>& held, std::string& error) const {
    const std::optional<Candidate> next = NextFree(held, error);
    return next ? std::optional<std::string>(next->id) : std::nullopt;
}

bool SerialNumbers::Claim(const std::string& id, std::string& error) {
    if (!Free(id)) {
        error = "ID '" + Shown(id) + "' was given out before";
        return false;
    }
    // The counter moves only past its own next value: an ID above it that
    // another lane claimed first is skipped as given out, and the IDs below
    // it that lanes held but did not claim are given out next.
    std::optional<std::uint64_t> next = next_;
    if (CounterValue(id) == next_.value_or(plan_.start)) next = *CounterValue(id) + 1;
    return Reserve(id, next, error);
}

std::optional<std::uint64_t> SerialNumbers::CounterValue(const std::string& id) const {
    const Counter& c = counter_;
    if (plan_.kind != SerialPlan::Kind::Template || id.size() != c.prefix.size() + c.digits + c.suffix.size() ||
        !id.starts_with(c.prefix) || !id.ends_with(c.suffix))
        return std::nullopt;
    const std::string digits = id.substr(c.prefix.size(), c.digits);
    if (!std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; })) return std::nullopt;
    return std::stoull(digits);
}

std::optional<SerialNumbers::Candidate> SerialNumbers::NextFree(const std::set<std::string>& held,
                                                                std::string& error) const {
    const auto usable = [&](const std::string& id) { return Free(id) && held.count(id) == 0; };
    if (plan_.kind == SerialPlan::Kind::List) {
        for (const std::string& id : list_)
            if (usable(id)) return Candidate{id, next_};
        error = "--serial-list " + Escaped(plan_.listPath) + ": every ID has been used";
        return std::nullopt;
    }
    if (plan_.kind != SerialPlan::Kind::Template) {
        error = "no serial numbers to give out: the IDs come from --serial or --serial-list";
        return std::nullopt;
    }
    const Counter& c = counter_;
    if (plan_.reuseFailed) {
        for (const std::string& id : failed_.InOrder())
            if (CounterValue(id) && usable(id)) return Candidate{id, next_};
    }
    const std::uint64_t limit = PowerOfTen(c.digits);
    for (std::uint64_t value = next_.value_or(plan_.start); value < limit; ++value) {
        std::string number = std::to_string(value);
        const std::string id = c.prefix + std::string(c.digits - number.size(), '0') + number + c.suffix;
        if (usable(id)) return Candidate{id, value + 1};
    }
    error = "--serial " + Shown(plan_.templateText) + ": the counter has passed " + std::to_string(limit - 1) +
            "; every ID has been used";
    return std::nullopt;
}

bool SerialNumbers::Take(const std::string& id, std::string& error) {
    const std::string name = "ID '" + Shown(id) + "' ";
    if (std::string problem = ScannedIdProblem(id); !problem.empty()) {
        error = std::move(problem);
        return false;
    }
    if (written_.Has(id)) {
        error = name + "was written into a unit before";
        return false;
    }
    if (reserved_.Has(id)) {
        error = name + "is given to a unit being flashed";
        return false;
    }
    if (failed_.Has(id) && !plan_.reuseFailed) {
        error = name + "was given to a unit that failed or did not finish; it is not given out again";
        return false;
    }
    return Reserve(id, next_, error);
}

bool SerialNumbers::Reserve(const std::string& id, std::optional<std::uint64_t> next, std::string& error) {
    const std::optional<std::uint64_t> nextBefore = next_;
    const IdSet failedBefore = failed_;  // its order decides what reuseFailed gives first
    next_ = next;
    failed_.Remove(id);
    reserved_.Add(id);
    const int saveError = Save();
    if (saveError == 0) return true;
    next_ = nextBefore;
    failed_ = failedBefore;
    reserved_.Remove(id);
    error = "cannot write the serial state " + Escaped(statePath_) + ": " + plat::WriteErrorText(saveError) +
            "; ID '" + Shown(id) + "' was not given out";
    return false;
}

int SerialNumbers::Finished(const std::string& id, bool acknowledged) {
    reserved_.Remove(id);
    if (acknowledged) {
        failed_.Remove(id);
        written_.Add(id);
    } else if (!written_.Has(id)) {
        failed_.Add(id);
    }
    return Save();
}

bool SerialNumbers::Written(const std::string& id) const { return written_.Has(id); }

int SerialNumbers::Save() const {
    Json state = Json::object();
    if (next_) state[kStateKeyNext] = *next_;
    state[kStateKeyWritten] = written_.InOrder();
    state[kStateKeyFailed] = failed_.InOrder();
    state[kStateKeyReserved] = reserved_.InOrder();
    // The IDs are UTF-8 (IdProblem), so the replacement never changes one.
    const std::string text = state.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    return plat::ReplaceFile(statePath_, text.data(), text.size());
}

std::string SerialStatePath(const std::optional<std::string>& recordPath) {
    return recordPath ? *recordPath + ".serials.json" : "quelb-station.serials.json";
}

}  // namespace quelb::flash
