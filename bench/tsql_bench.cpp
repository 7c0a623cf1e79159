// The embedded engine against the same statements written for SQLite by hand, side by side on
// one instance: a card look-up by an indexed column, a sum over an index, a CONFIG read and
// insert, a scalar function call and an UPDATE with a subquery. "Repeated" runs one statement
// text again and again (the engine's translation cache and kept statements at work);
// "Composed" builds a new text with a new literal each time, as the service does, and is
// compared with the hand-written look-up of the same cards.
// At the end the ratios engine / hand are printed, of medians and of the fastest repetitions
// when run with --benchmark_repetitions=N (which a shared machine needs, best with
// --benchmark_enable_random_interleaving=true); the look-up runs at two table
// sizes to show that its cost grows like log n, and the plans SQLite uses are printed.
#include "runtime/Runtime.h"
#include "tsql/Session.h"

#include "SideBySide.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

constexpr int kSmall = 10'000;
constexpr int kLarge = 1'000'000;

std::string cardNumber(int i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "C%09d", i);
    return buffer;
}

//! One instance with a card table of `rows` rows, a session on it and a hand connection.
struct Fixture {
    fs::path folder;
    std::unique_ptr<tsql::Session> session;
    sqlite3* hand = nullptr;
    int rows = 0;

    explicit Fixture(int rowCount) : rows(rowCount) {
        folder = fs::temp_directory_path() / ("tsql-bench-" + std::to_string(rowCount));
        fs::remove_all(folder);
        tsql::InstanceOptions options;
        options.folder = folder.string();
        auto master = tsql::Session::open(options, "");
        master->execute("CREATE DATABASE B");
        session = tsql::Session::open(options, "B");
        session->execute(
            "CREATE TABLE KART (ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, KARTNO NVARCHAR(20) "
            "NOT NULL, KNO INT NULL, BAKIYE FLOAT NULL)\r\n"
            "CREATE UNIQUE INDEX IX_KART_KARTNO ON KART (KARTNO)\r\n"
            "CREATE INDEX IX_KART_KNO ON KART (KNO)\r\n"
            "CREATE TABLE CONFIG (CONFIGID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, PROGNAME "
            "NVARCHAR(50) NULL, SECTIONSTR NVARCHAR(200) NULL, KEYNAME NVARCHAR(200) NULL, "
            "VALUESTR NVARCHAR(200) NULL)\r\n"
            "CREATE INDEX IX_CONFIG ON CONFIG (PROGNAME, SECTIONSTR, KEYNAME)\r\n"
            "CREATE TABLE STOK (KODU NVARCHAR(20) NOT NULL PRIMARY KEY, SFIYAT1 FLOAT NULL)\r\n"
            "INSERT INTO STOK VALUES ('HAVUZ', 15)\r\n"
            "INSERT INTO CONFIG (PROGNAME, SECTIONSTR, KEYNAME, VALUESTR) VALUES ('TURNIKE', "
            "'Turnike', 'Tekrar Giris Suresi dk', '10')");
        session->execute("CREATE FUNCTION dbo.FN_BAKIYE (@KARTNO NVARCHAR(20)) RETURNS FLOAT AS\r\n"
                         "BEGIN\r\n  DECLARE @B FLOAT\r\n"
                         "  SELECT @B = BAKIYE FROM KART WHERE KARTNO = @KARTNO\r\n"
                         "  RETURN @B\r\nEND");
        check(sqlite3_open((folder / "B.sqlite").c_str(), &hand), hand);
        tsql::runtime::registerRuntime(hand, {});
        // the engine's own settings, so that both sides pay the same for a commit
        check(sqlite3_exec(hand, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr), hand);
        fill();
    }

    //! Rows go in through SQLite directly: one million engine INSERTs would only time the load.
    void fill() {
        std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
                          "< " +
                          std::to_string(rows) +
                          ") INSERT INTO KART (ID, KARTNO, KNO, BAKIYE) SELECT i, printf('C%09d', "
                          "i), i / 10, i % 100 FROM n";
        check(sqlite3_exec(hand, sql.c_str(), nullptr, nullptr, nullptr), hand);
        check(sqlite3_exec(hand, "ANALYZE KART", nullptr, nullptr, nullptr), hand);
    }

    //! Writes the log of earlier runs (the load, the inserts and updates of other benchmarks)
    //! into the database file, so that every run reads the file alone: a reader looks each
    //! page up in the log first, and a long log would slow whichever side came after it.
    void settle() {
        check(sqlite3_exec(hand, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
              hand);
    }

    ~Fixture() {
        session.reset();
        sqlite3_close(hand);
        fs::remove_all(folder);
    }
};

Fixture& fixture(int rows) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[rows];
    if (!slot)
        slot = std::make_unique<Fixture>(rows);
    slot->settle();
    return *slot;
}

//! Runs a batch as the service's database driver does: each statement's result is handed over
//! as it comes rather than collected.
void run(tsql::Session& session, const std::string& sql) {
    session.execute(sql, [](tsql::StatementResult&& result) { benchmark::DoNotOptimize(result); });
}

