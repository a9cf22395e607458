/*
 * Opens the line's database for a run and makes the ids, times and one-line messages that go with
 * it. OpenLineStore checks the URL, then settles the spool path, then opens the store, and stops
 * at the first step that fails with `why` and an exit code. Success shows in `store` being set.
 */
#include "tools/flash/line_db.h"

#include <sys/random.h>
#include <unistd.h>

#include <ctime>

#include "platform/hex.h"
#include "tools/flash/exit_codes.h"
#include "tools/store/attempt_spool.h"
#include "tools/store/record_line.h"

namespace quelb::flash {
namespace {

constexpr std::size_t kLineIdRandomBytes = 8;

}  // namespace

std::string UtcWords(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    char text[40] = "";
    // When gmtime_r cannot represent the time, the text stays empty.
    if (gmtime_r(&seconds, &utc) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

std::string LineId(const std::string& name, std::int64_t startedMs) {
    std::uint8_t random[kLineIdRandomBytes] = {};
    // A failed getrandom gives -1, which hands HexOf zero bytes; the id then rests on name,
    // process and time.
    const ssize_t got = ::getrandom(random, sizeof random, 0);
    return name + "-" + std::to_string(::getpid()) + "-" + std::to_string(startedMs) + "-" +
           plat::HexOf(random, got > 0 ? static_cast<std::size_t>(got) : 0);
}

std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c != '\n' && c != '\t' && c != '\r') line += c;
        else if (!line.empty() && line.back() != ' ') line += ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::optional<store::Attempt> AttemptOfRecord(const std::string& recordLine, const std::string& attemptId,
                                              const std::string& station, const std::optional<std::string>& runId,
                                              std::int64_t startedMs) {
    std::optional<store::Attempt> a = store::AttemptFromRecordLine(recordLine);
    if (!a) return std::nullopt;
    // These four replace whatever the mapping took from the record, also when `runId` is none.
    a->attemptId = attemptId;
    a->station = station;
    a->runId = runId;
    a->startedMs = startedMs;
    return a;
}

OpenedLineStore OpenLineStore(const Options& o) {
    OpenedLineStore opened;
    const std::string& url = o.dbUrl.value_or("");
    if (!store::IsDatabaseUrl(url)) {
        opened.why = "cannot use the database: --db takes sqlite:PATH or postgresql://HOST/NAME";
        opened.code = kExitUsage;
        return opened;
    }
    opened.spoolPath = o.spoolPath ? *o.spoolPath : store::DefaultSpoolPath(url);
    if (opened.spoolPath.empty()) {
        opened.why = "--db: no folder for the attempts that wait for the database (neither XDG_STATE_HOME nor HOME "
                     "is set): give one with --spool FILE";
        opened.code = kExitUsage;
        return opened;
    }
    store::StoreError error;
    opened.store = store::OpenStore(url, error);
    if (!opened.store) {
        opened.why = "cannot use the database: " + OneLine(error.message) + (error.unavailable ? " (try again later)" : "");
        opened.code = kExitRecordFailed;
    }
    return opened;
}

}  // namespace quelb::flash
