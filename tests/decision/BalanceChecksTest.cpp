// The balance checks on a fresh facility with the function and procedure versions of their
// connection type: log lines, statements, the rows the pass procedure writes and the stamps
// on the person row; and a pass that cannot be recorded answering no.
#include "DecisionFixture.h"
#include "data/Abort.h"

#include <QFile>

namespace {

// Checks add this clause to their person lookups and updates so that only reservations in room
// TURNIKE are seen. The expected statements embed it verbatim, trailing " AND " included.
const QString RoomFilter =
    QStringLiteral("KNO IN(SELECT CIN.KNO FROM CIN WHERE ODANO='TURNIKE') AND ");

// The tests expect product TRN, set here for turnstile 2, to cost 20 in every log line.
class BalanceCheck : public DecisionFixture {
protected:
    BalanceCheck() {
        installPassObjects(QStringLiteral("1"), QStringLiteral("1"));
        setParam(QStringLiteral("2. Turnike Urun Kodu"), QStringLiteral("TRN"));
    }
    //! A prepaid card of the turnstile room with `credit` on its folio.
    int addCard(const QString& card, double credit, const QString& extraColumns = QString(),
                const QString& extraValues = QString()) {
        // A credit of 0 adds no credit row, so the folio keeps only what addPerson gives it.
        const int person = addPerson(RoomKno, card, extraColumns, extraValues);
        if (credit != 0)
            addCredit(RoomKno, person, credit);
        return person;
    }
    // Columns come back as CI, CO, CITARIHI, COUTTARIHI, so index 2 is the entry stamp the failure
    // tests inspect.
    QVariantList personRow(int person) {
        return facility
            .query(QStringLiteral("SELECT CI, CO, CITARIHI, COUTTARIHI FROM REZKISI WHERE "
                                  "REZKISIID=%1")
                       .arg(person))
            .row(0);
    }
    // Counts folio lines on folio 4 that meet `where`; "1=1" counts all of them.
    int charges(const QString& where) {
        return count(QStringLiteral("FOLYOISL"), QStringLiteral("FOLYONO=4 AND ") + where);
    }
    // With the parameter at 0, a failed pass is logged and answered with false. The test at the
    // error-box case shows that otherwise a box is shown and Abort is thrown.
    void hideErrorBoxes() {
        WriteParam(QStringLiteral("Error Handling"), QStringLiteral("Error Mesajlarini Goster"),
                   QStringLiteral("0"));
    }
    // A missing log reads as an empty string, so a contains() check fails instead of throwing.
    QString errorLog() const {
        QFile file(facility.home.path(QStringLiteral("Errors/ErrorLog.Txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// The credit is 50 and the price 20, and the statements follow this path. First the price is read
// and the person found by card. Then the function gives the balance and the procedure runs with
// turnstile, direction, card, product, '07' and '12'. Last, the row is stamped CI=1, CO=0 and
// CITARIHI. The expected CITARIHI equals facility.home.now(), so GETDATE() in the UPDATE follows
// the fixture's clock.
TEST_F(BalanceCheck, AnEntryIsChargedAndStampedWithTheStatementsOfTheCheck) {
    const int person = addCard(QStringLiteral("R1"), 50);

    EXPECT_TRUE(decisions.BakiyeKontrol(2, QStringLiteral("1"), QStringLiteral("R1")));

    EXPECT_EQ(lines, QStringList{"R1 nolu kart bakiye 50 Urun Fiyat: 20"});
    const QStringList expected = {
        "SELECT SFIYAT1 FROM STOK WHERE KODU='TRN'",
        "SELECT *,CASE WHEN CITARIHI IS NULL THEN 0 ELSE 1 END AS GECTI FROM REZKISI WHERE " +
            RoomFilter + "ISNULL(CO,0)=0 AND MKARTNO='R1'",
        "SELECT DBO.FN_TURNIKE_KART_BAKIYE(2,1,'R1') AS A",
        "EXEC SP_TURNIKE_KART_GECIS 2,1,'R1','TRN','07','12'",
        "UPDATE REZKISI SET CI=1,CO=0,CITARIHI=GETDATE() WHERE " + RoomFilter +
            "ISNULL(CO,0)=0 AND MKARTNO='R1'"};
    // sent(head) returns the statements that start with head. Gathering them head by head ignores
    // every other statement, but it also checks them in the list's order rather than the order
    // they were sent.
    QStringList decisionStatements;
    const QStringList heads = {"SELECT SFIYAT1", "SELECT *,CASE", "SELECT DBO.", "EXEC ",
                               "UPDATE "};
    for (const QString& head : heads)
        decisionStatements << sent(head);
    EXPECT_EQ(decisionStatements, expected);
    EXPECT_EQ(
        charges(QStringLiteral("BORC=20 AND NOTE=N'2. Turnike TRN' AND RECID=%1").arg(person)), 1);
    EXPECT_EQ(personRow(person), (QVariantList{true, false, facility.home.now(), QVariant()}));
}

// Direction "0" is an exit: it charges nothing and stamps COUTTARIHI only, leaving CITARIHI null.
// With no credit row, the log still shows a balance of 1000.
TEST_F(BalanceCheck, AnExitPassesFreeAndStampsOnlyTheExitTime) {
    const int person = addCard(QStringLiteral("R1"), 0);

    EXPECT_TRUE(decisions.BakiyeKontrol(2, QStringLiteral("0"), QStringLiteral("R1")));

    EXPECT_EQ(lines, QStringList{"R1 nolu kart bakiye 1000 Urun Fiyat: 20"});
    EXPECT_EQ(sent(QStringLiteral("EXEC ")),
              QStringList{"EXEC SP_TURNIKE_KART_GECIS 2,0,'R1','TRN','07','12'"});
    EXPECT_EQ(sent(QStringLiteral("UPDATE REZKISI")),
              QStringList{"UPDATE REZKISI SET CI=1,CO=0,COUTTARIHI=GETDATE() WHERE " + RoomFilter +
                          "ISNULL(CO,0)=0 AND MKARTNO='R1'"});
    EXPECT_EQ(charges(QStringLiteral("1=1")), 0);
    EXPECT_EQ(personRow(person), (QVariantList{true, false, QVariant(), facility.home.now()}));
}

// A card with GIZLI=1 enters once with a zero charge noted "ANLIK GECIS". Ten minutes later a
// second entry is refused, and its line names the first stamp, 14:00:00. An exit still passes.
// Folio 4 ends with exactly that one row, and the person row holds 14:00 and 14:10.
TEST_F(BalanceCheck, AnInstantCardEntersOnceAndLeavesFreely) {
    const int person =
        addCard(QStringLiteral("I1"), 0, QStringLiteral("GIZLI"), QStringLiteral("1"));
    const QString card = QStringLiteral("I1");

    EXPECT_TRUE(decisions.BakiyeKontrol(2, QStringLiteral("1"), card));
    // The clock moves 600 s, so the exit stamp, 14:10, differs from the entry stamp.
    facility.home.setNow(facility.home.now().addSecs(600));
    EXPECT_FALSE(decisions.BakiyeKontrol(2, QStringLiteral("1"), card));
    EXPECT_TRUE(decisions.BakiyeKontrol(2, QStringLiteral("0"), card));

    EXPECT_EQ(lines, (QStringList{"I1 nolu kart bakiye 1000 Urun Fiyat: 20",
                                  "I1 nolu kart BU ANLIK KART DAHA ÖNCEDEN GİRİŞ YAPMIŞ TEKRAR "
                                  "GİRİŞ YAPAMAZ. Son Geçiş :14:00:00",
                                  "I1 nolu kart bakiye 1000 Urun Fiyat: 20"}));
    EXPECT_EQ(charges(QStringLiteral("BORC=0 AND NOTE=N'2. Turnike TRN ANLIK GECIS'")), 1);
    EXPECT_EQ(charges(QStringLiteral("1=1")), 1);
    EXPECT_EQ(personRow(person),
              (QVariantList{true, false, QDateTime(QDate(2024, 5, 17), QTime(14, 0)),
                            QDateTime(QDate(2024, 5, 17), QTime(14, 10))}));
}

// The last exit is set minutesSinceExit ago. At 5 and 10 minutes the entry is free and writes a
// zero "TEKRAR GECIS" row, so the window includes minute 10. At 11 minutes the log shows balance 0
// and a second, insufficient-balance line, and no row is written.
TEST_F(BalanceCheck, AReentryWithinTheWindowIsFreeAndAfterItCostsThePrice) {
    struct Case {
        const char* card;
        int minutesSinceExit;
        const char* line;
        bool passes;
    };
    const Case cases[] = {
        {"W1", 5, "W1 nolu kart bakiye 1000 Urun Fiyat: 20", true},
        {"W2", 10, "W2 nolu kart bakiye 1000 Urun Fiyat: 20", true},
        {"W3", 11, "W3 nolu kart bakiye 0 Urun Fiyat: 20", false},
    };
    for (const Case& c : cases) {
        // Only the log lines are cleared between cases. Folio rows stay, so the ENO filter on the
        // card keeps each case's count its own.
        lines.clear();
        const QString card = QString::fromUtf8(c.card);
        addCard(card, 0, QStringLiteral("COUTTARIHI"), minutesAgo(c.minutesSinceExit));

        EXPECT_EQ(decisions.BakiyeKontrol(2, QStringLiteral("1"), card), c.passes) << c.card;

        QStringList expected{QString::fromUtf8(c.line)};
        if (!c.passes)
            expected << card + QStringLiteral(" nolu kart BAKİYESİ YETERSİZ.");
        EXPECT_EQ(lines, expected) << c.card;
        EXPECT_EQ(charges(QStringLiteral("BORC=0 AND NOTE=N'2. Turnike TRN TEKRAR GECIS' AND "
                                         "ENO=N'%1'")
                              .arg(card)),
                  c.passes ? 1 : 0)
            << c.card;
    }
}

// Four refusals. A credit of 19.5 is below the price of 20. An exit on a product costing 1500 is
// refused although its balance reads 1000. An unknown card is refused. A direction of "1 OR 1=1"
// logs balance 0. None of them sends the pass procedure or an UPDATE.
TEST_F(BalanceCheck, RefusalsOfTheMoneyCheck) {
    struct Case {
        const char* card;
        const char* direction;
        const char* product;
        double credit;
        const char* balanceLine;
    };
    addProduct(QStringLiteral("PAHALI"), 1500, QStringLiteral("TL"));
    const Case cases[] = {
        {"M1", "1", "TRN", 19.5, "M1 nolu kart bakiye 19,5 Urun Fiyat: 20"},
        {"M2", "0", "PAHALI", 0, "M2 nolu kart bakiye 1000 Urun Fiyat: 1500"},
        {"NOBODY", "1", "TRN", 0, "NOBODY nolu kart bakiye 0 Urun Fiyat: 20"},
        {"M3", "1 OR 1=1", "TRN", 100, "M3 nolu kart bakiye 0 Urun Fiyat: 20"},
    };
    for (const Case& c : cases) {
        lines.clear();
        // Statements are cleared in each case, so the EXEC and UPDATE checks see only this card.
        // The "SELECT DBO." check after the loop therefore sees only the last case, M3.
        facility.statements.clear();
        const QString card = QString::fromUtf8(c.card);
        if (card != QLatin1String("NOBODY"))
            addCard(card, c.credit);
        // Each case sets its own product, so M2 meets the 1500 price of PAHALI.
        setParam(QStringLiteral("2. Turnike Urun Kodu"), QString::fromUtf8(c.product));

        EXPECT_FALSE(decisions.BakiyeKontrol(2, QString::fromUtf8(c.direction), card)) << c.card;

        EXPECT_EQ(lines, (QStringList{QString::fromUtf8(c.balanceLine),
                                      card + QStringLiteral(" nolu kart BAKİYESİ YETERSİZ.")}))
            << c.card;
        EXPECT_EQ(sent(QStringLiteral("EXEC ")), QStringList()) << c.card;
        EXPECT_EQ(sent(QStringLiteral("UPDATE ")), QStringList()) << c.card;
    }
    // a direction that is no number never reaches a statement
    EXPECT_EQ(sent(QStringLiteral("SELECT DBO.")), QStringList());
    // Folio rows pile up over all four cases, so this shows that none of them charged.
    EXPECT_EQ(charges(QStringLiteral("BORC>0")), 0);
}

// With an empty product code the price query asks for KODU='' and logs a price of 0. A card with
// no person and balance 0 still passes.
TEST_F(BalanceCheck, ACardOfNoPersonPassesWhenThePassCostsNothing) {
    setParam(QStringLiteral("2. Turnike Urun Kodu"), QString());

    EXPECT_TRUE(decisions.BakiyeKontrol(2, QStringLiteral("1"), QStringLiteral("NOBODY")));

    EXPECT_EQ(lines, QStringList{"NOBODY nolu kart bakiye 0 Urun Fiyat: 0"});
    EXPECT_EQ(sent(QStringLiteral("SELECT SFIYAT1")),
              QStringList{"SELECT SFIYAT1 FROM STOK WHERE KODU=''"});
}

// The turnstile opens only when the pass was recorded.
TEST_F(BalanceCheck, AFailingPassStatementAnswersNoAndLeavesNothingRecorded) {
    // The pass procedure is replaced twice: once failing at once, once inserting a charge of 20
    // before it fails. In both cases the check answers false and logs a second line with the
    // server's error (8134 or a text saying zero). No positive charge is left, so the inserted
    // charge does not survive. There is no entry stamp and no UPDATE REZKISI.
    struct Case {
        const char* name;
        const char* procedure;
    };
    const Case cases[] = {
        {"fails at once", "DECLARE @X INT SET @X = 1/0"},
        {"fails after its charge",
         "INSERT INTO FOLYOISL (FOLYONO, BORC, NOTE) VALUES (4, 20, 'half a pass') "
         "DECLARE @X INT SET @X = 1/0"},
    };
    // With boxes hidden, a failed pass returns false instead of throwing Abort.
    hideErrorBoxes();
    for (const Case& c : cases) {
        replacePassProcedure(QString::fromUtf8(c.procedure));
        lines.clear();
        // Subtracting the array start from &c gives the case's index, so the cards are F0 and F1
        // and each case has its own card.
        const QString card = QStringLiteral("F") + QString::number(&c - cases);
        const int person = addCard(card, 50);

        EXPECT_FALSE(decisions.BakiyeKontrol(2, QStringLiteral("1"), card)) << c.name;

        ASSERT_EQ(lines.size(), 2) << c.name;
        EXPECT_EQ(lines[0], card + QStringLiteral(" nolu kart bakiye 50 Urun Fiyat: 20"));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2. Turnike : ") + card +
                                        QStringLiteral(" GEÇİŞ KAYDEDİLEMEDİ: ")))
            << qPrintable(lines[1]);
        EXPECT_TRUE(lines[1].contains(QStringLiteral("8134")) ||
                    lines[1].contains(QStringLiteral("zero"), Qt::CaseInsensitive))
            << qPrintable(lines[1]);
        EXPECT_EQ(charges(QStringLiteral("BORC>0")), 0) << c.name;
        EXPECT_EQ(personRow(person)[2], QVariant()) << c.name;
        EXPECT_EQ(sent(QStringLiteral("UPDATE REZKISI")), QStringList()) << c.name;
    }
    // The error log holds the server's text followed by the statement. F1 is the card of the
    // second case.
    EXPECT_TRUE(errorLog().contains(
        QStringLiteral("Divide by zero error encountered. EXEC SP_TURNIKE_KART_GECIS 2,1,'F1'")))
        << qPrintable(errorLog());
}

// With error boxes left on, the failed pass shows an "Error" box ending in the EXEC statement and
// throws Abort. Both log lines are written before the throw, and no entry stamp is set.
TEST_F(BalanceCheck, WithErrorBoxesTheFailedPassIsShownAndTheEventAbandoned) {
    replacePassProcedure(QStringLiteral("DECLARE @X INT SET @X = 1/0"));
    const int person = addCard(QStringLiteral("F9"), 50);

    EXPECT_THROW(decisions.BakiyeKontrol(2, QStringLiteral("1"), QStringLiteral("F9")), Abort);

    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2. Turnike : F9 GEÇİŞ KAYDEDİLEMEDİ: ")));
    ASSERT_FALSE(facility.ui.shown().isEmpty());
    EXPECT_EQ(facility.ui.shown().last().what, QStringLiteral("Error"));
    EXPECT_TRUE(facility.ui.shown().last().text.endsWith(
        QStringLiteral(" EXEC SP_TURNIKE_KART_GECIS 2,1,'F9','TRN','07','12'")));
    EXPECT_EQ(personRow(person)[2], QVariant());
}

// With barcode mode off, KartNoKontrol runs the same balance check. Its second line is the line
// for a pass that could not be recorded.
TEST_F(BalanceCheck, ThroughTheCardNumberDecisionAFailedPassIsNotCalledALowLimit) {
    setBarcodeMode(false);
    hideErrorBoxes();
    replacePassProcedure(QStringLiteral("DECLARE @X INT SET @X = 1/0"));
    addCard(QStringLiteral("F8"), 50);

    EXPECT_FALSE(decisions.KartNoKontrol(2, QStringLiteral("F8")));

    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("F8 nolu kart bakiye 50 Urun Fiyat: 20"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2. Turnike : F8 GEÇİŞ KAYDEDİLEMEDİ: ")));
}

// Turnstile 1 sells product YET at 20 under the adult parameter, and the card deposit is 50. The
// log lines show a fee of 70, which is 20 plus the deposit.
class ControllerBalanceCheck : public DecisionFixture {
protected:
    ControllerBalanceCheck() {
        installPassObjects(QStringLiteral("6"), QStringLiteral("4"));
        addProduct(QStringLiteral("YET"), 20, QStringLiteral("TL"));
        setParam(QStringLiteral("Yetişkin Turnike Urun Kodu"), QStringLiteral("YET"));
        Settings().CardDepositFee = 50;
    }
    int addCard(const QString& card, double credit, const QString& extraColumns = QString(),
                const QString& extraValues = QString()) {
        // KTIPI is always set to N'Yetişkin', and any extra columns follow it, so each card is of
        // the type its log line names.
        const int person = addPerson(
            RoomKno, card,
            QStringLiteral("KTIPI") +
                (extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns),
            QStringLiteral("N'Yetişkin'") +
                (extraValues.isEmpty() ? QString() : QStringLiteral(", ") + extraValues));
        if (credit != 0)
            addCredit(RoomKno, person, credit);
        return person;
    }
};

// Only "Giris" is tested against the fee of 70: a balance of 69 is refused with no EXEC, and 70
// passes. "Cikis" passes untested and stamps CO and COUTTARIHI. "GIRIS" and "giris" log nothing,
// yet they pass and are charged. Function and procedure both get the direction upper-cased and
// quoted. The UPDATEs omit ISNULL(CO,0)=0, and an exit sets CI=0.
TEST_F(ControllerBalanceCheck, TheDepositIsHeldBackOnEntryAndExitsAndCapitalsAreNotChecked) {
    struct Case {
        const char* card;
        const char* direction;
        double credit;
        bool passes;
        QStringList lines;
        int charges;
        // The order matches the SELECT at the end of the loop.
        QVariantList personAfter; //!< CI, CO, CITARIHI, COUTTARIHI
    };
    const QDateTime now = facility.home.now();
    const Case cases[] = {
        {"K1",
         "Giris",
         69,
         false,
         {"Ayşe Yılmaz <K1> nolu kart BAKİYE=#69#  Yetişkin ÜCRETİ=#70#",
          "!!! BAKİYESİ YETERSİZ !!!"},
         0,
         {false, false, QVariant(), QVariant()}},
        {"K2",
         "Giris",
         70,
         true,
         {"Ayşe Yılmaz <K2> nolu kart BAKİYE=#70#  Yetişkin ÜCRETİ=#70#"},
         1,
         {true, false, now, QVariant()}},
        {"K3", "Cikis", 0, true, {}, 0, {false, true, QVariant(), now}},
        // "GIRIS" is not "Giris": no line and no balance test, yet the procedure charges
        {"K4", "GIRIS", 0, true, {}, 1, {true, false, now, QVariant()}},
        {"K5", "giris", 0, true, {}, 1, {true, false, now, QVariant()}},
    };
    for (const Case& c : cases) {
        lines.clear();
        const QString card = QString::fromUtf8(c.card);
        const int person = addCard(card, c.credit);

        EXPECT_EQ(decisions.BakiyeKontrol2(1, QString::fromUtf8(c.direction), card), c.passes)
            << c.card;

        EXPECT_EQ(lines, c.lines) << c.card;
        EXPECT_EQ(
            count(QStringLiteral("FOLYOISL"),
                  QStringLiteral("BORC=20 AND NOTE=N'1. Turnike YET' AND ENO=N'%1'").arg(card)),
            c.charges)
            << c.card;
        EXPECT_EQ(facility
                      .query(QStringLiteral("SELECT CI, CO, CITARIHI, COUTTARIHI FROM REZKISI "
                                            "WHERE REZKISIID=%1")
                                 .arg(person))
                      .row(0),
                  c.personAfter)
            << c.card;
    }
    EXPECT_EQ(sent(QStringLiteral("SELECT DBO.")),
              (QStringList{"SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,'GIRIS','K1') AS A",
                           "SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,'GIRIS','K2') AS A",
                           "SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,'CIKIS','K3') AS A",
                           "SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,'GIRIS','K4') AS A",
                           "SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,'GIRIS','K5') AS A"}));
    EXPECT_EQ(sent(QStringLiteral("EXEC ")),
              (QStringList{"EXEC SP_TURNIKE_KART_GECIS 1,'GIRIS','K2','YET','07','12'",
                           "EXEC SP_TURNIKE_KART_GECIS 1,'CIKIS','K3','YET','07','12'",
                           "EXEC SP_TURNIKE_KART_GECIS 1,'GIRIS','K4','YET','07','12'",
                           "EXEC SP_TURNIKE_KART_GECIS 1,'GIRIS','K5','YET','07','12'"}));
    EXPECT_EQ(sent(QStringLiteral("UPDATE REZKISI")).value(1),
              QStringLiteral("UPDATE REZKISI SET CO=1,COUTTARIHI=GETDATE(),CI=0 WHERE ") +
                  RoomFilter + QStringLiteral("MKARTNO='K3'"));
    EXPECT_EQ(sent(QStringLiteral("UPDATE REZKISI")).value(0),
              QStringLiteral("UPDATE REZKISI SET CI=1,CITARIHI=GETDATE(),CO=0 WHERE ") +
                  RoomFilter + QStringLiteral("MKARTNO='K2'"));
}

// Three cards are tried. NOBODY is refused without a log line. I2, which entered at 09:30, is
// refused with a line naming that time. D2 has already left (CO=1) and holds 100: it passes, it is
// the only card charged 20, and its row returns to CI=1, CO=0.
TEST_F(ControllerBalanceCheck, UnknownCardsAndInstantCardsThatEnteredAreRefused) {
    addCard(QStringLiteral("I2"), 100, QStringLiteral("GIZLI, CITARIHI"),
            QStringLiteral("1, '2024-05-17 09:30:00'"));
    const int departed =
        addCard(QStringLiteral("D2"), 100, QStringLiteral("CO"), QStringLiteral("1"));

    EXPECT_FALSE(decisions.BakiyeKontrol2(1, QStringLiteral("Giris"), QStringLiteral("NOBODY")));
    EXPECT_FALSE(decisions.BakiyeKontrol2(1, QStringLiteral("Giris"), QStringLiteral("I2")));
    EXPECT_TRUE(decisions.BakiyeKontrol2(1, QStringLiteral("Giris"), QStringLiteral("D2")));

    EXPECT_EQ(lines,
              (QStringList{"I2 nolu kart BU ANLIK KART DAHA ÖNCEDEN GİRİŞ YAPMIŞ TEKRAR "
                           "GİRİŞ YAPAMAZ. Son Geçiş :09:30:00",
                           "Ayşe Yılmaz <D2> nolu kart BAKİYE=#100#  Yetişkin ÜCRETİ=#70#"}));
    EXPECT_EQ(count(QStringLiteral("FOLYOISL"), QStringLiteral("BORC=20")), 1);
    EXPECT_EQ(count(QStringLiteral("REZKISI"),
                    QStringLiteral("REZKISIID=%1 AND CI=1 AND CO=0").arg(departed)),
              1);
}

// The fixture creates TurnikeResGecis and two reservations. Reservation 300 (agency 5, DEVRETATIL
// 1) has OPSN1 and OPSN2 of 60. Reservation 301 has agency -1.
class UdpBalanceCheck : public DecisionFixture {
protected:
    UdpBalanceCheck() {
        EnsureTable(QStringLiteral("TurnikeResGecis"), QStringLiteral("ID"),
                    sql::passTableColumns());
        installPassObjects(QStringLiteral("8"), QStringLiteral("10"));
        run("INSERT INTO ACENTA (ACENTAID, DEVRETATIL) VALUES (5, 1)");
        run("INSERT INTO RES (KNO, DURUM, ODANO, ACENTAID) VALUES (300, 'I', '301', 5)");
        run("INSERT INTO RESOPS (KNO, OPSN1, OPSN2) VALUES (300, 60, 60)");
        run("INSERT INTO RES (KNO, DURUM, ODANO, ACENTAID) VALUES (301, 'I', '302', -1)");
    }
};

// The first card is refused with the insufficient-balance line. The second enters at turnstile 3
// and leaves at 4. The procedure gets an empty product ''. One TurnikeResGecis row records KNO
// 301, gates 3 and 4, and SURE 45.
TEST_F(UdpBalanceCheck, NoMinutesLeftRefusesAndAnEntryWithoutLimitOpensAnEntryRow) {
    const QString usedUp = QStringLiteral("0000000100000300");
    const QString unlimited = QStringLiteral("0000000100000301");

    EXPECT_FALSE(decisions.BakiyeKontrol3(3, QStringLiteral("1"), usedUp));
    EXPECT_TRUE(decisions.BakiyeKontrol3(3, QStringLiteral("1"), unlimited));
    // The clock moves 45 minutes, so that is the SURE expected in the row.
    facility.home.setNow(facility.home.now().addSecs(45 * 60));
    EXPECT_TRUE(decisions.BakiyeKontrol3(4, QStringLiteral("2"), unlimited));

    EXPECT_EQ(lines, QStringList{usedUp + QStringLiteral(" nolu kart BAKİYESİ YETERSİZ.")});
    EXPECT_EQ(sent(QStringLiteral("SELECT DBO.")),
              (QStringList{"SELECT DBO.FN_TURNIKE_KART_BAKIYE(3,'1','" + usedUp + "') AS A",
                           "SELECT DBO.FN_TURNIKE_KART_BAKIYE(3,'1','" + unlimited + "') AS A",
                           "SELECT DBO.FN_TURNIKE_KART_BAKIYE(4,'2','" + unlimited + "') AS A"}));
    EXPECT_EQ(sent(QStringLiteral("EXEC ")),
              (QStringList{"EXEC SP_TURNIKE_KART_GECIS 3,'1','" + unlimited + "','','07','12'",
                           "EXEC SP_TURNIKE_KART_GECIS 4,'2','" + unlimited + "','','07','12'"}));
    const db::Result entries = facility.query(
        QStringLiteral("SELECT KNO, GTURNIKEID, CTURNIKEID, SURE, KARTNO FROM TurnikeResGecis"));
    ASSERT_EQ(entries.rowCount(), 1);
    EXPECT_EQ(entries.row(0), (QVariantList{301, 3, 4, 45, unlimited}));
}

// The direction goes into the function call quoted, with its quote doubled. The result is an
// insufficient-balance line and no TurnikeResGecis row.
TEST_F(UdpBalanceCheck, ADirectionThatIsNoNumberIsRefusedByTheDatabase) {
    const QString card = QStringLiteral("0000000100000301");

    EXPECT_FALSE(decisions.BakiyeKontrol3(3, QStringLiteral("1'; --"), card));

    EXPECT_EQ(lines, QStringList{card + QStringLiteral(" nolu kart BAKİYESİ YETERSİZ.")});
    EXPECT_EQ(sent(QStringLiteral("SELECT DBO.")),
              QStringList{"SELECT DBO.FN_TURNIKE_KART_BAKIYE(3,'1''; --','" + card + "') AS A"});
    EXPECT_EQ(count(QStringLiteral("TurnikeResGecis")), 0);
}

// The cases show the default locale's decimal separator, no grouping (1000, 1234567,25), and the
// shortest form, so 0.1+0.2 prints 0,3. The checks are EXPECTs, which do not return early, so the
// default always goes back to C afterwards.
TEST(LogNumber, GeneralFormOfTheSystemsNumberFormat) {
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(LogNumber(12.5), QStringLiteral("12,5"));
    EXPECT_EQ(LogNumber(1000), QStringLiteral("1000"));
    EXPECT_EQ(LogNumber(1234567.25), QStringLiteral("1234567,25"));
    EXPECT_EQ(LogNumber(0.1 + 0.2), QStringLiteral("0,3"));
    EXPECT_EQ(LogNumber(-5), QStringLiteral("-5"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(LogNumber(12.5), QStringLiteral("12.5"));
}

} // namespace
