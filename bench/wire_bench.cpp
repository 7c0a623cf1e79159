// Card to open on the wire, on a facility of 100 000 persons and 1 000 000 folio postings (the
// generator's "bench" scale). The benchmark plays a socket turnstile on loopback: the service,
// started as the program starts it (connection type "2"), connects to it; each timed call
// sends one bracketed card report and ends when the service has handled it and the open
// command has arrived. Card to open is the time from the report's send to the open command's
// arrival, as the kernel stamped it on the turnstile's socket: what the service does after
// the open (its last log lines, the checkpoint between cards) is in the call but not in the
// card's wait. Its limit is
// the same decision's statements written by hand for SQLite behind a bare loopback link of
// their own: the report read, the card taken from it, the statements run, the acknowledgement
// and the open command sent in one write.
//
//   GuestCharge   barcode mode: an in-house guest's card charged to the folio
//   RoomCard      room-card mode: a prepaid card through BakiyeKontrol
//
// Everything runs in one thread pinned to one core: the service's event loop runs while the
// turnstile waits for the answer. At the end the 50th, 95th and 99th percentile of each kind
// are printed with the ratio service / hand: of card to open, of the whole call's wall time
// (with the decisions per second one core handles) and of the processor time the process
// spent in the call (what the wall time holds beyond it is waiting: on the disk, or for the
// core while other processes run), and the load average.
// TURNIKE_WIRE_BENCH_SCALE picks another generator scale ("small" or a person count) for a quick
// run.
#include "DecisionFacility.h"
#include "LoopbackSockets.h"

#include "app/TFDM.h"
#include "app/TurnstileService.h"
#include "data/TimeZone.h"

#include <QCoreApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

const std::string OpenCommand = "[SETOUT;1111;1;3;AAAAAAAAAAAAAAA;BBBBBBBBBBBBBBB]\r\n";
constexpr int AnswerTimeoutMs = 2000;

