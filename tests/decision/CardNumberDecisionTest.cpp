// KartNoKontrol on a fresh facility: tickets, guest cards charged to the folio, and
// turnstile-room cards through the balance check, with the log lines, the statements and the
// rows written.
#include "DecisionFixture.h"

namespace {

// Each test starts from the fixture's fresh facility. The constructor adds a product for each card
// kind, so the product on a charge row shows which kind the decision chose.
class CardNumberDecision : public DecisionFixture {
protected:
    // Installs version 1 of the balance function and the pass procedure. It maps each card kind to
    // its own product code and price: OGR 5, PER 7, DPER 9, NRM 10. KON 3 is for the guest-code
    // case. EUR10 is priced in EUR, and the fixture adds a rate only for TL.
    CardNumberDecision() {
        installPassObjects(QStringLiteral("1"), QStringLiteral("1"));
        Settings().StudentCardPosCode = QStringLiteral("OGR");
        Settings().StaffCardPosCode = QStringLiteral("PER");
        Settings().OtherStaffCardPosCode = QStringLiteral("DPER");
        Settings().NormalCardPosCode = QStringLiteral("NRM");
        addProduct(QStringLiteral("OGR"), 5, QStringLiteral("TL"));
        addProduct(QStringLiteral("PER"), 7, QStringLiteral("TL"));
        addProduct(QStringLiteral("DPER"), 9, QStringLiteral("TL"));
        addProduct(QStringLiteral("NRM"), 10, QStringLiteral("TL"));
        addProduct(QStringLiteral("KON"), 3, QStringLiteral("TL"));
        addProduct(QStringLiteral("EUR10"), 10, QStringLiteral("EUR"));
    }

