/*
 * Keeps finished attempts as JSON lines in a local file and replays them into a RecordStore.
 * Append and Drain take the lock on the .lock file before they touch the spool; Entries and
 * Waiting look without it, since a rewrite swaps in a complete file by rename. Drain reads the
 * spool once, sorts its lines into sent, refused and kept, and rewrites the file at the end from
 * the kept ones. A crash before that rewrite therefore sends entries a second time, which the
 * store has to tolerate. SpoolLine and SpooledAttemptOfLine share two field tables, so both sides
 * use the same keys.
 */
#include "tools/store/attempt_spool.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/hex.h"
#include "platform/posix/unique_fd.h"
#include "platform/safe_file.h"

namespace quelb::store {
namespace {

using nlohmann::json;
using plat::posix::UniqueFd;

constexpr mode_t kSpoolFileMode = 0600;
constexpr mode_t kSpoolFolderMode = 0700;
// The most of a spool that is read: a day of a busy line offline is a few
// megabytes.
constexpr std::size_t kMaxSpoolBytes = 256u * 1024 * 1024;
// How many hex digits of the URL's SHA-256 name its spool.
constexpr std::size_t kSpoolNameHexDigits = 16;
constexpr char kLockSuffix[] = ".lock";
constexpr char kRefusedSuffix[] = ".refused";
constexpr char kTemporarySuffix[] = ".tmp";

struct TextField {
    const char* key;
    std::optional<std::string> Attempt::*member;
};
// A key renamed here reads as absent in lines already spooled: the field comes back empty and the
// line still counts as an entry.
constexpr TextField kTextFields[] = {
    {"run_id", &Attempt::runId},
    {"serial", &Attempt::serial},
    {"slot", &Attempt::slot},
    {"socket", &Attempt::socket},
    {"image_sha256", &Attempt::imageSha256},
    {"hw_before", &Attempt::hwBefore},
    {"sw_before", &Attempt::swBefore},
    {"hw_after", &Attempt::hwAfter},
    {"sw_after", &Attempt::swAfter},
    {"result", &Attempt::result},
    {"reason", &Attempt::reason},
    {"operator", &Attempt::operatorName},
    {"tool_version", &Attempt::toolVersion},
};
struct NumberField {
    const char* key;
    std::optional<std::int64_t> Attempt::*member;
};
constexpr NumberField kNumberFields[] = {
    {"image_crc", &Attempt::imageCrc},
    {"code", &Attempt::code},
    {"duration_ms", &Attempt::durationMs},
};

template <typename T>
json OrNull(const std::optional<T>& value) {
    // None is written as an explicit null, which ReadText and ReadNumber treat like a missing key.
    return value ? json(*value) : json(nullptr);
}

// An absent or null field is none; one of another type makes the line no
// entry.
bool ReadText(const json& j, const char* key, std::optional<std::string>& out) {
    out.reset();
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool ReadNumber(const json& j, const char* key, std::optional<std::int64_t>& out) {
    out.reset();
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    // A number written as 5.0 is a float to the JSON library, so it is refused here rather than
    // rounded.
    if (!it->is_number_integer()) return false;
    out = it->get<std::int64_t>();
    return true;
}

// Finds the state by comparing against SerialStateName, so the spelling lives in one place. A
// state missing from this list would make its lines unreadable as entries.
std::optional<SerialState> SerialStateNamed(const std::string& name) {
    for (const SerialState state : {SerialState::Taken, SerialState::Used, SerialState::Failed})
        if (name == SerialStateName(state)) return state;
    return std::nullopt;
}

// "a/b.jsonl" gives "a", "/x" gives "/" and "x" gives ".". Both "/" and "." give themselves back,
// which is what ends the recursion in MakeFolders.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Syncing a file does not promise that its name survives a crash, so the folder is synced after a
// name is created, renamed or removed.
int SyncFolder(const std::string& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

// Makes `folder` and the missing ones above it, each synced into its parent.
int MakeFolders(const std::string& folder) {
    struct stat st {};
    // stat follows links, so a symbolic link to a folder serves as the folder.
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const std::string parent = FolderOf(folder);
    // With only /a present, /a/b/c first makes /a/b and syncs /a, then makes /a/b/c and syncs
    // /a/b.
    if (parent != folder)
        if (const int e = MakeFolders(parent)) return e;
    // EEXIST means that another process made the folder since the stat above, which is as good as
    // having made it here.
    if (::mkdir(folder.c_str(), kSpoolFolderMode) != 0) return errno == EEXIST ? 0 : errno;
    return SyncFolder(parent);
}

// Goes on after a short write from the first byte not yet taken, and repeats a call that a signal
// interrupted.
int WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes nothing and reports no error would otherwise keep this loop turning
        // forever.
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// flock(LOCK_EX) on PATH.lock while it lives. The lock file stays: removing
// it would let two holders lock two different files.
class SpoolLock {
public:
    int Take(const std::string& spoolPath) {
        // O_CLOEXEC matters for the lock: flock belongs to the open file, so a descriptor
        // inherited by a started program would hold it after this one closes.
        fd_ = UniqueFd(::open((spoolPath + kLockSuffix).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                              kSpoolFileMode));
        if (!fd_.valid()) return errno;
        // Waits without a time limit until the other holder lets go; a signal only restarts the
        // wait.
        while (::flock(fd_.get(), LOCK_EX) != 0)
            if (errno != EINTR) return errno;
        return 0;
    }

private:
    // Closing the descriptor releases the lock, so the lock lasts exactly as long as the object
    // that took it.
    UniqueFd fd_;
};

// Appends whole lines to `path` (the folder exists) and syncs them; a new
// file's folder is synced too. A line left torn by a crash is ended first so
// that it cannot swallow the new one, and a write that fails partway is cut
// off again. Opened for reading too, for that look at the last byte; never
// waits on a FIFO. 0 or the errno value.
int AppendSynced(const std::string& path, std::string bytes) {
    constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    bool made = true;
    // O_EXCL tells whether this call created the file, and only then does the folder need a sync
    // at the end.
    UniqueFd fd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, kSpoolFileMode));
    if (!fd.valid() && errno == EEXIST) {
        made = false;
        fd = UniqueFd(::open(path.c_str(), kFlags));
    }
    if (!fd.valid()) return errno == ENXIO ? plat::kNotRegularFileError : errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return plat::kNotRegularFileError;
    if (st.st_size > 0) {
        // Starts as a newline so that a read returning no byte adds nothing to the entry.
        char last = '\n';
        if (::pread(fd.get(), &last, 1, st.st_size - 1) < 0) return errno;
        // After a torn `{"att` the new entry goes out as newline, entry, newline. The torn piece
        // then stands on a line of its own, which fails to parse and costs no other entry.
        if (last != '\n') bytes.insert(bytes.begin(), '\n');
    }
    if (const int e = WriteAll(fd.get(), bytes)) {
        // The size taken before the write is still the right place to cut, because callers hold
        // the spool's lock and nobody else has appended since. The result is ignored so that the
        // write's own error is the one returned.
        const int cut = ::ftruncate(fd.get(), st.st_size);
        (void)cut;
        return e;
    }
    if (::fsync(fd.get()) != 0) return errno;
    return made ? SyncFolder(FolderOf(path)) : 0;
}

// Replaces the spool by `rest` (through PATH.tmp, under the lock), or
// removes it when nothing is left. 0 or the errno value.
int Rewrite(const std::string& path, const std::string& rest) {
    if (rest.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
        // Without this sync a crash could bring the removed spool back, with entries that were
        // already sent.
        return SyncFolder(FolderOf(path));
    }
    const std::string temporary = path + kTemporarySuffix;
    int error = 0;
    {
        // O_TRUNC clears whatever an interrupted rewrite left under this name. The lock keeps two
        // rewrites from using it at once.
        const UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                                 kSpoolFileMode));
        if (!fd.valid()) return errno;
        error = WriteAll(fd.get(), rest);
        // The data must be on disk before the rename; otherwise a crash could leave the spool's
        // name on an empty or partial file.
        if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    }
    // Until this rename succeeds the old spool is untouched, so a failure at an earlier step loses
    // no entry.
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    return SyncFolder(FolderOf(path));
}

