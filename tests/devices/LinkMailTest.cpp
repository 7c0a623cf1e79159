// The alert mail of failed and lost links, through a real SMTP server on loopback, and the
// socket connect that is never answered.
#include "LinkWorld.h"
#include "SmtpTestServer.h"
#include "data/ParamStore.h"
#include "mail/AlertMail.h"
#include "simcommon/SimulatorProcess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using State = TurnstileState;
// Stored as the facility's administrator setting by the fixture; each test that expects a mail
// checks it is the mail's first recipient.
const QString Admin = QStringLiteral("bt@otel.example");

// Fixture that selects socket connection type and points the alert mail at the loopback SMTP test
// server; it runs before each test body, so a test can still clear the host or the address.
class LinkMailTest : public LinkWorld {
protected:
    LinkMailTest() {
        useConnectionType(QStringLiteral("2"));
        facility.storeSetting(QStringLiteral("Sistem Yoneticisi Mail Adresi"), Admin);
        // Host and port go through WriteParam under AlertMail's section, apart from the facility
        // settings; the port is whichever one the test server was given.
        WriteParam(AlertMail::Section, AlertMail::HostKey, Loopback);
        WriteParam(AlertMail::Section, AlertMail::PortKey, QString::number(smtp.port()));
    }
    SmtpTestServer smtp;
};

TEST_F(LinkMailTest, ThreeFailedLinksAtStartSendThreeMailsOverOneConnection) {
    const QString closed = QString::number(closedPort());
    useTurnstile(1, QStringLiteral("127.0.0.11"), closed);
    useTurnstile(3, QStringLiteral("127.0.0.13"), closed);
    useTurnstile(5, QStringLiteral("127.0.0.15"), closed);
    service.StartUp();

    const QList<QJsonObject> mails = smtp.waitFor(QStringLiteral("message"), 3);
    ASSERT_EQ(mails.size(), 3);
    // Three messages but a single connect event: the mails share one SMTP connection.
    EXPECT_EQ(smtp.events(QStringLiteral("connect")).size(), 1);
    for (int k = 0; k < 3; ++k) {
        const QString ip = QStringLiteral("127.0.0.1%1").arg(2 * k + 1);
        EXPECT_EQ(mails[k].value("subject").toString(), ip + " IP li Cihaza Bağlanılamadı");
        EXPECT_EQ(mails[k].value("content_type").toString(), QStringLiteral("text/html"));
        EXPECT_EQ(mails[k].value("body").toString().trimmed(),
                  "<h3>" + ip + " IP li cihaza bağlanılamıyor<br>kontrol ediniz</h1>");
        EXPECT_EQ(mails[k].value("to").toArray().first().toString(), Admin);
    }
    // No log line containing "maili" means no failed send was logged.
    EXPECT_EQ(messages().filter(QStringLiteral("maili")), QStringList());
    // Turnstiles 2 and 4 were never put in use, so they stay NotInUse while the three refused ones
    // are NotConnected.
    EXPECT_EQ(states(), QList<State>({State::NotConnected, State::NotInUse, State::NotConnected,
                                      State::NotInUse, State::NotConnected}));
}

TEST_F(LinkMailTest, ALostLinkIsMailedOncePerOutage) {
    // A 1 s reconnect interval lets the two failing automatic attempts fit in the 8 s wait below.
    facility.storeSetting(QStringLiteral("Otomatik Yeniden Baglanma sn"), QStringLiteral("1"));
    sim::SimulatorProcess turnstile{QStringLiteral(SIM_SOCKET)};
    useTurnstile(1, Loopback, QString::number(turnstile.port()));
    service.StartUp();
    ASSERT_TRUE(links().TurnstileConnected[1]);
    // The service sees its link before the simulator has taken it: drop only a taken link.
    ASSERT_TRUE(turnstile.waitForRecord(QStringLiteral("connected")));

    // With listening off, the reconnect attempts are refused; the drop then cuts the link already
    // taken.
    turnstile.command(QStringLiteral("listen off"));
    turnstile.command(QStringLiteral("drop"));
    // The loss and two automatic attempts that fail.
    ASSERT_TRUE(waitFor([&] { return messages().filter("kurulamadı").size() == 2; }, 8000));
    turnstile.command(QStringLiteral("listen on"));
    ASSERT_TRUE(waitFor([&] { return links().turnstileState(1) == State::Connected; }));

    // Read after the link is back: the loss and both failed attempts produced one mail between
    // them.
    const QList<QJsonObject> mails = smtp.events(QStringLiteral("message"));
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].value("subject").toString(), "127.0.0.1 IP li Cihaza Bağlanılamadı");

    // A second outage is a new one: mailed again.
    ASSERT_TRUE(turnstile.waitForRecords(QStringLiteral("connected"), 2));
    // Waiting above for the second "connected" record ensures the simulator has taken the new link
    // before it is dropped.
    turnstile.command(QStringLiteral("drop"));
    ASSERT_TRUE(waitFor([&] { return links().turnstileState(1) == State::NotConnected; }));
    // A second mail shows that reconnecting starts a new outage.
    ASSERT_EQ(smtp.waitFor(QStringLiteral("message"), 2).size(), 2);
}

