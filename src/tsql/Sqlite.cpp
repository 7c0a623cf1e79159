/*
 * Maps SQLite failures to the engine's numbered errors and wraps a prepared statement. Stmt
 * prepares in its constructor and finalizes in its destructor; callers bind parameters, then call
 * step until it returns false, reading columns between steps.
 */
#include "Sqlite.h"

#include "Errors.h"
#include "runtime/Runtime.h"

namespace tsql {

// The runtime-message check runs first, so a numbered message wins over the result code; with no
// db, the generic text for rc is used.
Error sqliteError(sqlite3* db, int rc) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (auto runtimeError = runtime::parseRuntimeError(message))
        return makeError(runtimeError->number, runtimeError->message);
    // Masking with 0xff reduces extended codes to their primary code, so every busy or locked
    // variant becomes 1222.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return makeError(1222, "Lock request time out period exceeded.");
    return makeError(50000, "SQLite: " + message);
}

void execSql(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // This text is freed unread; sqliteError reads the message again from db.
        sqlite3_free(error);
        throw sqliteError(db, rc);
    }
}

namespace {

//! `text` between two `mark`s, each `mark` inside it doubled.
std::string enclosed(const std::string& text, char mark) {
    // For example, a"b with mark " becomes "a""b".
    std::string quoted(1, mark);
    for (char c : text) {
        if (c == mark)
            quoted += mark;
        quoted += c;
    }
    return quoted + mark;
}

} // namespace

std::string quoteIdentifier(const std::string& name) {
    return enclosed(name, '"');
}

std::string quoteLiteral(const std::string& text) {
    return enclosed(text, '\'');
}

Stmt::Stmt(sqlite3* db, const std::string& sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(db, rc);
}

Stmt::~Stmt() {
    sqlite3_finalize(stmt_);
}

Stmt& Stmt::bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may be destroyed once bind returns.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Stmt& Stmt::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool Stmt::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw sqliteError(db_, rc);
}

std::string Stmt::text(int column) const {
    const unsigned char* value = sqlite3_column_text(stmt_, column);
    // The byte count keeps embedded NULs; a NULL column gives "", so use isNull to tell it from an
    // empty string.
    return value ? std::string(reinterpret_cast<const char*>(value),
                               static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
}

} // namespace tsql
