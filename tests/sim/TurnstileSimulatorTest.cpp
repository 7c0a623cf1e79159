// The socket and UDP turnstile simulators as the service sees them on loopback: what they
// send on command and what they record of what they receive.
#include "simcommon/SimulatorProcess.h"
#include "simcommon/WireText.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// The records' texts once `count` of them are there (the event loop runs meanwhile).
QStringList recordsOnce(sim::SimulatorProcess& simulator, int count) {
    QStringList texts;
    // QTest::qWaitFor runs the event loop while polling for up to 5 s; on timeout the texts read
    // last are returned and the expectation fails.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            texts = simulator.recordTexts();
            return texts.size() >= count;
        },
        5000));
    return texts;
}

TEST(SocketTurnstileSimulator, SendsCardReportsAndRecordsMessagesWithTheirLineEnds) {
    sim::SimulatorProcess turnstile{QStringLiteral(SIM_SOCKET)};
    // With no service connected a card report cannot be sent, so the command fails.
    EXPECT_EQ(turnstile.command(QStringLiteral("card 4711")),
              QStringLiteral("error the service is not connected"));
    QTcpSocket service;
    service.connectToHost(QHostAddress::LocalHost, turnstile.port());
    ASSERT_TRUE(service.waitForConnected(2000));
    // Waiting for the "connected" record keeps the next command from racing the simulator's
    // accept.
    ASSERT_TRUE(turnstile.waitForRecord(QStringLiteral("connected")));

    // The answer counts the bytes sent: "[TURNIKE;1;1;0;4711]" is 20 bytes plus "\r\n" makes 22;
    // "[A;;B]\r\n[ACK]" is 6 + 2 + 5 = 13.
    EXPECT_EQ(turnstile.command(QStringLiteral("card 4711")), QStringLiteral("ok 22"));
    EXPECT_EQ(turnstile.command(QStringLiteral("send [A;;B]\\r\\n[ACK]")), QStringLiteral("ok 13"));
    QByteArray received;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        received += service.readAll();
        // 22 + 13 = 35 bytes, both sends together.
        return received.size() >= 35;
    }));
    EXPECT_EQ(received, QByteArrayLiteral("[TURNIKE;1;1;0;4711]\r\n[A;;B]\r\n[ACK]"));

    // Two messages in one write are recorded apart; the first keeps its "\r\n" (escaped in the
    // record) and "[GETSTA]", having none, is recorded bare.
    service.write("[SETACK]\r\n[GETSTA]");
    service.flush();
    QTest::qWait(100);
    // The "\r" and "\n" of one message arrive in writes 10 ms apart and must still be recorded as
    // one message ending in "\r\n".
    service.write("[SETOUT;1111;1;3;AAAAAAAAAAAAAAA;BBBBBBBBBBBBBBB]\r");
    service.flush();
    QTest::qWait(10);
    service.write("\n");
    service.flush();
    EXPECT_EQ(recordsOnce(turnstile, 4),
              QStringList({"connected", "[SETACK]\\r\\n", "[GETSTA]",
                           "[SETOUT;1111;1;3;AAAAAAAAAAAAAAA;BBBBBBBBBBBBBBB]\\r\\n"}));
}

TEST(SocketTurnstileSimulator, DropsTheServiceAndRefusesItUntilListeningAgain) {
    sim::SimulatorProcess turnstile{QStringLiteral(SIM_SOCKET)};
    QTcpSocket service;
    service.connectToHost(QHostAddress::LocalHost, turnstile.port());
    ASSERT_TRUE(service.waitForConnected(2000));
    EXPECT_EQ(turnstile.command(QStringLiteral("listen off")), QStringLiteral("ok"));
    // With listening off the connected service is still kept; drop answers "ok 1" with that one
    // service connected and closes it.
    EXPECT_EQ(turnstile.command(QStringLiteral("drop")), QStringLiteral("ok 1"));
    EXPECT_TRUE(service.waitForDisconnected(2000));
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, turnstile.port());
    EXPECT_FALSE(refused.waitForConnected(1000));
    // With listening off, new connections are refused outright rather than left pending.
    EXPECT_EQ(refused.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_EQ(turnstile.command(QStringLiteral("listen on")), QStringLiteral("ok"));
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, turnstile.port());
    EXPECT_TRUE(again.waitForConnected(2000));
}

