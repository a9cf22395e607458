/*
 * Chooses the backend from the URL's prefix, and holds the words under which unit key kinds and
 * serial states are written to the database. OpenStore passes a sqlite: path or a PostgreSQL URL
 * on to its backend and refuses anything else itself.
 */
#include "tools/store/record_store.h"

#include "tools/store/pg_store.h"
#include "tools/store/sqlite_store.h"

namespace quelb::store {
namespace {

constexpr char kSqlitePrefix[] = "sqlite:";

bool IsPgUrl(const std::string& url) { return url.starts_with("postgresql://") || url.starts_with("postgres://"); }

}  // namespace

bool IsDatabaseUrl(const std::string& url) {
    // sizeof counts the closing NUL, hence the - 1: the prefix is 7 characters, so "sqlite:" alone
    // fails and "sqlite:a" passes.
    return (url.starts_with(kSqlitePrefix) && url.size() > sizeof kSqlitePrefix - 1) || IsPgUrl(url);
}

const char* UnitKeyKindName(UnitKeyKind kind) {
    switch (kind) {
    case UnitKeyKind::DeviceId: return "device_id";
    case UnitKeyKind::UniqueId: return "unique_id";
    case UnitKeyKind::UsbSerial: return "usb_serial";
    case UnitKeyKind::Socket: return "socket";
    }
    return "socket";
}

std::optional<UnitKeyKind> UnitKeyKindNamed(const std::string& name) {
    // Compares with UnitKeyKindName's own words, so the two directions cannot drift apart; a new
    // kind must be added to this list as well.
    for (const UnitKeyKind kind :
         {UnitKeyKind::DeviceId, UnitKeyKind::UniqueId, UnitKeyKind::UsbSerial, UnitKeyKind::Socket})
        if (name == UnitKeyKindName(kind)) return kind;
    return std::nullopt;
}

// These words are stored in serials.state and compared there, so changing one would orphan the
// rows that already hold it.
const char* SerialStateName(SerialState state) {
    switch (state) {
    case SerialState::Taken: return "taken";
    case SerialState::Used: return "used";
    case SerialState::Failed: return "failed";
    }
    return "taken";
}

Attempt AsClaimed(Attempt attempt) {
    attempt.result.reset();
    attempt.code.reset();
    attempt.reason.reset();
    attempt.durationMs.reset();
    attempt.hwAfter.reset();
    attempt.swAfter.reset();
    return attempt;
}

std::unique_ptr<RecordStore> OpenStore(const std::string& url, StoreError& error) {
    if (url.starts_with(kSqlitePrefix)) {
        const std::string path = url.substr(sizeof kSqlitePrefix - 1);
        if (path.empty()) {
            // Not marked unavailable: trying the same URL again cannot help.
            error = {"sqlite: needs a file: sqlite:PATH", false};
            return nullptr;
        }
        return OpenSqliteStore(path, error);
    }
    if (IsPgUrl(url)) return OpenPgStore(url, error);
    error = {"'" + url + "' is no database: sqlite:PATH or postgresql://HOST/NAME is wanted", false};
    return nullptr;
}

}  // namespace quelb::store
