// What the card decision benchmarks share: the generated facility with the service's data
// module and decisions on it, the same decisions' statements written by hand for SQLite on a
// connection of their own to the same file, the cards each decision kind takes (the ones that
// pass given a large credit first, so every timed call records a pass), and the timing of
// every call on its own with its percentiles.
#pragma once

#include "data/ConnectionSettings.h"
#include "data/Globals.h"
#include "data/HeadlessUiHost.h"
#include "data/Installer.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/TFSDM.h"
#include "decision/CardDecisions.h"
#include "decision/TurnstileSettings.h"
#include "runtime/Runtime.h"
#include "sql/PassObjects.h"

#include <QDir>
#include <QTemporaryDir>

#include "GeneratedFacility.h"
#include "SideBySide.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr int IterationsPerRun = 1000;
inline constexpr int CardsPerKind = 1000;

//! The microseconds of every timed call, per benchmark.
inline std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> all;
    return all;
}
//! The microseconds of processor time the process spent in every timed call, per benchmark:
//! on a busy machine the wall time also holds the time others' work took the core.
inline std::map<std::string, std::vector<double>>& cpuSamples() {
    static std::map<std::string, std::vector<double>> all;
    return all;
}

inline double processCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

//! Runs `call` once per iteration, timing each call on its own; `prepare` runs before each
//! call, untimed.
template <typename Call, typename Prepare>
void timeEachCall(benchmark::State& state, const char* name, Call call, Prepare prepare) {
    std::vector<double>& times = samples()[name];
    std::vector<double>& cpuTimes = cpuSamples()[name];
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(i);
        state.ResumeTiming();
        const double cpuStart = processCpuMicroseconds();
        const auto start = std::chrono::steady_clock::now();
        const bool passed = call(i++);
        const auto end = std::chrono::steady_clock::now();
        cpuTimes.push_back(processCpuMicroseconds() - cpuStart);
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        if (!passed) {
            state.SkipWithError("a decision that should pass was refused");
            break;
        }
    }
}

template <typename Call> void timeEachCall(benchmark::State& state, const char* name, Call call) {
    timeEachCall(state, name, call, [](std::size_t) {});
}

//! Steps to the first row, touching every column as the engine does when it collects rows;
//! answers whether there was one. The statement stays on that row until reset().
inline bool firstRow(Hand& h) {
    if (!h.step())
        return false;
    for (int i = 0; i < sqlite3_column_count(h.stmt); ++i)
        benchmark::DoNotOptimize(sqlite3_column_text(h.stmt, i));
    return true;
}

inline void bindText(Hand& h, int index, const std::string& text) {
    sqlite3_bind_text(h.stmt, index, text.c_str(), -1, SQLITE_TRANSIENT);
}

inline const char* const Now = "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')";

//! The in-house guest holding a card, written as SQLite plans it best: by the card's index,
//! then the reservation by its key (the decision's own text asks for the card among the
//! persons of every in-house reservation).
inline const char* const GuestFind =
    "SELECT RK.* FROM REZKISI RK JOIN RES R ON R.KNO = RK.KNO WHERE "
    "RK.MKARTNO = ?1 AND R.DURUM = 'I'";

