// The pass logic on a facility of 100 000 persons and 1 000 000 folio postings (the
// generator's "bench" scale): the installed card balance function FN_TURNIKE_KART_BAKIYE and
// pass procedure SP_TURNIKE_KART_GECIS (version 1) run through the embedded engine, against
// the same logic written by hand for SQLite on the same database file. Each call takes the
// next of a thousand prepaid cards spread over the turnstile room. Before timing, both sides
// must answer the same balance for every card. At the end the ratios engine / hand are printed,
// and the plans SQLite chooses for the hand-written statements (index searches, no scans of
// the large tables).
//
// TURNIKE_PASS_BENCH_SCALE picks another generator scale ("small" or a person count) for a
// quick run.
#include "data/ConnectionSettings.h"
#include "data/DatabaseCreation.h"
#include "data/Globals.h"
#include "data/HeadlessUiHost.h"
#include "data/Installer.h"
#include "data/ParamStore.h"
#include "data/TFSDM.h"
#include "db/Connection.h"
#include "demodata/FacilityGenerator.h"
#include "runtime/Runtime.h"
#include "sql/PassObjects.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "GeneratedFacility.h"
#include "SideBySide.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The balance function and pass procedure, version 1, for SQLite: the same reads, the same
// decisions, the same row (numbered by SQLite after the highest key, as the engine's identity
// numbers it).
struct HandPassLogic {
    explicit HandPassLogic(sqlite3* db)
        : holders(db),
          balanceSum(db, "SELECT IFNULL(SUM(BORC), 0) * -1 FROM FOLYOISL WHERE FOLYONO = ?1 AND "
                         "RECID = ?2"),
          product(db, "SELECT SFIYAT1, SDOVIZ FROM STOK WHERE KODU = ?1"),
          charge(db, "INSERT INTO FOLYOISL (FOLYOISLID, FOLYONO, ILKKNO, DEPT, GELIRGRUBU, "
                     "TARIH, SAAT, BORC, DOVIZTUTAR, DOVIZKODU, RECID, ENO, NOTE) VALUES (NULL, "
                     "?1, "
                     "?1, ?2, ?3, (SELECT MAX(TARIH) FROM PTARIH), strftime('%Y-%m-%d %H:%M:%f', "
                     "'now', 'localtime'), ?4, ?4, ?5, ?6, ?7, ?8)") {}

    double balance(int direction, const std::string& card) {
        const CardHolder p = holders.find(card);
        if (!p.found || p.id <= 0)
            return 0;
        if (p.instant || direction == 0 || p.minutesSinceExit <= p.window)
            return 1000;
        sqlite3_bind_int64(balanceSum.stmt, 1, p.roomKno);
        sqlite3_bind_int64(balanceSum.stmt, 2, p.id);
        balanceSum.step();
        const double value = sqlite3_column_double(balanceSum.stmt, 0);
        balanceSum.reset();
        return value;
    }