    //! The charge row posted for `card`, columns in the order of the posting.
    QVariantList chargeOf(const QString& card) {
        // The charge is found by its note text alone, so card numbers must differ between cases
        // for each lookup to hit one row.
        const db::Result rows = facility.query(
            QStringLiteral("SELECT TARIH, SAAT, KISINO, FOLYONO, ILKKNO, DEPT, GELIRGRUBU, "
                           "DOVIZTUTAR, DOVIZKODU, BORC, YETKILI, RECID, STOKID, ADET FROM "
                           "FOLYOISL WHERE NOTE=N'%1 nolu kartli gecis'")
                .arg(card));
        EXPECT_EQ(rows.rowCount(), 1) << qPrintable(card);
        // Returns an empty list when the count is wrong, so callers' ASSERT_EQ on size 14 fails
        // instead of indexing out of range.
        return rows.rowCount() == 1 ? rows.row(0) : QVariantList();
    }
    //! A guest of the in-house room 101 with `credit` on the folio.
    int addGuest(const QString& card, double credit, const QString& extraColumns = QString(),
                 const QString& extraValues = QString()) {
        // Rows are added to reservation 100 (room 101), and the credit goes in as a negative BORC
        // on that folio.
        const int person = addPerson(GuestKno, card, extraColumns, extraValues);
        addCredit(GuestKno, person, credit);
        return person;
    }
    //! The statements the decision itself sends (not the parameter and date reads).
    QStringList decisionStatements() const {
        // Keeps the ticket and person lookups (SELECT *), the balance sum and the empty insert
        // dataset (TOP 0), in the order they were sent.
        QStringList found;
        for (const QString& sql : facility.statements)
            if (sql.startsWith(QLatin1String("SELECT * FROM ")) ||
                sql.startsWith(QLatin1String("SELECT ISNULL(SUM(")) ||
                sql.startsWith(QLatin1String("SELECT TOP 0 ")))
                found << sql;
        return found;
    }
};

TEST_F(CardNumberDecision, ATicketAdmitsOnceAndAUsedTicketIsThenAnUnknownCard) {
    // An unused ticket: GECTI 0.
    run("INSERT INTO ADSSATIR_BARKOD (BARKOD, GECTI) VALUES ('T-100', 0)");

    EXPECT_TRUE(decisions.KartNoKontrol(2, QStringLiteral("T-100")));
    // The second call fails because the ticket lookup only matches rows whose GECTI is still 0.
    EXPECT_FALSE(decisions.KartNoKontrol(2, QStringLiteral("T-100")));

    EXPECT_EQ(lines, (QStringList{"2. Turnike : T-100 ADSSATIR_BARKOD",
                                  "2. Turnike : T-100 KART TANIMLI DEGIL"}));
    const db::Result ticket =
        facility.query(QStringLiteral("SELECT GECTI, GECISSAATI FROM ADSSATIR_BARKOD"));
    // The admitted pass set GECTI and stamped GECISSAATI with the pinned clock.
    EXPECT_TRUE(ticket.value(0, 0).toBool());
    EXPECT_EQ(ticket.value(0, 1).toDateTime(), facility.home.now());
    // Both calls ran the identical ticket lookup; the ticket was not re-read by any other query.
    EXPECT_EQ(sent(QStringLiteral("SELECT * FROM ADSSATIR_BARKOD")),
              QStringList(2, "SELECT * FROM ADSSATIR_BARKOD WHERE ISNULL(GECTI,0)=0 AND "
                             "BARKOD='T-100'"));
    // A ticket admits without posting anything to a folio.
    EXPECT_EQ(count(QStringLiteral("FOLYOISL")), 0);
}

TEST_F(CardNumberDecision, ADepartedGuestOfAnInHouseRoomIsChargedToTheFolio) {
    // CO=1 marks this person as departed. The guest lookup below filters only on KNO IN CIN, so
    // the person is still found.
    const int person =
        addGuest(QStringLiteral("5551"), 30, QStringLiteral("CO"), QStringLiteral("1"));

    EXPECT_TRUE(decisions.KartNoKontrol(3, QStringLiteral("5551")));

    EXPECT_EQ(lines, QStringList{"3. Turnike : 5551   FOLYOISL YE YAZ"});
    // The order shows the path: ticket first, then the guest, then the product, then the folio
    // balance, and finally an empty FOLYOISL dataset to append the charge to.
    EXPECT_EQ(
        decisionStatements(),
        (QStringList{"SELECT * FROM ADSSATIR_BARKOD WHERE ISNULL(GECTI,0)=0 AND BARKOD='5551'",
                     "SELECT * FROM REZKISI WHERE KNO IN(SELECT KNO FROM CIN) AND MKARTNO='5551'",
                     "SELECT * FROM STOK WHERE KODU='NRM'",
                     QStringLiteral("SELECT ISNULL(SUM(BORC*-1),0) FROM FOLYOISL WHERE RECID=%1")
                         .arg(person),
                     "SELECT TOP 0 * FROM FOLYOISL"}));
    const QVariantList charge = chargeOf(QStringLiteral("5551"));
    ASSERT_EQ(charge.size(), 14);
    // Date from PTARIH; time on the 1899-12-30 day base.
    EXPECT_EQ(charge[0].toDateTime(), QDateTime(QDate(2024, 5, 17), QTime(0, 0)));
    EXPECT_EQ(charge[1].toDateTime(), QDateTime(QDate(1899, 12, 30), QTime(14, 0)));
    // KISINO is the person's SIRA, which addPerson always sets to 2.
    EXPECT_EQ(charge[2].toInt(), 2);
    EXPECT_EQ(charge[3].toInt(), GuestKno);
    EXPECT_EQ(charge[4].toInt(), GuestKno);
    EXPECT_EQ(charge[5].toString(), QStringLiteral("07"));
    EXPECT_EQ(charge[6].toString(), QStringLiteral("12"));
    // 10 TL at the TL rate of 1 gives a foreign amount of 10 and a debit of 10.
    EXPECT_DOUBLE_EQ(charge[7].toDouble(), 10);
    EXPECT_EQ(charge[8].toString(), QStringLiteral("TL"));
    EXPECT_DOUBLE_EQ(charge[9].toDouble(), 10);
    // YETKILI comes from FSDM->User set in the fixture.
    EXPECT_EQ(charge[10].toString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(charge[11].toInt(), person);
    EXPECT_EQ(charge[12].toInt(), productId(QStringLiteral("NRM")));
    EXPECT_DOUBLE_EQ(charge[13].toDouble(), 1);
}

// With student prefix 99 and staff prefix 97: 9901 gets OGR, 9703 gets DPER, 1204 falls through to
// NRM, and 9802 is expected to get PER.
TEST_F(CardNumberDecision, TheCardKindChoosesTheProductAndTheStaffKindsTakeEachOthersCode) {
    struct Case {
        const char* guestCode;
        const char* studentPrefix;
        const char* staffPrefix;
        const char* card;
        const char* product;
    };
    const Case cases[] = {
        {"", "99", "97", "9901", "OGR"},
        {"", "99", "97", "9802", "PER"},  // other staff: "Personel Kart POS Urun Kodu"
        {"", "99", "97", "9703", "DPER"}, // staff: "Diger Personel Kart POS Urun Kodu"
        {"", "99", "97", "1204", "NRM"},
        {"KON", "99", "97", "9905", "KON"}, // a staying guest's code applies to every card
        {"", "", "97", "9806", "OGR"},      // an empty prefix matches every card
        {"", "99", "", "1207", "DPER"},
        {"", "99", "97", "0997", "NRM"}, // a prefix counts only at the start
    };
    for (const Case& c : cases) {
        // Settings are overwritten per case, so the cases do not depend on each other's values.
        Settings().GuestCardPosCode = QString::fromUtf8(c.guestCode);
        Settings().StudentCardPrefix = QString::fromUtf8(c.studentPrefix);
        Settings().StaffCardPrefix = QString::fromUtf8(c.staffPrefix);
        const QString card = QString::fromUtf8(c.card);
        // A credit of 100 covers every product price here, so each case must pass.
        addGuest(card, 100);

        EXPECT_TRUE(decisions.KartNoKontrol(1, card)) << c.card;

        const QVariantList charge = chargeOf(card);
        ASSERT_EQ(charge.size(), 14);
        EXPECT_EQ(charge[12].toInt(), productId(QString::fromUtf8(c.product))) << c.card;
    }
}

// Balance is the folio credit. It must be at least the price; equality passes.
TEST_F(CardNumberDecision, TheBalanceMustReachThePriceOfTheProduct) {
    struct Case {
        const char* card;
        const char* productCode;
        double credit;
        bool passes;
        double foreignAmount; //!< of the charge row, when it passes
        double debit;
    };
    // YOK is not in STOK, so the price is 0: credit 0 passes (0 ≥ 0), while a debt of 5 fails.
    const Case cases[] = {
        {"2001", "NRM", 10, true, 10, 10},   // balance equal to the price
        {"2002", "NRM", 9.99, false, 0, 0},  // a cent short
        {"2003", "YOK", 0, true, 0, 0},      // no such product: price 0
        {"2004", "YOK", -5, false, 0, 0},    // no product, a debt on the folio
        {"2005", "EUR10", 100, true, 10, 0}, // no EUR rate on the working date
    };
    for (const Case& c : cases) {
        // Lines accumulate across cases, so they are cleared before each one.
        lines.clear();
        // Cards 2001–2005 fall to the normal card kind, so the normal code selects each case's
        // product.
        Settings().NormalCardPosCode = QString::fromUtf8(c.productCode);
        const QString card = QString::fromUtf8(c.card);
        addGuest(card, c.credit);

        EXPECT_EQ(decisions.KartNoKontrol(1, card), c.passes) << c.card;

        EXPECT_EQ(lines, QStringList{QStringLiteral("1. Turnike : ") + card +
                                     (c.passes ? QStringLiteral("   FOLYOISL YE YAZ")
                                               : QStringLiteral(" KARTIN BAKİYESİ YETERSİZ"))})
            << c.card;
        if (!c.passes) {
            // The check counts only rows with this card's note, since the credit rows from
            // addGuest are also in FOLYOISL.
            EXPECT_EQ(count(QStringLiteral("FOLYOISL"),
                            QStringLiteral("NOTE=N'%1 nolu kartli gecis'").arg(card)),
                      0);
            continue;
        }
        const QVariantList charge = chargeOf(card);
        ASSERT_EQ(charge.size(), 14);
        EXPECT_DOUBLE_EQ(charge[7].toDouble(), c.foreignAmount) << c.card;
        EXPECT_DOUBLE_EQ(charge[9].toDouble(), c.debit) << c.card;
    }
}

TEST_F(CardNumberDecision, CardsOfCheckedOutReservationsAndStrangersAreNotOnFile) {
    // Reservation 200 has status 'O', and its holder is expected not to be found.
    addPerson(DepartedKno, QStringLiteral("3001"));

    EXPECT_FALSE(decisions.KartNoKontrol(4, QStringLiteral("3001")));
    EXPECT_FALSE(decisions.KartNoKontrol(4, QStringLiteral("9999")));

    EXPECT_EQ(lines, (QStringList{"4. Turnike : 3001 KART TANIMLI DEGIL",
                                  "4. Turnike : 9999 KART TANIMLI DEGIL"}));
    EXPECT_EQ(count(QStringLiteral("FOLYOISL")), 0);
}

// The turnstile opens only when the pass was recorded.
TEST_F(CardNumberDecision, AChargeThatCannotBeWrittenAnswersNo) {
    // Sets the Error Handling section's show-error-messages parameter to 0 before the write is
    // made to fail.
    WriteParam(QStringLiteral("Error Handling"), QStringLiteral("Error Mesajlarini Goster"),
               QStringLiteral("0"));
    // A department code longer than the charge row can take makes posting the charge fail.
    Settings().TurnstileDepartmentCode = QStringLiteral("TOO-LONG-FOR-DEPT");
    addGuest(QStringLiteral("5552"), 30);

    EXPECT_FALSE(decisions.KartNoKontrol(3, QStringLiteral("5552")));

    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("3. Turnike : 5552 GEÇİŞ KAYDEDİLEMEDİ: ")))
        << qPrintable(lines[0]);
    // BORC>0 counts only charges; the guest's credit row has a negative BORC.
    EXPECT_EQ(count(QStringLiteral("FOLYOISL"), QStringLiteral("BORC>0")), 0);

