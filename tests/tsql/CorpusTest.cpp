// Runs the statement corpus (*.test in this folder): each file on a fresh instance in a
// temporary folder. A case is a behaviour comment ("-- ..."), a directive and a batch:
//
//   statement ok [rows]        the batch runs; with rows, the last statement affected them
//   statement error N [at L:C] the batch fails with error N (at line L, column C)
//   query                      the batch's result rows follow a "----" line, one per line,
//                              values separated by " | " (NULL for NULL)
//   columns                    like query, but lists "name type size" of the result columns
//
// A batch ends at the first empty line or "----". "clock YYYY-MM-DD hh:mm:ss.mmm" fixes
// GETDATE(); "clock ticks" makes each reading of the clock 1 s later than the one before
// (until the clock is fixed again); "session NAME DATABASE" opens (or switches to) another session
// on the instance.
#include "tsql/Session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A case keeps its file and 1-based line for failure traces, the directive line, the batch with
// its lines joined by CRLF, and the expected lines read after "----".
struct Case {
    std::string file;
    int line = 0;
    std::string directive;
    std::string sql;
    std::vector<std::string> expected;
};

// Integers print in decimal and doubles with up to 15 significant digits, so 0.1 prints as 0.1; a
// value that is none of the earlier kinds must hold bytes, which print as 0x and uppercase hex.
std::string formatValue(const tsql::Value& value) {
    if (std::holds_alternative<std::monostate>(value))
        return "NULL";
    if (auto i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&value)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", *d);
        return buffer;
    }
    if (auto s = std::get_if<std::string>(&value))
        return *s;
    std::string hex = "0x";
    for (std::uint8_t byte : std::get<std::vector<std::uint8_t>>(value)) {
        char buffer[3];
        std::snprintf(buffer, sizeof buffer, "%02X", byte);
        hex += buffer;
    }
    return hex;
}

// The text must follow "YYYY-MM-DD hh:mm:ss.mmm" exactly; the fields are summed into milliseconds
// on the system clock's time line.
std::chrono::sys_time<std::chrono::milliseconds> parseClock(const std::string& text) {
    int year, month, day, hour, minute, second, millisecond;
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &year, &month, &day, &hour, &minute, &second,
                &millisecond);
    using namespace std::chrono;
    auto date = sys_days(std::chrono::year(year) / month / day);
    return date + hours(hour) + minutes(minute) + seconds(second) + milliseconds(millisecond);
}

