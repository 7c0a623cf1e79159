// The guard of the decisions on a fresh facility: a card waits a bounded time for a database
// whose write lock another connection holds, and a connection broken under the decisions
// (through the data layer's fault switch) is opened again once, or the card is refused and
// the outage told once.
#include "DecisionFixture.h"
#include "db/Error.h"
#include "db/FaultInjection.h"

#include <QElapsedTimer>
#include <QScopeGuard>

namespace {

const QString Unreachable = QStringLiteral("Unable to connect: the server cannot be reached.");

class DecisionGuardTest : public DecisionFixture {
protected:
    DecisionGuardTest() {
        installPassObjects(QStringLiteral("1"), QStringLiteral("1"));
        setParam(QStringLiteral("2. Turnike Urun Kodu"), QStringLiteral("TRN"));
        Settings().NormalCardPosCode = QStringLiteral("TRN");
        Settings().DecisionTimeoutSeconds = 1;
        // A connection opened again keeps the test's clock.
        FSDM->DB->AfterConnect = [this](TVestaraDB& db) {
            db.connection().setClock([this] { return facility.home.now(); });
        };
        decisions.guard().setOutageAlert([this](const QString& database, const QString& error) {
            alerts << database + QStringLiteral(" | ") + error;
        });
    }
    ~DecisionGuardTest() override { db::FaultInjection::setServerUnreachable(false); }

    //! A prepaid card of the turnstile room, and a guest of room 101, each with 50 on the
    //! folio.
    void addCards() {
        addCredit(RoomKno, addPerson(RoomKno, QStringLiteral("R1")), 50);
        addCredit(GuestKno, addPerson(GuestKno, QStringLiteral("G1")), 50);
    }
    int roomCharges() { return count(QStringLiteral("FOLYOISL"), QStringLiteral("BORC=20")); }
    int guestCharges() {
        return count(QStringLiteral("FOLYOISL"), QStringLiteral("NOTE=N'G1 nolu kartli gecis'"));
    }
    //! Lines that say what became of the database, not of the card.
    QStringList databaseLines() const { return lines.filter(QStringLiteral("VERİTABANI")); }
    //! The message boxes shown to the operator (each would hold the lane in a window).
    QStringList boxes() const {
        QStringList shown;
        for (const auto& box : facility.ui.shown())
            if (box.what != QLatin1String("Progress") && box.what != QLatin1String("Status"))
                shown << box.what + QStringLiteral(": ") + box.text;
        return shown;
    }