    // the shared datasets are usable again for the next card
    Settings().TurnstileDepartmentCode = QStringLiteral("07");
    EXPECT_TRUE(decisions.KartNoKontrol(3, QStringLiteral("5552")));
    EXPECT_EQ(lines.value(1), QStringLiteral("3. Turnike : 5552   FOLYOISL YE YAZ"));
    EXPECT_EQ(count(QStringLiteral("FOLYOISL"), QStringLiteral("BORC>0")), 1);
}

// Room-card mode: barcode lookups off, and turnstile 1 sells TRN, priced 20 by the fixture.
class RoomCardMode : public CardNumberDecision {
protected:
    RoomCardMode() {
        setBarcodeMode(false);
        setParam(QStringLiteral("1. Turnike Urun Kodu"), QStringLiteral("TRN"));
    }
};

TEST_F(RoomCardMode, APrepaidCardPassesThroughTheBalanceCheckAndIsStampedAsEntered) {
    // A holder of the turnstile room reservation (4) with 50 on its folio.
    const int person = addPerson(RoomKno, QStringLiteral("R1"));
    addCredit(RoomKno, person, 50);

    EXPECT_TRUE(decisions.KartNoKontrol(1, QStringLiteral("R1")));

    // The decision first logs the balance against the price (50 vs 20), then the pass line.
    EXPECT_EQ(lines, (QStringList{"R1 nolu kart bakiye 50 Urun Fiyat: 20",
                                  "1. Turnike : R1 BAKIYE KONTROL"}));
    // The holder lookup uses TurnstileRoomKno and skips departed holders (CO=0).
    EXPECT_EQ(sent(QStringLiteral("SELECT * FROM REZKISI")),
              QStringList{"SELECT * FROM REZKISI WHERE KNO=4 AND ISNULL(CO,0)=0 AND MKARTNO='R1'"});
    EXPECT_EQ(sent(QStringLiteral("SELECT DBO.")),
              QStringList{"SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,1,'R1') AS A"});
    // The charge goes to folio 4 with a note naming the turnstile and product, debiting the price
    // 20.
    EXPECT_EQ(count(QStringLiteral("FOLYOISL"),
                    QStringLiteral("FOLYONO=4 AND BORC=20 AND NOTE=N'1. Turnike TRN' AND RECID=%1")
                        .arg(person)),
              1);
    const db::Result row = facility.query(
        QStringLiteral("SELECT CI, CO, CITARIHI, COUTTARIHI FROM REZKISI WHERE REZKISIID=%1")
            .arg(person));
    // The pass marks the holder as checked in and stamps CITARIHI with the pinned clock, while CO
    // and COUTTARIHI are left untouched.
    EXPECT_TRUE(row.value(0, 0).toBool());
    EXPECT_FALSE(row.value(0, 1).toBool());
    EXPECT_EQ(row.value(0, 2).toDateTime(), facility.home.now());
    EXPECT_TRUE(row.value(0, 3).isNull());
}