// The file's lines without their newlines; the last may be torn (no newline).
std::vector<std::string> LinesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        // Empty lines are dropped: "a\n\nb" gives "a" and "b".
        if (end > start) lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Ends each line with a newline, a torn last one included, so the result can differ from the bytes
// read even when no line was removed.
std::string Joined(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + '\n';
    return bytes;
}

StoreError Fault(const std::string& what, const std::string& path, int error) {
    return StoreError{what + " " + path + ": " + plat::WriteErrorText(error), false};
}

}  // namespace

AttemptSpool::AttemptSpool(std::string path) : path_(std::move(path)) {}

int AttemptSpool::Append(const SpooledAttempt& entry) {
    // The lock file lies in the same folder as the spool, so the folder has to exist before the
    // lock can be taken.
    if (const int e = MakeFolders(FolderOf(path_))) return e;
    SpoolLock lock;
    if (const int e = lock.Take(path_)) return e;
    return AppendSynced(path_, SpoolLine(entry) + '\n');
}

StoreResult<std::vector<SpooledAttempt>> AttemptSpool::Entries() const {
    std::string bytes;
    const int read = plat::ReadWholeFile(path_, kMaxSpoolBytes, false, bytes);
    if (read == ENOENT) return {std::vector<SpooledAttempt>{}, {}};
    if (read != 0) return {std::nullopt, Fault("cannot read the spool", path_, read)};
    std::vector<SpooledAttempt> entries;
    // Lines that do not parse are passed over and stay in the file; Drain is what moves them out.
    for (const std::string& line : LinesOf(bytes))
        if (std::optional<SpooledAttempt> entry = SpooledAttemptOfLine(line)) entries.push_back(std::move(*entry));
    return {std::move(entries), {}};
}

