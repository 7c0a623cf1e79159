// The card decisions end to end on a facility of 100 000 persons and 1 000 000 folio postings
// (the generator's "bench" scale): each decision kind through CardDecisions on the embedded
// engine (the statements composed, run, the shared datasets filled, the rows written), against
// the same decision's statements written by hand for SQLite on the same database file, in one
// transaction where the decision uses one. Every call is timed on its own; at the end the
// 50th, 95th and 99th percentile of each kind are printed with the ratio engine / hand.
//
//   Ticket        KartNoKontrol, barcode mode: an unused ticket marked used
//   GuestCharge   KartNoKontrol, barcode mode: an in-house guest's card charged to the folio
//   RoomCard      KartNoKontrol, room-card mode: a prepaid card through BakiyeKontrol
//   Balance       BakiyeKontrol (card reader): a prepaid card's entry
//   Controller    BakiyeKontrol2 (access controller), engine only
//   TimedGuest    BakiyeKontrol3 (UDP turnstile), engine only
//
// The cards that pass are given a large credit first, so every timed call takes the path that
// records a pass. TURNIKE_DECISION_BENCH_SCALE picks another generator scale ("small" or a
// person count) for a quick run.
#include "DecisionFacility.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

Facility& facility() {
    static Facility f("TURNIKE_DECISION_BENCH_SCALE");
    return f;
}

void EngineTicket(benchmark::State& state) {
    Facility& f = facility();
    f.use(Objects::Money);
    f.setBarcodeMode(true);
    timeEachCall(
        state, __func__,
        [&](std::size_t i) {
            return f.decisions->KartNoKontrol(
                1, QString::fromStdString(f.engineTickets[i % f.engineTickets.size()].code));
        },
        [&](std::size_t i) { f.resetTicketsAt(i); });
}

void HandTicket(benchmark::State& state) {
    Facility& f = facility();
    timeEachCall(
        state, __func__,
        [&](std::size_t i) {
            return f.handDecisions->ticket(f.handTickets[i % f.handTickets.size()].code);
        },
        [&](std::size_t i) { f.resetTicketsAt(i); });
}

void EngineGuestCharge(benchmark::State& state) {
    Facility& f = facility();
    f.use(Objects::Money);
    f.setBarcodeMode(true);
    timeEachCall(state, __func__, [&](std::size_t i) {
        return f.decisions->KartNoKontrol(1, qCardAt(f.guests, i));
    });
}

void HandGuestCharge(benchmark::State& state) {
    Facility& f = facility();
    const std::string code = Settings().NormalCardPosCode.toStdString();
    timeEachCall(state, __func__,
                 [&](std::size_t i) { return f.handDecisions->guest(cardAt(f.guests, i), code); });
}

void EngineRoomCard(benchmark::State& state) {
    Facility& f = facility();
    f.use(Objects::Money);
    f.setBarcodeMode(false);
    timeEachCall(state, __func__, [&](std::size_t i) {
        return f.decisions->KartNoKontrol(1, qCardAt(f.roomCards, i));
    });
}

void HandRoomCard(benchmark::State& state) {
    Facility& f = facility();
    timeEachCall(state, __func__,
                 [&](std::size_t i) { return f.handDecisions->roomCard(cardAt(f.roomCards, i)); });
}

void EngineBalance(benchmark::State& state) {
    Facility& f = facility();
    f.use(Objects::Money);
    timeEachCall(state, __func__, [&](std::size_t i) {
        return f.decisions->BakiyeKontrol(1, QStringLiteral("1"), qCardAt(f.roomCards, i));
    });
}

void HandBalance(benchmark::State& state) {
    Facility& f = facility();
    timeEachCall(state, __func__, [&](std::size_t i) {
        return f.handDecisions->balanceCheck(cardAt(f.roomCards, i));
    });
}

void EngineController(benchmark::State& state) {
    Facility& f = facility();
    f.use(Objects::Controller);
    timeEachCall(state, __func__, [&](std::size_t i) {
        return f.decisions->BakiyeKontrol2(1, QStringLiteral("Giris"), qCardAt(f.roomCards, i));
    });
}

void EngineTimedGuest(benchmark::State& state) {
    Facility& f = facility();
    f.use(Objects::Timed);
    timeEachCall(state, __func__, [&](std::size_t i) {
        return f.decisions->BakiyeKontrol3(1, QStringLiteral("1"), qCardAt(f.timedGuests, i));
    });
}

#define DECISION_BENCHMARK(name)                                                                   \
    BENCHMARK(name)->Unit(benchmark::kMicrosecond)->Iterations(IterationsPerRun)->UseRealTime()

DECISION_BENCHMARK(EngineTicket);
DECISION_BENCHMARK(HandTicket);
DECISION_BENCHMARK(EngineGuestCharge);
DECISION_BENCHMARK(HandGuestCharge);
DECISION_BENCHMARK(EngineRoomCard);
DECISION_BENCHMARK(HandRoomCard);
DECISION_BENCHMARK(EngineBalance);
DECISION_BENCHMARK(HandBalance);
DECISION_BENCHMARK(EngineController);
DECISION_BENCHMARK(EngineTimedGuest);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    facility();
    TimingReporter reporter(TimingReporter::Clock::Wall);
    reporter.onFinish = [](const Timings&) {
        printPercentiles(
            {"Ticket", "GuestCharge", "RoomCard", "Balance", "Controller", "TimedGuest"});
    };
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printQueryPlans(facility().hand,
                    "query plans of the guest look-up, by hand, as written and as the engine "
                    "runs it (the IN as a probe of the view per person):",
                    {GuestFind,
                     "SELECT * FROM REZKISI WHERE KNO IN (SELECT KNO FROM RES WHERE "
                     "DURUM = 'I') AND MKARTNO = '1'",
                     "SELECT * FROM REZKISI WHERE EXISTS (SELECT 1 FROM (SELECT KNO FROM RES "
                     "WHERE DURUM = 'I') AS CIN WHERE REZKISI.KNO = CIN.KNO) AND MKARTNO = '1'"});
    benchmark::Shutdown();
    return 0;
}
