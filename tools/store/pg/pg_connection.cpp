/*
 * Runs SQL through libpq and hands failures back as PgError values of three kinds: Unavailable,
 * Retryable and Fault. Connect has to succeed before Exec sends anything, and the URL it stores is
 * what Reconnect uses. PgResult wraps what libpq returned and answers null for a cell outside the
 * rows and columns. PgTransaction borrows a connection, sends BEGIN on construction and ROLLBACK
 * on destruction unless Commit was called, so the connection must outlive it.
 */
#include "tools/store/pg/pg_connection.h"

#include <charconv>
#include <vector>

namespace quelb::store {
namespace {

constexpr std::size_t kSqlStateLength = 5;

std::string Trimmed(const char* message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

PgError Error(PgErrorKind kind, std::string message, std::string sqlstate = {}) {
    return PgError{kind, std::move(sqlstate), std::move(message)};
}

// libpq prints the server's notices and warnings on stderr by default.
void DropNotice(void*, const char*) {}

// The error of a statement that did not succeed. A connection libpq found
// broken is Unavailable, whatever the server said before it went.
PgError StatementError(PGconn* conn, const PGresult* result) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string sqlstate = state != nullptr ? state : "";
    // libpq can return no result at all, for instance when memory runs out; the connection's
    // message then stands in.
    std::string message =
        Trimmed(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    if (message.empty()) message = Trimmed(PQerrorMessage(conn));
    PgErrorKind kind = ClassifySqlState(sqlstate);
    if (PQstatus(conn) == CONNECTION_BAD) kind = PgErrorKind::Unavailable;
    return Error(kind, std::move(message), std::move(sqlstate));
}

}  // namespace

PgErrorKind ClassifySqlState(std::string_view sqlstate) {
    // An error without a five-character state, such as one raised by libpq itself, is a Fault
    // here; StatementError still turns it into Unavailable if the connection is broken.
    if (sqlstate.size() != kSqlStateLength) return PgErrorKind::Fault;
    if (sqlstate.starts_with("08") || sqlstate == "57P01" || sqlstate == "57P02" ||
        sqlstate == "57P03") {
        return PgErrorKind::Unavailable;
    }
    // A serialization failure or a deadlock: the server gave up this transaction, and the same
    // work may succeed when run again from its BEGIN.
    if (sqlstate == "40001" || sqlstate == "40P01") return PgErrorKind::Retryable;
    return PgErrorKind::Fault;
}

int PgResult::Rows() const { return result_ ? PQntuples(result_.get()) : 0; }

int PgResult::Columns() const { return result_ ? PQnfields(result_.get()) : 0; }

std::int64_t PgResult::Affected() const {
    if (!result_) return 0;
    const std::string_view text = PQcmdTuples(result_.get());
    std::int64_t n = 0;
    // A command without a row count gives an empty text; the parse then fails and leaves n at 0.
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

bool PgResult::IsNull(int row, int column) const {
    if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return true;
    return PQgetisnull(result_.get(), row, column) != 0;
}

std::optional<std::string> PgResult::Text(int row, int column) const {
    if (IsNull(row, column)) return std::nullopt;
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

std::optional<std::int64_t> PgResult::Int64(int row, int column) const {
    const std::optional<std::string> text = Text(row, column);
    if (!text) return std::nullopt;
    std::int64_t n = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, n);
    // The whole text must be a number that fits: "12.5" stops at the point and gives none.
    if (error != std::errc() || stop != end || text->empty()) return std::nullopt;
    return n;
}

PgError PgConnection::Connect(std::string url) {
    // The old connection goes first, so a failed Connect leaves the object unconnected.
    conn_.reset();
    url_ = std::move(url);
    char* parseError = nullptr;
    // Parsed ahead of connecting to tell a malformed URL, a Fault that trying again cannot cure,
    // from a server that does not answer.
    PQconninfoOption* parsed = PQconninfoParse(url_.c_str(), &parseError);
    if (parsed == nullptr) {
        PgError e = Error(PgErrorKind::Fault, "bad database URL: " + Trimmed(parseError));
        PQfreemem(parseError);
        return e;
    }
    PQconninfoFree(parsed);
    const std::string timeout = std::to_string(kPgConnectTimeoutS);
    const char* const keys[] = {"dbname", "connect_timeout", nullptr};
    const char* const values[] = {url_.c_str(), timeout.c_str(), nullptr};
    // The 1 makes libpq expand the URL given as dbname. Keys later in the array win, so this
    // timeout overrides one in the URL.
    conn_.reset(PQconnectdbParams(keys, values, 1));
    if (!conn_) return Error(PgErrorKind::Unavailable, "out of memory for a connection");
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        // The message belongs to the connection and has to be copied before the reset frees it.
        PgError e = Error(PgErrorKind::Unavailable, Trimmed(PQerrorMessage(conn_.get())));
        conn_.reset();
        return e;
    }
    PQsetNoticeProcessor(conn_.get(), DropNotice, nullptr);
    return {};
}

PgError PgConnection::Reconnect() {
    if (url_.empty()) return Error(PgErrorKind::Fault, "never connected: no URL to connect to");
    // Connect takes its argument by value, so it moves from a copy and not from url_ itself.
    return Connect(url_);
}

bool PgConnection::Connected() const { return conn_ && PQstatus(conn_.get()) == CONNECTION_OK; }

PgResult PgConnection::Exec(std::string_view sql, std::span<const PgParam> params) {
    if (!Connected()) return PgResult(Error(PgErrorKind::Unavailable, "not connected"));
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& p : params) {
        // Text parameters end at the first NUL, so libpq would silently cut the value. values
        // holds the parameters before this one, hence the + 1: the second is reported as $2.
        if (!p.IsNull() && p.Text().find('\0') != std::string::npos) {
            return PgResult(Error(PgErrorKind::Fault, "parameter $" + std::to_string(values.size() + 1) +
                                                          " holds a NUL byte"));
        }
        values.push_back(p.IsNull() ? nullptr : p.Text().c_str());
    }
    // A string_view need not end in a zero, which libpq requires.
    const std::string text(sql);
    // The final 0 asks for results as text, which Int64 relies on when it parses digits. No
    // parameter types are given, so the server infers them.
    PGresult* raw = PQexecParams(conn_.get(), text.c_str(), static_cast<int>(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return PgResult(raw, {});
    PgError error = StatementError(conn_.get(), raw);
    return PgResult(raw, std::move(error));
}

std::string PgConnection::QuoteIdentifier(std::string_view name) const {
    if (!conn_) return {};
    char* quoted = PQescapeIdentifier(conn_.get(), name.data(), name.size());
    // Empty stands for failure; a quoted name has at least its two quotes. LockExclusive relies on
    // that.
    if (quoted == nullptr) return {};
    std::string text = quoted;
    PQfreemem(quoted);
    return text;
}

PgTransaction::PgTransaction(PgConnection& connection, PgIsolation isolation)
    : connection_(connection) {
    const char* begin = isolation == PgIsolation::Serializable
                            ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                            : "BEGIN ISOLATION LEVEL READ COMMITTED";
    begun_ = connection_.Exec(begin).error();
    open_ = begun_.ok();
}

PgTransaction::~PgTransaction() {
    if (open_) connection_.Exec("ROLLBACK");
}

PgResult PgTransaction::Exec(std::string_view sql, std::span<const PgParam> params) {
    // After a failed BEGIN each later call repeats that error, so callers may check only the last
    // one.
    if (!open_) return PgResult(begun_.ok() ? Error(PgErrorKind::Fault, "the transaction is over") : begun_);
    return connection_.Exec(sql, params);
}

PgError PgTransaction::LockExclusive(std::string_view table) {
    const std::string quoted = connection_.QuoteIdentifier(table);
    if (quoted.empty()) return Error(PgErrorKind::Unavailable, "not connected");
    return Exec("LOCK TABLE " + quoted + " IN EXCLUSIVE MODE").error();
}

PgError PgTransaction::Commit() {
    if (!open_) return begun_.ok() ? Error(PgErrorKind::Fault, "the transaction is over") : begun_;
    // Cleared before COMMIT is sent, so the destructor sends no ROLLBACK even when the commit
    // fails.
    open_ = false;
    return connection_.Exec("COMMIT").error();
}

}  // namespace quelb::store