class Corpus : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The folder name joins the process id and the file's stem, so separate files and separate
        // test processes each get their own instance folder; anything left from an earlier run is
        // removed first.
        folder_ = fs::temp_directory_path() / ("tsql-corpus-" + std::to_string(::getpid()) + "-" +
                                               fs::path(GetParam()).stem().string());
        fs::remove_all(folder_);
        options_.folder = folder_.string();
        // A reading returns the current time and then, only while ticking, moves it on one second,
        // so back-to-back GETDATE() calls differ by exactly 1 s.
        options_.clock = [this] {
            const auto reading = now_;
            if (ticking_)
                now_ += std::chrono::seconds(1);
            return reading;
        };
        // Each file starts from the same fixed time until a clock directive changes it.
        now_ = parseClock("2024-03-05 10:00:00.000");
    }
    void TearDown() override {
        // The sessions are closed before the folder is deleted, so no open database file is left
        // inside it.
        sessions_.clear();
        fs::remove_all(folder_);
    }

    // If no session directive came first, a default session opens on the first case, with an empty
    // database name.
    tsql::Session& session() {
        if (!current_) {
            sessions_["default"] = tsql::Session::open(options_, "");
            current_ = sessions_["default"].get();
        }
        return *current_;
    }

    void runCase(const Case& c) {
        SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + ": " + c.sql);
        std::istringstream words(c.directive);
        std::string kind;
        words >> kind;
        if (kind == "statement") {
            std::string outcome;
            words >> outcome;
            if (outcome == "ok") {
                std::vector<tsql::StatementResult> results;
                ASSERT_NO_THROW(results = session().execute(c.sql));
                long long rows;
                // Only when a row count follows "ok" is the last statement's rowsAffected
                // compared, after checking that there is a last statement.
                if (words >> rows) {
                    ASSERT_FALSE(results.empty());
                    EXPECT_EQ(results.back().rowsAffected, rows);
                } else {
                    // no row count given: running without error is the whole check
                }
                return;
            }
            // For "error N at L:C" the number comes first and then the optional position; without
            // it, at stays empty and the position is not checked.
            int number = 0;
            words >> number;
            std::string at, position;
            words >> at >> position;
            try {
                session().execute(c.sql);
                // Reaching this line means the batch ran without an error, which is itself a
                // failure.
                ADD_FAILURE() << "expected error " << number;
            } catch (const tsql::Error& error) {
                EXPECT_EQ(error.number(), number) << error.what();
                if (at == "at") {
                    EXPECT_EQ(std::to_string(error.line()) + ":" + std::to_string(error.column()),
                              position)
                        << error.what();
                }
                // Lines after "----" on an error case give the exact message, and only the first
                // of them is compared.
                if (!c.expected.empty()) {
                    EXPECT_EQ(error.what(), c.expected[0]);
                }
            }
            return;
        }
        std::vector<tsql::StatementResult> results;
        // A batch error in query or columns ends the file through FAIL; the loop in RunsEveryCase
        // sees the fatal failure and stops.
        try {
            results = session().execute(c.sql);
        } catch (const tsql::Error& error) {
            FAIL() << "error " << error.number() << ": " << error.what();
        }
        std::vector<std::string> actual;
        // Only statements with a result set add lines, and the lines of several result sets are
        // joined in order.
        for (const tsql::StatementResult& result : results) {
            if (!result.hasResultSet)
                continue;
            if (kind == "columns") {
                for (const tsql::ColumnInfo& column : result.columns)
                    actual.push_back(column.name + " " + column.typeName + " " +
                                     std::to_string(column.size));
                continue;
            }
            for (const auto& row : result.rows) {
                std::string line;
                for (size_t i = 0; i < row.size(); ++i)
                    line += (i ? " | " : "") + formatValue(row[i]);
                actual.push_back(line);
            }
        }
        EXPECT_EQ(actual, c.expected);
    }

    void runDirective(const std::string& line) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "clock") {
            // The text after "clock " is either "ticks", which keeps the current time and starts
            // moving it on, or a timestamp, which fixes the time and stops the ticking.
            ticking_ = line.substr(6) == "ticks";
            if (!ticking_)
                now_ = parseClock(line.substr(6));
        } else if (kind == "session") {
            std::string name, database;
            words >> name >> database;
            // The first time a name appears, a session opens on the given database; later uses
            // only switch to it and ignore the database.
            auto& slot = sessions_[name];
            if (!slot)
                slot = tsql::Session::open(options_, database);
            current_ = slot.get();
        }
    }

    fs::path folder_;
    tsql::InstanceOptions options_;
    std::chrono::sys_time<std::chrono::milliseconds> now_;
    bool ticking_ = false;
    std::map<std::string, std::unique_ptr<tsql::Session>> sessions_;
    tsql::Session* current_ = nullptr;
};

TEST_P(Corpus, RunsEveryCase) {
    std::ifstream in(GetParam());
    ASSERT_TRUE(in) << GetParam();
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // The CR is stripped so that files with CRLF line ends parse the same way.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    // This records whether a behaviour comment came before the current directive, and each case
    // uses it up.
    bool commented = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("-- ", 0) == 0) {
            commented = true;
            continue;
        }
        if (line.rfind("clock ", 0) == 0 || line.rfind("session ", 0) == 0) {
            runDirective(line);
            continue;
        }
        Case c;
        c.file = fs::path(GetParam()).filename().string();
        c.line = static_cast<int>(i + 1);
        c.directive = line;
        ASSERT_TRUE(commented) << c.file << ":" << c.line
                               << ": every case needs a behaviour comment";
        commented = false;
        ++i;
        std::string sql;
        // Lines are joined with CRLF, so the line numbers in errors count from the batch's first
        // line.
        for (; i < lines.size() && !lines[i].empty() && lines[i] != "----"; ++i)
            sql += (sql.empty() ? "" : "\r\n") + lines[i];
        c.sql = sql;
        // The expected lines run from after "----" to the next empty line; a batch that ends at an
        // empty line expects no rows.
        if (i < lines.size() && lines[i] == "----")
            for (++i; i < lines.size() && !lines[i].empty(); ++i)
                c.expected.push_back(lines[i]);
        runCase(c);
        if (HasFatalFailure())
            return;
    }
}

std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    // Files are sorted so that the order of the generated tests is the same on every run.
    for (const auto& entry : fs::directory_iterator(TSQL_CORPUS_DIR))
        if (entry.path().extension() == ".test")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Each corpus file becomes its own test, named after its stem.
INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(corpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return fs::path(info.param).stem().string();
                         });

} // namespace
