// The pull library loader, and the simulator library driven through it against the
// controller simulator on loopback.
#include "devices/PullLibrary.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "data/HeadlessUiHost.h"
#include "simcommon/SimulatorProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <array>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The text the UI host shows when the library cannot be used; notFoundShown counts exact matches
// only.
const QString NotFound = QStringLiteral("<plcommpro.dll> Bulunamadı.");

class PullLibraryTest : public ::testing::Test {
protected:
    // Installing the headless host routes anything the loader shows into ui; the destructor
    // removes it again.
    PullLibraryTest() { UiHost::install(&ui); }
    ~PullLibraryTest() override { UiHost::install(nullptr); }

    // Puts `library` into the program folder as the service expects it.
    void install(const QString& library) {
        // The loader looks for libplcommpro.so in the folder handed to load; QFile::copy fails if
        // the target already exists.
        ASSERT_TRUE(QFile::copy(library, home.path(QStringLiteral("libplcommpro.so"))));
    }
    int notFoundShown() const {
        int count = 0;
        for (const auto& shown : ui.shown())
            count += shown.text == NotFound ? 1 : 0;
        return count;
    }

    TestHome home;
    HeadlessUiHost ui;
    PullLibrary library;
};

// The service's loader over the simulator library, with one controller simulator.
class SimulatorLibraryTest : public PullLibraryTest {
protected:
    // The controller simulator starts in the initializer list, before the library is installed and
    // loaded from home.
    SimulatorLibraryTest() : controller(QStringLiteral(TURNIKE_SIM_CONTROLLER)) {
        install(QStringLiteral(TURNIKE_PULL_LIBRARY));
        library.load(home.path());
    }

    void TearDown() override { EXPECT_TRUE(controller.stop()) << "the simulator ended badly"; }

    static QByteArray connectionText(const QString& port, const QString& address = "127.0.0.1",
                                     int timeoutMs = 4000) {
        return QStringLiteral("protocol=TCP,ipaddress=%1,port=%2,timeout=%3,passwd=")
            .arg(address, port)
            .arg(timeoutMs)
            .toLatin1();
    }
    PullLibrary::Handle connect(int timeoutMs = 4000) {
        return library.Connect(
            connectionText(QString::number(controller.port()), "127.0.0.1", timeoutMs).constData());
    }
    // One poll as the service makes it: a zeroed 256-byte buffer.
    std::pair<int, QByteArray> poll(PullLibrary::Handle handle, int size = 256) {
        std::array<char, 256> buffer{};
        const int result = library.GetRTLog(handle, buffer.data(), size);
        return {result, QByteArray(buffer.data(), buffer.size())};
    }

    sim::SimulatorProcess controller;
};