int cardAt(int iteration, int rows) {
    return 1 + (iteration * 7919) % rows;
}

// ---- card look-up by an indexed column -----------------------------------------------------

void EngineCardLookupRepeated(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    std::string sql = "SELECT ID, KNO, BAKIYE FROM KART WHERE KARTNO = '" + cardNumber(4242) + "'";
    for (auto _ : state)
        run(*f.session, sql);
}

void HandCardLookup(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    Hand hand(f.hand, "SELECT ID, KNO, BAKIYE FROM KART WHERE KARTNO = ?");
    std::string card = cardNumber(4242);
    for (auto _ : state) {
        sqlite3_bind_text(hand.stmt, 1, card.c_str(), -1, SQLITE_TRANSIENT);
        hand.run();
    }
}

//! The hand-written look-up of a different card each time, as the composed one reads them.
void HandCardLookupVarying(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    Hand hand(f.hand, "SELECT ID, KNO, BAKIYE FROM KART WHERE KARTNO = ?");
    int i = 0;
    for (auto _ : state) {
        std::string card = cardNumber(cardAt(i++, f.rows));
        sqlite3_bind_text(hand.stmt, 1, card.c_str(), -1, SQLITE_TRANSIENT);
        hand.run();
    }
}

void EngineCardLookupComposed(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        std::string sql = "SELECT ID, KNO, BAKIYE FROM KART WHERE KARTNO = '" +
                          cardNumber(cardAt(i++, f.rows)) + "'";
        run(*f.session, sql);
    }
}

// ---- sum over an index ----------------------------------------------------------------------

void EngineSumRepeated(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    for (auto _ : state)
        run(*f.session, "SELECT ISNULL(SUM(BAKIYE), 0) * -1 FROM KART WHERE KNO = 4242");
}

void HandSum(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    Hand hand(f.hand, "SELECT coalesce(sum(BAKIYE), 0) * -1 FROM KART WHERE KNO = ?");
    for (auto _ : state) {
        sqlite3_bind_int(hand.stmt, 1, 4242);
        hand.run();
    }
}

// ---- CONFIG read and insert -----------------------------------------------------------------

void EngineConfigRead(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    for (auto _ : state)
        run(*f.session,
            "SELECT SECTIONSTR,KEYNAME,VALUESTR FROM CONFIG WHERE PROGNAME='TURNIKE' AND "
            "SECTIONSTR='Turnike' AND KEYNAME='Tekrar Giris Suresi dk'");
}

void HandConfigRead(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    Hand hand(f.hand, "SELECT SECTIONSTR, KEYNAME, VALUESTR FROM CONFIG WHERE PROGNAME = ? AND "
                      "SECTIONSTR = ? AND KEYNAME = ?");
    for (auto _ : state) {
        sqlite3_bind_text(hand.stmt, 1, "TURNIKE", -1, SQLITE_STATIC);
        sqlite3_bind_text(hand.stmt, 2, "Turnike", -1, SQLITE_STATIC);
        sqlite3_bind_text(hand.stmt, 3, "Tekrar Giris Suresi dk", -1, SQLITE_STATIC);
        hand.run();
    }
}

void EngineConfigInsert(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    for (auto _ : state)
        run(*f.session, "INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) VALUES "
                        "('TURNIKE','Bench','Anahtar','1')");
}

//! The hand-written insert keeps its own counter row, as an identity needs one, and the same
//! index as CONFIG, so that both sides write the same pages.
void HandConfigInsert(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    check(sqlite3_exec(f.hand,
                       "CREATE TABLE IF NOT EXISTS HAND_CONFIG (CONFIGID INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, PROGNAME TEXT COLLATE Turkish_CI_AS, SECTIONSTR TEXT "
                       "COLLATE Turkish_CI_AS, KEYNAME TEXT COLLATE Turkish_CI_AS, VALUESTR TEXT "
                       "COLLATE Turkish_CI_AS)",
                       nullptr, nullptr, nullptr),
          f.hand);
    check(sqlite3_exec(f.hand,
                       "CREATE INDEX IF NOT EXISTS HAND_IX_CONFIG ON HAND_CONFIG (PROGNAME, "
                       "SECTIONSTR, KEYNAME)",
                       nullptr, nullptr, nullptr),
          f.hand);
    Hand hand(f.hand, "INSERT INTO HAND_CONFIG (PROGNAME, SECTIONSTR, KEYNAME, VALUESTR) VALUES "
                      "(?, ?, ?, ?)");
    for (auto _ : state) {
        sqlite3_bind_text(hand.stmt, 1, "TURNIKE", -1, SQLITE_STATIC);
        sqlite3_bind_text(hand.stmt, 2, "Bench", -1, SQLITE_STATIC);
        sqlite3_bind_text(hand.stmt, 3, "Anahtar", -1, SQLITE_STATIC);
        sqlite3_bind_text(hand.stmt, 4, "1", -1, SQLITE_STATIC);
        hand.run();
    }
}

// ---- scalar function call -------------------------------------------------------------------

