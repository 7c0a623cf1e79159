// A socket turnstile's cards while the facility database is busy or gone: another program
// holds its write lock, or the connection breaks (the data layer's fault switch) and the
// server cannot be reached. Every card is answered in time, nothing is charged twice, and
// the administrator gets one mail per outage.
#include "SmtpTestServer.h"
#include "SocketTurnstileWorld.h"
#include "db/FaultInjection.h"
#include "mail/AlertMail.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>

namespace {

const QString Admin = QStringLiteral("bt@otel.example");

class DatabaseFaultIntake : public SocketTurnstileWorld {
protected:
    DatabaseFaultIntake() {
        setParam(QStringLiteral("Normal Kart POS Urun Kodu"), QStringLiteral("TRN"));
        setBarcodeMode(true);
        addCredit(GuestKno, addPerson(GuestKno, QStringLiteral("G1")), 50);
    }
    ~DatabaseFaultIntake() override { db::FaultInjection::setServerUnreachable(false); }

    //! Presents `card` and waits for the service to answer it (its last log line).
    bool presentAndWait(const QString& card, int timeoutMs = 10000) {
        markLog();
        turnstile.command(QStringLiteral("card ") + card);
        return QTest::qWaitFor(
            [&] { return messagesSince().filter(QStringLiteral("****TURNİKE")).size() == 1; },
            timeoutMs);
    }
    //! The wire once `count` records came and nothing more for a while.
    QStringList wireOf(qsizetype count) {
        EXPECT_TRUE(waitForWire(count));
        settle();
        return wire();
    }
    int charges() {
        return count(QStringLiteral("FOLYOISL"), QStringLiteral("NOTE=N'G1 nolu kartli gecis'"));
    }
};

// Another program holds the write lock for 12 s: the card is refused within the decision's
// 5 s and a second, nothing of it written; the card after the lock opens and is charged once.
TEST_F(DatabaseFaultIntake, ACardWhileAnotherProgramHoldsTheWriteLockIsRefusedInTime) {
    start();
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(HOLD_WRITE_LOCK),
                  facility.home.path(QStringLiteral("Data/OTEL.sqlite")), QStringLiteral("12")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("locked"));

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(presentAndWait(QStringLiteral("G1")));
    const qint64 answeredAfter = clock.elapsed();
    RecordProperty("answered_after_ms", int(answeredAfter));
    EXPECT_GE(answeredAfter, 4500);
    EXPECT_LT(answeredAfter, 6000) << "the time-out plus a second";
    EXPECT_LT(answeredAfter, 8000);
    EXPECT_EQ(messagesSince(), (QStringList{"2. Turnike Gelen Bilgi >: [TURNIKE;1;1;0;G1]",
                                            "2. Turnike > Kart No: G1",
                                            "2. Turnike : G1 VERİTABANI 5 SN İÇİNDE CEVAP VERMEDİ",
                                            "****TURNİKE KAPALI****"}));
    EXPECT_EQ(wireOf(1), QStringList{Ack});
    EXPECT_EQ(charges(), 0);

    ASSERT_TRUE(holder.waitForFinished(15000));
    EXPECT_EQ(holder.readAll().trimmed(), QByteArray("released"));
    turnstile.command(QStringLiteral("clear"));
    ASSERT_TRUE(presentAndWait(QStringLiteral("G1")));
    EXPECT_EQ(messagesSince().mid(2),
              (QStringList{"2. Turnike : G1   FOLYOISL YE YAZ", "****TURNİKE AÇILDI****"}));
    EXPECT_EQ(wireOf(2), (QStringList{Ack, Open}));
    EXPECT_EQ(charges(), 1);
}

class DatabaseOutageIntake : public DatabaseFaultIntake {
protected:
    DatabaseOutageIntake() {
        setParam(QStringLiteral("Sistem Yoneticisi Mail Adresi"), Admin);
        WriteParam(AlertMail::Section, AlertMail::HostKey, QStringLiteral("127.0.0.1"));
        WriteParam(AlertMail::Section, AlertMail::PortKey, QString::number(smtp.port()));
    }
    SmtpTestServer smtp;
};

// The server restarts: the card is decided on a connection opened again. Then the network
// drops for good: each card is refused, the administrator is mailed once, and the first card
// after the database is back opens.
TEST_F(DatabaseOutageIntake, ALostDatabaseIsOpenedAgainOrMailedOncePerOutage) {
    start();
    db::FaultInjection::breakOpenConnections();
    ASSERT_TRUE(presentAndWait(QStringLiteral("G1")));
    EXPECT_EQ(messagesSince().mid(2),
              (QStringList{"2. Turnike : G1 VERİTABANI BAĞLANTISI YENİDEN KURULDU",
                           "2. Turnike : G1   FOLYOISL YE YAZ", "****TURNİKE AÇILDI****"}));
    EXPECT_EQ(charges(), 1);

    db::FaultInjection::setServerUnreachable(true);
    db::FaultInjection::breakOpenConnections();
    const QString refused = QStringLiteral("2. Turnike : G1 VERİTABANINA BAĞLANILAMADI: Unable to "
                                           "connect: the server cannot be reached.");
    for (int card = 0; card < 2; ++card) {
        turnstile.command(QStringLiteral("clear"));
        ASSERT_TRUE(presentAndWait(QStringLiteral("G1")));
        EXPECT_EQ(messagesSince().mid(2), (QStringList{refused, "****TURNİKE KAPALI****"}));
        EXPECT_EQ(wireOf(1), QStringList{Ack});
    }
    const QList<QJsonObject> mails = smtp.waitFor(QStringLiteral("message"), 1);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].value("subject").toString(),
              QStringLiteral("OTEL (embedded:Data) Veritabanına Bağlanılamadı"));
    EXPECT_EQ(mails[0].value("content_type").toString(), QStringLiteral("text/html"));
    EXPECT_EQ(mails[0].value("body").toString().trimmed(),
              QStringLiteral("<h3>OTEL (embedded:Data) veritabanına bağlanılamıyor<br>kontrol "
                             "ediniz</h3><p>Hata: Unable to connect: the server cannot be "
                             "reached.</p>"));
    EXPECT_EQ(mails[0].value("to").toArray().first().toString(), Admin);

    db::FaultInjection::setServerUnreachable(false);
    turnstile.command(QStringLiteral("clear"));
    ASSERT_TRUE(presentAndWait(QStringLiteral("G1")));
    EXPECT_EQ(wireOf(2), (QStringList{Ack, Open}));
    EXPECT_EQ(charges(), 2);
    settle();
    EXPECT_EQ(smtp.events(QStringLiteral("message")).size(), 1) << "one mail for the outage";
}

} // namespace