TEST_F(RoomCardMode, ALowBalanceIsRefusedAfterTheCheckHasLoggedWhy) {
    const int person = addPerson(RoomKno, QStringLiteral("R2"));
    addCredit(RoomKno, person, 10);
    // Product codes are per turnstile, so turnstile 5 needs its own TRN setting.
    setParam(QStringLiteral("5. Turnike Urun Kodu"), QStringLiteral("TRN"));

    EXPECT_FALSE(decisions.KartNoKontrol(5, QStringLiteral("R2")));

    // A balance of 10 is below the price of 20. Three lines are logged, and nothing is charged or
    // stamped.
    EXPECT_EQ(lines,
              (QStringList{"R2 nolu kart bakiye 10 Urun Fiyat: 20",
                           "R2 nolu kart BAKİYESİ YETERSİZ.", "5. Turnike : R2 LIMIT YETERSIZ"}));
    EXPECT_EQ(count(QStringLiteral("FOLYOISL"), QStringLiteral("BORC>0")), 0);
    EXPECT_EQ(count(QStringLiteral("REZKISI"), QStringLiteral("CITARIHI IS NOT NULL")), 0);
}

TEST_F(RoomCardMode, EveryValueOtherThanOneSelectsItAndADepartedHolderIsNotFound) {
    // Departed (CO=1), so the room lookup with ISNULL(CO,0)=0 misses this holder.
    addPerson(RoomKno, QStringLiteral("R3"), QStringLiteral("CO"), QStringLiteral("1"));
    run("INSERT INTO ADSSATIR_BARKOD (BARKOD, GECTI) VALUES ('R3', 0)");
    // Only the exact value "1" turns barcode mode on; "0", empty, "EVET" and " 1" with a leading
    // space all leave room-card mode.
    for (const char* value : {"0", "", "EVET", " 1"}) {
        lines.clear();
        setParam(QStringLiteral("Barkodlu Gecis Devrede"), QString::fromUtf8(value));

        EXPECT_FALSE(decisions.KartNoKontrol(1, QStringLiteral("R3"))) << value;

        EXPECT_EQ(lines, QStringList{"1. Turnike : R3 KART TANIMLI DEGIL"}) << value;
    }
    // In room-card mode the R3 ticket is never consumed.
    EXPECT_EQ(count(QStringLiteral("ADSSATIR_BARKOD"), QStringLiteral("GECTI=1")), 0);
}

