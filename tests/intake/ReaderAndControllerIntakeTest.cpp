// The card reader's and the access controller's intake against the reader simulator and the
// simulator pull library with its controller: the holder looked up, the SPA member's
// allowance and visit row, the door types, and the unlock or door opening on the wire.
#include "IntakeWorld.h"

#include <QFile>

namespace {

// Every simulator listens on this loopback address, and it is stored as each turnstile's address.
const QString Loopback = QStringLiteral("127.0.0.1");

//! A SPA member, card 9001, with a membership allowing 10 visit days over 2024, and
//! `visitDays` days with an entry already recorded this May.
class SpaWorld : public IntakeWorld {
protected:
    // Switches SPA pass control on and seeds member 7 with card 9001, one membership of the type
    // allowing 10 entries, and one entry row for each of May 1 to `visitDays`.
    void seedMember(int visitDays) {
        setParam(QStringLiteral("SPA Gecis Kontrol Aktif"), QStringLiteral("1"));
        run("INSERT INTO SPA.dbo.UYELIKTIP (ADI, GIRISSAYISI) VALUES ('Aylik', 10)");
        run("INSERT INTO SPA.dbo.UYEKART (UYEID, ADI, SOYADI, KARTNO, MID, ODANO) VALUES "
            "(7, 'Deniz', 'Kaya', '9001', 3, '12')");
        run("INSERT INTO SPA.dbo.KRUYEUYELIK (UYEID, UTIPID, BTARIH, FIILI_BTARIH) VALUES "
            "(7, 1, '2024-01-01', '2024-12-31')");
        // The membership id is not given in the insert, so it is read back here. It goes into the
        // visit rows and membership_, against which the controller tests compare a visit's
        // UUYELIKID.
        const int membership = scalar("SELECT MAX(UUYELIKID) FROM SPA.dbo.KRUYEUYELIK").toInt();
        // The day is padded to two digits, so day 3 becomes '2024-05-03'. Every seeded day
        // therefore falls before the 2024-05-17 cut-off of visitsToday.
        for (int day = 1; day <= visitDays; ++day)
            run(QStringLiteral("INSERT INTO SPA.dbo.UYEGELIS (UYEID, UUYELIKID, TARIH, TIP) "
                               "VALUES (7, %1, '2024-05-%2', 'GIRIS')")
                    .arg(membership)
                    .arg(day, 2, 10, QLatin1Char('0')));
        membership_ = membership;
    }
    //! Today's visit rows: UYEID, TIP, KARTNO, KNO, MID, ODANO, ADISOYADI, MESAJ, UUYELIKID.
    QList<QVariantList> visitsToday() {
        // Only rows dated 2024-05-17 or later count as today's, so seeded history never shows up.
        // They are ordered by id, oldest visit first.
        const db::Result rows = facility.query(QStringLiteral(
            "SELECT UYEID, TIP, KARTNO, KNO, MID, ODANO, ADISOYADI, MESAJ, UUYELIKID FROM "
            "SPA.dbo.UYEGELIS WHERE TARIH >= '2024-05-17' ORDER BY UYEGELISID"));
        QList<QVariantList> visits;
        for (int row = 0; row < rows.rowCount(); ++row)
            visits << rows.row(row);
        return visits;
    }
    int membership_ = 0;
};

class ReaderIntake : public SpaWorld {
protected:
    ReaderIntake() { useConnectionType(QStringLiteral("1")); }
    // Sets a 20 s scan period and points turnstile 1 at the reader simulator before the start-up
    // sequence runs. The assertion accepts either the "register 8" record or any register record
    // already there.
    void start() {
        setParam(QStringLiteral("Tarama Suresi sn"), QStringLiteral("20"));
        useTurnstile(1, Loopback, reader.port());
        service.StartUp();
        ASSERT_TRUE(reader.waitForRecord(QStringLiteral("register 8")) ||
                    !reader.recordTexts().filter(QStringLiteral("register")).isEmpty());
        // The log is marked after start-up, so messagesSince() holds only what the cards cause.
        markLog();
    }
    // The unlock commands the reader received, in the order it recorded them.
    QStringList unlocks() { return reader.recordTexts().filter(QStringLiteral("unlock")); }