// lstat does not follow links, so a symbolic link at the path counts as nothing waiting. The size
// says nothing about content: a file holding only torn lines also answers true.
bool AttemptSpool::Waiting() const {
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

StoreResult<DrainCounts> AttemptSpool::Drain(RecordStore& store) {
    // Held until the return, database calls included, so an Append from another process waits for
    // the whole drain. Letting go earlier would lose a line appended between the read and the
    // rewrite.
    SpoolLock lock;
    const int locked = lock.Take(path_);
    if (locked == ENOENT) return {DrainCounts{}, {}};  // no folder, so no spool
    if (locked != 0) return {std::nullopt, Fault("cannot lock", path_ + kLockSuffix, locked)};
    std::string bytes;
    const int read = plat::ReadWholeFile(path_, kMaxSpoolBytes, false, bytes);
    if (read == ENOENT) return {DrainCounts{}, {}};
    if (read != 0) return {std::nullopt, Fault("cannot read the spool", path_, read)};

    DrainCounts counts;
    std::vector<std::string> kept;
    // Set at the first sign that the database is away; the lines after it are kept without being
    // tried, which preserves their order.
    std::optional<StoreError> stopped;
    int refusedError = 0;
    // PATH.refused takes the raw lines, so that they can be put back into
    // the spool once the fault is mended. A line it cannot take stays.
    const auto refuse = [&](const std::string& line) {
        if (const int e = AppendSynced(path_ + kRefusedSuffix, line + '\n')) {
            // Only the first failure is reported, but each line that could not be moved is kept.
            if (refusedError == 0) refusedError = e;
            kept.push_back(line);
            return;
        }
        ++counts.refused;
    };
    // Take lines A, B and C, where B does not parse and the database goes away at C: A is sent, B
    // is refused, C is kept, and the counts are 1, 1 and 1.
    for (const std::string& line : LinesOf(bytes)) {
        if (stopped) {
            kept.push_back(line);
            continue;
        }
        const std::optional<SpooledAttempt> entry = SpooledAttemptOfLine(line);
        if (!entry) {
            refuse(line);
            continue;
        }
        // The attempt goes first. If it is refused, its serial number is not marked in this drain.
        const StoreStatus finished = store.FinishAttempt(entry->attempt);
        if (!finished.Ok()) {
            if (finished.error.unavailable) {
                stopped = finished.error;
                kept.push_back(line);
            } else {
                refuse(line);
            }
            continue;
        }
        if (entry->serial) {
            const StoreStatus marked = store.MarkSerial(*entry->serial, entry->serialState);
            if (!marked.Ok() && marked.error.unavailable) {
                // Sent again whole next time: FinishAttempt is idempotent.
                stopped = marked.error;
                kept.push_back(line);
                continue;
            }
            // The attempt is in and counts as sent; the mark was refused
            // (a number never handed out), so the line goes to PATH.refused
            // too and counts there as well.
            if (!marked.Ok()) refuse(line);
        }
        ++counts.sent;
    }

    const std::string rest = Joined(kept);
    // Equal bytes mean that nothing was sent or moved, so a drain against an absent database
    // normally leaves the file unwritten.
    if (rest != bytes)
        if (const int e = Rewrite(path_, rest))
            return {std::nullopt, Fault("cannot rewrite the spool (what was sent will be sent again)", path_, e)};
    counts.left = static_cast<int>(kept.size());
    // The absence is reported ahead of a failure to write the refused file, and only after the
    // rewrite, so the entries sent before it have left the spool.
    if (stopped) {
        stopped->message += "; " + std::to_string(counts.left) + " attempt(s) wait in " + path_;
        return {std::nullopt, *stopped};
    }
    if (refusedError != 0) {
        StoreError error = Fault("cannot write", path_ + kRefusedSuffix, refusedError);
        error.message += "; the entries refused stay in the spool";
        return {std::nullopt, error};
    }
    return {counts, {}};
}

// Returns an empty string when neither variable holds an absolute path or the digest fails. The
// URL is hashed as spelled, so two spellings of one database get two spools.
std::string DefaultSpoolPath(const std::string& databaseUrl) {
    std::string folder;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state != nullptr && state[0] == '/')
        folder = state;
    else if (home != nullptr && home[0] == '/')
        folder = std::string(home) + "/.local/state";
    else
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(databaseUrl.data(), databaseUrl.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    return folder + "/quelb-flash/spool-" + plat::HexOf(digest, size).substr(0, kSpoolNameHexDigits) + ".jsonl";
}

std::string SpoolLine(const SpooledAttempt& entry) {
    const Attempt& a = entry.attempt;
    json j = json::object();
    j["attempt_id"] = a.attemptId;
    j["station"] = a.station;
    j["unit_key"] = a.unitKey;
    j["key_kind"] = UnitKeyKindName(a.keyKind);
    j["started_ms"] = a.startedMs;
    for (const TextField& f : kTextFields) j[f.key] = OrNull(a.*f.member);
    for (const NumberField& f : kNumberFields) j[f.key] = OrNull(a.*f.member);
    j["serial_taken"] = OrNull(entry.serial);
    j["serial_state"] = SerialStateName(entry.serialState);
    try {
        // dump without an indent escapes newlines inside texts, which keeps an entry on one line.
        // It throws on invalid UTF-8.
        return j.dump();
    } catch (const json::exception&) {
        // A text that is no UTF-8 (none should be) loses its bad bytes
        // rather than the entry.
        return j.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

// An entry needs a non-empty attempt_id, a unit_key and a known key_kind. Station and started_ms
// may be missing and become "" and 0, but a field of the wrong type rejects the whole line.
std::optional<SpooledAttempt> SpooledAttemptOfLine(const std::string& line) {
    try {
        // The last argument turns off exceptions for bad JSON, so a torn line comes back as
        // discarded.
        const json j = json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return std::nullopt;
        SpooledAttempt entry;
        Attempt& a = entry.attempt;
        std::optional<std::string> id, unitKey, kind, station, serialState;
        std::optional<std::int64_t> started;
        if (!ReadText(j, "attempt_id", id) || !id || id->empty()) return std::nullopt;
        if (!ReadText(j, "unit_key", unitKey) || !unitKey) return std::nullopt;
        if (!ReadText(j, "key_kind", kind) || !kind) return std::nullopt;
        const std::optional<UnitKeyKind> keyKind = UnitKeyKindNamed(*kind);
        if (!keyKind) return std::nullopt;
        if (!ReadText(j, "station", station) || !ReadNumber(j, "started_ms", started)) return std::nullopt;
        a.attemptId = std::move(*id);
        a.unitKey = std::move(*unitKey);
        a.keyKind = *keyKind;
        a.station = station.value_or("");
        a.startedMs = started.value_or(0);
        for (const TextField& f : kTextFields)
            if (!ReadText(j, f.key, a.*f.member)) return std::nullopt;
        for (const NumberField& f : kNumberFields)
            if (!ReadNumber(j, f.key, a.*f.member)) return std::nullopt;
        if (!ReadText(j, "serial_taken", entry.serial) || !ReadText(j, "serial_state", serialState))
            return std::nullopt;
        // With no serial_state in the line, the entry keeps its default, Failed.
        if (serialState) {
            const std::optional<SerialState> state = SerialStateNamed(*serialState);
            if (!state) return std::nullopt;
            entry.serialState = *state;
        }
        return entry;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

}  // namespace quelb::store