TEST_F(RoomCardMode, WithoutATurnstileRoomReservationNoCardIsOnFile) {
    addPerson(RoomKno, QStringLiteral("R4"));
    for (const char* kno : {"", "4 OR 1=1"}) {
        Settings().TurnstileRoomKno = QString::fromUtf8(kno);
        lines.clear();

        EXPECT_FALSE(decisions.KartNoKontrol(1, QStringLiteral("R4")));

        EXPECT_EQ(lines, QStringList{"1. Turnike : R4 KART TANIMLI DEGIL"});
    }
    EXPECT_EQ(sent(QStringLiteral("SELECT * FROM REZKISI")), QStringList());
}

// Hostile card numbers are literals: no statement changes, nothing matches, nothing is written.
TEST_F(CardNumberDecision, AHostileCardNumberIsJustAnUnknownCard) {
    // The same number 5551 is on file as a guest, as a room holder and as an unused ticket. Any
    // reading that let a crafted string reach these rows would show up in the counts at the end.
    addGuest(QStringLiteral("5551"), 100);
    addPerson(RoomKno, QStringLiteral("5551"));
    run("INSERT INTO ADSSATIR_BARKOD (BARKOD, GECTI) VALUES ('5551', 0)");
    setParam(QStringLiteral("1. Turnike Urun Kodu"), QStringLiteral("TRN"));
    const QStringList hostile = {
        "1' OR '1'='1",
        "5551'--",
        "5551'; DELETE FROM FOLYOISL; --",
        "5551' /*",
        "' OR MKARTNO LIKE '%",
        "5551;",
        "\"5551\"",
    };
    // Each crafted string is tried in both modes, which send different holder queries.
    for (bool barcodes : {true, false}) {
        setBarcodeMode(barcodes);
        for (const QString& card : hostile) {
            lines.clear();
            QString quoted = card;
            // The expected form inside the literal: each single quote doubled.
            quoted.replace(QLatin1Char('\''), QLatin1String("''"));

            EXPECT_FALSE(decisions.KartNoKontrol(1, card)) << qPrintable(card);

            EXPECT_EQ(lines, QStringList{QStringLiteral("1. Turnike : ") + card +
                                         QStringLiteral(" KART TANIMLI DEGIL")})
                << qPrintable(card);
            // The card number appears only as the quoted MKARTNO literal at the end of the holder
            // query.
            EXPECT_TRUE(sent(QStringLiteral("SELECT * FROM REZKISI"))
                            .last()
                            .endsWith(QStringLiteral("MKARTNO='") + quoted + QLatin1Char('\'')))
                << qPrintable(card);
        }
    }
    // The one row is the guest's credit from addGuest; no charge was added.
    EXPECT_EQ(count(QStringLiteral("FOLYOISL")), 1);
    EXPECT_EQ(count(QStringLiteral("ADSSATIR_BARKOD"), QStringLiteral("ISNULL(GECTI,0)=0")), 1);
    EXPECT_EQ(count(QStringLiteral("REZKISI"), QStringLiteral("CITARIHI IS NULL")), 2);
    // Only progress displays were shown, so no crafted string raised a message box.
    for (const HeadlessUiHost::Shown& shown : facility.ui.shown())
        EXPECT_EQ(shown.what, QStringLiteral("Progress")) << qPrintable(shown.text);
}

} // namespace
