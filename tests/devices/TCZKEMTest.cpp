// TCZKEM against the reader simulator on loopback.
#include "devices/TCZKEM.h"
#include "QtPrinters.h"
#include "simcommon/SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every test connects to the simulator on IPv4 loopback.
const QString Loopback = QStringLiteral("127.0.0.1");

// Short waits so that silence is noticed quickly: a reply within 300 ms, a keep-alive
// after 200 ms without a packet.
constexpr int ReplyTimeoutMs = 300;
// Short timeouts, applied through setTimeouts, so tests that wait for silence finish in well under
// a second.
constexpr int KeepAliveMs = 200;

// Runs a nested event loop for ms milliseconds. This lets the reader's socket and timers process
// input, acknowledgements and keep-alives while the test waits.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` or 5 s.
bool runUntil(const std::function<bool()>& done) {
    // Polls in 10 ms event-loop slices. It returns false if `done` is still false after 5 s, so
    // callers can fail instead of hanging.
    const QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        runFor(10);
    }
    return true;
}

class TCZKEMTest : public ::testing::Test {
protected:
    // Members are built in declaration order. The spy is created after the reader it watches, so
    // it records every LinkLost from the first connect on.
    TCZKEMTest()
        : simulator(QStringLiteral(TURNIKE_SIM_READER)), lost(&reader, &TCZKEM::LinkLost) {}

    // stop() reports whether the simulator process ended cleanly. A crash in the simulator fails
    // the test.
    void TearDown() override { EXPECT_TRUE(simulator.stop()) << "the simulator ended badly"; }

    bool connectReader() { return reader.Connect_Net(Loopback, simulator.port()); }
    // Counts the simulator's log entries with exactly this text.
    int count(const QString& record) { return simulator.recordTexts().count(record); }

    sim::SimulatorProcess simulator;
    TCZKEM reader;
    QSignalSpy lost;
};

TEST_F(TCZKEMTest, ConnectRegistersForCardEventsAndDisconnectSaysGoodbye) {
    ASSERT_TRUE(connectReader());
    EXPECT_TRUE(reader.IsConnected());
    // Connecting opens the link, sends connect and registers for card events. The simulator
    // records exactly these three steps, in order.
    EXPECT_EQ(simulator.recordTexts(), QStringList({"link open", "connect", "register 2048"}));

    reader.Disconnect();
    EXPECT_FALSE(reader.IsConnected());
    EXPECT_TRUE(simulator.waitForRecord(QStringLiteral("link closed")));
    // After the first three records, Disconnect sends exit and then closes the link.
    EXPECT_EQ(simulator.recordTexts().mid(3), QStringList({"exit", "link closed"}));
    // Two keep-alive periods pass with nothing open. A LinkLost here would mean the deliberate
    // close was mistaken for a loss.
    runFor(2 * KeepAliveMs);
    EXPECT_EQ(lost.count(), 0) << "closing the link on purpose is no loss";
}

TEST_F(TCZKEMTest, ConnectingAgainClosesThePreviousLinkFirst) {
    ASSERT_TRUE(connectReader());
    ASSERT_TRUE(connectReader());
    EXPECT_TRUE(simulator.waitForRecord(QStringLiteral("link closed")));
    // The second Connect_Net sends exit on the old link before connecting again. So there is one
    // exit and two connects, and the new link can unlock.
    EXPECT_EQ(count(QStringLiteral("exit")), 1);
    EXPECT_EQ(count(QStringLiteral("connect")), 2);
    EXPECT_TRUE(reader.ACUnlock(1, 5));
    EXPECT_EQ(lost.count(), 0);
}

