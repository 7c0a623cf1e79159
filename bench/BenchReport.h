// What the side-by-side benchmarks share: a console reporter that keeps, for the ratios printed
// at the end, each benchmark's median time and its fastest repetition (the single run's time
// without repetitions), and the query plans of hand-written SQLite statements.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

//! Times per benchmark name, in the benchmarks' unit.
struct Timings {
    std::map<std::string, double> median;
    //! Noise on a shared machine only ever adds time, so the fastest repetition is the
    //! estimate least disturbed by it.
    std::map<std::string, double> fastest;
};

class TimingReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Cpu, Wall };

    explicit TimingReporter(Clock clock) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            const double time =
                clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    timings_.median[name] = time;
                continue;
            }
            if (run.repetitions <= 1)
                timings_.median[name] = time;
            auto fastest = timings_.fastest.find(name);
            if (fastest == timings_.fastest.end())
                timings_.fastest[name] = time;
            else
                fastest->second = std::min(fastest->second, time);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (onFinish)
            onFinish(timings_);
    }

    //! Runs after the console's own output with the collected times.
    std::function<void(const Timings& timings)> onFinish;

private:
    Clock clock_;
    Timings timings_;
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
