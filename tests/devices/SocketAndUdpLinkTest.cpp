// The links of socket and UDP turnstiles and the roster, against the simulators on loopback.
#include "LinkWorld.h"
#include "simcommon/SimulatorProcess.h"

#include <QNetworkDatagram>

namespace {

using State = TurnstileState;

// Fixture for socket links, connection type "2", against the socket simulator.
class SocketLinkTest : public LinkWorld {
protected:
    SocketLinkTest() { useConnectionType(QStringLiteral("2")); }
    sim::SimulatorProcess turnstile{QStringLiteral(SIM_SOCKET)};
    QString port() { return QString::number(turnstile.port()); }
};

TEST_F(SocketLinkTest, OneTurnstileConnectsAndARefusingOneFails) {
    startOneReachableAndOneRefusing(port());
    EXPECT_TRUE(turnstile.waitForRecord(QStringLiteral("connected")));

    // Both configured turnstiles get one QTcpSocket named sckTurnike<i>, tagged with its number.
    // This holds even for the refusing one, whose socket stays unconnected.
    for (int i : {1, 2}) {
        const auto sockets = components<QTcpSocket>(QStringLiteral("sckTurnike%1").arg(i));
        ASSERT_EQ(sockets.size(), 1) << i;
        EXPECT_EQ(sockets[0]->property("Tag").toInt(), i);
    }
    EXPECT_EQ(components<QTcpSocket>(QStringLiteral("sckTurnike1"))[0]->state(),
              QAbstractSocket::ConnectedState);
    EXPECT_EQ(components<QTcpSocket>(QStringLiteral("sckTurnike2"))[0]->state(),
              QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(components<QObject>(QStringLiteral("sckTurnike3")).isEmpty()) << "not in use";

    // Collects the progress texts that mention "Cihaz": one wait window per turnstile that
    // connects, in turnstile order.
    QStringList waits;
    for (const auto& shown : facility.ui.shown())
        if (shown.what == QLatin1String("Progress") && shown.text.contains(QLatin1String("Cihaz")))
            waits << shown.text;
    EXPECT_EQ(waits, QStringList({"1. Cihaz Bağlanıyor..", "2. Cihaz Bağlanıyor.."}));
    // A null progress text means the wait window was hidden once start-up finished.
    EXPECT_TRUE(facility.ui.progressText().isNull()) << "the wait window is hidden";
}

TEST_F(SocketLinkTest, ReportsOfTheTurnstileGoToTheSocketIntakeWithItsNumber) {
    useTurnstile(3, Loopback, port());
    service.StartUp();
    ASSERT_TRUE(turnstile.waitForRecord(QStringLiteral("connected")));
    // The simulator's reply to "card 4711" is checked as given. After that, the report line is
    // passed to the intake unchanged, CR LF included.
    EXPECT_EQ(turnstile.command(QStringLiteral("card 4711")), QStringLiteral("ok 22"));
    ASSERT_TRUE(waitFor([&] { return !intake.events.isEmpty(); }));
    EXPECT_EQ(intake.events[0].entry, QStringLiteral("CardRead"));
    EXPECT_EQ(intake.events[0].turnstile, 3);
    EXPECT_EQ(intake.events[0].data, QByteArrayLiteral("[TURNIKE;1;1;0;4711]\r\n"));
}

TEST_F(SocketLinkTest, ASecondConnectReusesTheOneComponentAndTheClickResetsNothing) {
    useTurnstile(1, Loopback, port());
    service.StartUp();
    ASSERT_TRUE(turnstile.waitForRecord(QStringLiteral("connected")));
    // TurnstileHandle is given a marker value. The later check shows that neither the click nor
    // TurnikeBaglan touches it for socket links.
    links().TurnstileHandle[1] = 77; // the roster resets it; a click must not
    const qsizetype mark = messages().size();

    // The click and TurnikeBaglan each close the open socket and connect again on the same
    // component. So the log shows two attempt-and-success pairs and no "lost" line.
    links().imgT1Click(1);
    EXPECT_TRUE(links().TurnikeBaglan(1));
    EXPECT_EQ(components<QTcpSocket>(QStringLiteral("sckTurnike1")).size(), 1);
    EXPECT_EQ(links().TurnstileHandle[1], 77u);
    EXPECT_TRUE(links().TurnstileConnected[1]);
    EXPECT_EQ(links().turnstileState(1), State::Connected);
    EXPECT_EQ(messagesSince(mark),
              QStringList({"1. Turnike <127.0.0.1> Bağlantı kuruluyor, lütfen bekleyiniz.",
                           "1. Turnike <127.0.0.1> Bağlandı.",
                           "1. Turnike <127.0.0.1> Bağlantı kuruluyor, lütfen bekleyiniz.",
                           "1. Turnike <127.0.0.1> Bağlandı."}))
        << "closing the previous connection on purpose is no lost link";
    // Three connects (start-up, click, TurnikeBaglan) against two closes, one for each reconnect.
    ASSERT_TRUE(turnstile.waitForRecords(QStringLiteral("connected"), 3));
    EXPECT_EQ(turnstile.recordTexts().count("connected"), 3);
    EXPECT_EQ(turnstile.recordTexts().count("closed"), 2);
}

// A non-numeric socket port falls back to port 100. The test listens there itself, and skips when
// binding a port below 1024 is not allowed.
TEST_F(SocketLinkTest, APortThatIsNoNumberConnectsToPort100) {
    QTcpServer port100;
    if (!port100.listen(QHostAddress::LocalHost, 100))
        GTEST_SKIP() << "port 100 needs privileges here: " << port100.errorString().toStdString();
    useTurnstile(1, Loopback, QStringLiteral("abc"));
    service.StartUp();
    EXPECT_TRUE(links().TurnstileConnected[1]);
    // The connection may already be pending before waitForNewConnection runs, so either check
    // counts.
    EXPECT_TRUE(port100.waitForNewConnection(1000) || port100.hasPendingConnections());
}

TEST_F(SocketLinkTest, ALinkThatDropsIsShownLoggedAndMendedByItself) {
    facility.storeSetting(QStringLiteral("Otomatik Yeniden Baglanma sn"), QStringLiteral("1"));
    useTurnstile(2, Loopback, port());
    service.StartUp();
    ASSERT_TRUE(links().TurnstileConnected[2]);
    ASSERT_TRUE(turnstile.waitForRecord(QStringLiteral("connected"))) << "a link to drop";
    const qsizetype mark = messages().size();

    // With listening off, the dropped link cannot be reopened. The reconnect attempts that follow
    // fail.
    turnstile.command(QStringLiteral("listen off"));
    turnstile.command(QStringLiteral("drop"));
    ASSERT_TRUE(waitFor([&] { return links().turnstileState(2) == State::NotConnected; }));
    EXPECT_FALSE(links().TurnstileConnected[2]);
    EXPECT_EQ(messagesSince(mark), QStringList({"2. Turnike <127.0.0.1> Bağlantı koptu."}));

    // While the turnstile refuses, every second brings one more attempt.
    ASSERT_TRUE(waitFor([&] { return messagesSince(mark).size() >= 3; }));
    EXPECT_EQ(messagesSince(mark).mid(1, 2),
              QStringList({"2. Turnike <127.0.0.1> Bağlantı kuruluyor, lütfen bekleyiniz.",
                           "2. Turnike <127.0.0.1> Bağlantı kurulamadı."}));
    EXPECT_EQ(links().turnstileState(2), State::NotConnected);

    turnstile.command(QStringLiteral("listen on"));
    // Five seconds allows for the delay after a failure, which may have grown (see ReconnectWaits
    // below).
    ASSERT_TRUE(waitFor([&] { return links().turnstileState(2) == State::Connected; }, 5000));
    EXPECT_TRUE(links().TurnstileConnected[2]);
    EXPECT_EQ(messages().mid(messages().size() - 2),
              QStringList({"2. Turnike <127.0.0.1> Bağlandı.",
                           "2. Turnike <127.0.0.1> Bağlantı yeniden kuruldu."}));
    // Failed retries do not count as new losses: the whole run has only one "koptu" line.
    EXPECT_EQ(messages().filter(QStringLiteral("koptu")).size(), 1);
}

TEST_F(SocketLinkTest, WithoutAReconnectDelayOnlyAClickMendsALostLink) {
    // A delay of "0" turns automatic reconnecting off.
    facility.storeSetting(QStringLiteral("Otomatik Yeniden Baglanma sn"), QStringLiteral("0"));
    useTurnstile(1, Loopback, port());
    service.StartUp();
    ASSERT_TRUE(turnstile.waitForRecord(QStringLiteral("connected"))) << "a link to drop";
    turnstile.command(QStringLiteral("drop"));
    ASSERT_TRUE(waitFor([&] { return links().turnstileState(1) == State::NotConnected; }));
    const qsizetype mark = messages().size();
    // 1.5 s is longer than the one-second delay used elsewhere, so any timer-driven attempt would
    // have shown up by now.
    QTest::qWait(1500);
    EXPECT_EQ(messagesSince(mark), QStringList()) << "no attempt of its own";
    // The click connects synchronously: the state is Connected right after the call. The last line
    // says the link was restored.
    links().imgT1Click(1);
    EXPECT_EQ(links().turnstileState(1), State::Connected);
    EXPECT_EQ(messagesSince(mark).last(),
              QStringLiteral("1. Turnike <127.0.0.1> Bağlantı yeniden kuruldu."));
}

// A link that could not be opened is tried again by itself, like one that dropped: a
// service without windows has no picture to click.
TEST_F(SocketLinkTest, ALinkThatCouldNotBeOpenedIsTriedAgainByItself) {
    facility.storeSetting(QStringLiteral("Otomatik Yeniden Baglanma sn"), QStringLiteral("1"));
    // Turnstile 2 refuses at start-up. With a one-second delay, a second attempt and a second
    // failure follow by themselves.
    startOneReachableAndOneRefusing(port());
    const qsizetype mark = messages().size();
    ASSERT_TRUE(waitFor([&] { return messagesSince(mark).size() >= 2; }, 3000));
    EXPECT_EQ(messagesSince(mark), connectMessages(2, false));
    EXPECT_EQ(links().turnstileState(2), State::NotConnected);
}

// Each case gives the previous wait, the configured first wait and the expected next wait. All
// cases agree with max(first, min(2 × previous, 600)). For example, 400 doubles to 800, is capped
// at 600, and 600 beats the first wait of 30. A first wait above ten minutes, such as 900 or 3600,
// is kept as it is.
TEST(ReconnectWaits, StartAtTheSettingAndDoubleUpToTenMinutes) {
    const struct {
        int previous, first, next;
    } cases[] = {
        {0, 2, 2},     {2, 2, 4},       {4, 2, 8},       {512, 2, 600},  {600, 2, 600},
        {0, 900, 900}, {900, 900, 900}, {0, 3600, 3600}, {400, 30, 600}, {3600, 3600, 3600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TurnstileLinks::NextReconnectWaitSeconds(c.previous, c.first), c.next)
            << "after " << c.previous << " s, first " << c.first << " s";
}

class UdpLinkTest : public LinkWorld {
protected:
    UdpLinkTest() { useConnectionType(QStringLiteral("4")); }
    sim::SimulatorProcess turnstile{QStringLiteral(SIM_UDP),
                                    {QStringLiteral("--address"), QStringLiteral("127.0.0.2")}};
    QString port() { return QString::number(turnstile.port()); }
};

TEST_F(UdpLinkTest, TwoTurnstilesListenOnOnePortAndABadPortFails) {
    useTurnstile(1, QStringLiteral("127.0.0.2"), port());
    // 70000 is above 65535, so it is rejected with a warning before anything is opened. Unlike the
    // controller case, it is not passed on as is.
    useTurnstile(2, QStringLiteral("127.0.0.2"), QStringLiteral("70000"));
    useTurnstile(3, QStringLiteral("127.0.0.2"), port());
    service.StartUp();
    const QString p = port();
    // UDP messages show the port in the angle brackets, not the address. Turnstiles 1 and 3 both
    // listen on the simulator's port.
    EXPECT_EQ(messages(),
              QStringList({"Ayar uyarısı: \"2. Turnike Port Numarasi\" = \"70000\": 1-65535 "
                           "arasında bir port değil; bu turnikenin portu dinlenmiyor.",
                           "1. Turnike <" + p + "> port dinlemeye açılıyor, lütfen bekleyiniz.",
                           "1. Turnike <" + p + "> nolu port dinleniyor.",
                           "2. Turnike <70000> port dinlemeye açılıyor, lütfen bekleyiniz.",
                           "2. Turnike <70000> nolu AÇILAMADI.",
                           "3. Turnike <" + p + "> port dinlemeye açılıyor, lütfen bekleyiniz.",
                           "3. Turnike <" + p + "> nolu port dinleniyor."}));
    EXPECT_EQ(states(), QList<State>({State::Connected, State::NotConnected, State::Connected,
                                      State::NotInUse, State::NotInUse}));
    // localPort equals the simulator's port because the simulator sends its datagrams to that
    // port.
    EXPECT_EQ(components<QUdpSocket>(QStringLiteral("udpTurnike3"))[0]->localPort(),
              turnstile.port());

    // A datagram from the turnstile reaches the datagram intake once, with the listener.
    EXPECT_EQ(turnstile.command(QStringLiteral("card 1 12345678")), QStringLiteral("ok 22"));
    ASSERT_TRUE(waitFor([&] { return !intake.events.isEmpty(); }));
    // A short extra wait gives a duplicate delivery time to arrive. The size check can then prove
    // that the two listeners on one port took the datagram only once.
    QTest::qWait(100);
    ASSERT_EQ(intake.events.size(), 1);
    EXPECT_EQ(intake.events[0].entry, QStringLiteral("UDPKartKontrol"));
    // Either listener sharing the port may receive it, so both numbers are accepted.
    EXPECT_TRUE(intake.events[0].turnstile == 1 || intake.events[0].turnstile == 3);
    EXPECT_EQ(intake.events[0].data, QByteArrayLiteral("#C 1 0000000012345678#"));
    EXPECT_EQ(intake.events[0].sender, "127.0.0.2:" + p);
}

// The addresses a turnstile's datagrams may come from are taken when its listener opens: an
// address as it is, a host name with each address it resolves to; a name that does not
// resolve leaves the turnstile without a listener.
TEST_F(UdpLinkTest, TheTurnstileAddressIsResolvedWhenItsListenerOpens) {
    useTurnstile(1, QStringLiteral("127.0.0.2"), port());
    useTurnstile(2, QStringLiteral("localhost"), port());
    useTurnstile(3, QStringLiteral("no-such-turnstile.invalid"), port());
    service.StartUp();
    const QString p = port();
    // The first four messages belong to turnstiles 1 and 2, two each. Only turnstile 3 is checked:
    // a failed lookup is logged and its port stays closed.
    EXPECT_EQ(messages().mid(4),
              QStringList({"3. Turnike <" + p + "> port dinlemeye açılıyor, lütfen bekleyiniz.",
                           "3. Turnike <no-such-turnstile.invalid> Adres çözülemedi.",
                           "3. Turnike <" + p + "> nolu AÇILAMADI."}));
    EXPECT_EQ(states().mid(0, 3),
              QList<State>({State::Connected, State::Connected, State::NotConnected}));
    EXPECT_EQ(links().turnstileAddresses(1), QList<QHostAddress>{QHostAddress("127.0.0.2")});
    // localhost may also resolve to IPv6, so only the IPv4 loopback is required to be in the list.
    EXPECT_TRUE(links().turnstileAddresses(2).contains(QHostAddress(QHostAddress::LocalHost)));
    EXPECT_TRUE(links().turnstileAddresses(3).isEmpty());
}

TEST_F(UdpLinkTest, APortThatIsNoNumberRaisesAnErrorAndTheOthersStillCome) {
    useTurnstile(1, QStringLiteral("127.0.0.2"), QStringLiteral("abc"));
    useTurnstile(2, QStringLiteral("127.0.0.2"), port());
    service.StartUp();
    // The port conversion throws while turnstile 1 is opening. It stays in the connecting state
    // and is never marked connected, while turnstile 2 still opens.
    EXPECT_EQ(links().turnstileState(1), State::Connecting) << "the yellow picture stays";
    EXPECT_FALSE(links().TurnstileConnected[1]);
    EXPECT_EQ(links().turnstileState(2), State::Connected);
    EXPECT_EQ(messages().first(),
              QStringLiteral("Ayar uyarısı: \"1. Turnike Port Numarasi\" = \"abc\": bir sayı "
                             "değil; bu turnikenin portu dinlenmiyor."));
    EXPECT_EQ(messages()[1],
              QStringLiteral("1. Turnike <abc> port dinlemeye açılıyor, lütfen bekleyiniz."));
    EXPECT_EQ(messages()[2],
              "2. Turnike <" + port() + "> port dinlemeye açılıyor, lütfen bekleyiniz.");
    // Collects the errors the UI showed. Only the one from converting "abc" is expected.
    QStringList errors;
    for (const auto& shown : facility.ui.shown())
        if (shown.what == QLatin1String("Exception"))
            errors << shown.text;
    EXPECT_EQ(errors, QStringList({"'abc' is not a valid integer value"}));
    // The wait window is hidden even though one turnstile stopped with an error.
    EXPECT_TRUE(facility.ui.progressText().isNull());
}

// The warning given for the unknown connection type "7". Both tests below expect it as the first
// message.
const QString UnknownTypeWarning = QStringLiteral(
    "Ayar uyarısı: \"Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)\" = \"7\": bilinen "
    "bir bağlantı türü değil (1, 2, 3, 4); hiçbir turnikeye bağlanılmıyor.");

// With a connection type outside "1" to "4" nothing connects: every turnstile in use fails.
TEST_F(LinkWorld, ATypeOutsideTheFourConnectsNothing) {
    // Turnstile 4 is in use, so it goes through the connect step and fails. No component of any
    // link kind is created for it.
    useConnectionType(QStringLiteral("7"));
    useTurnstile(4, QStringLiteral("10.0.0.4"), QStringLiteral("4370"));
    service.StartUp();
    EXPECT_EQ(messages(),
              QStringList({UnknownTypeWarning,
                           "4. Turnike <10.0.0.4> Bağlantı kuruluyor, lütfen bekleyiniz.",
                           "4. Turnike <10.0.0.4> Bağlantı kurulamadı."}));
    EXPECT_EQ(links().turnstileState(4), State::NotConnected);
    for (const char* prefix : {"czTurnike4", "sckTurnike4", "udpTurnike4"})
        EXPECT_TRUE(components<QObject>(QString::fromLatin1(prefix)).isEmpty()) << prefix;
}

// Whether a turnstile is in use takes the exact text "1".
TEST_F(LinkWorld, OnlyTheExactTextOneIsInUse) {
    useConnectionType(QStringLiteral("7"));
    // "1 " with a trailing space and "Evet" are both warned about and treated as off. The only
    // messages are warnings, with no connect step for any turnstile.
    facility.storeSetting(QStringLiteral("1. Turnike Aktif"), QStringLiteral("1 "));
    facility.storeSetting(QStringLiteral("2. Turnike Aktif"), QStringLiteral("Evet"));
    service.StartUp();
    EXPECT_EQ(states(), QList<State>(5, State::NotInUse));
    EXPECT_EQ(messages(),
              QStringList({UnknownTypeWarning,
                           "Ayar uyarısı: \"1. Turnike Aktif\" = \"1 \": \"1\" ya da \"0\" "
                           "değil; kapalı sayılıyor.",
                           "Ayar uyarısı: \"2. Turnike Aktif\" = \"Evet\": \"1\" ya da \"0\" "
                           "değil; kapalı sayılıyor."}))
        << "no connect step";
}

} // namespace
