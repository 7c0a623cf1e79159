// Soak: the service as it runs at a facility (the program `turnike --headless`, its own
// process), five socket turnstiles presenting 20 cards a second each for ten minutes (or
// --seconds N), on the generated facility of 100 000 persons and 1 000 000 folio postings
// (the generator's "bench" scale; TURNIKE_SOAK_BENCH_SCALE picks another, e.g. "small").
//
// The benchmark plays the five turnstiles on loopback: the service connects to them at its
// start, and one thread presents the cards at a steady pace (one every 10 ms, turnstile k mod 5
// for card k) whatever the service does meanwhile, reading the service's answers in between.
// In ten cards, five are new ticket barcodes (each shown once), four are in-house guests'
// cards charged to their folios at every pass, one is on no file. Card to open is the time
// from a report's send to the arrival of its open command, as the kernel stamped it.
//
// Printed per minute: the cards presented and decided, p50 / p95 / p99 card to open and the
// service's resident memory at the minute's end; then the cards decided, lost (never
// acknowledged), answered wrongly (opened when they should not or the other way round) and
// charged twice (more folio charges or used tickets than opens), the growth of the resident
// memory after the first minute, and the load average. --wrapper "PROGRAM ARGS" runs the service
// under another program (valgrind, heaptrack -o FILE) to look for leaks; --service-log FILE
// keeps its operator log.
#include "DecisionFacility.h"
#include "LoopbackSockets.h"

#include "data/TimeZone.h"
#include "demodata/DemoOperator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Turnstiles = 5;
constexpr int CardsPerSecond = 20;
constexpr auto Spacing = std::chrono::microseconds(1000000 / (Turnstiles * CardsPerSecond));
constexpr int DrainSeconds = 120;

enum class Kind { Ticket, Guest, Unknown };
Kind kindOf(long k) {
    const long place = k % 10;
    return place < 5 ? Kind::Ticket : place < 9 ? Kind::Guest : Kind::Unknown;
}

long residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Options {
    int seconds = 600;
    QStringList wrapper;
    QString serviceLog; //!< where the service's operator log goes (nowhere when empty)
};

Options parseOptions(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Soak of the socket turnstile service."));
    parser.addHelpOption();
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("How long the cards are presented (600)."),
                                     QStringLiteral("N"), QStringLiteral("600"));
    const QCommandLineOption wrapper(QStringLiteral("wrapper"),
                                     QStringLiteral("Runs the service under this command line."),
                                     QStringLiteral("COMMAND"));
    const QCommandLineOption serviceLog(
        QStringLiteral("service-log"),
        QStringLiteral("Keeps the service's operator log (its standard output) in this file."),
        QStringLiteral("FILE"));
    parser.addOptions({seconds, wrapper, serviceLog});
    parser.process(app);
    Options options;
    bool isNumber = false;
    options.seconds = parser.value(seconds).toInt(&isNumber);
    if (!isNumber || options.seconds < 1)
        throw std::runtime_error("--seconds takes a positive number");
    options.wrapper = parser.value(wrapper).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    options.serviceLog = parser.value(serviceLog);
    return options;
}

//! What happened to one presented card.
struct Card {
    std::string number;
    Kind kind = Kind::Unknown;
    RealTime sent{};
    bool acknowledged = false;
    bool opened = false;
};

