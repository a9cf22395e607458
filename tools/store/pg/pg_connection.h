// A connection to a PostgreSQL server through libpq, for the record store
// that many stations share: statements with their parameters always bound
// (never pasted into the text), transactions that roll back unless
// committed, and errors as results, sorted into what waiting and trying
// again can cure and what it cannot.
//
// Threads: a PgConnection, its results and its transactions belong to one
// thread at a time; different connections may be used on different threads
// at once.
#pragma once

#include <libpq-fe.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelb::store {

// libpq's connect_timeout: the longest a connection attempt takes, in
// seconds (libpq's smallest is 2). It overrides one in the URL.
inline constexpr int kPgConnectTimeoutS = 5;

enum class PgErrorKind {
    None,
    // The server cannot be reached or went away (connection refused or
    // lost, 08xxx, shut down or starting: 57P01-57P03): Reconnect later.
    Unavailable,
    // The transaction lost a race (serialization failure 40001, deadlock
    // 40P01) and was rolled back: run it again from its start.
    Retryable,
    // Anything else (syntax, a constraint 23xxx, a bad URL, ...): trying
    // again does not help.
    Fault,
};

struct PgError {
    PgErrorKind kind = PgErrorKind::None;
    // The server's SQLSTATE, "" when the error is the client's own (a
    // broken connection, a refused connection, a bad parameter).
    std::string sqlstate;
    // The server's or libpq's English message, without a trailing newline.
    std::string message;

    bool ok() const { return kind == PgErrorKind::None; }
};

// The kind of an error with `sqlstate` ("" counts as Fault).
PgErrorKind ClassifySqlState(std::string_view sqlstate);

// A parameter of a statement, in PostgreSQL's text form, or NULL. A text
// with a NUL byte cannot be sent: Exec refuses it as a Fault.
class PgParam {
public:
    PgParam(std::string_view text) : value_(std::string(text)) {}
    PgParam(const char* text) : value_(std::string(text)) {}
    PgParam(const std::string& text) : value_(text) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    PgParam(T number) : value_(std::to_string(number)) {}
    PgParam(std::nullopt_t) {}

    bool IsNull() const { return !value_.has_value(); }
    const std::string& Text() const { return *value_; }

private:
    std::optional<std::string> value_;
};

// The outcome of a statement: its rows (text form), or an error. Rows and
// columns count from 0; reading a cell outside them gives NULL.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(PgError error) : error_(std::move(error)) {}
    PgResult(PGresult* result, PgError error) : result_(result), error_(std::move(error)) {}

    bool ok() const { return error_.ok(); }
    const PgError& error() const { return error_; }

    int Rows() const;
    int Columns() const;
    // Rows changed by INSERT, UPDATE, DELETE, ...; 0 for other statements.
    std::int64_t Affected() const;

    bool IsNull(int row, int column) const;
    // nullopt for NULL.
    std::optional<std::string> Text(int row, int column) const;
    // nullopt for NULL and for a text that is no decimal int64.
    std::optional<std::int64_t> Int64(int row, int column) const;

private:
    struct Clear {
        void operator()(PGresult* r) const { PQclear(r); }
    };
    std::unique_ptr<PGresult, Clear> result_;
    PgError error_;
};

class PgConnection {
public:
    PgConnection() = default;
    PgConnection(PgConnection&&) = default;
    PgConnection& operator=(PgConnection&&) = default;

    // Connects to `url` (postgresql://... or key=value ...) within
    // kPgConnectTimeoutS, and keeps it for Reconnect. A URL libpq cannot
    // parse is a Fault; any other failure to connect is Unavailable
    // (libpq does not tell a server's refusal apart).
    PgError Connect(std::string url);
    // Drops the connection, if any, and connects again to the last URL.
    PgError Reconnect();
    // Whether the connection is up as far as libpq knows: a server that went
    // away is seen at the next statement.
    bool Connected() const;

    // Runs one statement with `params` bound to $1, $2, ... (PQexecParams,
    // text form). Unavailable without trying when not connected.
    PgResult Exec(std::string_view sql, std::span<const PgParam> params);
    PgResult Exec(std::string_view sql, std::initializer_list<PgParam> params = {}) {
        return Exec(sql, std::span<const PgParam>(params.begin(), params.size()));
    }

    // `name` quoted as an SQL identifier ("" when not connected), for the
    // names that cannot be bound: tables in LOCK TABLE.
    std::string QuoteIdentifier(std::string_view name) const;

private:
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    std::unique_ptr<PGconn, Finish> conn_;
    std::string url_;
};

enum class PgIsolation { ReadCommitted, Serializable };

// A transaction on a connection, begun in the constructor; the destructor
// rolls it back unless Commit was called. A Retryable error from a
// statement or from Commit asks for the whole transaction again, in a new
// PgTransaction. The connection must outlive it and run nothing else
// meanwhile.
class PgTransaction {
public:
    PgTransaction(PgConnection& connection, PgIsolation isolation = PgIsolation::ReadCommitted);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;

    // How BEGIN went; when not ok, Exec and Commit give this error again.
    const PgError& Begun() const { return begun_; }

    PgResult Exec(std::string_view sql, std::span<const PgParam> params);
    PgResult Exec(std::string_view sql, std::initializer_list<PgParam> params = {}) {
        return Exec(sql, std::span<const PgParam>(params.begin(), params.size()));
    }
    // Takes `table` in EXCLUSIVE mode until the end of the transaction:
    // others may read it but not change it, nor lock it so, meanwhile.
    PgError LockExclusive(std::string_view table);

    // COMMIT; after it, the transaction is over whatever the outcome (a
    // failed COMMIT rolls back).
    PgError Commit();

private:
    PgConnection& connection_;
    PgError begun_;
    bool open_ = false;
};

}  // namespace quelb::store
