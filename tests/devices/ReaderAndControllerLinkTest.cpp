// The links of card readers (type "1") and access controllers (type "3") with the roster,
// against the reader simulator and the simulator pull library with its controller.
#include "LinkWorld.h"
#include "devices/TCZKEM.h"
#include "simcommon/SimulatorProcess.h"

#include <QFile>

namespace {

using State = TurnstileState;

// Fixture for reader links. The base class is given connection type "1" before any test starts the
// service. Each test gets its own reader simulator.
class ReaderLinkTest : public LinkWorld {
protected:
    ReaderLinkTest() { useConnectionType(QStringLiteral("1")); }
    // A separate simulator process is started for each test. Its port() is the one the reachable
    // turnstile is pointed at.
    sim::SimulatorProcess reader{QStringLiteral(TURNIKE_SIM_READER)};
    // Settings hold text, so the simulator's port is passed as its decimal string.
    QString port() { return QString::number(reader.port()); }
    // Returns the one component named czTurnike<i>. It returns null when there is none or more
    // than one, so the ASSERT_NE checks below also catch a duplicate.
    TCZKEM* control(int i) {
        const auto found = components<TCZKEM>(QStringLiteral("czTurnike%1").arg(i));
        return found.size() == 1 ? found[0] : nullptr;
    }
};

// startOneReachableAndOneRefusing sets up turnstile 1 on the simulator and turnstile 2 on a
// refusing port. Both still get a TCZKEM, each tagged with its own turnstile number.
TEST_F(ReaderLinkTest, OneReaderConnectsAndARefusingOneFails) {
    startOneReachableAndOneRefusing(port());
    ASSERT_NE(control(1), nullptr);
    ASSERT_NE(control(2), nullptr);
    EXPECT_EQ(control(1)->property("Tag").toInt(), 1);
    EXPECT_EQ(control(2)->property("Tag").toInt(), 2);
    EXPECT_TRUE(reader.waitForRecord(QStringLiteral("connect")));

    // A card the reader pushes reaches the reader intake with the reader's number once the
    // tick drains the queue.
    EXPECT_EQ(reader.command(QStringLiteral("card 123456")), QStringLiteral("ok 1"));
    // ReadRTLog(0) stays false until the pushed card has arrived and been queued. Polling it waits
    // for the card without a fixed sleep.
    ASSERT_TRUE(waitFor([&] { return control(1)->ReadRTLog(0); }));
    // GetRTLog fires the queued event, and it reaches the intake inside this call. That is why
    // exactly one event is expected right after it.
    EXPECT_TRUE(control(1)->GetRTLog(0));
    ASSERT_EQ(intake.events.size(), 1);
    EXPECT_EQ(intake.events[0].entry, QStringLiteral("KartKontrol"));
    EXPECT_EQ(intake.events[0].turnstile, 1);
    EXPECT_EQ(intake.events[0].data, QByteArrayLiteral("123456"));
}

TEST_F(ReaderLinkTest, ALostReaderIsShownAndComesBackByItself) {
    // With a one-second reconnect delay, the lost link is mended within waitFor's time limit.
    facility.storeSetting(QStringLiteral("Otomatik Yeniden Baglanma sn"), QStringLiteral("1"));
    useTurnstile(5, Loopback, port());
    service.StartUp();
    ASSERT_TRUE(links().TurnstileConnected[5]);
    // mark is the number of messages before the drop. messagesSince(mark) then shows only what the
    // drop and the reconnect produced.
    const qsizetype mark = messages().size();
    reader.command(QStringLiteral("drop"));
    // "drop" cuts the link from the simulator side. The loss has to be noticed by the link itself.
    ASSERT_TRUE(waitFor([&] { return links().turnstileState(5) == State::NotConnected; }));
    EXPECT_EQ(messagesSince(mark), QStringList({"5. Turnike <127.0.0.1> Bağlantı koptu."}));
    // The second wait needs no click: the reconnect timer brings the link back. The log then holds
    // a connect attempt plus a "reconnected" line after the single "lost" line.
    ASSERT_TRUE(waitFor([&] { return links().turnstileState(5) == State::Connected; }));
    EXPECT_EQ(messagesSince(mark),
              QStringList({"5. Turnike <127.0.0.1> Bağlantı koptu.",
                           "5. Turnike <127.0.0.1> Bağlantı kuruluyor, lütfen bekleyiniz.",
                           "5. Turnike <127.0.0.1> Bağlandı.",
                           "5. Turnike <127.0.0.1> Bağlantı yeniden kuruldu."}));
    // Reconnecting reuses the reader component instead of adding a second czTurnike5.
    EXPECT_EQ(components<TCZKEM>(QStringLiteral("czTurnike5")).size(), 1);
}

// Runs on the plain LinkWorld fixture because the simulator must bind the fixed port 4370. A
// non-numeric reader port falls back to that port.
TEST_F(LinkWorld, AReaderPortThatIsNoNumberConnectsTo4370) {
    std::unique_ptr<sim::SimulatorProcess> reader;
    // SimulatorProcess throws when it cannot start. Here that means 4370 is already in use on this
    // machine, so the test is skipped instead of failed.
    try {
        reader = std::make_unique<sim::SimulatorProcess>(QStringLiteral(TURNIKE_SIM_READER),
                                                         QStringList{"--port", "4370"});
    } catch (const std::exception& error) {
        GTEST_SKIP() << "port 4370 is taken here: " << error.what();
    }
    useConnectionType(QStringLiteral("1"));
    useTurnstile(1, Loopback, QStringLiteral("abc"));
    service.StartUp();
    EXPECT_TRUE(links().TurnstileConnected[1]);
    EXPECT_TRUE(reader->waitForRecord(QStringLiteral("connect")));
}

// Fixture for controllers, connection type "3". The pull library is copied into the facility home
// as libplcommpro.so so the service can load it there. EXPECT is used rather than ASSERT, so a
// failed copy is reported but the fixture still builds.
class ControllerLinkTest : public LinkWorld {
protected:
    ControllerLinkTest() {
        useConnectionType(QStringLiteral("3"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(TURNIKE_PULL_LIBRARY),
                                facility.home.path(QStringLiteral("libplcommpro.so"))));
    }
    sim::SimulatorProcess controller{QStringLiteral(TURNIKE_SIM_CONTROLLER)};
    QString port() { return QString::number(controller.port()); }
};

// Turnstile 1 is reachable, 2 points at a closed port, and 3 has the port "abc". Only "abc"
// produces a settings warning: it is passed on as is and the connect then fails.
TEST_F(ControllerLinkTest, OneControllerConnectsAndAnUnreachableOneStoresHandleZero) {
    useTurnstile(1, Loopback, port());
    useTurnstile(2, Loopback, QString::number(closedPort()));
    useTurnstile(3, Loopback, QStringLiteral("abc"));
    service.StartUp();
    ASSERT_TRUE(links().pullLibrary().loaded());
    EXPECT_EQ(messages(),
              QStringList({"Ayar uyarısı: \"3. Turnike Port Numarasi\" = \"abc\": bir sayı değil; "
                           "denetleyiciye olduğu gibi veriliyor."}) +
                  connectMessages(1, true) + connectMessages(2, false) + connectMessages(3, false));
    // states() covers all five turnstiles. Turnstiles 4 and 5 were never configured, so they are
    // not in use.
    EXPECT_EQ(states(), QList<State>({State::Connected, State::NotConnected, State::NotConnected,
                                      State::NotInUse, State::NotInUse}));
    // A failed connect stores handle 0, so 0 marks "no session" in TurnstileHandle.
    EXPECT_NE(links().TurnstileHandle[1], 0u);
    EXPECT_EQ(links().TurnstileHandle[2], 0u);
    EXPECT_EQ(links().TurnstileHandle[3], 0u);
    EXPECT_TRUE(links().TurnstileConnected[1]);
    EXPECT_TRUE(controller.waitForRecord(QStringLiteral("connect")));
    // A controller is reached only through the library handle. None of the reader, socket or UDP
    // component names may exist for it.
    for (const char* name : {"czTurnike1", "sckTurnike1", "udpTurnike1"})
        EXPECT_TRUE(components<QObject>(QString::fromLatin1(name)).isEmpty())
            << "a controller has no component: " << name;
}

// A click reconnects a connected controller. It must end the old session (the simulator records
// "disconnect") and store a new, different handle.
TEST_F(ControllerLinkTest, AClickReplacesTheHandleAndAFailedOneStoresZero) {
    useTurnstile(4, Loopback, port());
    service.StartUp();
    const PullLibrary::Handle first = links().TurnstileHandle[4];
    ASSERT_NE(first, 0u);
    links().imgT1Click(4);
    const PullLibrary::Handle second = links().TurnstileHandle[4];
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_TRUE(controller.waitForRecord(QStringLiteral("disconnect")))
        << "the previous session is ended first";

    // Once the simulator process is gone, the click's connect fails. The stored handle goes back
    // to 0 and the state becomes not connected.
    controller.kill();
    links().imgT1Click(4);
    EXPECT_EQ(links().TurnstileHandle[4], 0u);
    EXPECT_FALSE(links().TurnstileConnected[4]);
    EXPECT_EQ(links().turnstileState(4), State::NotConnected);
}

// A dead session is found only when the card poll calls into the library. After that the reconnect
// timer mends it with a new handle.
TEST_F(ControllerLinkTest, AControllerFoundDeadByItsPollIsReconnectedByItself) {
    facility.storeSetting(QStringLiteral("Otomatik Yeniden Baglanma sn"), QStringLiteral("1"));
    useTurnstile(2, Loopback, port());
    service.StartUp();
    const PullLibrary::Handle first = links().TurnstileHandle[2];
    controller.command(QStringLiteral("drop"));
    char buffer[256] = {};
    // Before any poll, the old handle is shown dead directly: GetRTLog returns a negative result.
    ASSERT_LT(links().pullLibrary().GetRTLog(first, buffer, sizeof buffer), 0);
    const qsizetype mark = messages().size();
    // Two polls on the dead session give one "lost" message. The second poll finds the link
    // already marked lost and reports nothing more.
    service.intake().ZKTEco_KartKontrol(2);
    service.intake().ZKTEco_KartKontrol(2);
    EXPECT_EQ(messagesSince(mark), QStringList({"2. Turnike <127.0.0.1> Bağlantı koptu."}));
    EXPECT_EQ(links().turnstileState(2), State::NotConnected);
    ASSERT_TRUE(waitFor([&] { return links().turnstileState(2) == State::Connected; }));
    EXPECT_NE(links().TurnstileHandle[2], 0u);
    // The new handle must work again: GetRTLog on it returns zero or more.
    EXPECT_GE(links().pullLibrary().GetRTLog(links().TurnstileHandle[2], buffer, sizeof buffer), 0);
}

// The connection text is protocol, address, port, a 4000 timeout and an empty password. The port
// text is not checked or converted.
TEST(ControllerText, ThePortGoesInAsItIs) {
    EXPECT_EQ(ControllerConnectionText(QStringLiteral("10.1.1.7"), QStringLiteral("abc")),
              QByteArrayLiteral("protocol=TCP,ipaddress=10.1.1.7,port=abc,timeout=4000,passwd="));
}

// Without the pull library every controller ends as not connected.
TEST_F(LinkWorld, WithoutThePullLibraryNoControllerConnects) {
    // No library file is copied here, so the load fails. The connect attempt is still logged and
    // then reported as failed, with handle 0.
    useConnectionType(QStringLiteral("3"));
    useTurnstile(1, Loopback, QStringLiteral("4370"));
    service.StartUp();
    EXPECT_EQ(messages(),
              QStringList({"1. Turnike <127.0.0.1> Bağlantı kuruluyor, lütfen bekleyiniz.",
                           "1. Turnike <127.0.0.1> Bağlantı kurulamadı."}));
    EXPECT_EQ(links().TurnstileHandle[1], 0u);
    EXPECT_EQ(links().turnstileState(1), State::NotConnected);
}

} // namespace
