// Public interface of the embedded engine: an SQL Server instance emulated as a folder of
// SQLite files (<folder>/<DATABASE>.sqlite), speaking the T-SQL subset this system uses.
//
// Thread affinity: a Session is used by one thread at a time. Two sessions (also in two
// processes) may work on one instance at once; SQLite's WAL mode and a busy time-out
// serialise their writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tsql {

//! A value handed out by the engine: NULL, integer (int, bigint, smallint, tinyint, bit),
//! floating point (float, real; decimal and money as their exact decimal text would lose
//! nothing are also handed out as double), UTF-8 text (char, varchar, nchar, nvarchar, text,
//! ntext, and datetime as "YYYY-MM-DD hh:mm:ss.mmm") or bytes (binary, varbinary, image).
using Value =
    std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

//! One column of a result set, described with its T-SQL type.
struct ColumnInfo {
    std::string name;     //!< as the select list names it ("" for an unnamed expression)
    std::string typeName; //!< lower-case T-SQL type name: "int", "nvarchar", "datetime", ...
    int size = 0;         //!< declared length of character and binary types; else byte size
    int precision = 0;    //!< decimal / numeric precision, 0 for other types
    int scale = 0;        //!< decimal / numeric scale
    bool nullable = true;
};

//! The outcome of one statement of a batch.
struct StatementResult {
    bool hasResultSet = false;            //!< a SELECT that returns rows to the client
    std::vector<ColumnInfo> columns;      //!< filled when hasResultSet
    std::vector<std::vector<Value>> rows; //!< filled when hasResultSet
    long long rowsAffected = -1;          //!< -1 when the statement counts no rows
};

//! An error raised by the engine, numbered as SQL Server numbers it (208 invalid object,
//! 207 invalid column, 102 syntax, 245 conversion, 8134 divide by zero, 512 subquery
//! returned more than one value, 2627 / 2601 duplicate key, 8152 truncation, 8115
//! arithmetic overflow, ...). message() is the server's text; line() is the line of the
//! batch (1-based) where the failing statement starts.
class Error : public std::runtime_error {
public:
    Error(int number, int level, int state, int line, const std::string& message)
        : std::runtime_error(message), number_(number), level_(level), state_(state), line_(line) {}
    Error(int number, int level, int state, int line, const std::string& message, int column)
        : Error(number, level, state, line, message) {
        column_ = column;
    }
    int number() const { return number_; }
    int level() const { return level_; }
    int state() const { return state_; }
    int line() const { return line_; }
    //! Column (1-based) of the offending text for syntax and unsupported-construct errors,
    //! 0 when the error has no position inside the statement.
    int column() const { return column_; }
    void setLine(int line) { line_ = line; }

private:
    int number_;
    int level_;
    int state_;
    int line_;
    int column_ = 0;
};

//! The local wall-clock time that GETDATE() answers, as milliseconds on the system_clock
//! scale read as local time. Tests inject a fixed or stepped clock.
using Clock = std::function<std::chrono::sys_time<std::chrono::milliseconds>()>;

//! Bounds of a session's caches of batch texts and parses (with their prepared statements).
//! A cache past a bound is emptied before the next batch.
struct CacheLimits {
    std::size_t entries = 2000; //!< batch texts, batch shapes, sp_executesql texts, each
    //! Tokens of the batch texts kept and of the shapes: bounds bulk loads of long one-off texts.
    std::size_t tokens = 100'000;
};

//! What a session's caches hold and how often they were emptied.
struct CacheStatistics {
    std::size_t texts = 0;          //!< batch texts kept
    std::size_t parses = 0;         //!< parses of batch shapes, sp_executesql and module texts
    std::size_t textEvictions = 0;  //!< times the batch texts were let go
    std::size_t parseEvictions = 0; //!< times the parses were let go, with their statements
};

struct InstanceOptions {
    std::string folder;        //!< the instance folder; created when missing
    int busyTimeoutMs = 10000; //!< how long a writer waits for another session's lock
    Clock clock;               //!< empty: the machine's local time
    CacheLimits cacheLimits;
};

class Session {
public:
    //! Opens a session on the instance with `database` as the current database ("" or
    //! "master" for the instance's master database). Throws Error 4060 when the database
    //! does not exist.
    static std::unique_ptr<Session> open(const InstanceOptions& options,
                                         const std::string& database);
    virtual ~Session() = default;

    //! Runs one batch (no GO separators) and hands each statement's result to `onResult`,
    //! in order. Throws Error at the first failing statement; statements before it keep
    //! their effect (an open transaction stays open).
    virtual void execute(const std::string& batch,
                         const std::function<void(StatementResult&&)>& onResult) = 0;

    //! Runs one batch and collects every statement's result.
    std::vector<StatementResult> execute(const std::string& batch) {
        std::vector<StatementResult> all;
        execute(batch, [&all](StatementResult&& r) { all.push_back(std::move(r)); });
        return all;
    }

    //! @@IDENTITY of the session: the last identity value inserted, if any.
    virtual std::optional<std::int64_t> lastIdentity() const = 0;
    //! DB_NAME(): the current database.
    virtual std::string currentDatabase() const = 0;
    //! @@TRANCOUNT > 0.
    virtual bool inTransaction() const = 0;
    //! SET NOCOUNT state: when on, clients print no "(N rows affected)".
    virtual bool noCount() const = 0;
    //! Replaces the clock behind GETDATE().
    virtual void setClock(Clock clock) = 0;
    //! How long the statements from now on wait for another session's lock (the instance's
    //! busyTimeoutMs until this is called).
    virtual void setBusyTimeout(int milliseconds) = 0;
    virtual CacheStatistics cacheStatistics() const = 0;

    //! Copies the write-ahead log back into the database file when enough has gathered. A
    //! commit does not do it while the log is moderate (up to 8000 pages; SQLite would at
    //! 1000), so that it can run between a caller's events instead of inside the commit that
    //! crossed the line; callers with events call this between them.
    virtual void checkpointIfDue() = 0;
};

} // namespace tsql