//! The benchmark's socket turnstile: it listens on loopback, takes one connection, sends card
//! reports and watches for the open command. Status requests and acknowledgements that come
//! before an open command are passed over.
class Turnstile {
public:
    Turnstile() : listener_(::socket(AF_INET, SOCK_STREAM, 0), "socket") {
        sockaddr_in address = loopback(0);
        if (::bind(listener_.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_.fd(), 1) != 0)
            throw std::runtime_error("the turnstile cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_.fd(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    quint16 port() const { return port_; }

    //! Takes the connection the service opened (waiting in the listen queue). The kernel
    //! stamps what arrives on it with the time it arrived.
    void accept() {
        link_ = Descriptor(::accept(listener_.fd(), nullptr, nullptr), "accept");
        noDelay(link_.fd());
        const int on = 1;
        if (::setsockopt(link_.fd(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)
            throw std::runtime_error("the turnstile's socket cannot stamp arrivals");
    }

    void present(const std::string& card) {
        presented_ = std::chrono::system_clock::now();
        sendAll(link_.fd(), "[TURNIKE;1;1;0;" + card + "]\r\n");
    }

    //! Reads what arrived, waiting at most `timeoutMs`; true once an open command came (it and
    //! what came before it are consumed).
    bool opened(int timeoutMs) {
        if (!receive(link_.fd(), received_, timeoutMs, &arrival_))
            throw std::runtime_error("the service closed the turnstile's link");
        const std::size_t at = received_.find(OpenCommand);
        if (at == std::string::npos)
            return false;
        received_.erase(0, at + OpenCommand.size());
        return true;
    }

    //! Microseconds from the last report's send to the arrival of the bytes that completed its
    //! open command.
    double cardToOpenMicroseconds() const {
        return std::chrono::duration<double, std::micro>(arrival_ - presented_).count();
    }

private:
    Descriptor listener_;
    Descriptor link_;
    quint16 port_ = 0;
    std::string received_;
    RealTime presented_{};
    RealTime arrival_{};
};

//! The hand-written limit's side of the link: it reads one report, takes the card from its
//! fifth field, decides and answers the acknowledgement and, on a yes, the open command.
class HandLink {
public:
    explicit HandLink(quint16 port) : link_(::socket(AF_INET, SOCK_STREAM, 0), "socket") {
        const sockaddr_in address = loopback(port);
        if (::connect(link_.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("the hand link cannot connect");
        noDelay(link_.fd());
    }

    void serveOne(const std::function<bool(const std::string& card)>& decide) {
        std::size_t end;
        while ((end = buffer_.find(']')) == std::string::npos)
            if (!receive(link_.fd(), buffer_, AnswerTimeoutMs))
                throw std::runtime_error("the turnstile closed the hand link");
        const std::string report = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        std::string answer = "[SETACK]\r\n";
        if (decide(fifthField(report)))
            answer += OpenCommand;
        sendAll(link_.fd(), answer);
    }

private:
    static std::string fifthField(const std::string& report) {
        std::size_t start = 0;
        for (int field = 0; field < 4; ++field) {
            start = report.find(';', start);
            if (start == std::string::npos)
                return {};
            ++start;
        }
        return report.substr(start, report.find(';', start) - start);
    }

    Descriptor link_;
    std::string buffer_;
};

Facility& facility() {
    static Facility f("TURNIKE_WIRE_BENCH_SCALE");
    return f;
}

//! The service as the program runs it, with the socket turnstile 1 and the hand link, each
//! connected to a turnstile of the benchmark.
struct Wire {
    Turnstile serviceTurnstile;
    Turnstile handTurnstile;
    TFDM dm;
    TurnstileService service{dm.mail()};
    std::unique_ptr<HandLink> hand;
    //! Wakes the service's event loop now and then, so a card left unanswered ends its wait.
    QTimer wake;

    Wire() {
        Facility& f = facility();
        f.use(Objects::Money);
        const auto set = [](const QString& key, const QString& value) {
            WriteParam(TurnstileSection, key, value);
        };
        set(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"),
            QStringLiteral("2"));
        set(QStringLiteral("1. Turnike Ip Adresi"), QStringLiteral("127.0.0.1"));
        set(QStringLiteral("1. Turnike Port Numarasi"), QString::number(serviceTurnstile.port()));
        set(QStringLiteral("1. Turnike Aktif"), QStringLiteral("1"));
        service.StartUp();
        if (!service.links().TurnstileConnected[1])
            throw std::runtime_error("the service did not connect to the turnstile");
        serviceTurnstile.accept();
        hand = std::make_unique<HandLink>(handTurnstile.port());
        handTurnstile.accept();
        wake.start(100);
    }

    //! Presents `card` to the service; true when the open command came back. Its card to open
    //! goes to the samples of `name`.
    bool throughService(const char* name, const std::string& card) {
        serviceTurnstile.present(card);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
        while (!serviceTurnstile.opened(0)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        cardToOpen()[name].push_back(serviceTurnstile.cardToOpenMicroseconds());
        return true;
    }

    //! Presents `card` to the hand link deciding with `decide`; true when it opened. Its card
    //! to open goes to the samples of `name`.
    bool throughHand(const char* name, const std::string& card,
                     const std::function<bool(const std::string& card)>& decide) {
        handTurnstile.present(card);
        hand->serveOne(decide);
        if (!handTurnstile.opened(AnswerTimeoutMs))
            return false;
        cardToOpen()[name].push_back(handTurnstile.cardToOpenMicroseconds());
        return true;
    }

    //! Card to open of every call, per benchmark, in microseconds.
    static std::map<std::string, std::vector<double>>& cardToOpen() {
        static std::map<std::string, std::vector<double>> all;
        return all;
    }
};

Wire* current = nullptr;

Wire& wire() {
    return *current;
}

void EngineGuestCharge(benchmark::State& state) {
    const char* name = __func__;
    Facility& f = facility();
    f.setBarcodeMode(true);
    timeEachCall(state, name,
                 [&](std::size_t i) { return wire().throughService(name, cardAt(f.guests, i)); });
}

void HandGuestCharge(benchmark::State& state) {
    const char* name = __func__;
    Facility& f = facility();
    const std::string code = Settings().NormalCardPosCode.toStdString();
    timeEachCall(state, name, [&](std::size_t i) {
        return wire().throughHand(name, cardAt(f.guests, i), [&](const std::string& card) {
            return f.handDecisions->guest(card, code);
        });
    });
}

void EngineRoomCard(benchmark::State& state) {
    const char* name = __func__;
    Facility& f = facility();
    f.setBarcodeMode(false);
    timeEachCall(state, name, [&](std::size_t i) {
        return wire().throughService(name, cardAt(f.roomCards, i));
    });
}

void HandRoomCard(benchmark::State& state) {
    const char* name = __func__;
    Facility& f = facility();
    timeEachCall(state, name, [&](std::size_t i) {
        return wire().throughHand(name, cardAt(f.roomCards, i), [&](const std::string& card) {
            return f.handDecisions->roomCard(card);
        });
    });
}

#define WIRE_BENCHMARK(name)                                                                       \
    BENCHMARK(name)->Unit(benchmark::kMicrosecond)->Iterations(IterationsPerRun)->UseRealTime()

WIRE_BENCHMARK(EngineGuestCharge);
WIRE_BENCHMARK(HandGuestCharge);
WIRE_BENCHMARK(EngineRoomCard);
WIRE_BENCHMARK(HandRoomCard);

//! Keeps the process on the core it runs on, so "per second" means one core's.
int pinToOneCore() {
    const int core = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        throw std::runtime_error("cannot pin the process to one core");
    return core;
}

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone(); // as the program does first
    const int core = pinToOneCore();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Wire w;
    current = &w;
    std::printf("pinned to core %d; load average %s\n", core, loadAverage().c_str());
    TimingReporter reporter(TimingReporter::Clock::Wall);
    reporter.onFinish = [](const Timings&) {
        printPercentileTable({"GuestCharge", "RoomCard"},
                             "card to open: report sent to open command received",
                             Wire::cardToOpen(), false);
        printPercentiles({"GuestCharge", "RoomCard"});
        std::printf("load average %s\n", loadAverage().c_str());
    };
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