TEST_F(SimulatorLibraryTest, ConnectPollSwipeAndOpenADoor) {
    ASSERT_TRUE(library.loaded());
    ASSERT_TRUE(library.Connect && library.GetRTLog && library.ControlDevice &&
                library.Disconnect && library.SetDeviceParam);
    EXPECT_EQ(notFoundShown(), 0);

    const PullLibrary::Handle handle = connect();
    // A handle of 0 is the library's failure answer, as AFailedConnectAnswersHandleZero shows.
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(controller.waitForRecord(QStringLiteral("connect")));

    // Idle: the status record, then zero bytes to the end of the buffer.
    const QRegularExpression status(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,0,0,0,255,0,0\r\n$"));
    auto [result, buffer] = poll(handle);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(status.match(QString::fromLatin1(buffer.constData())).hasMatch()) << buffer.data();
    // The NUL count equals 256 minus the text length, so nothing was written past the record's
    // terminator.
    EXPECT_EQ(buffer.count('\0'), 256 - qstrlen(buffer.constData()));

    ASSERT_EQ(controller.command(QStringLiteral("swipe 12345678 2 1")), QStringLiteral("ok 1"));
    std::tie(result, buffer) = poll(handle);
    EXPECT_EQ(result, 1);
    const QStringList fields = QString::fromLatin1(buffer.constData()).split(u',');
    ASSERT_EQ(fields.size(), 7) << buffer.data();
    // Field 0 is the time stamp and is skipped; the other six are compared as the library wrote
    // them, the last one with its CRLF.
    EXPECT_EQ(fields.mid(1), QStringList({"0", "12345678", "2", "0", "1", "4\r\n"}));
    EXPECT_TRUE(status.match(QString::fromLatin1(poll(handle).second.constData())).hasMatch())
        << "a swipe is served once";

    // Door 2 opens with result 0; door 9 does not exist and gives -3.
    EXPECT_EQ(library.ControlDevice(handle, 1, 2, 1, 5, 0, ""), 0);
    EXPECT_EQ(library.ControlDevice(handle, 1, 9, 1, 5, 0, ""), -3) << "no door 9";
    EXPECT_EQ(library.SetDeviceParam(handle, "DoorAlwaysOpen=0"), 0);
    library.Disconnect(handle);
    EXPECT_TRUE(controller.waitForRecord(QStringLiteral("link closed")));
    // The simulator logs the rtlog record without its CRLF, which chopped(2) removes from the
    // joined fields.
    EXPECT_EQ(controller.recordTexts(),
              QStringList({"connect", "swipe 12345678", "rtlog " + fields.join(u',').chopped(2),
                           "open 2 5", "param DoorAlwaysOpen=0", "disconnect", "link closed"}));
    // After Disconnect the same handle is unknown and a poll answers -1.
    EXPECT_EQ(poll(handle).first, -1) << "a closed handle is unknown";
}

TEST_F(SimulatorLibraryTest, SwipesThatDoNotFitWaitForTheNextPoll) {
    const PullLibrary::Handle handle = connect();
    ASSERT_NE(handle, 0u);
    // Two swipes are queued; a size of 64 leaves room for one record per poll, so the second card
    // waits for the next poll and the full-size poll after both finds the status record's 255
    // field.
    controller.command(QStringLiteral("swipe 1111"));
    controller.command(QStringLiteral("swipe 2222"));
    for (const char* card : {",1111,", ",2222,"}) {
        const auto [result, buffer] = poll(handle, 64);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(buffer.contains(card)) << buffer.data();
    }
    const auto [result, buffer] = poll(handle, 256);
    EXPECT_TRUE(buffer.contains(",255,")) << buffer.data();
}

TEST_F(SimulatorLibraryTest, AFailedConnectAnswersHandleZero) {
    // The probe server closes when the lambda returns, leaving a port with nothing listening.
    const QString free = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return QString::number(probe.serverPort());
    }();
    const QString port = QString::number(controller.port());
    // The ping confirms the simulator is up, so each failure below is caused by the connection
    // text alone.
    ASSERT_EQ(controller.command(QStringLiteral("ping")), QStringLiteral("ok"));
    struct Case {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"nobody listens", connectionText(free)},
        {"a port that is no number", connectionText(QStringLiteral("abc"))},
        {"an address off this machine", connectionText(port, QStringLiteral("192.168.1.201"))},
        {"no address", connectionText(port, QString())},
        {"another protocol", connectionText(port).replace("TCP", "UDP")},
        {"an empty text", QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(library.Connect(c.text.constData()), 0u) << c.name;

    // A silent simulator never answers; a 300 ms time-out must make Connect give up well within 3
    // s.
    ASSERT_EQ(controller.command(QStringLiteral("silent on")), QStringLiteral("ok"));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(connect(300), 0u) << "a controller that does not answer";
    EXPECT_LT(elapsed.elapsed(), 3000);
}

TEST_F(SimulatorLibraryTest, AGoneControllerAnswersNegativeCodes) {
    struct Case {
        const char* name;
        std::function<void(sim::SimulatorProcess&)> loseIt;
    } cases[] = {
        {"the controller drops the link",
         [](sim::SimulatorProcess& c) { EXPECT_EQ(c.command("drop"), "ok 1"); }},
        {"the controller goes silent",
         [](sim::SimulatorProcess& c) { EXPECT_EQ(c.command("silent on"), "ok"); }},
        {"the controller is gone", [](sim::SimulatorProcess& c) { c.kill(); }},
    };
    // Each case connects anew, polls once successfully, loses the controller, then expects -2 from
    // both poll and ControlDevice; the kill comes last because nothing can connect after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PullLibrary::Handle handle = connect(300);
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(poll(handle).first, 1);
        c.loseIt(controller);
        EXPECT_EQ(poll(handle).first, -2);
        EXPECT_EQ(library.ControlDevice(handle, 1, 1, 1, 5, 0, ""), -2);
        library.Disconnect(handle);
        // Undoes the silent mode, so the next case's connect is answered; the kill case needs
        // nothing since the process is gone.
        if (std::string(c.name) != "the controller is gone")
            controller.command(QStringLiteral("silent off"));
    }
}

TEST_F(PullLibraryTest, AMissingLibraryIsReportedOnceAndSetsNoEntryPoint) {
    // Nothing was copied into home, so load finds no library: one message, not loaded and every
    // entry point left null.
    library.load(home.path());
    EXPECT_FALSE(library.loaded());
    EXPECT_EQ(notFoundShown(), 1);
    EXPECT_FALSE(library.Connect || library.GetRTLog || library.ControlDevice ||
                 library.Disconnect || library.SetDeviceParam);
}

TEST_F(PullLibraryTest, ALibraryLackingACalledEntryPointCountsAsMissing) {
    struct Case {
        const char* missing;
        bool usable;
    } cases[] = {
        {"Connect", false}, {"GetRTLog", false}, {"ControlDevice", false}, {"Disconnect", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // A fresh folder for each case, since copying onto an existing file fails.
        TestHome caseHome;
        // Clearing the UI host makes the count of not-found messages start at zero for each case.
        ui.clear();
        ASSERT_TRUE(QFile::copy(QStringLiteral(TURNIKE_PARTIAL_LIBRARIES "/without_") +
                                    QLatin1String(c.missing) + QStringLiteral("/libplcommpro.so"),
                                caseHome.path(QStringLiteral("libplcommpro.so"))));
        PullLibrary partial;
        partial.load(caseHome.path());
        EXPECT_EQ(partial.loaded(), c.usable);
        EXPECT_EQ(notFoundShown(), c.usable ? 0 : 1);
        const bool called[] = {partial.Connect != nullptr, partial.GetRTLog != nullptr,
                               partial.ControlDevice != nullptr};
        for (bool set : called)
            EXPECT_EQ(set, c.usable);
        // Null in every case: either the library was refused, or Disconnect is the export it
        // lacks.
        EXPECT_EQ(partial.Disconnect, nullptr);
        EXPECT_EQ(partial.SetDeviceParam != nullptr, c.usable);
    }
}

} // namespace
