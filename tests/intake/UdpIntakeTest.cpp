// The UDP turnstile's intake against UDP turnstile simulators on loopback addresses of their
// own: each datagram is logged, read, looked up and decided, and the one-character answer
// goes to the turnstile's configured address on the port number the service listens on.
#include "IntakeWorld.h"

#include "data/Clock.h"

#include <QScopeGuard>

namespace {

// Its last eight digits, 00000301, become the KNO the lookup uses, as the expected SELECT below
// shows. This matches the in-house reservation 301.
const QString Known = QStringLiteral("0000000100000301");

class UdpIntake : public IntakeWorld {
protected:
    UdpIntake() {
        // Connection type 4 selects the UDP intake. The only reservation is 301, in house ('I'),
        // in room 302.
        useConnectionType(QStringLiteral("4"));
        run("INSERT INTO RES (KNO, DURUM, ODANO, ACENTAID, MADI1) VALUES (301, 'I', '302', -1, "
            "'Ali Veli')");
    }
    //! Turnstile `i` at its simulator's address and port; starts the service.
    void start(std::initializer_list<std::pair<int, sim::SimulatorProcess*>> turnstiles) {
        // Addresses and ports must be set before StartUp, because the service takes its turnstiles
        // when it starts.
        for (const auto& [i, simulator] : turnstiles)
            useTurnstile(i, addressOf(*simulator), simulator->port());
        service.StartUp();
        markLog();
    }
    QString addressOf(const sim::SimulatorProcess& simulator) const {
        return &simulator == &first ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.3");
    }
    //! A turnstile simulator at `address` on the first one's port number.
    sim::SimulatorProcess simulatorAt(const QString& address) const {
        // Sharing the first simulator's port number on another address makes two configured
        // turnstiles have the same port.
        return sim::SimulatorProcess{QStringLiteral(SIM_UDP),
                                     {QStringLiteral("--address"), address,
                                      QStringLiteral("--port"), QString::number(first.port())}};
    }
    //! Sends `datagram` from the first turnstile and waits for its `lines` log lines.
    QStringList receive(const QString& command, qsizetype lines) {
        // The log is marked before the command, so messagesSince() holds only this datagram's
        // lines. settle(150) lets any extra line arrive so the comparison catches it.
        markLog();
        EXPECT_TRUE(first.command(command).startsWith(QLatin1String("ok")))
            << command.toStdString();
        EXPECT_TRUE(waitForMessages(lines)) << command.toStdString();
        settle(150);
        return messagesSince();
    }

    sim::SimulatorProcess first{QStringLiteral(SIM_UDP),
                                {QStringLiteral("--address"), QStringLiteral("127.0.0.2")}};
};

TEST_F(UdpIntake, ACardOfAnInHouseReservationIsDecidedAndAnswered) {
    start({{1, &first}});
    EXPECT_EQ(receive(QStringLiteral("card 1 ") + Known, 2),
              (QStringList{"0. Turnike > Gelen Bilgi: #C 1 " + Known + "#",
                           "1. Turnike : OdaNo= 302 Misafir=Ali Veli"}));
    // The answer "1" goes to the first simulator, and exactly one pass row is booked for
    // reservation 301 at turnstile 1.
    ASSERT_TRUE(first.waitForRecord(QStringLiteral("1")));
    EXPECT_EQ(first.recordTexts(), QStringList{QStringLiteral("1")});
    EXPECT_EQ(count(QStringLiteral("TurnikeResGecis"), "KNO=301 AND GTURNIKEID=1"), 1);
    EXPECT_EQ(sent(QStringLiteral("SELECT R.KNO")),
              QStringList{"SELECT R.KNO,R.ODANO,R.MADI1 FROM RES R WHERE R.DURUM='I'  AND "
                          "R.KNO=00000301"});
}

TEST_F(UdpIntake, DatagramsWithoutACardOrWithAnUnknownOneAreOnlyLogged) {
    start({{1, &first}});
    const QString in = QStringLiteral("0. Turnike > Gelen Bilgi: ");
    const struct {
        QString command;
        QStringList lines;
    } cases[] = {
        {"send #C\\x201\\x20000000100000301#", {in + "#C 1 000000100000301#"}},     // 21
        {"send #C\\x201\\x2000000000100000301#", {in + "#C 1 00000000100000301#"}}, // 23
        {"send ##\\x201\\x200000000100000301#", {in + "## 1 0000000100000301#"}},
        {"send #C\\x201\\x20000000010=000301#",
         {in + "#C 1 000000010=000301#", "0. Turnike > KART NUMARASI OKUNAMADI"}},
        {"send a:b", {in + "a:b", "0. Turnike > KART NUMARASI OKUNAMADI"}},
        {"card 1 0000000100000999",
         {in + "#C 1 0000000100000999#", "1. Turnike : 0000000100000999 KART TANIMLI DEGIL"}},
        {"card 1 00000001000A0301", {in + "#C 1 00000001000A0301#", "> KARTIN KNO SU OKUNAMADI."}},
        {"card 1 0000000010'OR'1'", {in + "#C 1 0000000010'OR'1'#", "> KARTIN KNO SU OKUNAMADI."}},
        {"passed 2 " + Known,
         {in + "#D 2 " + Known + "#", "1. Turnike : OdaNo= 302 Misafir=Ali Veli",
          Known + " nolu kart CIKIS YAPTI."}},
    };
    // The first three datagrams have a card of the wrong length or a "##" header and produce only
    // the incoming line. The rest fail the card or KNO checks, or, for "passed" (#D), log an exit.
    // None of the nine datagrams is answered or books a pass.
    for (const auto& c : cases)
        EXPECT_EQ(receive(c.command, c.lines.size()), c.lines) << c.command.toStdString();
    EXPECT_TRUE(first.recordTexts().isEmpty()) << "nothing is answered";
    EXPECT_EQ(count(QStringLiteral("TurnikeResGecis")), 0);
}

TEST_F(UdpIntake, TheSamePortTwiceGoesToTheHigherTurnstile) {
    sim::SimulatorProcess second = simulatorAt(QStringLiteral("127.0.0.3"));
    start({{1, &first}, {3, &second}});
    markLog();
    EXPECT_TRUE(second.command(QStringLiteral("card 1 ") + Known).startsWith(QLatin1String("ok")));
    ASSERT_TRUE(second.waitForRecord(QStringLiteral("1")));
    EXPECT_EQ(messagesSince().value(1), QStringLiteral("3. Turnike : OdaNo= 302 Misafir=Ali Veli"));
    EXPECT_TRUE(first.recordTexts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("TurnikeResGecis"), "KNO=301 AND GTURNIKEID=3"), 1);
}