TEST(UdpTurnstileSimulator, SendsFromItsOwnAddressAndRecordsTheAnswers) {
    sim::SimulatorProcess turnstile{QStringLiteral(SIM_UDP),
                                    {QStringLiteral("--address"), QStringLiteral("127.0.0.2")}};
    const quint16 port = turnstile.port();
    // The service listens on the same port number, sharing it with the turnstile.
    QUdpSocket service;
    ASSERT_TRUE(service.bind(QHostAddress::AnyIPv4, port,
                             QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));

    // Each report is 22 bytes: the card number is zero-padded to 16 digits between "#C 2 " and
    // "#", so 123400000042 becomes 0000123400000042.
    EXPECT_EQ(turnstile.command(QStringLiteral("card 2 123400000042")), QStringLiteral("ok 22"));
    EXPECT_EQ(turnstile.command(QStringLiteral("passed 1 7")), QStringLiteral("ok 22"));
    EXPECT_EQ(turnstile.command(QStringLiteral("send #C=1\\x20")), QStringLiteral("ok 5"));
    // The refused "card 3 1" must add no datagram, so exactly three arrive.
    EXPECT_TRUE(turnstile.command(QStringLiteral("card 3 1")).startsWith("error"));
    QList<QNetworkDatagram> datagrams;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        while (service.hasPendingDatagrams())
            datagrams << service.receiveDatagram();
        return datagrams.size() >= 3;
    }));
    ASSERT_EQ(datagrams.size(), 3);
    EXPECT_EQ(datagrams[0].data(), QByteArrayLiteral("#C 2 0000123400000042#"));
    EXPECT_EQ(datagrams[1].data(), QByteArrayLiteral("#D 1 0000000000000007#"));
    EXPECT_EQ(datagrams[2].data(), QByteArrayLiteral("#C=1 "));
    EXPECT_EQ(datagrams[0].senderAddress(), QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_EQ(datagrams[0].senderPort(), port);

    // The service's answer goes to the turnstile's address and that same port number.
    service.writeDatagram(QByteArrayLiteral("2"), QHostAddress(QStringLiteral("127.0.0.2")), port);
    service.writeDatagram(QByteArrayLiteral("\r"), QHostAddress(QStringLiteral("127.0.0.2")), port);
    // Each answer datagram is one record, escaped the same way, so "\r" is recorded as "\\r".
    EXPECT_EQ(recordsOnce(turnstile, 2), QStringList({"2", "\\r"}));
}

TEST(WireText, EscapesBothWays) {
    // Decoding turns "\x" plus two hex digits into one raw byte, so "\x41" gives "A" and "\xff"
    // gives byte 0xff.
    EXPECT_EQ(sim::DecodeEscapes(QStringLiteral("[A]\\r\\n\\t\\\\\\x41\\xff")),
              QByteArray("[A]\r\n\t\\A\xff"));
    // Encoding prints bytes without a named escape as two lowercase hex digits, such as 0x01
    // becoming "\x01".
    EXPECT_EQ(sim::EscapeBytes(QByteArray("[A]\r\n\t\\\x01\xff")),
              QStringLiteral("[A]\\r\\n\\t\\\\\\x01\\xff"));
    // Refused: a trailing backslash, an unknown escape, one hex digit, and non-hex digits.
    for (const char* bad : {"\\", "\\q", "\\x4", "\\xzz"})
        EXPECT_THROW(sim::DecodeEscapes(QString::fromLatin1(bad)), sim::CommandError) << bad;
    // A character outside Latin-1 cannot become one byte, so it is refused too.
    EXPECT_THROW(sim::DecodeEscapes(QStringLiteral("ğ")), sim::CommandError);
}

} // namespace
