// The socket turnstile's intake against the socket turnstile simulator: each bracketed
// report is logged, acknowledged and decided, and the open command follows a yes.
#include "SocketTurnstileWorld.h"

#include "app/TFMain.h"

#include <QLabel>
#include <QScopeGuard>

namespace {

// Every test starts from two unpassed tickets, 4711 and 4712, with GECTI=0. They are inserted
// before start(), so the service finds them on file when it starts. start() then clears the
// simulator's record and marks the log, so wire() and messagesSince() begin empty in each test.
class SocketIntake : public SocketTurnstileWorld {
protected:
    SocketIntake() {
        run("INSERT INTO ADSSATIR_BARKOD (BARKOD, GECTI) VALUES ('4711', 0)");
        run("INSERT INTO ADSSATIR_BARKOD (BARKOD, GECTI) VALUES ('4712', 0)");
        start();
    }
};

// The first report pads the card with spaces. \x20 stands for a space on the simulator's command
// line. The card is logged as "4711" without the spaces and matches the ticket. A second
// presentation of the same ticket, now GECTI=1, gets only an ack and the not-defined and closed
// lines.
TEST_F(SocketIntake, ATicketIsLoggedAcknowledgedMarkedAndOpened) {
    turnstile.command(QStringLiteral("send [TURNIKE;1;1;0;\\x204711\\x20]\\r\\n"));
    ASSERT_TRUE(waitForWire(2));
    EXPECT_EQ(wire(), (QStringList{Ack, Open}));
    EXPECT_EQ(messagesSince(),
              (QStringList{"2. Turnike Gelen Bilgi >: [TURNIKE;1;1;0; 4711 ]",
                           "2. Turnike > Kart No: 4711", "2. Turnike : 4711 ADSSATIR_BARKOD",
                           "****TURNİKE AÇILDI****"}));
    EXPECT_EQ(count(QStringLiteral("ADSSATIR_BARKOD"), QStringLiteral("BARKOD='4711' AND GECTI=1")),
              1);

    // Only the log is re-marked. wire() still holds the first exchange, which is why the next
    // expectation is Ack, Open, Ack.
    markLog();
    turnstile.command(QStringLiteral("card 4711"));
    ASSERT_TRUE(waitForMessages(4));
    // The four log lines can arrive before the last answer is on the wire. settle() gives any late
    // answer time to arrive, so an unwanted Open would also be seen.
    settle();
    EXPECT_EQ(wire(), (QStringList{Ack, Open, Ack}));
    EXPECT_EQ(
        messagesSince(),
        (QStringList{"2. Turnike Gelen Bilgi >: [TURNIKE;1;1;0;4711]", "2. Turnike > Kart No: 4711",
                     "2. Turnike : 4711 KART TANIMLI DEGIL", "****TURNİKE KAPALI****"}));
}

// Both reports come in a single send and are split on their brackets. Each card gets its own ack
// followed by its open, in the order the reports were sent.
TEST_F(SocketIntake, TwoReportsInOneReadAreTwoCards) {
    turnstile.command(QStringLiteral("send [TURNIKE;1;1;0;4711]\\r\\n[TURNIKE;1;1;0;4712]\\r\\n"));
    ASSERT_TRUE(waitForWire(4));
    EXPECT_EQ(wire(), (QStringList{Ack, Open, Ack, Open}));
    EXPECT_EQ(
        messagesSince(),
        (QStringList{"2. Turnike Gelen Bilgi >: [TURNIKE;1;1;0;4711]", "2. Turnike > Kart No: 4711",
                     "2. Turnike : 4711 ADSSATIR_BARKOD", "****TURNİKE AÇILDI****",
                     "2. Turnike Gelen Bilgi >: [TURNIKE;1;1;0;4712]", "2. Turnike > Kart No: 4712",
                     "2. Turnike : 4712 ADSSATIR_BARKOD", "****TURNİKE AÇILDI****"}));
    EXPECT_EQ(count(QStringLiteral("ADSSATIR_BARKOD"), QStringLiteral("GECTI=1")), 2);
}

// The first fragment has no closing bracket, so nothing is answered or logged. When the rest
// arrives, the joined text is decided as one report.
TEST_F(SocketIntake, AReportInTwoReadsIsOneCard) {
    turnstile.command(QStringLiteral("send [TURNIKE;1;1"));
    settle();
    EXPECT_TRUE(wire().isEmpty());
    EXPECT_TRUE(messagesSince().isEmpty());
    turnstile.command(QStringLiteral("send ;0;4711]\\r\\n"));
    ASSERT_TRUE(waitForWire(2));
    EXPECT_EQ(wire(), (QStringList{Ack, Open}));
    EXPECT_EQ(messagesSince().value(0),
              QStringLiteral("2. Turnike Gelen Bilgi >: [TURNIKE;1;1;0;4711]"));
}

// Four reports go in a single send and get three answers in all. "[ACK]" and the report with an
// empty second field produce no log line. The four-field report is logged but yields no card. In
// the six-field report the last field, 4712, is the card that is looked up and opened.
TEST_F(SocketIntake, AcknowledgesEmptyFieldsAndShortReportsFollowTheirRules) {
    turnstile.command(
        QStringLiteral("send [ACK]\\r\\n[TURNIKE;1;;0;4711]\\r\\n[TURNIKE;1;1;0]\\r\\n"
                       "[TURNIKE;1;1;0;1234;4712]\\r\\n"));
    ASSERT_TRUE(waitForWire(3));
    settle();
    EXPECT_EQ(wire(), (QStringList{Ack, Ack, Open}));
    EXPECT_EQ(messagesSince(),
              (QStringList{"2. Turnike Gelen Bilgi >: [TURNIKE;1;1;0]",
                           "2. Turnike Gelen Bilgi >: [TURNIKE;1;1;0;1234;4712]",
                           "2. Turnike > Kart No: 4712", "2. Turnike : 4712 ADSSATIR_BARKOD",
                           "****TURNİKE AÇILDI****"}));
}

// This report has no trailing \r\n, yet its closing bracket is enough for it to be decided. mid(1)
// skips the raw report line. The unchanged REZKISI count and the absence of any passed ticket show
// the quotes were taken only as card text.
TEST_F(SocketIntake, AHostileCardNumberIsJustAnUnknownCard) {
    const int before = count(QStringLiteral("REZKISI"));
    // A ";" would only split the field: quotes and comment marks are what could break out.
    turnstile.command(QStringLiteral("send [TURNIKE;1;1;0;4711'OR'1'='1'/*--]"));
    ASSERT_TRUE(waitForMessages(4));
    settle();
    EXPECT_EQ(messagesSince().mid(1),
              (QStringList{"2. Turnike > Kart No: 4711'OR'1'='1'/*--",
                           "2. Turnike : 4711'OR'1'='1'/*-- KART TANIMLI DEGIL",
                           "****TURNİKE KAPALI****"}));
    EXPECT_EQ(wire(), QStringList{Ack});
    EXPECT_EQ(count(QStringLiteral("REZKISI")), before);
    EXPECT_EQ(count(QStringLiteral("ADSSATIR_BARKOD"), QStringLiteral("GECTI=1")), 0);
}

// 1100 digits follow "[" with no closing bracket. The partial report is discarded with a single
// line and gets no answer. The card presented next on the same connection is still decided
// normally, so the discarded bytes are not prefixed to it.
TEST_F(SocketIntake, AnOverlongReportIsDroppedWithALogLine) {
    turnstile.command(QStringLiteral("send [") + QString(1100, QLatin1Char('9')));
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(messagesSince(),
              QStringList{"2. Turnike Gelen Bilgi tamamlanmadan atıldı: 1025 bayt"});
    turnstile.command(QStringLiteral("card 4711"));
    ASSERT_TRUE(waitForWire(2));
    EXPECT_EQ(wire(), (QStringList{Ack, Open}));
}

// Calling the tick directly sends one "[GETSTA]" to the single connected turnstile, and nothing
// else goes on the wire.
TEST_F(SocketIntake, TheTickAsksEveryActiveConnectedTurnstileForItsStatus) {
    service.intake().Timer1Timer();
    ASSERT_TRUE(waitForWire(1));
    EXPECT_EQ(wire(), QStringList{QStringLiteral("[GETSTA]")});
}

// With a 60-second window, the second read of 4711 is acked but not opened. It gets a
// repeated-read line instead of a ticket check. A decision time is recorded for turnstile 2.
TEST_F(SocketIntake, ARepeatedReadWithinTheWindowIsLoggedAndNotChargedTwice) {
    Settings().RepeatedReadSeconds = 60;
    turnstile.command(QStringLiteral("send [T;1;1;0;4711]\\r\\n[T;1;1;0;4711]\\r\\n"));
    ASSERT_TRUE(waitForMessages(7));
    settle();
    EXPECT_EQ(messagesSince(),
              (QStringList{"2. Turnike Gelen Bilgi >: [T;1;1;0;4711]", "2. Turnike > Kart No: 4711",
                           "2. Turnike : 4711 ADSSATIR_BARKOD", "****TURNİKE AÇILDI****",
                           "2. Turnike Gelen Bilgi >: [T;1;1;0;4711]", "2. Turnike > Kart No: 4711",
                           "2. Turnike : 4711 TEKRAR OKUNDU, YOK SAYILDI"}));
    EXPECT_EQ(wire(), (QStringList{Ack, Open, Ack}));
    EXPECT_FALSE(service.intake().decisionTimes(2).isEmpty());
}

// lblTimeT2 stays empty until the first decision. After it, the label starts with "son " and has a
// second line containing "%95 ". Setting TURNIKE_SCREENSHOT to a path saves a grab of the window
// there.
TEST_F(SocketIntake, TheMainWindowShowsTheTimeFromCardToAnswerBesideThePicture) {
    TFMain window{service};
    auto* time = window.findChild<QLabel*>(QStringLiteral("lblTimeT2"));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->text().isEmpty());
    turnstile.command(QStringLiteral("card 4711"));
    ASSERT_TRUE(waitForWire(2));
    EXPECT_TRUE(time->text().startsWith(QLatin1String("son "))) << time->text().toStdString();
    EXPECT_TRUE(time->text().contains(QLatin1String("\n%95 "))) << time->text().toStdString();
    if (const QByteArray shot = qgetenv("TURNIKE_SCREENSHOT"); !shot.isEmpty())
        window.grab().save(QString::fromLocal8Bit(shot));
}