// A datagram is decided only when it comes from the turnstile's own address. From anywhere
// else nothing is booked or answered, and its sender is named once a minute however many
// datagrams it sends.
TEST_F(UdpIntake, ADatagramFromAnotherAddressIsNeitherDecidedNorAnswered) {
    qint64 steadyMs = 1000000;
    // The steady clock reads steadyMs, so the test moves time by hand. The guard restores the real
    // clock afterwards.
    SetSteadyClock([&] { return steadyMs; });
    const auto restoreClock = qScopeGuard([] { SetSteadyClock({}); });
    sim::SimulatorProcess turnstile = simulatorAt(QStringLiteral("127.0.0.3"));
    start({{1, &turnstile}});
    const QString stranger = QStringLiteral("1. Turnike > <127.0.0.2:%1> TURNİKE ADRESİ DEĞİL, "
                                            "GELEN BİLGİ YOK SAYILDI")
                                 .arg(first.port());
    const struct {
        int datagrams;
        qint64 laterMs;
        QStringList lines;
    } floods[] = {
        {3, 0, {stranger}},
        {2, 30000, {}},
        {1, 30000, {stranger}},
    };
    // The stranger is named at 1000000 ms for three datagrams. At 1030000 ms, within the minute,
    // two more datagrams bring no line. At 1060000 ms, a minute after the first line, the stranger
    // is named again.
    for (const auto& flood : floods) {
        steadyMs += flood.laterMs;
        markLog();
        for (int sent = 0; sent < flood.datagrams; ++sent)
            EXPECT_TRUE(first.command(QStringLiteral("card 1 ") + Known).startsWith("ok"));
        waitForMessages(flood.lines.size());
        settle(150);
        EXPECT_EQ(messagesSince(), flood.lines) << flood.laterMs;
    }
    EXPECT_EQ(count(QStringLiteral("TurnikeResGecis")), 0);
    EXPECT_TRUE(turnstile.recordTexts().isEmpty()) << "the turnstile was not opened";
    EXPECT_TRUE(first.recordTexts().isEmpty()) << "the stranger got no answer";

    markLog();
    // The same card from the configured address is decided, answered and booked, so the refusals
    // above were only about the sender's address.
    EXPECT_TRUE(turnstile.command(QStringLiteral("card 1 ") + Known).startsWith("ok"));
    ASSERT_TRUE(turnstile.waitForRecord(QStringLiteral("1")));
    EXPECT_EQ(messagesSince(), (QStringList{"0. Turnike > Gelen Bilgi: #C 1 " + Known + "#",
                                            "1. Turnike : OdaNo= 302 Misafir=Ali Veli"}));
    EXPECT_EQ(count(QStringLiteral("TurnikeResGecis"), "KNO=301 AND GTURNIKEID=1"), 1);
}

// Whether the answer can go out is known before the pass is booked: a card whose answer
// cannot be sent is refused with the reason and books nothing.
TEST_F(UdpIntake, AnAnswerThatCannotBeSentRefusesTheCardBeforeItIsBooked) {
    start({{1, &first}});
    const struct {
        QString port;
        QString error;
    } cases[] = {
        {"abc", "Hata: 'abc' is not a valid integer value"},
        {"", "Hata: '' is not a valid integer value"},
        {"0", "Hata: no answer can be sent to <127.0.0.2:0>"},
        {"70000", "Hata: no answer can be sent to <127.0.0.2:70000>"},
    };
    for (const auto& c : cases) {
        // The port is changed between cases without a restart, and each error names the new value.
        // "abc" and "" fail to parse, while 0 and 70000 cannot be sent to. The reservation line
        // still precedes each error.
        setParam(QStringLiteral("1. Turnike Port Numarasi"), c.port);
        EXPECT_EQ(receive(QStringLiteral("card 1 ") + Known, 3).mid(1),
                  (QStringList{"1. Turnike : OdaNo= 302 Misafir=Ali Veli", c.error}))
            << c.port.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("TurnikeResGecis")), 0);
    // A refused card leaves no pass and no queued card row, and no answer is sent.
    EXPECT_EQ(count(QStringLiteral("TurnikeKartKuyruk")), 0);
    EXPECT_TRUE(first.recordTexts().isEmpty());
}

} // namespace