//! One turnstile of the benchmark: it listens on loopback and takes the one connection the
//! service opens to it; its answers are matched with its cards in order (the service answers a
//! report with the acknowledgement and, on a yes, the open command before the next report).
class Lane {
public:
    Lane() : listener_(::socket(AF_INET, SOCK_STREAM, 0), "socket") {
        sockaddr_in address = loopback(0);
        if (::bind(listener_.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_.fd(), 1) != 0)
            throw std::runtime_error("a turnstile cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_.fd(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    quint16 port() const { return port_; }
    int fd() const { return link_.fd(); }

    //! Takes the service's connection, waiting at most `timeoutMs`.
    void accept(int timeoutMs) {
        pollfd wanted{listener_.fd(), POLLIN, 0};
        if (::poll(&wanted, 1, timeoutMs) <= 0)
            throw std::runtime_error("the service did not connect to a turnstile");
        link_ = Descriptor(::accept(listener_.fd(), nullptr, nullptr), "accept");
        noDelay(link_.fd());
        const int on = 1;
        ::setsockopt(link_.fd(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    }

    void present(Card& card, long index) {
        card.sent = std::chrono::system_clock::now();
        waiting_.push_back(index);
        sendAll(link_.fd(), "[TURNIKE;1;1;0;" + card.number + "]\r\n");
    }

    //! Reads what arrived and matches it with the cards; `opened` is told each open command
    //! with its card and the arrival time.
    template <typename Opened> void read(std::vector<Card>& cards, Opened opened) {
        RealTime arrival{};
        if (!receive(link_.fd(), received_, 0, &arrival))
            throw std::runtime_error("the service closed a turnstile's link");
        // Messages are bracketed; most end with CR LF, the status request does not.
        std::size_t end;
        while ((end = received_.find(']')) != std::string::npos) {
            const std::string message = received_.substr(0, end + 1);
            received_.erase(0, received_.find_first_not_of("\r\n", end + 1));
            if (message == "[SETACK]" && !waiting_.empty()) {
                answered_ = waiting_.front();
                waiting_.pop_front();
                cards[std::size_t(*answered_)].acknowledged = true;
            } else if (message.rfind("[SETOUT", 0) == 0) {
                if (answered_)
                    opened(cards[std::size_t(*answered_)], arrival);
                else
                    ++strayOpens;
                answered_.reset();
            }
        }
    }

    bool idle() const { return waiting_.empty(); }
    int strayOpens = 0;

private:
    Descriptor listener_;
    Descriptor link_;
    quint16 port_ = 0;
    std::string received_;
    std::deque<long> waiting_;
    std::optional<long> answered_;
};

//! The generated facility with what the soak needs: the turnstiles' settings, a new ticket for
//! each ticket presentation, the demo operator's password file.
struct SoakFacility {
    Facility facility{"TURNIKE_SOAK_BENCH_SCALE"};
    QString passwordFile;
    qint64 lastPostingBefore = 0;

    SoakFacility(const std::vector<Lane>& lanes, long tickets) {
        facility.use(Objects::Money);
        facility.setBarcodeMode(true);
        const auto set = [](const QString& key, const QString& value) {
            WriteParam(TurnstileSection, key, value);
        };
        set(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"),
            QStringLiteral("2"));
        for (int i = 1; i <= Turnstiles; ++i) {
            const QString number = QString::number(i);
            set(number + QStringLiteral(". Turnike Ip Adresi"), QStringLiteral("127.0.0.1"));
            set(number + QStringLiteral(". Turnike Port Numarasi"),
                QString::number(lanes[std::size_t(i - 1)].port()));
            set(number + QStringLiteral(". Turnike Aktif"), QStringLiteral("1"));
        }
        FSDM->DB->Execute(QStringLiteral("BEGIN TRANSACTION"));
        for (long t = 0; t < tickets; ++t)
            FSDM->DB->Execute(
                QStringLiteral("INSERT INTO ADSSATIR_BARKOD (BARKOD, GECTI) VALUES ('%1', 0)")
                    .arg(ticket(t)));
        FSDM->DB->Execute(QStringLiteral("COMMIT TRANSACTION"));
        lastPostingBefore = facility.query(QStringLiteral("SELECT MAX(FOLYOISLID) FROM FOLYOISL"))
                                .value(0, 0)
                                .toLongLong();
        db::Connection connection;
        connection.open(benchConnectionString(BenchDatabase), facility.home.path());
        const QString password = demodata::addDemoOperator(connection);
        passwordFile = facility.home.filePath(QStringLiteral("soak-password.txt"));
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the password file");
        file.write(password.toUtf8() + '\n');
    }

    static QString ticket(long t) {
        return QStringLiteral("SOAK%1").arg(t, 7, 10, QLatin1Char('0'));
    }

    //! The folio charges the service wrote during the soak, per card.
    std::map<std::string, int> guestCharges() {
        const db::Result rows = facility.query(
            QStringLiteral("SELECT NOTE, COUNT(*) FROM FOLYOISL WHERE FOLYOISLID > %1 AND NOTE "
                           "LIKE N'%nolu kartli gecis' GROUP BY NOTE")
                .arg(lastPostingBefore));
        std::map<std::string, int> charges;
        for (int r = 0; r < rows.rowCount(); ++r)
            charges[rows.value(r, 0).toString().section(QLatin1Char(' '), 0, 0).toStdString()] =
                rows.value(r, 1).toInt();
        return charges;
    }

    long ticketsUsed() {
        return facility
            .query(QStringLiteral(
                "SELECT COUNT(*) FROM ADSSATIR_BARKOD WHERE BARKOD LIKE 'SOAK%' AND GECTI=1"))
            .value(0, 0)
            .toLongLong();
    }
};

struct Minute {
    long presented = 0;
    long decided = 0;
    std::vector<double> cardToOpenMs;
    long residentKb = -1;
};

class Soak {
public:
    Soak(const Options& options, long total)
        : options_(options), lanes_(Turnstiles), facility_(lanes_, (total + 1) / 2),
          cards_(std::size_t(total)), minutes_(std::size_t((options.seconds + 59) / 60)) {
        long ticket = 0;
        for (long k = 0; k < total; ++k) {
            Card& card = cards_[std::size_t(k)];
            card.kind = kindOf(k);
            card.number = card.kind == Kind::Ticket ? SoakFacility::ticket(ticket++).toStdString()
                          : card.kind == Kind::Guest
                              ? cardAt(facility_.facility.guests, std::size_t(k))
                              : "U" + std::to_string(k);
        }
    }

    void run() {
        startService();
        for (Lane& lane : lanes_)
            lane.accept(120000);
        if (!options_.wrapper.isEmpty())
            findServiceUnderWrapper();
        // The roster has connected the last turnstile; let the start-up end.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        startResident_ = residentKb(servicePid_);
        std::printf("service pid %lld, resident %.1f MB after its start-up; load average %s\n",
                    qint64(servicePid_), startResident_ / 1024.0, loadAverage().c_str());
        std::fflush(stdout);
        present();
        drain();
        stopService();
    }

    void report() {
        std::printf("\nminute  presented  decided   card to open ms: p50     p95     p99   "
                    "resident MB\n");
        for (std::size_t m = 0; m < minutes_.size(); ++m) {
            const Minute& minute = minutes_[m];
            std::printf("%6zu  %9ld  %7ld  %24.1f %7.1f %7.1f   %11.1f\n", m + 1, minute.presented,
                        minute.decided, percentile(minute.cardToOpenMs, 50),
                        percentile(minute.cardToOpenMs, 95), percentile(minute.cardToOpenMs, 99),
                        minute.residentKb / 1024.0);
        }
        long decided = 0, ticketOpens = 0;
        std::map<Kind, long> wrong;
        std::map<std::string, int> guestOpens;
        for (const Card& card : cards_) {
            decided += card.acknowledged;
            if (card.acknowledged && card.opened == (card.kind == Kind::Unknown))
                ++wrong[card.kind];
            ticketOpens += card.kind == Kind::Ticket && card.opened;
            if (card.kind == Kind::Guest && card.opened)
                ++guestOpens[card.number];
        }
        long chargedTwice = std::max(0L, facility_.ticketsUsed() - ticketOpens);
        for (const auto& [number, charges] : facility_.guestCharges())
            chargedTwice += std::max(0, charges - guestOpens[number]);
        int strayOpens = 0;
        for (const Lane& lane : lanes_)
            strayOpens += lane.strayOpens;
        const long total = long(cards_.size());
        std::printf("\ncards presented %ld, decided %ld, lost %ld, charged twice %ld; answered "
                    "wrongly: %ld tickets and %ld guest cards refused, %ld unknown cards opened; "
                    "open commands without a card %d\n",
                    total, decided, total - decided, chargedTwice, wrong[Kind::Ticket],
                    wrong[Kind::Guest], wrong[Kind::Unknown], strayOpens);
        const long firstMinute = minutes_.front().residentKb;
        const long last = minutes_.back().residentKb;
        std::printf("resident memory: %.1f MB after the start-up, %.1f MB after the first minute, "
                    "%.1f MB at the end: %+.1f MB over the minutes after the first\n",
                    startResident_ / 1024.0, firstMinute / 1024.0, last / 1024.0,
                    (last - firstMinute) / 1024.0);
        std::printf("load average %s\n", loadAverage().c_str());
    }

private:
    void startService() {
        QStringList arguments = options_.wrapper;
        const QString program =
            arguments.isEmpty() ? QStringLiteral(TURNIKE_EXECUTABLE) : arguments.takeFirst();
        if (!options_.wrapper.isEmpty())
            arguments << QStringLiteral(TURNIKE_EXECUTABLE);
        arguments << QStringLiteral("--headless") << QStringLiteral("--home")
                  << facility_.facility.home.path() << QStringLiteral("--user")
                  << demodata::DemoOperatorCode << QStringLiteral("--password-file")
                  << facility_.passwordFile;
        service_.setStandardOutputFile(options_.serviceLog.isEmpty() ? QProcess::nullDevice()
                                                                     : options_.serviceLog);
        service_.setStandardErrorFile(
            facility_.facility.home.filePath(QStringLiteral("service.err")));
        service_.start(program, arguments);
        if (!service_.waitForStarted())
            throw std::runtime_error("the service did not start");
        servicePid_ = pid_t(service_.processId());
    }

    //! Finds the service among the wrapper's descendants (a wrapper may run it as a child).
    void findServiceUnderWrapper() {
        const QString executable =
            QFileInfo(QStringLiteral(TURNIKE_EXECUTABLE)).canonicalFilePath();
        QSet<pid_t> family{servicePid_};
        for (bool grown = true; grown;) {
            grown = false;
            for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                bool isPid = false;
                const pid_t pid = pid_t(entry.toInt(&isPid));
                if (!isPid || family.contains(pid))
                    continue;
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray text = stat.readAll();
                const pid_t parent =
                    pid_t(text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toInt());
                if (!family.contains(parent))
                    continue;
                family.insert(pid);
                grown = true;
                if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
                    executable)
                    servicePid_ = pid;
            }
        }
    }

    void stopService() {
        // The service itself, not a wrapper that would leave it running.
        ::kill(servicePid_, SIGTERM);
        if (!service_.waitForFinished(60000))
            service_.kill();
        QFile errors(facility_.facility.home.filePath(QStringLiteral("service.err")));
        if (errors.open(QIODevice::ReadOnly) && errors.size() > 0)
            std::printf("the service's standard error:\n%s\n",
                        errors.readAll().right(4000).constData());
    }

    //! Presents every card at its time, reading the answers while it waits; the service's
    //! resident memory is sampled at the end of each minute.
    void present() {
        start_ = Clock::now();
        std::size_t sampled = 0;
        for (std::size_t k = 0; k < cards_.size(); ++k) {
            const Clock::time_point due = start_ + long(k) * Spacing;
            waitUntil(due);
            for (; sampled < minutes_.size() && due >= minuteEnd(sampled); ++sampled)
                minutes_[sampled].residentKb = residentKb(servicePid_);
            lanes_[k % Turnstiles].present(cards_[k], long(k));
            ++minutes_[minuteOf(k)].presented;
        }
        for (; sampled < minutes_.size(); ++sampled) {
            waitUntil(minuteEnd(sampled));
            minutes_[sampled].residentKb = residentKb(servicePid_);
        }
    }

    Clock::time_point minuteEnd(std::size_t minute) const {
        return start_ + std::min<std::chrono::seconds>(std::chrono::minutes(minute + 1),
                                                       std::chrono::seconds(options_.seconds));
    }

    void waitUntil(Clock::time_point moment) {
        while (Clock::now() < moment)
            readAnswers(
                int(std::chrono::ceil<std::chrono::milliseconds>(moment - Clock::now()).count()));
    }

    void drain() {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(DrainSeconds);
        while (Clock::now() < end &&
               !std::all_of(lanes_.begin(), lanes_.end(), [](const Lane& l) { return l.idle(); }))
            readAnswers(100);
        readAnswers(200);
        for (std::size_t k = 0; k < cards_.size(); ++k)
            minutes_[minuteOf(k)].decided += cards_[k].acknowledged;
    }

    std::size_t minuteOf(std::size_t k) const {
        return std::min(minutes_.size() - 1,
                        std::size_t(long(k) * Spacing / std::chrono::minutes(1)));
    }

    void readAnswers(int timeoutMs) {
        std::vector<pollfd> wanted;
        for (const Lane& lane : lanes_)
            wanted.push_back({lane.fd(), POLLIN, 0});
        if (::poll(wanted.data(), wanted.size(), std::max(0, timeoutMs)) <= 0)
            return;
        for (std::size_t i = 0; i < lanes_.size(); ++i)
            if (wanted[i].revents)
                lanes_[i].read(cards_, [this](Card& card, RealTime arrival) {
                    card.opened = true;
                    const std::size_t k = std::size_t(&card - cards_.data());
                    minutes_[minuteOf(k)].cardToOpenMs.push_back(
                        std::chrono::duration<double, std::milli>(arrival - card.sent).count());
                });
    }

    Options options_;
    std::vector<Lane> lanes_;
    SoakFacility facility_;
    std::vector<Card> cards_;
    std::vector<Minute> minutes_;
    QProcess service_;
    pid_t servicePid_ = 0;
    Clock::time_point start_;
    long startResident_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone(); // as the program does first
    QCoreApplication app(argc, argv);
    try {
        const Options options = parseOptions(app);
        const long total = long(options.seconds) * Turnstiles * CardsPerSecond;
        std::printf("soak: %d socket turnstiles x %d cards a second for %d s (%ld cards); load "
                    "average %s\n",
                    Turnstiles, CardsPerSecond, options.seconds, total, loadAverage().c_str());
        Soak soak(options, total);
        soak.run();
        soak.report();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soak: %s\n", error.what());
        return 1;
    }
    return 0;
}
