// The control interface every simulator shares: its commands, records and line handling.
#include "simcommon/ControlServer.h"
#include "simcommon/SimulatorMain.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ControlServerTest : public ::testing::Test {
protected:
    // Registers a "card" command for every test: per the expectations below, the text it returns
    // follows "ok ", a thrown sim::CommandError comes back as "error " plus its message, and each
    // accepted call adds one "card <n>" record for the records test.
    ControlServerTest() {
        server.addCommand(QStringLiteral("card"), QStringLiteral("card <number>"),
                          [this](const QStringList& arguments) {
                              if (arguments.size() != 1)
                                  throw sim::CommandError("card needs one number");
                              server.record(QStringLiteral("card ") + arguments[0]);
                              return arguments[0];
                          });
    }

    // Reads `count` lines from the client while the server's event loop runs.
    QStringList readLines(QTcpSocket& client, int count) {
        QStringList lines;
        // One 5 s deadline bounds the whole read, so a server that answers too few lines yields a
        // shorter list and a failed comparison rather than a hung test.
        const QDeadlineTimer deadline(5000);
        while (lines.size() < count && !deadline.hasExpired()) {
            // Test and server share one thread, so a nested event loop spun for 10 ms per pass is
            // what lets the server accept, read and answer before the client looks for complete
            // lines.
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
            while (client.canReadLine())
                lines << QString::fromUtf8(client.readLine()).chopped(1);
        }
        return lines;
    }

    sim::ControlServer server;
};

// Leading, trailing and repeated spaces are dropped before splitting, so "  card   42 " reaches
// the handler with the single argument "42" and answers "ok 42"; "help" lists each command's usage
// text.
TEST_F(ControlServerTest, CommandsAnswerOneLineOkOrError) {
    EXPECT_EQ(server.execute(QStringLiteral("ping")), QStringLiteral("ok"));
    EXPECT_EQ(server.execute(QStringLiteral("  card   42 ")), QStringLiteral("ok 42"));
    EXPECT_EQ(server.execute(QStringLiteral("card")),
              QStringLiteral("error card needs one number"));
    EXPECT_EQ(server.execute(QStringLiteral("swipe 1")),
              QStringLiteral("error unknown command swipe"));
    EXPECT_EQ(server.execute(QString()), QStringLiteral("error empty command"));
    EXPECT_TRUE(server.execute(QStringLiteral("help")).contains(QStringLiteral("card <number>")));
}

TEST_F(ControlServerTest, RecordsCarryTheirTimeAndAreClearedOnRequest) {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    server.execute(QStringLiteral("card 7"));
    server.execute(QStringLiteral("card 8"));
    // A records reply is "ok <count>" followed by one "<milliseconds since epoch> <text>" line per
    // record, oldest first: two cards give three lines.
    const QStringList reply = server.execute(QStringLiteral("records")).split(u'\n');
    ASSERT_EQ(reply.size(), 3);
    EXPECT_EQ(reply[0], QStringLiteral("ok 2"));
    EXPECT_TRUE(reply[1].endsWith(QStringLiteral(" card 7")));
    EXPECT_TRUE(reply[2].endsWith(QStringLiteral(" card 8")));
    // The first space-separated field is the time; it must not precede the clock read before the
    // commands, and the two times must not go backwards.
    const qint64 first = reply[1].section(u' ', 0, 0).toLongLong();
    EXPECT_GE(first, before);
    EXPECT_LE(first, reply[2].section(u' ', 0, 0).toLongLong());

    EXPECT_EQ(server.execute(QStringLiteral("clear")), QStringLiteral("ok"));
    EXPECT_EQ(server.execute(QStringLiteral("records")), QStringLiteral("ok 0"));
}

TEST_F(ControlServerTest, LoopbackPortTakesJoinedAndSplitLines) {
    // Port 0 lets the system choose a free port, which port() then reports.
    server.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(server.port(), 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(client.waitForConnected(5000));
    // Two whole lines and the fragment "ca" arrive together: only the two whole lines are
    // answered, and "ca" waits in the buffer until "rd 3\n" completes "card 3".
    client.write("card 1\ncard 2\nca");
    client.flush();
    EXPECT_EQ(readLines(client, 2), QStringList({"ok 1", "ok 2"}));
    client.write("rd 3\n");
    EXPECT_EQ(readLines(client, 1), QStringList({"ok 3"}));
    EXPECT_EQ(server.records().size(), 3);
}

TEST_F(ControlServerTest, QuitIsSignalled) {
    bool quit = false;
    QObject::connect(&server, &sim::ControlServer::quitRequested, [&quit] { quit = true; });
    // The check runs straight after execute with no event loop in between, so quitRequested must
    // be emitted synchronously within execute.
    EXPECT_EQ(server.execute(QStringLiteral("quit")), QStringLiteral("ok"));
    EXPECT_TRUE(quit);
}

TEST(SimulatorOptionsTest, PortsAddressAndOwnOptions) {
    // The options the parser knows fill their own fields, and "--doors 4", which it does not,
    // lands in values under "doors" with the dashes removed.
    const sim::SimulatorOptions options =
        sim::SimulatorOptions::parse({"--port", "4370", "--control-port", "0", "--address",
                                      "127.0.0.2", "--doors", "4", "--stdin"});
    EXPECT_EQ(options.port, 4370);
    EXPECT_EQ(options.controlPort, 0);
    EXPECT_EQ(options.address, QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_TRUE(options.standardInput);
    EXPECT_EQ(options.values.value(QStringLiteral("doors")), QStringLiteral("4"));

    for (const QStringList& bad :
         {QStringList{"--address", "192.168.1.201"}, QStringList{"--port", "70000"},
          QStringList{"--port", "abc"}, QStringList{"--port"}, QStringList{"card"}})
        EXPECT_THROW(sim::SimulatorOptions::parse(bad), sim::CommandError)
            << bad.join(u' ').toStdString();
}

} // namespace