    sim::SimulatorProcess reader{QStringLiteral(TURNIKE_SIM_READER)};
};

// Ten days are already used of an allowance of ten, yet the reader path lets the member pass.
TEST_F(ReaderIntake, ASpaMemberPassesWithAVisitRowAndBothUnlocks) {
    seedMember(10);
    start();
    reader.command(QStringLiteral("card 9001"));
    ASSERT_TRUE(waitForMessages(3));
    EXPECT_EQ(messagesSince(),
              (QStringList{"1. Turnike > Kart No: 9001", "1. Turnike : Deniz Kaya Geçiş Yaptı",
                           "9001 nolu kart GIRIS YAPTI."}));
    // A pass sends "unlock 150" and then "unlock 40". The visit row written here has an empty
    // UUYELIKID, unlike the controller path, which stores the membership id.
    EXPECT_TRUE(reader.waitForRecord(QStringLiteral("unlock 40")));
    EXPECT_EQ(unlocks(), (QStringList{"unlock 150", "unlock 40"}));
    EXPECT_EQ(visitsToday(), (QList<QVariantList>{{7, "GIRIS", "9001", 0, 3, "12", "Deniz Kaya",
                                                   "Deniz Kaya", QVariant()}}));

    // An unknown card is only logged. The settle gives a late unlock time to appear, and the count
    // of two shows none was sent.
    markLog();
    reader.command(QStringLiteral("card 9002"));
    ASSERT_TRUE(waitForMessages(2));
    settle();
    EXPECT_EQ(messagesSince(),
              (QStringList{"1. Turnike > Kart No: 9002", "1. Turnike : 9002 KART TANIMLI DEGIL"}));
    EXPECT_EQ(unlocks().size(), 2);
}

// The SPA database's name is trimmed alike for the member view and for the visit row.
TEST_F(ReaderIntake, ASpaDatabaseNameWithABlankServesTheViewAndTheVisitRow) {
    // The name "SPA " has a trailing blank. The member is still found (the unlock comes), and the
    // insert goes to SPA.DBO.UYEGELIS, so the blank is trimmed for both uses.
    setParam(QStringLiteral("SPA Database Adi"), QStringLiteral("SPA "));
    seedMember(0);
    start();
    reader.command(QStringLiteral("card 9001"));
    ASSERT_TRUE(reader.waitForRecord(QStringLiteral("unlock 40"))) << "the member passed";
    EXPECT_EQ(sent(QStringLiteral("INSERT INTO")).filter(QStringLiteral("UYEGELIS")).value(0),
              QStringLiteral("INSERT INTO SPA.DBO.UYEGELIS ([UYEID],[TARIH],[SAAT],[TIP],KARTNO,"
                             "KNO,MID,ODANO,ADISOYADI,MESAJ) VALUES (07,CONVERT(NVARCHAR(10),"
                             "GETDATE(),1),CONVERT(NVARCHAR(8),GETDATE(),108),'GIRIS','9001','0',"
                             "'3','12','Deniz Kaya','Deniz Kaya')"));
    EXPECT_EQ(visitsToday().size(), 1);
}

TEST_F(ReaderIntake, AHotelCardOfTheTurnstileRoomGoesThroughTheBalanceCheck) {
    // Type "0" makes turnstile 1 an exit, going by the key's own "Giris:1 Cikis:0", and the log
    // accordingly reports CIKIS.
    setParam(QStringLiteral("1. Turnike Tipi Giris:1 Cikis:0"), QStringLiteral("0"));
    const int person = addPerson(RoomKno, QStringLiteral("123456"));
    addCredit(RoomKno, person, 50);
    start();
    reader.command(QStringLiteral("card 123456"));
    ASSERT_TRUE(waitForMessages(4));
    EXPECT_EQ(messagesSince(),
              (QStringList{"1. Turnike > Kart No: 123456", "1. Turnike : 123456 nolu kart tanımlı",
                           "123456 nolu kart bakiye 1000 Urun Fiyat: 0",
                           "123456 nolu kart CIKIS YAPTI."}));
    EXPECT_TRUE(reader.waitForRecord(QStringLiteral("unlock 40")));
    EXPECT_EQ(unlocks(), QStringList{"unlock 40"});
    // The card look-up is sent once and is limited to the room's people not checked out. After the
    // pass, the person's COUTTARIHI is set.
    EXPECT_EQ(sent(QStringLiteral("SELECT * FROM REZKISI WHERE KNO=")),
              QStringList{"SELECT * FROM REZKISI WHERE KNO=4 AND ISNULL(CO,0)=0 AND "
                          "MKARTNO='123456'"});
    EXPECT_EQ(count(QStringLiteral("REZKISI"),
                    QStringLiteral("REZKISIID=%1 AND COUTTARIHI IS NOT NULL").arg(person)),
              1);
}

class ControllerIntake : public SpaWorld {
protected:
    ControllerIntake() {
        // Connection type "3" selects the access controller. The pull library is copied into the
        // facility home as libplcommpro.so, and the copy fails if that file already exists.
        useConnectionType(QStringLiteral("3"));
        // With a 3600 s scan period the tests poll by calling Timer1Timer themselves.
        setParam(QStringLiteral("Tarama Suresi sn"), QStringLiteral("3600"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(TURNIKE_PULL_LIBRARY),
                                facility.home.path(QStringLiteral("libplcommpro.so"))));
    }
    // Waits until the controller simulator records the service's connect, then sends it "clear"
    // before marking the log.
    void start() {
        useTurnstile(1, Loopback, controller.port());
        service.StartUp();
        ASSERT_TRUE(controller.waitForRecord(QStringLiteral("connect")));
        controller.command(QStringLiteral("clear"));
        markLog();
    }
    //! Swipes `card` at `door` and polls once; answers the new log lines.
    QStringList swipe(const QString& card, int door, qsizetype lines) {
        markLog();
        controller.command(QStringLiteral("swipe %1 %2").arg(card).arg(door));
        service.intake().Timer1Timer();
        EXPECT_TRUE(waitForMessages(lines));
        settle(100);
        return messagesSince();
    }
    // Only records that start with "open " count, for example "open 2 2" for door 2.
    QStringList openings() {
        return controller.recordTexts().filter(QRegularExpression(QStringLiteral("^open ")));
    }

