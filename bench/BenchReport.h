// What the side-by-side benchmarks share: a console reporter that keeps each benchmark's
// median time (the single run's time without repetitions) for the ratios printed at the end,
// and the query plans of hand-written SQLite statements.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Cpu, Wall };

    explicit MedianReporter(Clock clock) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            times_[run.run_name.str()] =
                clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (onFinish)
            onFinish(times_);
    }

    //! Runs after the console's own output with the collected times, in the benchmarks' unit.
    std::function<void(const std::map<std::string, double>& times)> onFinish;

private:
    Clock clock_;
    std::map<std::string, double> times_;
};

//! Prints `title`, then each statement with the lines of its SQLite query plan on `db`.
inline void printQueryPlans(sqlite3* db, const char* title,
                            std::initializer_list<const char*> statements) {
    std::printf("\n%s\n", title);
    for (const char* sql : statements) {
        sqlite3_stmt* stmt = nullptr;
        const std::string explain = std::string("EXPLAIN QUERY PLAN ") + sql;
        if (sqlite3_prepare_v2(db, explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        std::printf("  %s\n", sql);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            std::printf("    -> %s\n", sqlite3_column_text(stmt, 3));
        sqlite3_finalize(stmt);
    }
}