//! An operator who leaves the first information box open for a while: its event loop runs
//! meanwhile, as a modal box's does, and `meanwhile` happens. Counts the log's lines when the
//! error display shows.
class SlowOperator : public HeadlessUiHost {
public:
    explicit SlowOperator(OperatorLog& log) : log_(log) {}
    bool messageBox(MessageKind kind, const QString& text) override {
        // boxes_++ == 0 means only the first information box runs meanwhile. QTest::qWait keeps
        // the event loop turning for 400 ms, which lets other connections' reads be delivered
        // while this box is open.
        if (kind == MessageKind::Information && boxes_++ == 0) {
            meanwhile();
            QTest::qWait(400);
        }
        return HeadlessUiHost::messageBox(kind, text);
    }
    std::function<void()> meanwhile;
    void showException(const std::exception& error) override {
        // Records the log's size at the moment the error is shown. It stays -1 if no error is ever
        // displayed.
        linesAtError = log_.lines().size();
        HeadlessUiHost::showException(error);
    }
    qsizetype linesAtError = -1;

private:
    OperatorLog& log_;
    int boxes_ = 0;
};

// A socket's own reads wait for its handler to return, so the reports that arrive during the
// box come from a second turnstile.
TEST_F(SocketIntake, ReportsArrivingWhileACardWaitsOnABoxAreHandledAfterItInOrder) {
    // The second simulator becomes turnstile 3, and imgT1Click(3) makes the service connect to it.
    sim::SimulatorProcess other{QStringLiteral(SIM_SOCKET)};
    useTurnstile(3, QStringLiteral("127.0.0.1"), other.port());
    service.links().imgT1Click(3);
    ASSERT_TRUE(other.waitForRecord(QStringLiteral("connected")));
    const int person = addPerson(GuestKno, QStringLiteral("G1"));
    addCredit(GuestKno, person, 100);
    run("DROP TABLE STOK"); // an information box, then the decision fails
    SlowOperator slow(service.log());
    UiHost::install(&slow);
    // The guard reinstalls the facility's UI host even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([this] { UiHost::install(&facility.ui); });
    markLog();
    const qsizetype before = service.log().lines().size();

    slow.meanwhile = [&] {
        other.command(QStringLiteral("send [T;1;1;0;4711]\\r\\n[T;1;1;0;4712]"));
    };
    turnstile.command(QStringLiteral("send [T;1;1;0;G1]"));
    ASSERT_TRUE(waitForMessages(10));
    settle();

    // before + 2 means only G1's two lines were logged when the failure was shown. Turnstile 3's
    // reports therefore waited until G1's decision was finished.
    EXPECT_EQ(slow.linesAtError, before + 2) << "nothing else ran while the card was decided";
    EXPECT_EQ(messagesSince(),
              (QStringList{"2. Turnike Gelen Bilgi >: [T;1;1;0;G1]", "2. Turnike > Kart No: G1",
                           "3. Turnike Gelen Bilgi >: [T;1;1;0;4711]", "3. Turnike > Kart No: 4711",
                           "3. Turnike : 4711 ADSSATIR_BARKOD", "****TURNİKE AÇILDI****",
                           "3. Turnike Gelen Bilgi >: [T;1;1;0;4712]", "3. Turnike > Kart No: 4712",
                           "3. Turnike : 4712 ADSSATIR_BARKOD", "****TURNİKE AÇILDI****"}));
    // G1's failed decision sends only the ack: turnstile 2 gets no open.
    EXPECT_EQ(wire(), QStringList{Ack});
    EXPECT_TRUE(other.waitForRecord(Open));
    QStringList otherWire = other.recordTexts();
    otherWire.removeAll(QStringLiteral("connected"));
    EXPECT_EQ(otherWire, (QStringList{Ack, Open, Ack, Open}));
    EXPECT_EQ(count(QStringLiteral("ADSSATIR_BARKOD"), QStringLiteral("GECTI=1")), 2);
}

} // namespace
