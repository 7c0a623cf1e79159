// Cost of the runtime's hot paths, each beside the plain SQLite or C++ operation it replaces:
// collated comparison against a byte comparison, datetime parsing against SQLite's own date
// parsing, and whole statements with and without the runtime.
#include "runtime/Runtime.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The list is built once and shared; the comparison benchmarks pair entry i with entry i + 1
// modulo its size, so with ten entries i = 9 compares the last word with the first.
const std::vector<std::string>& words() {
    static const std::vector<std::string> list = {
        "ŞEKERCİOĞLU", "şekercioğlu  ", "Çağrı Yılmaz", "ÇAĞRI YILMAZ", "Istanbul",
        "İstanbul",    "ılık",          "ISITMA",       "ozturk",       "öztürk"};
    return list;
}

// Each iteration compares a different neighbouring pair, and DoNotOptimize keeps the result so
// that the call cannot be dropped.
void BM_CompareCollated(benchmark::State& state) {
    const auto& list = words();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tsql::runtime::compareCollated(list[i % list.size()], list[(i + 1) % list.size()]));
        ++i;
    }
}
BENCHMARK(BM_CompareCollated);

void BM_CompareBytes(benchmark::State& state) {
    const auto& list = words();
    std::size_t i = 0;
    for (auto _ : state) {
        // The same pairs as the collated benchmark but compared by bytes, so the ratio of the two
        // shows what collation adds.
        benchmark::DoNotOptimize(list[i % list.size()].compare(list[(i + 1) % list.size()]));
        ++i;
    }
}
BENCHMARK(BM_CompareBytes);

void BM_ParseDatetimeStorageForm(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tsql::runtime::datetimeFromText("2024-03-05 17:30:45.123"));
}
BENCHMARK(BM_ParseDatetimeStorageForm);

// The same kind of value as the storage form above, written in a month-name, 12-hour form.
void BM_ParseDatetimeUsEnglish(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tsql::runtime::datetimeFromText("Mar 5 2024 5:30PM"));
}
BENCHMARK(BM_ParseDatetimeUsEnglish);

// A connection with the runtime and a table of 1000 names.
class Database {
public:
    // The runtime is registered before any statement, since the table's column collation and the
    // tsql_ functions used below are looked up on this connection.
    Database() {
        sqlite3_open(":memory:", &db_);
        tsql::runtime::registerRuntime(db_, {});
        exec("CREATE TABLE people(name TEXT COLLATE Turkish_CI_AS, plain TEXT, born TEXT)");
        // One transaction around the thousand inserts, so they share a single commit.
        exec("BEGIN");
        for (int i = 0; i < 1000; ++i) {
            // Names cycle through the list with the row number appended, so i = 12 gives the third
            // word followed by "12", and the same text goes into name and plain, with the hour set
            // to 10 + i % 10.
            const std::string name = words()[std::size_t(i) % words().size()] + std::to_string(i);
            exec("INSERT INTO people VALUES ('" + name + "', '" + name + "', '2024-03-05 " +
                 std::to_string(10 + i % 10) + ":00:00.000')");
        }
        exec("COMMIT");
    }
    ~Database() { sqlite3_close(db_); }

    void exec(const std::string& sql) {
        // Errors throw, so a failed setup surfaces on the first call to database().
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

    // Steps the prepared statement through all rows, as a query would.
    void run(benchmark::State& state, const char* sql) {
        // Preparing once outside the timed loop leaves only stepping and reset in each measured
        // iteration; a failed prepare skips the benchmark.
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db_));
            return;
        }
        for (auto _ : state) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
            // Reset lets the same statement run again on the next iteration.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }

private:
    sqlite3* db_ = nullptr;
};

// A function-local static: the table is built on first use and shared by all statement benchmarks.
Database& database() {
    static Database db;
    return db;
}

void BM_SortCollated(benchmark::State& state) {
    // The count over an ordered subquery makes SQLite sort every row by the column's collation.
    database().run(state, "SELECT count(*) FROM (SELECT name FROM people ORDER BY name)");
}
BENCHMARK(BM_SortCollated);

void BM_SortBinary(benchmark::State& state) {
    database().run(state, "SELECT count(*) FROM (SELECT plain FROM people ORDER BY plain)");
}
BENCHMARK(BM_SortBinary);

void BM_LikeRuntime(benchmark::State& state) {
    database().run(state, "SELECT count(*) FROM people WHERE tsql_like(name, '%yılmaz%')");
}
BENCHMARK(BM_LikeRuntime);

void BM_LikeSqlite(benchmark::State& state) {
    database().run(state, "SELECT count(*) FROM people WHERE plain LIKE '%yılmaz%'");
}
BENCHMARK(BM_LikeSqlite);

void BM_DatediffRuntime(benchmark::State& state) {
    // The plain form converts days to minutes: born 10:00 on the 5th is 0.5833 days before
    // midnight on the 6th, and 0.5833 × 1440 gives 840, truncated by CAST.
    database().run(state, "SELECT sum(tsql_datediff('minute', born, '2024-03-06')) FROM people");
}
BENCHMARK(BM_DatediffRuntime);

void BM_DatediffSqlite(benchmark::State& state) {
    database().run(state, "SELECT sum(CAST((julianday('2024-03-06') - julianday(born)) * 1440 "
                          "AS INTEGER)) FROM people");
}
BENCHMARK(BM_DatediffSqlite);

// The console output, followed by each runtime benchmark's time as a multiple of the plain
// operation measured beside it in the same run (of the medians, with repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // OO_None turns off coloured and tabular console options.
    RatioReporter() : ConsoleReporter(OO_None) {}

    // Entries are keyed by run name, which repetitions and their median share, so the median
    // reported last overwrites them; mean and other aggregates are skipped.
    void ReportRuns(const std::vector<Run>& runs) override {
        // with repetitions, the median (reported after the repetitions) stands for the run
        for (const Run& run : runs)
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median")
                cpuTime_[run.run_name.str()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        static constexpr std::pair<const char*, const char*> kPairs[] = {
            {"BM_CompareCollated", "BM_CompareBytes"},
            {"BM_SortCollated", "BM_SortBinary"},
            {"BM_LikeRuntime", "BM_LikeSqlite"},
            {"BM_DatediffRuntime", "BM_DatediffSqlite"},
        };
        // A pair is printed only when both were measured, for example not under a filter that ran
        // one side; values above 1 mean the runtime is slower.
        for (const auto& [runtime, plain] : kPairs)
            if (cpuTime_.count(runtime) && cpuTime_.count(plain))
                GetOutputStream() << runtime << " / " << plain << " = "
                                  << cpuTime_[runtime] / cpuTime_[plain] << "\n";
    }

private:
    // Adjusted CPU time per iteration, by benchmark name.
    std::map<std::string, double> cpuTime_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
