// What the side-by-side benchmarks (the engine against the same work written by hand for
// SQLite) share: the hand-written statement, a console reporter that keeps, for the ratios
// printed at the end, each benchmark's median time and its fastest repetition (the single
// run's time without repetitions), and the query plans of hand-written statements.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

//! The machine's load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
inline std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

inline void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

//! A statement written for SQLite by hand, prepared once and reused.
struct Hand {
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
    Hand(sqlite3* connection, const char* sql) : db(connection) {
        check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr), db);
    }
    ~Hand() { sqlite3_finalize(stmt); }
    Hand(const Hand&) = delete;
    Hand& operator=(const Hand&) = delete;

    //! Steps to the first row (true when there is one); the caller reads it, then reset().
    bool step() {
        const int rc = sqlite3_step(stmt);
        check(rc, db);
        return rc == SQLITE_ROW;
    }
    void reset() { sqlite3_reset(stmt); }
    //! Steps to the end, touching every column as the engine does when it collects rows.
    void run() {
        while (step())
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
        reset();
    }
};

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
