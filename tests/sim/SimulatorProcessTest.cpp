// The simulators as processes: the test helper, the reader simulator's side of the reader
// protocol, and the control commands' checks.
#include "simcommon/SimulatorProcess.h"
#include "QtPrinters.h"
#include "devices/ReaderPacket.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace reader;

namespace {

// A raw client of the reader protocol, waiting for each answer.
class RawReaderClient {
public:
    explicit RawReaderClient(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        // A failed connection is only a non-fatal expectation, so the test carries on and fails
        // later at its first missing answer.
        EXPECT_TRUE(socket_.waitForConnected(5000));
    }
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    std::optional<Packet> ask(const Packet& packet) {
        send(EncodePacket(packet));
        return receive();
    }
    // One PacketReader persists across calls, so a packet already buffered from an earlier read
    // (two can arrive in one chunk) is returned before the socket is waited on again.
    std::optional<Packet> receive() {
        const QDeadlineTimer deadline(5000);
        for (;;) {
            if (std::optional<Packet> packet = packets_.next())
                return packet;
            // Every wait uses what is left of a single 5 s deadline, so several partial reads
            // cannot add up to more than 5 s; a timeout gives std::nullopt.
            if (!socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return std::nullopt;
            packets_.append(socket_.readAll());
        }
    }

private:
    QTcpSocket socket_;
    PacketReader packets_;
};

TEST(SimulatorProcessTest, NamesItsPortsAndRefusesBadCommandLines) {
    sim::SimulatorProcess reader(QStringLiteral(TURNIKE_SIM_READER));
    EXPECT_NE(reader.port(), 0);
    // port() with no name is the protocol port, "control" names the control port, and an unknown
    // name such as "udp" throws.
    EXPECT_NE(reader.port(QStringLiteral("control")), reader.port());
    EXPECT_THROW(reader.port(QStringLiteral("udp")), sim::CommandError);
    EXPECT_EQ(reader.command(QStringLiteral("ping")), QStringLiteral("ok"));
    reader.kill();
    // After kill the control link is gone, so command throws instead of returning an error line.
    EXPECT_THROW(reader.command(QStringLiteral("ping")), sim::CommandError);

    // A command line the simulator refuses, here an address outside loopback, makes the
    // constructor throw.
    EXPECT_THROW(sim::SimulatorProcess(QStringLiteral(TURNIKE_SIM_READER),
                                       {QStringLiteral("--address"), QStringLiteral("10.1.1.1")}),
                 sim::CommandError);
}

TEST(ReaderSimulatorTest, AnswersOnlyItsSessionAndRecordsWhatItGot) {
    sim::SimulatorProcess simulator(QStringLiteral(TURNIKE_SIM_READER));
    RawReaderClient client(simulator.port());

    // A request sent before any connect gets CMD_ACK_UNAUTH; the record list below shows it as
    // "unauthorised 31".
    const std::optional<Packet> early = client.ask({CMD_UNLOCK, 0, 1, EncodeNumber(5)});
    ASSERT_TRUE(early);
    EXPECT_EQ(early->command, CMD_ACK_UNAUTH) << "no session yet";

    const std::optional<Packet> connected = client.ask({CMD_CONNECT, 0, 2, {}});
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->command, CMD_ACK_OK);
    // The answer echoes the request's reply number (2), and the session it opens must not be 0.
    EXPECT_EQ(connected->reply, 2);
    const std::uint16_t session = connected->session;
    EXPECT_NE(session, 0);

    // A session number one off is treated like no session; the unknown command number 11 with a
    // valid session gets CMD_ACK_ERROR instead.
    EXPECT_EQ(client.ask({CMD_UNLOCK, std::uint16_t(session + 1), 3, EncodeNumber(5)})->command,
              CMD_ACK_UNAUTH);
    EXPECT_EQ(client.ask({11, session, 4, {}})->command, CMD_ACK_ERROR);
    EXPECT_EQ(simulator.command(QStringLiteral("card 5")),
              QStringLiteral("error no link is registered for events"));

    // Five stray bytes come before the registration packet; the "garbage 5" record counts them,
    // and the packet after them must still be parsed.
    client.send(QByteArray("noise")); // read before the next packet on the same link
    EXPECT_EQ(client.ask({CMD_REG_EVENT, session, 5, EncodeNumber(EF_HIDNUM)})->command,
              CMD_ACK_OK);
    EXPECT_EQ(simulator.command(QStringLiteral("card 42")), QStringLiteral("ok 1"));
    const std::optional<Packet> event = client.receive();
    ASSERT_TRUE(event);
    // In the event packet, the field that carries the session in requests holds EF_HIDNUM, the
    // reply number is 0, and the card number is the payload.
    EXPECT_EQ(*event, (Packet{CMD_REG_EVENT, EF_HIDNUM, 0, EncodeNumber(42)}));
    // The acknowledgement uses EventAckReply as its reply number and gets no answer; the simulator
    // records it as "ack".
    client.send(EncodePacket({CMD_ACK_OK, session, EventAckReply, {}}));
    EXPECT_EQ(client.ask({CMD_EXIT, session, 6, {}})->command, CMD_ACK_OK);

    // Closing the link after CMD_EXIT happens asynchronously, so the test waits for that record
    // before comparing the full ordered list.
    EXPECT_TRUE(simulator.waitForRecord(QStringLiteral("link closed")));
    EXPECT_EQ(
        simulator.recordTexts(),
        QStringList({"link open", "unauthorised 31", "connect", "unauthorised 31", "unknown 11",
                     "garbage 5", "register 2048", "card 42", "ack", "exit", "link closed"}));
    EXPECT_TRUE(simulator.stop());
}

TEST(SimulatorCommandsTest, BadArgumentsAreRefused) {
    sim::SimulatorProcess reader(QStringLiteral(TURNIKE_SIM_READER));
    sim::SimulatorProcess controller(QStringLiteral(TURNIKE_SIM_CONTROLLER));
    // A reference member keeps each case bound to its own process, so one array covers commands
    // for both simulators.
    struct Case {
        sim::SimulatorProcess& simulator;
        const char* command;
    } cases[] = {
        {reader, "card"},
        {reader, "card -1"},
        {reader, "card 4294967296"},
        {reader, "card 1 2"},
        {reader, "silent maybe"},
        {controller, "swipe"},
        {controller, "swipe 1,2"},
        {controller, "swipe 1 x"},
        {controller, "silent"},
        {controller, "swipe 1 2 3 4 5"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.simulator.command(QLatin1String(c.command)).startsWith("error "))
            << c.command;
    // Refused commands must leave no record at all, not even a partial one.
    EXPECT_EQ(reader.recordTexts(), QStringList());
    EXPECT_EQ(controller.recordTexts(), QStringList());
    EXPECT_TRUE(reader.stop());
    EXPECT_TRUE(controller.stop());
}

} // namespace
