// A real in-memory SQLite connection with the runtime registered, for evaluating one
// expression at a time the way generated SQL calls the runtime.
#pragma once

#include "runtime/Runtime.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tsql::runtime::test {

//! The outcome of evaluating an expression: its value rendered as text, or the error.
struct Outcome {
    std::string value;   //!< 'text' quoted, numbers plain, NULL as NULL; "" on error
    int errorNumber = 0; //!< the [tsql:n] number; -1 for an error that is not one
    std::string errorMessage;
};

class SqlProbe {
public:
    explicit SqlProbe(Clock clock = {}) {
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open an in-memory database");
        registerRuntime(db_, clock);
    }
    ~SqlProbe() { sqlite3_close(db_); }
    SqlProbe(const SqlProbe&) = delete;
    SqlProbe& operator=(const SqlProbe&) = delete;

    sqlite3* db() const { return db_; }

    //! Runs "SELECT <expression>" and renders the single value.
    Outcome eval(const std::string& expression) { return firstValue("SELECT " + expression); }

    //! Runs a statement and renders the first column of the first row ("" when no row).
    Outcome firstValue(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        Outcome outcome;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return failed(outcome);
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            outcome.value = render(statement, 0);
        else if (rc != SQLITE_DONE)
            failed(outcome);
        sqlite3_finalize(statement);
        return outcome;
    }

    //! Runs statements that return no rows; throws on failure.
    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(text);
        }
    }

    //! The first column of every row, joined with ','.
    std::string column(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        std::string joined;
        while (sqlite3_step(statement) == SQLITE_ROW)
            joined += (joined.empty() ? "" : ",") + render(statement, 0);
        sqlite3_finalize(statement);
        return joined;
    }

private:
    Outcome& failed(Outcome& outcome) {
        const std::string message = sqlite3_errmsg(db_);
        if (const auto error = parseRuntimeError(message)) {
            outcome.errorNumber = error->number;
            outcome.errorMessage = error->message;
        } else {
            outcome.errorNumber = -1;
            outcome.errorMessage = message;
        }
        return outcome;
    }

    static std::string render(sqlite3_stmt* statement, int column) {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return "NULL";
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT: {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.15g", sqlite3_column_double(statement, column));
            return buffer;
        }
        default:
            return "'" +
                   std::string(
                       reinterpret_cast<const char*>(sqlite3_column_text(statement, column))) +
                   "'";
        }
    }

    sqlite3* db_ = nullptr;
};

//! One expression and the value it must give.
struct ValueCase {
    const char* expression;
    const char* expected;
};

//! One expression and the error it must raise.
struct ErrorCase {
    const char* expression;
    int number;
    const char* message;
};

inline void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.expression;
}
inline void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.expression;
}

//! Evaluates each ValueCase and compares the rendered value.
class ValueTest : public ::testing::TestWithParam<ValueCase> {
protected:
    void check() {
        const Outcome outcome = probe.eval(GetParam().expression);
        EXPECT_EQ(outcome.errorMessage, "");
        EXPECT_EQ(outcome.value, GetParam().expected);
    }
    SqlProbe probe;
};

//! Evaluates each ErrorCase and compares the error number and text.
class ErrorTest : public ::testing::TestWithParam<ErrorCase> {
protected:
    void check() {
        const Outcome outcome = probe.eval(GetParam().expression);
        EXPECT_EQ(outcome.value, "");
        EXPECT_EQ(outcome.errorNumber, GetParam().number);
        EXPECT_EQ(outcome.errorMessage, GetParam().message);
    }
    SqlProbe probe;
};

} // namespace tsql::runtime::test