//! The statements of the decisions written for SQLite by hand: what the engine runs for
//! KartNoKontrol and BakiyeKontrol, with the balance function and pass procedure (version 1)
//! unrolled. A charge is numbered by SQLite after the highest key, as the engine's identity
//! numbers it.
struct HandDecisions {
    explicit HandDecisions(sqlite3* db)
        : begin(db, "BEGIN"), commit(db, "COMMIT"),
          ticketFind(db,
                     "SELECT * FROM ADSSATIR_BARKOD WHERE IFNULL(GECTI, 0) = 0 AND BARKOD = ?1"),
          ticketUse(db, (std::string("UPDATE ADSSATIR_BARKOD SET GECTI = 1, GECISSAATI = ") + Now +
                         " WHERE ADSSATIR_BARKODID = ?1")
                            .c_str()),
          guestFind(db, GuestFind), product(db, "SELECT * FROM STOK WHERE KODU = ?1"),
          guestBalance(db, "SELECT IFNULL(SUM(BORC * -1), 0) FROM FOLYOISL WHERE RECID = ?1"),
          workingDate(db, "SELECT TARIH FROM PTARIH"),
          rate(db, "SELECT KUR3 FROM DOVIZISL WHERE KODU = ?1 AND TARIH = ?2"),
          guestCharge(db,
                      (std::string("INSERT INTO FOLYOISL (FOLYOISLID, TARIH, SAAT, KISINO, "
                                   "FOLYONO, ILKKNO, DEPT, GELIRGRUBU, DOVIZTUTAR, DOVIZKODU, "
                                   "BORC, YETKILI, RECID, STOKID, ADET, NOTE) VALUES (NULL, ?2, ") +
                       Now + ", ?3, ?4, ?4, '07', '12', ?5, ?6, ?7, 'BENCH', ?8, ?9, 1, ?10)")
                          .c_str()),
          roomCardFind(db, "SELECT * FROM REZKISI WHERE KNO = ?1 AND IFNULL(CO, 0) = 0 AND "
                           "MKARTNO = ?2"),
          price(db, "SELECT SFIYAT1 FROM STOK WHERE KODU = ?1"),
          person(db, "SELECT *, CASE WHEN CITARIHI IS NULL THEN 0 ELSE 1 END AS GECTI FROM "
                     "REZKISI WHERE KNO IN (SELECT KNO FROM RES WHERE DURUM = 'I' AND ODANO = "
                     "'TURNIKE') AND IFNULL(CO, 0) = 0 AND MKARTNO = ?1"),
          holders(db),
          balanceSum(db, "SELECT IFNULL(SUM(BORC), 0) * -1 FROM FOLYOISL WHERE FOLYONO = ?1 AND "
                         "RECID = ?2"),
          passProduct(db, "SELECT SFIYAT1, SDOVIZ FROM STOK WHERE KODU = ?1"),
          passCharge(db, (std::string("INSERT INTO FOLYOISL (FOLYOISLID, FOLYONO, ILKKNO, DEPT, "
                                      "GELIRGRUBU, TARIH, SAAT, BORC, DOVIZTUTAR, DOVIZKODU, "
                                      "RECID, ENO, NOTE) VALUES (NULL, ?2, ?2, '07', '12', (SELECT "
                                      "MAX(TARIH) FROM PTARIH), ") +
                          Now + ", ?3, ?3, ?4, ?5, ?6, ?7)")
                             .c_str()),
          stampEntry(db, (std::string("UPDATE REZKISI SET CI = 1, CO = 0, CITARIHI = ") + Now +
                          " WHERE KNO IN (SELECT KNO FROM RES WHERE DURUM = 'I' AND ODANO = "
                          "'TURNIKE') AND IFNULL(CO, 0) = 0 AND MKARTNO = ?1")
                             .c_str()) {}

    sqlite3_int64 roomKno = 0;

    bool ticket(const std::string& code) {
        bindText(ticketFind, 1, code);
        if (!firstRow(ticketFind)) {
            ticketFind.reset();
            return false;
        }
        const sqlite3_int64 id = sqlite3_column_int64(ticketFind.stmt, 0);
        ticketFind.reset();
        begin.run();
        sqlite3_bind_int64(ticketUse.stmt, 1, id);
        ticketUse.run();
        commit.run();
        return true;
    }

    bool guest(const std::string& card, const std::string& productCode) {
        bindText(ticketFind, 1, card);
        ticketFind.run();
        bindText(guestFind, 1, card);
        if (!firstRow(guestFind)) {
            guestFind.reset();
            return false;
        }
        const sqlite3_int64 personId = sqlite3_column_int64(guestFind.stmt, 0);
        const sqlite3_int64 kno = sqlite3_column_int64(guestFind.stmt, 1);
        const sqlite3_int64 sira = sqlite3_column_int64(guestFind.stmt, 2);
        guestFind.reset();
        bindText(product, 1, productCode);
        firstRow(product);
        const sqlite3_int64 productId = sqlite3_column_int64(product.stmt, 0);
        const double productPrice = sqlite3_column_double(product.stmt, 3);
        const std::string currency =
            reinterpret_cast<const char*>(sqlite3_column_text(product.stmt, 4));
        product.reset();
        sqlite3_bind_int64(guestBalance.stmt, 1, personId);
        guestBalance.step();
        const double balance = sqlite3_column_double(guestBalance.stmt, 0);
        guestBalance.reset();
        if (balance < productPrice)
            return false;
        workingDate.step();
        const std::string day =
            reinterpret_cast<const char*>(sqlite3_column_text(workingDate.stmt, 0));
        workingDate.reset();
        bindText(rate, 1, currency);
        bindText(rate, 2, day);
        const double exchange = rate.step() ? sqlite3_column_double(rate.stmt, 0) : 0;
        rate.reset();
        begin.run();
        bindText(guestCharge, 2, day);
        sqlite3_bind_int64(guestCharge.stmt, 3, sira);
        sqlite3_bind_int64(guestCharge.stmt, 4, kno);
        sqlite3_bind_double(guestCharge.stmt, 5, productPrice);
        bindText(guestCharge, 6, currency);
        sqlite3_bind_double(guestCharge.stmt, 7, productPrice * exchange);
        sqlite3_bind_int64(guestCharge.stmt, 8, personId);
        sqlite3_bind_int64(guestCharge.stmt, 9, productId);
        bindText(guestCharge, 10, card + " nolu kartli gecis");
        guestCharge.run();
        commit.run();
        return true;
    }