    QStringList alerts;
};

// ---- a database that does not answer in time ----

struct LockedCase {
    const char* name;
    const char* card;
    bool barcodeMode;
    bool (*decide)(CardDecisions&, const QString& card);
    const char* written; // the rows the pass writes: table and condition
};

bool cardNumberDecision(CardDecisions& decisions, const QString& card) {
    return decisions.KartNoKontrol(2, card);
}
bool balanceCheck(CardDecisions& decisions, const QString& card) {
    return decisions.BakiyeKontrol(2, QStringLiteral("1"), card);
}

class LockedDatabase : public DecisionGuardTest,
                       public ::testing::WithParamInterface<LockedCase> {};

TEST_P(LockedDatabase, ACardIsRefusedInTimeWithNothingWrittenAndTheNextCardPasses) {
    const LockedCase& c = GetParam();
    addCards();
    run("INSERT INTO ADSSATIR_BARKOD (BARKOD, GECTI) VALUES ('T1', 0)");
    setBarcodeMode(c.barcodeMode);
    const QString card = QString::fromLatin1(c.card);
    const QString table = QString::fromLatin1(c.written).section(' ', 0, 0);
    const QString where = QString::fromLatin1(c.written).section(' ', 1);

    db::Connection holder; // another program writing to the facility database
    holder.open(facility.connectionString(), facility.home.path());
    holder.beginTransaction();
    holder.execute(QStringLiteral("UPDATE PTARIH SET TARIH=TARIH"));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(c.decide(decisions, card));
    const qint64 answeredAfter = clock.elapsed();
    EXPECT_GE(answeredAfter, 900) << "the card waited for the lock";
    EXPECT_LT(answeredAfter, 2000) << "the time-out plus a second";
    EXPECT_EQ(databaseLines(),
              QStringList{"2. Turnike : " + card + " VERİTABANI 1 SN İÇİNDE CEVAP VERMEDİ"});
    EXPECT_EQ(count(table, where), 0);
    EXPECT_FALSE(FSDM->DB->InTransaction());
    EXPECT_EQ(boxes(), QStringList()) << "no message box holds the lane";

    // The card's bound is over: a statement of its own waits its own time-out.
    FSDM->DB->connection().setCommandTimeout(2);
    clock.restart();
    EXPECT_THROW(FSDM->DB->Execute(QStringLiteral("UPDATE PTARIH SET TARIH=TARIH")), db::Error);
    EXPECT_GE(clock.elapsed(), 1900);

    holder.rollback();
    lines.clear();
    EXPECT_TRUE(c.decide(decisions, card));
    EXPECT_EQ(databaseLines(), QStringList());
    EXPECT_EQ(count(table, where), 1) << "recorded once";
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, LockedDatabase,
    ::testing::Values(LockedCase{"Ticket", "T1", true, cardNumberDecision,
                                 "ADSSATIR_BARKOD GECTI=1"},
                      LockedCase{"GuestCard", "G1", true, cardNumberDecision,
                                 "FOLYOISL NOTE=N'G1 nolu kartli gecis'"},
                      LockedCase{"RoomCard", "R1", false, cardNumberDecision, "FOLYOISL BORC=20"},
                      LockedCase{"BalanceCheck", "R1", false, balanceCheck, "FOLYOISL BORC=20"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a connection that breaks ----

TEST_F(DecisionGuardTest, ABrokenConnectionIsOpenedAgainAndTheCardDecided) {
    addCards();
    setBarcodeMode(false);
    ASSERT_TRUE(decisions.KartNoKontrol(2, QStringLiteral("R1")));
    lines.clear();

    db::FaultInjection::breakOpenConnections(); // the server restarted
    EXPECT_TRUE(decisions.KartNoKontrol(2, QStringLiteral("R1")));
    EXPECT_EQ(databaseLines(),
              QStringList{"2. Turnike : R1 VERİTABANI BAĞLANTISI YENİDEN KURULDU"});
    EXPECT_EQ(lines.last(), QStringLiteral("2. Turnike : R1 BAKIYE KONTROL"));
    EXPECT_EQ(roomCharges(), 2);
    EXPECT_EQ(alerts, QStringList());
}

TEST_F(DecisionGuardTest, AnUnreachableDatabaseRefusesEachCardAndIsToldOncePerOutage) {
    addCards();
    const auto reachable = qScopeGuard([] { db::FaultInjection::setServerUnreachable(false); });
    const QString refused = QStringLiteral("2. Turnike : G1 VERİTABANINA BAĞLANILAMADI: ");
    const QString database = QStringLiteral("OTEL (embedded:Data)");

    db::FaultInjection::setServerUnreachable(true);
    db::FaultInjection::breakOpenConnections(); // the network dropped
    EXPECT_FALSE(decisions.KartNoKontrol(2, QStringLiteral("G1")));
    EXPECT_FALSE(FSDM->DB->Connected()) << "left closed for the next card";
    EXPECT_FALSE(decisions.KartNoKontrol(2, QStringLiteral("G1")));
    EXPECT_EQ(databaseLines(), QStringList(2, refused + Unreachable));
    EXPECT_EQ(alerts, QStringList{database + " | " + Unreachable});
    EXPECT_TRUE(decisions.guard().inOutage());

    db::FaultInjection::setServerUnreachable(false);
    lines.clear();
    EXPECT_TRUE(decisions.KartNoKontrol(2, QStringLiteral("G1")));
    EXPECT_EQ(databaseLines(), QStringList());
    EXPECT_FALSE(decisions.guard().inOutage());
    EXPECT_EQ(guestCharges(), 1);

    // A new outage is told again.
    db::FaultInjection::setServerUnreachable(true);
    db::FaultInjection::breakOpenConnections();
    EXPECT_FALSE(decisions.KartNoKontrol(2, QStringLiteral("G1")));
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(boxes(), QStringList()) << "no message box holds the lane";
}

// The link breaks after the pass was written, as the commit goes out: whether it took effect
// is not known, so the card is refused rather than charged a second time.
TEST_F(DecisionGuardTest, ALinkLostAtTheCommitIsNotDecidedAgain) {
    addCards();
    setBarcodeMode(false);
    FSDM->DB->ExecuteComplete = [](TVestaraDB&, const QString& sql, qint64, bool) {
        if (sql.startsWith(QLatin1String("UPDATE REZKISI")))
            db::FaultInjection::breakOpenConnections();
    };

    EXPECT_FALSE(decisions.KartNoKontrol(2, QStringLiteral("R1")));
    EXPECT_EQ(databaseLines(), QStringList{"2. Turnike : R1 VERİTABANINA BAĞLANILAMADI: "
                                           "Communication link failure"});
    EXPECT_EQ(roomCharges(), 0) << "the server dropped the broken session's transaction";
    EXPECT_EQ(alerts.size(), 1);

    FSDM->DB->ExecuteComplete = nullptr;
    EXPECT_TRUE(decisions.KartNoKontrol(2, QStringLiteral("R1")));
    EXPECT_EQ(roomCharges(), 1);
}

} // namespace