TEST_F(TCZKEMTest, RefusedAndInvalidPortsAnswerFalse) {
    QTcpServer closed;
    // Listening on an ephemeral port and then closing it gives a port where nobody is expected to
    // listen.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 nobody = closed.serverPort();
    closed.close();
    EXPECT_FALSE(reader.Connect_Net(Loopback, nobody));
    // Port 0 and port 70000 fall outside 1 to 65535, and both are refused.
    EXPECT_FALSE(reader.Connect_Net(Loopback, 0));
    EXPECT_FALSE(reader.Connect_Net(Loopback, 70000));
    EXPECT_FALSE(reader.IsConnected());
    EXPECT_FALSE(reader.ACUnlock(1, 5)) << "no link";
    EXPECT_FALSE(reader.ReadRTLog(0));
    EXPECT_FALSE(reader.GetRTLog(0));
    QString card = QStringLiteral("x");
    EXPECT_FALSE(reader.GetHIDEventCardNumAsStr(card));
    // A failed GetHIDEventCardNumAsStr clears its output, so "x" becomes a null QString.
    EXPECT_EQ(card, QString());
    EXPECT_EQ(lost.count(), 0);
}

TEST_F(TCZKEMTest, ASilentReaderFailsTheConnectWithinTheReplyTimeout) {
    ASSERT_EQ(simulator.command(QStringLiteral("silent on")), QStringLiteral("ok"));
    reader.setTimeouts(ReplyTimeoutMs, KeepAliveMs);
    QElapsedTimer elapsed;
    elapsed.start();
    // The silent reader never answers. The connect fails after at least one reply timeout.
    EXPECT_FALSE(connectReader());
    // One unanswered command ends the connect; the bound is three waits, plus scheduling.
    EXPECT_GE(elapsed.elapsed(), ReplyTimeoutMs);
    // The upper bound is three reply waits of 300 ms plus one second of scheduling slack, 1900 ms
    // in total.
    EXPECT_LT(elapsed.elapsed(), 3 * ReplyTimeoutMs + 1000);
    EXPECT_FALSE(reader.IsConnected());
    EXPECT_TRUE(simulator.waitForRecord(QStringLiteral("link closed")));
}

TEST_F(TCZKEMTest, PushedCardsAreAcknowledgedQueuedAndFiredOnePerGetRTLog) {
    ASSERT_TRUE(connectReader());
    for (const char* card : {"123456", "7", "4294967295"})
        ASSERT_EQ(simulator.command(QStringLiteral("card ") + QLatin1String(card)),
                  QStringLiteral("ok 1"));
    // The reader acknowledges each pushed card when it arrives. Waiting for three acks ensures all
    // three are queued.
    ASSERT_TRUE(runUntil([this] { return count(QStringLiteral("ack")) == 3; }));
    EXPECT_FALSE(reader.GetRTLog(0)) << "nothing is fired before ReadRTLog takes the events";

    QSignalSpy fired(&reader, &TCZKEM::OnHIDNum);
    // ReadRTLog takes the queued cards. Each GetRTLog then fires one OnHIDNum before it returns.
    ASSERT_TRUE(reader.ReadRTLog(0));
    struct Expected {
        int number;
        const char* text;
    } expected[] = {{123456, "123456"}, {7, "7"}, {0, "4294967295"}};
    for (const Expected& e : expected) {
        ASSERT_TRUE(reader.GetRTLog(0));
        ASSERT_EQ(fired.count(), 1) << "fired inside the call";
        const QList<QVariant> event = fired.takeFirst();
        EXPECT_EQ(event.at(0).value<QObject*>(), &reader);
        EXPECT_EQ(event.at(1).toInt(), e.number);
        QString text;
        EXPECT_TRUE(reader.GetHIDEventCardNumAsStr(text));
        EXPECT_EQ(text, QLatin1String(e.text));
    }
    // Once the queue is drained, both calls return false and nothing more is fired.
    EXPECT_FALSE(reader.GetRTLog(0));
    EXPECT_FALSE(reader.ReadRTLog(0));
    EXPECT_EQ(fired.count(), 0);
}

TEST_F(TCZKEMTest, EventsArrivingWithoutAnEventLoopAreTakenByReadRTLog) {
    ASSERT_TRUE(connectReader());
    ASSERT_EQ(simulator.command(QStringLiteral("card 99")), QStringLiteral("ok 1"));
    // No event loop runs here: ReadRTLog itself reads what has arrived.
    const QDeadlineTimer deadline(5000);
    bool waiting = false;
    // This is a busy loop with no event loop. The test shows that ReadRTLog reads the socket
    // itself.
    while (!waiting && !deadline.hasExpired())
        waiting = reader.ReadRTLog(0);
    ASSERT_TRUE(waiting);
    QSignalSpy fired(&reader, &TCZKEM::OnHIDNum);
    EXPECT_TRUE(reader.GetRTLog(0));
    ASSERT_EQ(fired.count(), 1);
    EXPECT_EQ(fired.at(0).at(1).toInt(), 99);
    EXPECT_TRUE(simulator.waitForRecord(QStringLiteral("ack")));
}

