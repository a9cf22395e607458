/*
 * Turns SQLite's ?N parameters into PostgreSQL's $N by replacing each question mark that a digit
 * follows: ?12 becomes $12.
 */
#include "tools/store/attempt_sql.h"

#include <cctype>

namespace quelb::store {

std::string PgSpelling(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const bool parameter = sql[i] == '?' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]));
        out += parameter ? '$' : sql[i];
    }
    return out;
}

}  // namespace quelb::store
