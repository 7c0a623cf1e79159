// Five socket turnstiles presenting 20 cards a second each for a minute through the service's
// socket intake: every report is answered as its card says, no card is charged twice, and the
// memory stays within bounds. The cards are presented by a thread of their own at a steady
// pace, whatever the service does meanwhile.
#include "IntakeWorld.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Turnstiles = 5;
constexpr int CardsPerSecond = 20;
constexpr int Seconds = 60;
constexpr int Presentations = Turnstiles * CardsPerSecond * Seconds;
constexpr int Guests = 40;
//! How long the service may take to answer the last cards once the presenting ends.
constexpr int DrainMs = 120000;
//! How much the resident memory may grow over the run.
constexpr long RssGrowthBoundKb = 64 * 1024;

const QString Ack = QStringLiteral("[SETACK]\\r\\n");
const QString Open = QStringLiteral("[SETOUT;1111;1;3;AAAAAAAAAAAAAAA;BBBBBBBBBBBBBBB]\\r\\n");

//! What presentation `k` shows: in ten, five tickets (each shown once), four guest cards
//! charged to the folio at every pass, one card that is on no file.
enum class Kind { Ticket, Guest, Unknown };
Kind kindOf(int k) {
    const int place = k % 10;
    return place < 5 ? Kind::Ticket : place < 9 ? Kind::Guest : Kind::Unknown;
}
QString cardOf(int k) {
    switch (kindOf(k)) {
    case Kind::Ticket:
        return QStringLiteral("T%1").arg(k);
    case Kind::Guest:
        return QStringLiteral("G%1").arg(k % Guests);
    case Kind::Unknown:
        break;
    }
    return QStringLiteral("U%1").arg(k);
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

//! One line-based control connection of a simulator, for the presenting thread.
class ControlLink {
public:
    explicit ControlLink(quint16 port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot reach a simulator's control port");
    }
    ~ControlLink() { ::close(fd_); }
    ControlLink(const ControlLink&) = delete;
    ControlLink& operator=(const ControlLink&) = delete;

    //! Sends `line` and answers the reply line.
    std::string command(const std::string& line) {
        const std::string sent = line + "\n";
        if (::send(fd_, sent.data(), sent.size(), MSG_NOSIGNAL) != ssize_t(sent.size()))
            throw std::runtime_error("a simulator's control port closed");
        std::size_t end;
        while ((end = buffer_.find('\n')) == std::string::npos) {
            char chunk[256];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                throw std::runtime_error("a simulator's control port closed");
            buffer_.append(chunk, std::size_t(n));
        }
        std::string reply = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return reply;
    }

private:
    int fd_;
    std::string buffer_;
};

class SocketLoad : public IntakeWorld {
protected:
    SocketLoad() {
        useConnectionType(QStringLiteral("2"));
        setBarcodeMode(true);
        setParam(QStringLiteral("Normal Kart POS Urun Kodu"), QStringLiteral("NRM"));
        addProduct(QStringLiteral("NRM"), 10, QStringLiteral("TL"));
        for (int g = 0; g < Guests; ++g)
            addCredit(GuestKno, addPerson(GuestKno, QStringLiteral("G%1").arg(g)), 1e9);
        for (int k = 0; k < Presentations; ++k)
            if (kindOf(k) == Kind::Ticket)
                run(QStringLiteral("INSERT INTO ADSSATIR_BARKOD (BARKOD, GECTI) VALUES ('%1', 0)")
                        .arg(cardOf(k)));
        for (int i = 0; i < Turnstiles; ++i) {
            turnstiles.push_back(
                std::make_unique<sim::SimulatorProcess>(QStringLiteral(SIM_SOCKET)));
            useTurnstile(i + 1, QStringLiteral("127.0.0.1"), turnstiles.back()->port());
        }
        // Log files and stamps follow the real clock, as under load in a facility.
        SetClock({});
        // The record of statements would keep every card's texts: the memory measured is the
        // service's.
        facility.recordStatements = false;
        service.StartUp();
        for (const auto& turnstile : turnstiles)
            EXPECT_TRUE(turnstile->waitForRecord(QStringLiteral("connected")));
        QObject::connect(&service.log(), &OperatorLog::changed, &service, [this] {
            if (service.log().lines().value(0).contains(QStringLiteral("****TURNİKE ")))
                ++decided;
        });
    }

    //! Presents every card, presentation `k` at turnstile k mod 5, one every 10 ms.
    void present() {
        std::vector<std::unique_ptr<ControlLink>> links;
        for (const auto& turnstile : turnstiles)
            links.push_back(
                std::make_unique<ControlLink>(turnstile->port(QStringLiteral("control"))));
        const auto start = std::chrono::steady_clock::now();
        const auto spacing = std::chrono::microseconds(1000000 / (Turnstiles * CardsPerSecond));
        for (int k = 0; k < Presentations; ++k) {
            std::this_thread::sleep_until(start + k * spacing);
            const std::string reply =
                links[k % Turnstiles]->command("card " + cardOf(k).toStdString());
            if (reply.rfind("ok", 0) != 0)
                presentFailures.fetch_add(1);
        }
    }

    std::vector<std::unique_ptr<sim::SimulatorProcess>> turnstiles;
    int decided = 0;
    std::atomic<int> presentFailures{0};
};

TEST_F(SocketLoad, FiveTurnstilesAtTwentyCardsASecondForAMinute) {
    const long rssAtStart = residentKb();
    std::atomic<bool> presented{false};
    std::thread presenter([&] {
        present();
        presented = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return presented.load(); }, (Seconds + 30) * 1000));
    presenter.join();
    ASSERT_EQ(presentFailures.load(), 0);
    QElapsedTimer drain;
    drain.start();
    const bool drained = QTest::qWaitFor([&] { return decided >= Presentations; }, DrainMs);
    const qint64 drainMs = drain.elapsed();
    settle();
    const long rssAtEnd = residentKb();
    std::printf("RSS at start %ld kB, at end %ld kB; %d of %d cards decided %lld ms after the "
                "last was presented\n",
                rssAtStart, rssAtEnd, decided, Presentations, static_cast<long long>(drainMs));
    ASSERT_TRUE(drained) << decided << " of " << Presentations << " decided";
    EXPECT_EQ(decided, Presentations);
    for (int i = 0; i < Turnstiles; ++i) {
        QStringList wire = turnstiles[i]->recordTexts();
        wire.removeAll(QStringLiteral("connected"));
        wire.removeAll(QStringLiteral("[GETSTA]"));
        int passing = 0;
        for (int k = i; k < Presentations; k += Turnstiles)
            passing += kindOf(k) != Kind::Unknown;
        EXPECT_EQ(wire.count(Ack), Presentations / Turnstiles) << "turnstile " << i + 1;
        EXPECT_EQ(wire.count(Open), passing) << "turnstile " << i + 1;
        EXPECT_EQ(wire.size(), Presentations / Turnstiles + passing) << "turnstile " << i + 1;
    }

    QHash<QString, int> guestPasses;
    int tickets = 0;
    for (int k = 0; k < Presentations; ++k) {
        tickets += kindOf(k) == Kind::Ticket;
        if (kindOf(k) == Kind::Guest)
            ++guestPasses[cardOf(k)];
    }
    EXPECT_EQ(count(QStringLiteral("ADSSATIR_BARKOD"), QStringLiteral("GECTI=1")), tickets);
    const db::Result charges = facility.query(
        QStringLiteral("SELECT NOTE, COUNT(*) FROM FOLYOISL WHERE NOTE LIKE N'G%' GROUP BY NOTE"));
    QHash<QString, int> charged;
    for (int r = 0; r < charges.rowCount(); ++r)
        charged[charges.value(r, 0).toString().section(QLatin1Char(' '), 0, 0)] =
            charges.value(r, 1).toInt();
    EXPECT_EQ(charged, guestPasses) << "one charge row per pass of each guest card";
    EXPECT_EQ(count(QStringLiteral("FOLYOISL"), QStringLiteral("NOTE LIKE N'U%'")), 0);

    EXPECT_LT(rssAtEnd - rssAtStart, RssGrowthBoundKb);
}

} // namespace