void EngineFunctionCall(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    std::string sql = "SELECT DBO.FN_BAKIYE('" + cardNumber(4242) + "') AS A";
    for (auto _ : state)
        run(*f.session, sql);
}

void HandFunctionCall(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    Hand hand(f.hand, "SELECT (SELECT BAKIYE FROM KART WHERE KARTNO = ?) AS A");
    std::string card = cardNumber(4242);
    for (auto _ : state) {
        sqlite3_bind_text(hand.stmt, 1, card.c_str(), -1, SQLITE_TRANSIENT);
        hand.run();
    }
}

// ---- UPDATE with a subquery -----------------------------------------------------------------

void EngineUpdateWithSubquery(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    std::string sql = "UPDATE KART SET BAKIYE = BAKIYE - (SELECT SFIYAT1 FROM STOK WHERE KODU = "
                      "'HAVUZ') WHERE KARTNO = '" +
                      cardNumber(4242) + "'";
    for (auto _ : state)
        run(*f.session, sql);
}

void HandUpdateWithSubquery(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    Hand hand(f.hand, "UPDATE KART SET BAKIYE = BAKIYE - (SELECT SFIYAT1 FROM STOK WHERE KODU = "
                      "?) WHERE KARTNO = ?");
    std::string card = cardNumber(4242);
    for (auto _ : state) {
        sqlite3_bind_text(hand.stmt, 1, "HAVUZ", -1, SQLITE_STATIC);
        sqlite3_bind_text(hand.stmt, 2, card.c_str(), -1, SQLITE_TRANSIENT);
        hand.run();
    }
}

BENCHMARK(EngineCardLookupRepeated)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(HandCardLookup)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(EngineCardLookupComposed)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(HandCardLookupVarying)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(EngineSumRepeated);
BENCHMARK(HandSum);
BENCHMARK(EngineConfigRead);
BENCHMARK(HandConfigRead);
BENCHMARK(EngineConfigInsert);
BENCHMARK(HandConfigInsert);
BENCHMARK(EngineFunctionCall);
BENCHMARK(HandFunctionCall);
BENCHMARK(EngineUpdateWithSubquery);
BENCHMARK(HandUpdateWithSubquery);

void printRatios(const Timings& timings) {
    std::printf("\nengine / hand (CPU time per statement):   median   fastest\n");
    const std::pair<const char*, const char*> pairs[] = {
        {"EngineCardLookupRepeated/10000", "HandCardLookup/10000"},
        {"EngineCardLookupRepeated/1000000", "HandCardLookup/1000000"},
        {"EngineCardLookupComposed/10000", "HandCardLookupVarying/10000"},
        {"EngineCardLookupComposed/1000000", "HandCardLookupVarying/1000000"},
        {"EngineSumRepeated", "HandSum"},
        {"EngineConfigRead", "HandConfigRead"},
        {"EngineConfigInsert", "HandConfigInsert"},
        {"EngineFunctionCall", "HandFunctionCall"},
        {"EngineUpdateWithSubquery", "HandUpdateWithSubquery"},
    };
    auto ratio = [](const std::map<std::string, double>& times, const char* a, const char* b) {
        return times.count(a) && times.count(b) ? times.at(a) / times.at(b) : std::nan("");
    };
    for (const auto& [engine, hand] : pairs)
        if (timings.median.count(engine) && timings.median.count(hand))
            std::printf("  %-34s %12.2f %9.2f\n", engine, ratio(timings.median, engine, hand),
                        ratio(timings.fastest, engine, hand));
    std::printf("\nlook-up growth from %d to %d rows (log ratio %.2f):\n", kSmall, kLarge,
                std::log(double(kLarge)) / std::log(double(kSmall)));
    for (const char* name : {"EngineCardLookupRepeated", "HandCardLookup"}) {
        std::string small = std::string(name) + "/" + std::to_string(kSmall);
        std::string large = std::string(name) + "/" + std::to_string(kLarge);
        if (timings.median.count(small) && timings.median.count(large))
            std::printf("  %-34s %12.2f %9.2f\n", name,
                        ratio(timings.median, large.c_str(), small.c_str()),
                        ratio(timings.fastest, large.c_str(), small.c_str()));
    }
}

void printPlans() {
    printQueryPlans(
        fixture(kLarge).hand,
        "query plans (the engine emits these comparisons with the collation):",
        {
            "SELECT ID, KNO, BAKIYE FROM KART WHERE KARTNO = 'C000004242' COLLATE Turkish_CI_AS",
            "SELECT sum(BAKIYE) FROM KART WHERE KNO = 4242",
            "SELECT VALUESTR FROM CONFIG WHERE PROGNAME = 'TURNIKE' COLLATE Turkish_CI_AS AND "
            "SECTIONSTR = 'Turnike' COLLATE Turkish_CI_AS AND KEYNAME = 'x' COLLATE Turkish_CI_AS",
        });
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimingReporter reporter(TimingReporter::Clock::Cpu);
    reporter.onFinish = printRatios;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printPlans();
    benchmark::Shutdown();
    return 0;
}
