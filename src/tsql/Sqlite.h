// Thin RAII helpers over the SQLite C API, and the mapping of SQLite failures to the engine's
// numbered errors.
#pragma once

#include "tsql/Session.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace tsql {

//! Converts SQLite's last error on `db` (result code `rc`) into the engine's Error: runtime
//! functions' "[tsql:N] text" messages keep their number; others become 50000-range errors.
Error sqliteError(sqlite3* db, int rc);

//! Runs SQL text without results; throws on failure.
void execSql(sqlite3* db, const std::string& sql);

std::string quoteIdentifier(const std::string& name);
std::string quoteLiteral(const std::string& text);

//! A prepared statement owned for one use.
class Stmt {
public:
    Stmt(sqlite3* db, const std::string& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int index, const std::string& text);
    Stmt& bind(int index, std::int64_t value);
    Stmt& bindNull(int index);
    //! Steps once; true when a row is available.
    bool step();
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    sqlite3_stmt* handle() const { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace tsql