TEST_F(TCZKEMTest, UnlockIsRecordedWithItsDelay) {
    ASSERT_TRUE(connectReader());
    EXPECT_TRUE(reader.ACUnlock(0, 150));
    EXPECT_TRUE(reader.ACUnlock(1, 3));
    // A negative delay is refused before anything is sent, so only the two valid unlocks appear
    // after the first three records.
    EXPECT_FALSE(reader.ACUnlock(1, -1)) << "a negative delay is not sent";
    EXPECT_EQ(simulator.recordTexts().mid(3), QStringList({"unlock 150", "unlock 3"}));
}

TEST_F(TCZKEMTest, AnIdleLinkIsKeptAliveWithoutLoss) {
    reader.setTimeouts(ReplyTimeoutMs, KeepAliveMs);
    ASSERT_TRUE(connectReader());
    // With a 200 ms keep-alive, an idle link sends "time" requests. Two of them being answered
    // shows the link survives silence.
    EXPECT_TRUE(runUntil([this] { return count(QStringLiteral("time")) >= 2; }));
    EXPECT_TRUE(reader.IsConnected());
    EXPECT_EQ(lost.count(), 0);
}

TEST_F(TCZKEMTest, ALostLinkIsSignalledOnceAndCanBeOpenedAgain) {
    // Three ways to lose the link: a drop, a reader that goes silent, and an unlock that goes
    // unanswered. Each must end in exactly one LinkLost.
    struct Case {
        const char* name;
        std::function<void(sim::SimulatorProcess&, TCZKEM&)> loseIt;
    } cases[] = {
        {"the reader drops the link",
         [](sim::SimulatorProcess& s, TCZKEM&) { EXPECT_EQ(s.command("drop"), "ok 1"); }},
        {"the reader goes silent",
         [](sim::SimulatorProcess& s, TCZKEM&) { EXPECT_EQ(s.command("silent on"), "ok"); }},
        {"an unlock gets no answer",
         [](sim::SimulatorProcess& s, TCZKEM& r) {
             EXPECT_EQ(s.command("silent on"), "ok");
             // The unanswered unlock itself returns false. The loss is then signalled from this
             // failure.
             EXPECT_FALSE(r.ACUnlock(1, 5));
         }},
    };
    reader.setTimeouts(ReplyTimeoutMs, KeepAliveMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lost.clear();
        ASSERT_TRUE(connectReader());
        c.loseIt(simulator, reader);
        EXPECT_TRUE(runUntil([this] { return lost.count() > 0; }));
        EXPECT_FALSE(reader.IsConnected());
        // A further two reply timeouts pass without a second LinkLost, so one loss is reported
        // once.
        runFor(2 * ReplyTimeoutMs);
        EXPECT_EQ(lost.count(), 1);
        // Silence is turned off again before the next case reconnects.
        EXPECT_EQ(simulator.command(QStringLiteral("silent off")), QStringLiteral("ok"));
    }
    // After all three losses the same reader object connects and unlocks again.
    EXPECT_TRUE(connectReader());
    EXPECT_TRUE(reader.ACUnlock(1, 5));
}

TEST_F(TCZKEMTest, AReaderThatVanishesIsALostLink) {
    ASSERT_TRUE(connectReader());
    // Killing the simulator process closes its end of the link, and the reader must report the
    // loss. Unlike the three cases above, no short timeouts are set here.
    simulator.kill();
    EXPECT_TRUE(runUntil([this] { return lost.count() > 0; }));
    EXPECT_FALSE(reader.IsConnected());
    EXPECT_FALSE(reader.ACUnlock(1, 5));
}

} // namespace