    bool roomCard(const std::string& card) {
        sqlite3_bind_int64(roomCardFind.stmt, 1, roomKno);
        bindText(roomCardFind, 2, card);
        const bool found = firstRow(roomCardFind);
        roomCardFind.reset();
        return found && balanceCheck(card);
    }

    //! BakiyeKontrol's entry at turnstile 1 with the product "TRN".
    bool balanceCheck(const std::string& card) {
        const std::string code = "TRN";
        bindText(price, 1, code);
        const double passPrice = price.step() ? sqlite3_column_double(price.stmt, 0) : 0;
        price.reset();
        bindText(person, 1, card);
        firstRow(person);
        person.reset();
        CardHolder h = holders.find(card);
        double allowance = 0;
        if (h.id > 0 && (h.instant || h.minutesSinceExit <= h.window)) {
            allowance = 1000;
        } else if (h.id > 0) {
            sqlite3_bind_int64(balanceSum.stmt, 1, h.roomKno);
            sqlite3_bind_int64(balanceSum.stmt, 2, h.id);
            balanceSum.step();
            allowance = sqlite3_column_double(balanceSum.stmt, 0);
            balanceSum.reset();
        }
        if (allowance - passPrice < 0)
            return false;
        begin.run();
        h = holders.find(card);
        bindText(passProduct, 1, code);
        const bool known = passProduct.step();
        double charge = known ? sqlite3_column_double(passProduct.stmt, 0) : 0;
        const std::string currency =
            known ? reinterpret_cast<const char*>(sqlite3_column_text(passProduct.stmt, 1)) : "";
        passProduct.reset();
        std::string note = "1. Turnike " + code;
        if (h.instant) {
            charge = 0;
            note += " ANLIK GECIS";
        } else if (h.id > 0 && h.minutesSinceExit <= h.window) {
            charge = 0;
            note += " TEKRAR GECIS";
        }
        sqlite3_bind_int64(passCharge.stmt, 2, h.roomKno);
        sqlite3_bind_double(passCharge.stmt, 3, charge);
        bindText(passCharge, 4, currency);
        sqlite3_bind_int64(passCharge.stmt, 5, h.id);
        bindText(passCharge, 6, card);
        bindText(passCharge, 7, note);
        passCharge.run();
        bindText(stampEntry, 1, card);
        stampEntry.run();
        commit.run();
        return true;
    }

    Hand begin, commit;
    Hand ticketFind, ticketUse, guestFind, product, guestBalance, workingDate, rate, guestCharge;
    Hand roomCardFind, price, person;
    HolderLookup holders;
    Hand balanceSum, passProduct, passCharge, stampEntry;
};

//! Which function and procedure versions are installed, by connection type.
enum class Objects { Money, Controller, Timed };

//! The generated facility, the service's data module and decisions on it, and a hand
//! connection on its file.
struct Facility {
    QTemporaryDir home;
    HeadlessUiHost ui;
    std::unique_ptr<TFSDM> sdm;
    std::unique_ptr<CardDecisions> decisions;
    sqlite3* hand = nullptr;
    std::unique_ptr<HandDecisions> handDecisions;
    std::optional<Objects> installed;

    struct Ticket {
        std::string code;
        sqlite3_int64 id;
    };
    std::vector<Ticket> engineTickets, handTickets;
    std::vector<std::string> guests, roomCards, timedGuests;

    //! Generates the facility at the scale named by the environment variable `scaleVariable`.
    explicit Facility(const char* scaleVariable) {
        UiHost::install(&ui);
        SetProgramFolder(home.path());
        ProgramCode = QStringLiteral("TURNIKE");
        createGeneratedFacility(home.path(), scaleVariable);
        sdm = std::make_unique<TFSDM>();
        LoadConnectionSettings();
        FSDM->User = QStringLiteral("BENCH");
        readSettings();
        decisions = std::make_unique<CardDecisions>([](const QString&) {});
        EnsureTable(QStringLiteral("TurnikeResGecis"), QStringLiteral("ID"),
                    sql::passTableColumns());
        hand = openHandConnection(home.path());
        handDecisions = std::make_unique<HandDecisions>(hand);
        handDecisions->roomKno = Settings().TurnstileRoomKno.toLongLong();
        pickCards();
    }