    void pass(int turnstile, int direction, const std::string& card, const std::string& code,
              const std::string& dept, const std::string& revenueGroup) {
        if (direction != 1)
            return;
        const CardHolder p = holders.find(card);
        sqlite3_bind_text(product.stmt, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        const bool known = product.step();
        double price = known ? sqlite3_column_double(product.stmt, 0) : 0;
        const std::string currency =
            known ? reinterpret_cast<const char*>(sqlite3_column_text(product.stmt, 1)) : "";
        product.reset();
        std::string text = code;
        if (p.instant) {
            price = 0;
            text += " ANLIK GECIS";
        } else if (p.found && p.minutesSinceExit <= p.window) {
            price = 0;
            text += " TEKRAR GECIS";
        }
        const std::string note = std::to_string(turnstile) + ". Turnike " + text;
        sqlite3_bind_int64(charge.stmt, 1, p.roomKno);
        sqlite3_bind_text(charge.stmt, 2, dept.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(charge.stmt, 3, revenueGroup.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(charge.stmt, 4, price);
        sqlite3_bind_text(charge.stmt, 5, currency.c_str(), -1, SQLITE_TRANSIENT);
        if (p.found)
            sqlite3_bind_int64(charge.stmt, 6, p.id);
        else
            sqlite3_bind_null(charge.stmt, 6);
        sqlite3_bind_text(charge.stmt, 7, card.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(charge.stmt, 8, note.c_str(), -1, SQLITE_TRANSIENT);
        charge.step();
        charge.reset();
    }

    HolderLookup holders;
    Hand balanceSum, product, charge;
};

//! The generated facility with the pass objects installed, an engine connection and a hand
//! connection on its file.
struct Facility {
    QTemporaryDir home;
    HeadlessUiHost ui;
    std::unique_ptr<TFSDM> sdm;
    db::Connection engine;
    sqlite3* hand = nullptr;
    std::unique_ptr<HandPassLogic> logic;
    std::vector<std::string> cards;

    Facility() {
        UiHost::install(&ui);
        SetProgramFolder(home.path());
        createGeneratedFacility(home.path(), "TURNIKE_PASS_BENCH_SCALE");
        installPassObjects();
        engine.open(benchConnectionString(BenchDatabase), home.path());
        hand = openHandConnection(home.path());
        logic = std::make_unique<HandPassLogic>(hand);
        pickCards();
        compareAnswers();
    }

    ~Facility() {
        logic.reset();
        sqlite3_close(hand);
        engine.close();
        sdm.reset();
        UiHost::install(nullptr);
    }

    void installPassObjects() {
        sdm = std::make_unique<TFSDM>();
        LoadConnectionSettings();
        InstallFunction(QStringLiteral("1"), QStringLiteral("FN_TURNIKE_KART_BAKIYE"),
                        sql::cardBalanceFunction(QStringLiteral("1")));
        InstallProcedure(QStringLiteral("1"), QStringLiteral("SP_TURNIKE_KART_GECIS"),
                         sql::passProcedure(QStringLiteral("1")));
    }

    // A thousand prepaid cards of plain (not instant, not checked-out) holders, spread over
    // the whole person table.
    void pickCards() {
        const db::Result rows = engine.query(QStringLiteral(
            "SELECT MKARTNO FROM REZKISI WHERE KNO=(SELECT KNO FROM CIN WHERE ODANO='TURNIKE') "
            "AND ISNULL(GIZLI,0)=0 AND ISNULL(CO,0)=0 ORDER BY REZKISIID"));
        const int step = std::max(1, rows.rowCount() / 1000);
        for (int r = 0; r < rows.rowCount() && cards.size() < 1000; r += step)
            cards.push_back(rows.value(r, 0).toString().toStdString());
        if (cards.empty())
            throw std::runtime_error("no prepaid cards in the generated facility");
    }

    QString balanceCall(int direction, const std::string& card) const {
        return QStringLiteral("SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,%1,'%2') AS A")
            .arg(direction)
            .arg(QString::fromStdString(card));
    }

    void compareAnswers() {
        for (const std::string& card : cards) {
            const double byEngine = engine.query(balanceCall(1, card)).value(0, 0).toDouble();
            const double byHand = logic->balance(1, card);
            if (byEngine != byHand)
                throw std::runtime_error("card " + card + ": engine " + std::to_string(byEngine) +
                                         ", hand " + std::to_string(byHand));
        }
        std::printf("engine and hand agree on the balance of %zu cards\n", cards.size());
    }
};

Facility& facility() {
    static Facility f;
    return f;
}

void EngineBalanceFunction(benchmark::State& state) {
    Facility& f = facility();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.engine.query(f.balanceCall(1, f.cards[i++ % f.cards.size()])));
}

void HandBalanceFunction(benchmark::State& state) {
    Facility& f = facility();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.logic->balance(1, f.cards[i++ % f.cards.size()]));
}

//! Takes the charges of a pass run away again (after its timing), so that every balance run
//! sums the same postings whichever runs came before it.
struct ChargesUndone {
    sqlite3* db;
    sqlite3_int64 lastBefore = 0;
    explicit ChargesUndone(sqlite3* connection) : db(connection) {
        Hand last(db, "SELECT IFNULL(MAX(FOLYOISLID), 0) FROM FOLYOISL");
        if (last.step())
            lastBefore = sqlite3_column_int64(last.stmt, 0);
    }
    ~ChargesUndone() {
        Hand undo(db, "DELETE FROM FOLYOISL WHERE FOLYOISLID > ?1");
        sqlite3_bind_int64(undo.stmt, 1, lastBefore);
        undo.step();
    }
};

void EnginePassProcedure(benchmark::State& state) {
    Facility& f = facility();
    ChargesUndone undone(f.hand);
    std::size_t i = 0;
    for (auto _ : state)
        f.engine.execute(QStringLiteral("EXEC SP_TURNIKE_KART_GECIS 1,1,'%1','TRN','07','12'")
                             .arg(QString::fromStdString(f.cards[i++ % f.cards.size()])));
}

void HandPassProcedure(benchmark::State& state) {
    Facility& f = facility();
    ChargesUndone undone(f.hand);
    std::size_t i = 0;
    for (auto _ : state)
        f.logic->pass(1, 1, f.cards[i++ % f.cards.size()], "TRN", "07", "12");
}

BENCHMARK(EngineBalanceFunction)->Unit(benchmark::kMicrosecond);
BENCHMARK(HandBalanceFunction)->Unit(benchmark::kMicrosecond);
BENCHMARK(EnginePassProcedure)->Unit(benchmark::kMicrosecond);
BENCHMARK(HandPassProcedure)->Unit(benchmark::kMicrosecond);

void printRatios(const Timings& timings) {
    const std::map<std::string, double>& microseconds = timings.median;
    std::printf("\nengine / hand (median wall time per call):\n");
    const std::pair<const char*, const char*> pairs[] = {
        {"EngineBalanceFunction", "HandBalanceFunction"},
        {"EnginePassProcedure", "HandPassProcedure"},
    };
    for (const auto& [engine, hand] : pairs)
        if (microseconds.count(engine) && microseconds.count(hand))
            std::printf("  %-24s %8.1f us / %8.1f us = %6.2f\n", engine, microseconds.at(engine),
                        microseconds.at(hand), microseconds.at(engine) / microseconds.at(hand));
}

void printPlans() {
    printQueryPlans(facility().hand, "query plans of the hand-written statements:",
                    {
                        "SELECT KNO FROM RES WHERE ODANO = 'TURNIKE' AND DURUM = 'I'",
                        "SELECT REZKISIID FROM REZKISI WHERE KNO = 1 AND MKARTNO = '5000000005' "
                        "AND IFNULL(CO, 0) = 0",
                        "SELECT IFNULL(SUM(BORC), 0) * -1 FROM FOLYOISL WHERE FOLYONO = 1 AND "
                        "RECID = 5",
                        "SELECT SFIYAT1, SDOVIZ FROM STOK WHERE KODU = 'TRN'",
                    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    facility();
    TimingReporter reporter(TimingReporter::Clock::Wall);
    reporter.onFinish = printRatios;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printPlans();
    benchmark::Shutdown();
    return 0;
}