// A turnstile that is off when the service starts is tried again by itself, the waits
// doubling (2 s, then 4 s), until it comes up; the outage is mailed once, however many
// attempts fail, a click among them too.
TEST_F(LinkMailTest, ATurnstileOffAtStartIsConnectedByItselfWhenItComesUp) {
    facility.storeSetting(QStringLiteral("Otomatik Yeniden Baglanma sn"), QStringLiteral("2"));
    sim::SimulatorProcess turnstile{QStringLiteral(SIM_SOCKET)};
    turnstile.command(QStringLiteral("listen off"));
    useTurnstile(1, Loopback, QString::number(turnstile.port()));
    // The clock starts just before StartUp, so the 3 s, 5.5 s and 10 s bounds below count from the
    // start.
    QElapsedTimer sinceStart;
    sinceStart.start();
    service.StartUp();
    EXPECT_EQ(links().turnstileState(1), State::NotConnected);
    // The click makes an attempt at once, so the log holds start-up's failed pair followed by the
    // click's failed pair.
    links().imgT1Click(1);
    EXPECT_EQ(messages(), connectMessages(1, false) + connectMessages(1, false))
        << "a click tries at once";
    // Listening comes back at 3 s, after the attempt at 2 s has failed and before the one at 6 s
    // (2 + 4); the max with 0 covers a start that already took over 3 s.
    QTimer::singleShot(std::max<qint64>(0, 3000 - sinceStart.elapsed()), &service,
                       [&] { turnstile.command(QStringLiteral("listen on")); });

    // The wait gets what is left of 10 s since the start.
    ASSERT_TRUE(waitFor([&] { return links().turnstileState(1) == State::Connected; },
                        10000 - int(sinceStart.elapsed())))
        << "connected within 10 s of the start";
    // The connect can only be the attempt at 6 s; 5500 leaves 500 ms of slack below it.
    EXPECT_GE(sinceStart.elapsed(), 5500) << "tried at 2 s, then 4 s later";
    EXPECT_TRUE(links().TurnstileConnected[1]);
    // Four pairs: start-up, the click, the attempt at 2 s that fails, and the attempt at 6 s that
    // connects.
    EXPECT_EQ(messages(), connectMessages(1, false) + connectMessages(1, false) +
                              connectMessages(1, false) + connectMessages(1, true));
    const QList<QJsonObject> mails = smtp.events(QStringLiteral("message"));
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].value("subject").toString(), "127.0.0.1 IP li Cihaza Bağlanılamadı");
    // Also waits for the simulator's own record so the test does not end before the simulator has
    // taken the link.
    EXPECT_TRUE(turnstile.waitForRecord(QStringLiteral("connected")));
}

TEST_F(LinkMailTest, AMailThatCannotBeSentIsLoggedAfterTheFailure) {
    // An empty host makes the send fail; its error is logged after the failed connect and the SMTP
    // server is never contacted.
    WriteParam(AlertMail::Section, AlertMail::HostKey, QString());
    useTurnstile(2, QStringLiteral("127.0.0.12"), QString::number(closedPort()));
    service.StartUp();
    EXPECT_EQ(messages(),
              QStringList({"2. Turnike <127.0.0.12> Bağlantı kuruluyor, lütfen bekleyiniz.",
                           "2. Turnike <127.0.0.12> Bağlantı kurulamadı.",
                           "2. Turnike <127.0.0.12> bilgilendirme maili gönderilemedi. Hata: "
                           "Mail Ayarlarınızı Yapınız"}));
    EXPECT_TRUE(smtp.events(QStringLiteral("connect")).isEmpty());
}

TEST_F(LinkMailTest, WithoutAnAdministratorAddressNothingIsMailed) {
    // The fixture has already stored the address, so it is cleared with SQL; then not even a
    // failed send is logged.
    facility.query(QStringLiteral("UPDATE CONFIG SET VALUESTR='' WHERE KEYNAME=N'Sistem "
                                  "Yoneticisi Mail Adresi'"));
    useTurnstile(4, Loopback, QString::number(closedPort()));
    service.StartUp();
    EXPECT_EQ(messages(),
              QStringList({"4. Turnike <127.0.0.1> Bağlantı kuruluyor, lütfen bekleyiniz.",
                           "4. Turnike <127.0.0.1> Bağlantı kurulamadı."}));
    EXPECT_TRUE(smtp.events(QStringLiteral("connect")).isEmpty());
}

// A listener whose queue of connections is full drops further connection requests, so a
// connect to it is never answered: the link fails after the connect's time-out.
TEST_F(LinkWorld, ASocketTurnstileThatNeverAnswersIsNotConnected) {
    // A raw loopback socket bound to port 0; getsockname then reads back the port the system
    // picked.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // The listener never accepts, so the two filler connections below occupy the small queue a
    // backlog of 0 allows.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);
    QList<QTcpSocket*> fillers;
    for (int k = 0; k < 2; ++k) {
        // The fillers are parented to the service so they are freed with it; whether each one
        // connects within 500 ms is not checked.
        fillers << new QTcpSocket(&service);
        fillers.last()->connectToHost(Loopback, port);
        fillers.last()->waitForConnected(500);
    }

    // This test uses LinkWorld directly, without the mail fixture, so it selects socket connection
    // type itself.
    useConnectionType(QStringLiteral("2"));
    useTurnstile(1, Loopback, QString::number(port));
    QElapsedTimer clock;
    clock.start();
    service.StartUp();
    ::close(listener);
    // The link is settled when StartUp returns, so the elapsed time covers at least the whole
    // connect time-out.
    EXPECT_GE(clock.elapsed(), TurnstileLinks::SocketConnectTimeoutMs);
    EXPECT_FALSE(links().TurnstileConnected[1]);
    EXPECT_EQ(links().turnstileState(1), State::NotConnected);
    EXPECT_EQ(messages().last(), QStringLiteral("1. Turnike <127.0.0.1> Bağlantı kurulamadı."));
    // The link's socket, a direct child of the service named sckTurnike1, ends unconnected rather
    // than left connecting.
    EXPECT_EQ(components<QTcpSocket>(QStringLiteral("sckTurnike1"))[0]->state(),
              QAbstractSocket::UnconnectedState);
}

} // namespace