    ~Facility() {
        handDecisions.reset();
        sqlite3_close(hand);
        decisions.reset();
        sdm.reset();
        UiHost::install(nullptr);
    }

    void readSettings() {
        Settings() = TurnstileSettings();
        ReadConnectionSettings(Settings());
        ReadRunSettings(Settings());
        Settings().TurnstileRoomKno =
            SqlLookup(QStringLiteral("SELECT KNO FROM CIN WHERE ODANO='TURNIKE'"));
    }

    db::Result query(const QString& sql) { return FSDM->DB->Query(sql); }

    //! Gives each card's holder a credit on its own folio that no pass will use up.
    void credit(const std::vector<std::string>& cards) {
        for (const std::string& card : cards)
            FSDM->DB->Execute(QStringLiteral("INSERT INTO FOLYOISL (FOLYONO, RECID, BORC) SELECT "
                                             "KNO, REZKISIID, -1000000000 FROM REZKISI WHERE "
                                             "MKARTNO='%1'")
                                  .arg(QString::fromStdString(card)));
    }

    //! The cards whose allowance lets them pass, by the installed function.
    std::vector<std::string> passing(const std::vector<std::string>& cards) {
        std::vector<std::string> kept;
        for (const std::string& card : cards)
            if (query(QStringLiteral("SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,1,'%1') AS A")
                          .arg(QString::fromStdString(card)))
                    .value(0, 0)
                    .toDouble() > 0)
                kept.push_back(card);
        if (kept.empty())
            throw std::runtime_error("no passing cards");
        return kept;
    }

    std::vector<std::string> firstColumn(const QString& sql) {
        const db::Result rows = query(sql);
        std::vector<std::string> values;
        const int step = std::max(1, rows.rowCount() / CardsPerKind);
        for (int r = 0; r < rows.rowCount() && int(values.size()) < CardsPerKind; r += step)
            values.push_back(rows.value(r, 0).toString().toStdString());
        if (values.empty())
            throw std::runtime_error("no cards for " + sql.toStdString());
        return values;
    }

    void pickCards() {
        const db::Result tickets = query(
            QStringLiteral("SELECT TOP 4000 BARKOD, ADSSATIR_BARKODID FROM ADSSATIR_BARKOD WHERE "
                           "ISNULL(GECTI,0)=0 ORDER BY ADSSATIR_BARKODID"));
        for (int r = 0; r < tickets.rowCount(); ++r)
            (r % 2 ? handTickets : engineTickets)
                .push_back({tickets.value(r, 0).toString().toStdString(),
                            tickets.value(r, 1).toLongLong()});
        guests = firstColumn(QStringLiteral(
            "SELECT RK.MKARTNO FROM REZKISI RK, RES R WHERE RK.KNO=R.KNO AND R.DURUM='I' AND "
            "R.ODANO<>'TURNIKE' AND LEFT(RK.MKARTNO,2) NOT IN ('97','98','99') AND "
            "ISNULL(R.ACENTAID,0) NOT IN (3,4,5) ORDER BY RK.REZKISIID"));
        roomCards = firstColumn(QStringLiteral(
            "SELECT MKARTNO FROM REZKISI WHERE KNO=(SELECT KNO FROM CIN WHERE ODANO='TURNIKE') "
            "AND ISNULL(GIZLI,0)=0 AND ISNULL(CO,0)=0 AND KTIPI IS NOT NULL ORDER BY REZKISIID"));
        timedGuests = firstColumn(QStringLiteral(
            "SELECT RK.MKARTNO FROM REZKISI RK, RES R WHERE RK.KNO=R.KNO AND R.DURUM='I' AND "
            "R.ACENTAID IN (3,4,5) ORDER BY RK.REZKISIID"));
        credit(guests);
        credit(roomCards);
        use(Objects::Timed);
        timedGuests = passing(timedGuests);
    }

    //! Installs the function and procedure versions of `objects` unless they are in place.
    void use(Objects objects) {
        if (installed == objects)
            return;
        const auto versions = objects == Objects::Money        ? std::pair("1", "1")
                              : objects == Objects::Controller ? std::pair("6", "4")
                                                               : std::pair("8", "10");
        FSDM->DB->Execute(QStringLiteral("IF OBJECT_ID('FN_TURNIKE_KART_BAKIYE') IS NOT NULL DROP "
                                         "FUNCTION FN_TURNIKE_KART_BAKIYE"));
        FSDM->DB->Execute(QStringLiteral("CREATE FUNCTION FN_TURNIKE_KART_BAKIYE \r\n") +
                          sql::cardBalanceFunction(QString::fromLatin1(versions.first)));
        FSDM->DB->Execute(QStringLiteral("IF OBJECT_ID('SP_TURNIKE_KART_GECIS') IS NOT NULL DROP "
                                         "PROCEDURE SP_TURNIKE_KART_GECIS"));
        FSDM->DB->Execute(QStringLiteral("CREATE PROCEDURE [dbo].[SP_TURNIKE_KART_GECIS] \r\n") +
                          sql::passProcedure(QString::fromLatin1(versions.second)));
        installed = objects;
    }