    sim::SimulatorProcess controller{QStringLiteral(TURNIKE_SIM_CONTROLLER)};
};

// With letting-everyone-pass on, card 5555 at door 2 logs just its card line and opens door 2. The
// SELECT R.KNO look-up is never sent.
TEST_F(ControllerIntake, LettingEveryonePassOpensForEveryLongEnoughCardWithoutALookUp) {
    setParam(QStringLiteral("Gelen Gecsin Aktif"), QStringLiteral("1"));
    start();
    EXPECT_EQ(swipe(QStringLiteral("5555"), 2, 1),
              QStringList{"1. Turnike 2.Kapi > Kart No: 5555"});
    // The three-character card "123" logs nothing and opens nothing, so it is too short to pass.
    EXPECT_TRUE(swipe(QStringLiteral("123"), 1, 0).isEmpty());
    EXPECT_EQ(openings(), QStringList{"open 2 2"});
    EXPECT_TRUE(sent(QStringLiteral("SELECT R.KNO")).isEmpty());
}

// Ten of ten days are used. The first entry today still opens door 1, and its visit row carries
// membership_.
TEST_F(ControllerIntake, ASpaMemberWithinTheAllowanceEntersAndOneBeyondItDoesNot) {
    seedMember(10);
    setParam(QStringLiteral("1. Turnike SPA Giris Cikis"), QStringLiteral("1"));
    start();
    EXPECT_EQ(
        swipe(QStringLiteral("9001"), 1, 2),
        (QStringList{"1. Turnike 1.Kapi > Kart No: 9001", "1. Turnike : Deniz Kaya Giris  Yaptı"}));
    EXPECT_EQ(openings(), QStringList{"open 1 2"});
    EXPECT_EQ(visitsToday(), (QList<QVariantList>{{7, "GIRIS", "9001", 0, 3, "12", "Deniz Kaya",
                                                   "Deniz Kaya", membership_}}));

    // Today's entry is an eleventh day now.
    EXPECT_EQ(swipe(QStringLiteral("9001"), 1, 2),
              (QStringList{"1. Turnike 1.Kapi > Kart No: 9001",
                           "1. Turnike : Deniz KayaGiris  GEÇİŞ HAKKI DOLMUŞ İZİN VERİLMEDİ."}));
    // The refused entry sends no second open, but it still writes a second visit row.
    EXPECT_EQ(openings(), QStringList{"open 1 2"});
    EXPECT_EQ(visitsToday().size(), 2) << "the refused visit is written too";
}

TEST_F(ControllerIntake, ALowerCaseDoorTypeSkipsTheAllowanceTest) {
    // Eleven days are already past the allowance, yet the lower-case "giris" door lets the member
    // in. The log keeps the configured spelling, while the row stores "GIRIS".
    seedMember(11);
    setParam(QStringLiteral("1. Turnike SPA Giris Cikis"), QStringLiteral("1"));
    setParam(QStringLiteral("1.Turnike 3.Kapi Tipi (Giris/Cikis)"), QStringLiteral("giris"));
    start();
    EXPECT_EQ(
        swipe(QStringLiteral("9001"), 3, 2),
        (QStringList{"1. Turnike 3.Kapi > Kart No: 9001", "1. Turnike : Deniz Kaya giris  Yaptı"}));
    EXPECT_EQ(openings(), QStringList{"open 3 2"});
    EXPECT_EQ(visitsToday().value(0).value(1), QVariant("GIRIS"));
}

// The door is named as the controller writes it, in the log lines and in the door-type key;
// only the open command takes it as a number.
TEST_F(ControllerIntake, ADoorIsNamedAsTheControllerWritesIt) {
    seedMember(3);
    setParam(QStringLiteral("1. Turnike SPA Giris Cikis"), QStringLiteral("1"));
    setParam(QStringLiteral("1.Turnike 02.Kapi Tipi (Giris/Cikis)"), QStringLiteral("Cikis"));
    start();
    // The record is queued by hand because swipe() formats the door as an int and would send "2"
    // rather than "02".
    controller.command(QStringLiteral("swipe 9001 02"));
    service.intake().Timer1Timer();
    EXPECT_TRUE(waitForMessages(2));
    EXPECT_EQ(messagesSince(), (QStringList{"1. Turnike 02.Kapi > Kart No: 9001",
                                            "1. Turnike : Deniz Kaya Cikis  Yaptı"}));
    EXPECT_EQ(openings(), QStringList{"open 2 2"});
    EXPECT_EQ(visitsToday().value(0).value(1), QVariant("CIKIS"));
}

TEST_F(ControllerIntake, ADayGuestLeavesOnceThroughAnExitDoor) {
    setParam(QStringLiteral("1.Turnike 2.Kapi Tipi (Giris/Cikis)"), QStringLiteral("Cikis"));
    // The guest is checked in (CI 1). The first exit sets CO to 1 and CI to 0, and that is why the
    // second exit is refused as leaving without entering, with no second open.
    const int person = addPerson(RoomKno, QStringLiteral("7777"), "CI", "1");
    start();
    EXPECT_EQ(swipe(QStringLiteral("7777"), 2, 2),
              (QStringList{"1. Turnike 2.Kapi > Kart No: 7777",
                           "1. Turnike : Ayşe Yılmaz7777 nolu kart CIKIS yapti"}));
    EXPECT_EQ(count(QStringLiteral("REZKISI"),
                    QStringLiteral("REZKISIID=%1 AND CO=1 AND CI=0").arg(person)),
              1);
    EXPECT_EQ(swipe(QStringLiteral("7777"), 2, 2),
              (QStringList{"1. Turnike 2.Kapi > Kart No: 7777",
                           "1. Turnike 2.Kapıdan Ayşe Yılmaz <GİRİŞ YAPMADAN ÇIKIŞ YAPAMAZ> "
                           "\rKartNo:7777"}));
    EXPECT_EQ(openings(), QStringList{"open 2 2"});
}

// The intake's own write of a pass (the exit stamp) waits no longer for the database than a
// decision does: with another connection holding the write lock the door stays shut and the
// card is refused in time; after the lock the guest leaves.
TEST_F(ControllerIntake, AnExitWhileTheDatabaseIsLockedKeepsTheDoorShutUntilTheLockGoes) {
    setParam(QStringLiteral("1.Turnike 2.Kapi Tipi (Giris/Cikis)"), QStringLiteral("Cikis"));
    // The decision time-out is cut to 1 s. The holder connection keeps a transaction open while
    // the exit is tried.
    setParam(QStringLiteral("Karar Zaman Asimi sn"), QStringLiteral("1"));
    const int person = addPerson(RoomKno, QStringLiteral("7777"), "CI", "1");
    start();
    db::Connection holder;
    holder.open(facility.connectionString(), facility.home.path());
    holder.beginTransaction();

    EXPECT_EQ(swipe(QStringLiteral("7777"), 2, 2),
              (QStringList{"1. Turnike 2.Kapi > Kart No: 7777",
                           "1. Turnike : 7777 VERİTABANI 1 SN İÇİNDE CEVAP VERMEDİ"}));
    // The refusal leaves the door shut. After the rollback, CI is still 1 and CO is unset, so no
    // part of the exit was written.
    EXPECT_TRUE(openings().isEmpty());
    holder.rollback();
    EXPECT_EQ(count(QStringLiteral("REZKISI"),
                    QStringLiteral("REZKISIID=%1 AND CI=1 AND ISNULL(CO,0)=0").arg(person)),
              1);

    // With the lock gone, the same swipe lets the guest out and opens door 2.
    EXPECT_EQ(swipe(QStringLiteral("7777"), 2, 2).value(1),
              QStringLiteral("1. Turnike : Ayşe Yılmaz7777 nolu kart CIKIS yapti"));
    EXPECT_EQ(openings(), QStringList{"open 2 2"});
}

// A day guest of the turnstile room at an entry door of a hotel controller goes through the
// balance check: the deposit is held back, the entry is charged once and stamped, and the
// stamp refuses the next entry.
TEST_F(ControllerIntake, ADayGuestEntersThroughAGirisDoorByTheBalanceCheckOnce) {
    // The shown fee is 70, which is the product's 20 plus the 50 deposit. A balance of 69 is
    // refused with no charge and no entry stamp, while 70 passes. Only BORC=20 is charged, so the
    // deposit is held back rather than booked.
    setParam(QStringLiteral("Kart Depoziti Ucreti"), QStringLiteral("50"));
    setParam(QStringLiteral("Yetişkin Turnike Urun Kodu"), QStringLiteral("YET"));
    addProduct(QStringLiteral("YET"), 20, QStringLiteral("TL"));
    const auto dayGuest = [this](const QString& card, double credit) {
        const int person =
            addPerson(RoomKno, card, QStringLiteral("KTIPI"), QStringLiteral("N'Yetişkin'"));
        addCredit(RoomKno, person, credit);
        return person;
    };
    const int poor = dayGuest(QStringLiteral("7787"), 69);
    const int guest = dayGuest(QStringLiteral("7788"), 70);
    const auto charges = [this](const QString& card) {
        return count(QStringLiteral("FOLYOISL"),
                     QStringLiteral("BORC=20 AND NOTE=N'1. Turnike YET' AND ENO=N'%1'").arg(card));
    };
    const auto entryFlags = [this](int person) {
        return facility
            .query(QStringLiteral("SELECT CI, CO, CITARIHI FROM REZKISI WHERE REZKISIID=%1")
                       .arg(person))
            .row(0);
    };
    start();

    EXPECT_EQ(swipe(QStringLiteral("7787"), 1, 3),
              (QStringList{"1. Turnike 1.Kapi > Kart No: 7787",
                           "Ayşe Yılmaz <7787> nolu kart BAKİYE=#69#  Yetişkin ÜCRETİ=#70#",
                           "!!! BAKİYESİ YETERSİZ !!!"}));
    EXPECT_TRUE(openings().isEmpty());
    EXPECT_EQ(charges(QStringLiteral("7787")), 0);
    EXPECT_EQ(
        count(QStringLiteral("REZKISI"),
              QStringLiteral("REZKISIID=%1 AND ISNULL(CI,0)=0 AND CITARIHI IS NULL").arg(poor)),
        1);

    EXPECT_EQ(swipe(QStringLiteral("7788"), 1, 2),
              (QStringList{"1. Turnike 1.Kapi > Kart No: 7788",
                           "Ayşe Yılmaz <7788> nolu kart BAKİYE=#70#  Yetişkin ÜCRETİ=#70#"}));
    EXPECT_EQ(openings(), QStringList{"open 1 2"});
    EXPECT_EQ(charges(QStringLiteral("7788")), 1);
    // The entry sets CI true, leaves CO false and stamps CITARIHI with the pinned clock's now.
    EXPECT_EQ(entryFlags(guest), (QVariantList{true, false, facility.home.now()}));

    // The CI stamp refuses a second entry: no further open and no second charge.
    EXPECT_EQ(swipe(QStringLiteral("7788"), 1, 2),
              (QStringList{"1. Turnike 1.Kapi > Kart No: 7788",
                           "1. Turnike 1.Kapıdan KartNo:7788 \rAyşe Yılmaz <ZATEN GİRİŞ YAPMIŞ, "
                           "TEKRAR GİRİŞ YAPAMAZ> "}));
    EXPECT_EQ(openings(), QStringList{"open 1 2"});
    EXPECT_EQ(charges(QStringLiteral("7788")), 1);
}

// A door that is no number cannot be opened, so nothing is booked for it: neither the day
// guest's exit nor the member's visit.
TEST_F(ControllerIntake, ADoorThatIsNoNumberIsRefusedBeforeAnythingIsWritten) {
    seedMember(0);
    setParam(QStringLiteral("1.Turnike x.Kapi Tipi (Giris/Cikis)"), QStringLiteral("Cikis"));
    const int person = addPerson(RoomKno, QStringLiteral("7777"), "CI", "1");
    start();
    // One case has no SPA controller and uses the day guest's card; the other has a SPA controller
    // and the member's card. The setting is changed after start-up, before each poll.
    const struct {
        const char* spaController;
        const char* card;
    } cases[] = {{"0", "7777"}, {"1", "9001"}};
    for (const auto& c : cases) {
        setParam(QStringLiteral("1. Turnike SPA Giris Cikis"), QLatin1String(c.spaController));
        markLog();
        // The record names door "x", which swipe() cannot send because it takes an int door.
        controller.command(QStringLiteral("record 2024-05-17 10:00:00,0,%1,x,0,0,4").arg(c.card));
        service.intake().Timer1Timer();
        EXPECT_TRUE(waitForMessages(2));
        settle(100);
        EXPECT_EQ(messagesSince(), (QStringList{QStringLiteral("1. Turnike x.Kapi > Kart No: ") +
                                                    QLatin1String(c.card),
                                                "1. Turnike x.Kapi > KAPI NUMARASI OKUNAMADI"}))
            << c.card;
    }
    // Neither case booked anything: the guest is still checked in with CO unset, no visit row
    // exists, and no door opened.
    EXPECT_EQ(count(QStringLiteral("REZKISI"),
                    QStringLiteral("REZKISIID=%1 AND CI=1 AND ISNULL(CO,0)=0").arg(person)),
              1);
    EXPECT_TRUE(visitsToday().isEmpty());
    EXPECT_TRUE(openings().isEmpty());
}

// The repeated-read guard keys on the card and the door: leaving right after entering is no
// repeat, the same door again is.
TEST_F(ControllerIntake, AnExitRightAfterAnEntryIsNoRepeatedRead) {
    seedMember(0);
    setParam(QStringLiteral("1. Turnike SPA Giris Cikis"), QStringLiteral("1"));
    setParam(QStringLiteral("1.Turnike 2.Kapi Tipi (Giris/Cikis)"), QStringLiteral("Cikis"));
    start();
    // A 60 s repeat window is set after start-up. Door 1 and then door 2 both pass, and only the
    // second read at door 2 is ignored, which gives two opens and two visit rows.
    Settings().RepeatedReadSeconds = 60;
    const struct {
        int door;
        QString outcome;
    } cases[] = {
        {1, "1. Turnike : Deniz Kaya Giris  Yaptı"},
        {2, "1. Turnike : Deniz Kaya Cikis  Yaptı"},
        {2, "1. Turnike : 9001 TEKRAR OKUNDU, YOK SAYILDI"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(swipe(QStringLiteral("9001"), c.door, 2).value(1), c.outcome) << c.door;
    EXPECT_EQ(openings(), (QStringList{"open 1 2", "open 2 2"}));
    EXPECT_EQ(visitsToday().size(), 2);
}

TEST_F(ControllerIntake, DebugModeLogsEveryPollAndAHostileCardIsUnknown) {
    setParam(QStringLiteral("Debug Mod Aktif"), QStringLiteral("1"));
    start();
    // In debug mode each poll first logs the raw record. A card containing a quote and dashes is
    // then logged verbatim and treated as unknown.
    const QStringList lines = swipe(QStringLiteral("1'--x"), 1, 3);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(QLatin1String(",0,1'--x,1,"))) << lines[0].toStdString();
    EXPECT_EQ(lines.mid(1), (QStringList{"1. Turnike 1.Kapi > Kart No: 1'--x",
                                         "1. Turnike : 1'--x KART TANIMLI DEGIL"}));
    markLog();
    // A poll with no new swipe still logs a record, and it contains ",255,", like the status
    // record that RealTimeLog reads as holding no card.
    service.intake().Timer1Timer();
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_TRUE(messagesSince()[0].contains(QLatin1String(",255,"))) << "the status record";
    EXPECT_TRUE(openings().isEmpty());
}

} // namespace