    void setBarcodeMode(bool on) {
        WriteParam(TurnstileSection, QStringLiteral("Barkodlu Gecis Devrede"),
                   on ? QStringLiteral("1") : QStringLiteral("0"));
    }

    //! Every ticket unused again before call `i` when the calls have gone round them all.
    void resetTicketsAt(std::size_t i) {
        if (i % std::min(engineTickets.size(), handTickets.size()) == 0)
            resetTickets();
    }
    void resetTickets() {
        Hand unused(hand, "UPDATE ADSSATIR_BARKOD SET GECTI = 0, GECISSAATI = NULL WHERE "
                          "ADSSATIR_BARKODID = ?1");
        check(sqlite3_exec(hand, "BEGIN", nullptr, nullptr, nullptr), hand);
        for (const auto* list : {&engineTickets, &handTickets})
            for (const Ticket& t : *list) {
                sqlite3_bind_int64(unused.stmt, 1, t.id);
                unused.run();
            }
        check(sqlite3_exec(hand, "COMMIT", nullptr, nullptr, nullptr), hand);
    }
};

inline std::string cardAt(const std::vector<std::string>& cards, std::size_t i) {
    return cards[i % cards.size()];
}
inline QString qCardAt(const std::vector<std::string>& cards, std::size_t i) {
    return QString::fromStdString(cardAt(cards, i));
}

inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p / 100.0 * values.size()));
    return values[at];
}

//! The calls per second that the timed calls `values` (microseconds) add up to.
inline double perSecond(const std::vector<double>& values) {
    double total = 0;
    for (double v : values)
        total += v;
    return total > 0 ? values.size() * 1e6 / total : 0;
}

//! A rate column: the calls per second that `values` add up to, or "-" when the timings are
//! not whole calls.
inline std::string rateColumn(const std::vector<double>& values, bool wholeCalls) {
    char text[16];
    std::snprintf(text, sizeof text, "%8.0f", perSecond(values));
    return wholeCalls ? text : "       -";
}

//! For each kind, the 50th, 95th and 99th percentile of the calls timed as "Engine<kind>" and
//! as "Hand<kind>" in `timings`, with the ratios engine / hand; when the timings are of
//! `wholeCalls`, also the calls per second.
inline void printPercentileTable(std::initializer_list<const char*> kinds, const char* title,
                                 std::map<std::string, std::vector<double>>& timings,
                                 bool wholeCalls = true) {
    std::printf("\nper decision, microseconds (%s), and decisions per second:\n", title);
    std::printf("  %-12s %8s %8s %8s %8s   %8s %8s %8s %8s   %s\n", "kind", "p50", "p95", "p99",
                "per s", "hand p50", "hand p95", "hand p99", "per s", "engine/hand p50, p95");
    for (const char* kind : kinds) {
        const std::vector<double> engine = timings[std::string("Engine") + kind];
        const std::vector<double> hand = timings[std::string("Hand") + kind];
        if (engine.empty())
            continue;
        std::printf("  %-12s %8.1f %8.1f %8.1f %s", kind, percentile(engine, 50),
                    percentile(engine, 95), percentile(engine, 99),
                    rateColumn(engine, wholeCalls).c_str());
        if (hand.empty()) {
            std::printf("   %8s %8s %8s %8s\n", "-", "-", "-", "-");
            continue;
        }
        std::printf("   %8.1f %8.1f %8.1f %s   %5.2f, %5.2f\n", percentile(hand, 50),
                    percentile(hand, 95), percentile(hand, 99),
                    rateColumn(hand, wholeCalls).c_str(),
                    percentile(engine, 50) / percentile(hand, 50),
                    percentile(engine, 95) / percentile(hand, 95));
    }
}

//! The percentile tables of the wall time, then of the processor time, of the timed calls.
inline void printPercentiles(std::initializer_list<const char*> kinds) {
    printPercentileTable(kinds, "wall time of each call", samples());
    printPercentileTable(kinds, "processor time of the process in each call", cpuSamples());
}
