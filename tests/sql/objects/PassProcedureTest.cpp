// SP_TURNIKE_KART_GECIS: charges of prepaid turnstile cards (versions 1 and 4) and the
// entries and exits of time-limited guests (version 10).
#include "FacilityObjects.h"

#include <ostream>

namespace {

// Every charge and timed test installs its version under this one name.
const QString Procedure = QStringLiteral("SP_TURNIKE_KART_GECIS");

//! Persons of the turnstile reservation and the product of the pass.
class TurnstileCharge : public FacilityObjects {
protected:
    // The turnstile room reservation, a 10-minute re-entry window, and product HAVUZ at 15 TL.
    // C100 is plain, C200 has GIZLI 1 and left 5 minutes ago, C300 has CO 1, C400 left exactly 10
    // minutes ago, and C500 left 11 minutes ago.
    TurnstileCharge() {
        addTurnstileRoom();
        setReentryWindow(QStringLiteral("10"));
        run("INSERT INTO STOK (KODU, SFIYAT1, SDOVIZ) VALUES ('HAVUZ', 15, 'TL')");
        addTurnstilePerson(QStringLiteral("C100"));
        addTurnstilePerson(QStringLiteral("C200"), QStringLiteral("GIZLI, COUTTARIHI"),
                           QStringLiteral("1, ") + minutesAgo(5));
        addTurnstilePerson(QStringLiteral("C300"), QStringLiteral("CO"), QStringLiteral("1"));
        addTurnstilePerson(QStringLiteral("C400"), QStringLiteral("COUTTARIHI"), minutesAgo(10));
        addTurnstilePerson(QStringLiteral("C500"), QStringLiteral("COUTTARIHI"), minutesAgo(11));
    }

    // Answers a null QVariant when no person has the card.
    QVariant personOf(const QString& card) {
        return scalar(QStringLiteral("SELECT REZKISIID FROM REZKISI WHERE MKARTNO='") + card +
                      QLatin1Char('\''));
    }
    // Counts every folio row, because the fixture seeds none.
    int charges() { return scalar("SELECT COUNT(*) FROM FOLYOISL").toInt(); }
};

// One row of the parameter table. Version and direction are spliced unquoted into the EXEC, so
// version 4's direction carries its own quotes, as in "'GIRIS'".
struct ChargeCase {
    const char* what;
    const char* version;
    const char* direction;
    const char* card;
    const char* product;
    QVariant price;   //!< BORC and DOVIZTUTAR
    bool withPerson;  //!< RECID is the card's person, else NULL
    const char* note; //!< after "3. Turnike "
};

// Lets googletest print the case's description instead of its raw bytes.
void PrintTo(const ChargeCase& c, std::ostream* out) {
    *out << c.what;
}

class ChargeOfAnEntry : public TurnstileCharge, public ::testing::WithParamInterface<ChargeCase> {};

// The EXEC passes turnstile 3, the direction, the card, the product, department 'SPA' and revenue
// group 'HVZ'. The single folio row must go to TurnstileKno, with TARIH at midnight of the working
// date and SAAT at the pinned clock.
TEST_P(ChargeOfAnEntry, PostsOneRowOnTheTurnstileFolio) {
    const ChargeCase& c = GetParam();
    const QString version = QLatin1String(c.version);
    installProcedure(Procedure, version, sql::passProcedure(version));
    run(QStringLiteral("EXEC SP_TURNIKE_KART_GECIS 3,%1,'%2','%3','SPA','HVZ'")
            .arg(QLatin1String(c.direction), QLatin1String(c.card), QLatin1String(c.product)));

    const db::Result row =
        db().query("SELECT FOLYONO, ILKKNO, DEPT, GELIRGRUBU, TARIH, SAAT, BORC, DOVIZTUTAR, "
                   "DOVIZKODU, RECID, ENO, NOTE FROM FOLYOISL");
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, 0).toInt(), TurnstileKno);
    EXPECT_EQ(row.value(0, 1).toInt(), TurnstileKno);
    EXPECT_EQ(row.value(0, 2).toString(), QStringLiteral("SPA"));
    EXPECT_EQ(row.value(0, 3).toString(), QStringLiteral("HVZ"));
    EXPECT_EQ(row.value(0, 4).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(row.value(0, 5).toDateTime(), now);
    // An unknown product leaves price, foreign amount and currency all NULL rather than zero.
    if (c.price.isNull()) {
        EXPECT_TRUE(row.value(0, 6).isNull());
        EXPECT_TRUE(row.value(0, 7).isNull());
        EXPECT_TRUE(row.value(0, 8).isNull());
    } else {
        EXPECT_EQ(row.value(0, 6).toDouble(), c.price.toDouble());
        EXPECT_EQ(row.value(0, 7).toDouble(), c.price.toDouble());
        EXPECT_EQ(row.value(0, 8).toString(), QStringLiteral("TL"));
    }
    if (c.withPerson)
        EXPECT_EQ(row.value(0, 9).toInt(), personOf(QLatin1String(c.card)).toInt());
    else
        EXPECT_TRUE(row.value(0, 9).isNull());
    EXPECT_EQ(row.value(0, 10).toString(), QLatin1String(c.card));
    // The note starts with the turnstile number passed as the first argument.
    EXPECT_EQ(row.value(0, 11).toString(), QStringLiteral("3. Turnike ") + QLatin1String(c.note));
}

// C400 at exactly the 10-minute window re-enters free, while C500 at 11 minutes pays the full 15.
// C200 is both an instant card and within the window, and the instant note is the one expected.
// Version 1 drops the person of a checked-out card, and version 4 keeps it.
INSTANTIATE_TEST_SUITE_P(
    Versions1And4, ChargeOfAnEntry,
    ::testing::Values(
        ChargeCase{"v1 full price", "1", "1", "C100", "HAVUZ", 15.0, true, "HAVUZ"},
        ChargeCase{"v1 instant card re-entering: instant wins", "1", "1", "C200", "HAVUZ", 0.0,
                   true, "HAVUZ ANLIK GECIS"},
        ChargeCase{"v1 left 10 minutes ago", "1", "1", "C400", "HAVUZ", 0.0, true,
                   "HAVUZ TEKRAR GECIS"},
        ChargeCase{"v1 left 11 minutes ago", "1", "1", "C500", "HAVUZ", 15.0, true, "HAVUZ"},
        ChargeCase{"v1 checked out: no person", "1", "1", "C300", "HAVUZ", 15.0, false, "HAVUZ"},
        ChargeCase{"v1 unknown product", "1", "1", "C100", "YOK", QVariant(), true, "YOK"},
        ChargeCase{"v4 full price", "4", "'GIRIS'", "C100", "HAVUZ", 15.0, true, "HAVUZ"},
        ChargeCase{"v4 checked out: still the person", "4", "'GIRIS'", "C300", "HAVUZ", 15.0, true,
                   "HAVUZ"},
        ChargeCase{"v4 instant card", "4", "'GIRIS'", "C200", "HAVUZ", 0.0, true,
                   "HAVUZ ANLIK GECIS"},
        ChargeCase{"v4 re-entry", "4", "'GIRIS'", "C400", "HAVUZ", 0.0, true,
                   "HAVUZ TEKRAR GECIS"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Unlike a paid pass of an unknown product, which leaves BORC NULL, a free pass of an unknown
// product is priced 0.
TEST_F(TurnstileCharge, AFreePassOfAnUnknownProductIsPricedZero) {
    installProcedure(Procedure, QStringLiteral("1"), sql::passProcedure(QStringLiteral("1")));
    run("EXEC SP_TURNIKE_KART_GECIS 3,1,'C200','YOK','SPA','HVZ'");
    EXPECT_EQ(scalar("SELECT BORC FROM FOLYOISL").toDouble(), 0);
    EXPECT_EQ(scalar("SELECT NOTE FROM FOLYOISL").toString(),
              QStringLiteral("3. Turnike YOK ANLIK GECIS"));
}

// Version 1 takes numeric directions and version 4 text ones. None of these is an entry, so no row
// is posted.
TEST_F(TurnstileCharge, OnlyAnEntryIsCharged) {
    const struct {
        const char* version;
        const char* notEntries[3];
    } versions[] = {{"1", {"0", "2", "NULL"}}, {"4", {"'CIKIS'", "''", "NULL"}}};
    for (const auto& v : versions) {
        const QString version = QLatin1String(v.version);
        installProcedure(Procedure, version, sql::passProcedure(version));
        for (const char* direction : v.notEntries)
            run(QStringLiteral("EXEC SP_TURNIKE_KART_GECIS 3,%1,'C100','HAVUZ','SPA','HVZ'")
                    .arg(QLatin1String(direction)));
        EXPECT_EQ(charges(), 0) << "version " << v.version;
        // The procedure is dropped so the next version can be created under the same name.
        run("DROP PROCEDURE [dbo].[SP_TURNIKE_KART_GECIS]");
    }
}

// A credit of BORC -40 plus two charges of 15 sums to -10, and the function is expected to answer
// 10 for the card.
TEST_F(TurnstileCharge, AChargeLowersTheBalanceTheFunctionAnswers) {
    installProcedure(Procedure, QStringLiteral("1"), sql::passProcedure(QStringLiteral("1")));
    installFunction(QStringLiteral("FN_TURNIKE_KART_BAKIYE"), QStringLiteral("1"),
                    sql::cardBalanceFunction(QStringLiteral("1")));
    run(QStringLiteral("INSERT INTO FOLYOISL (FOLYONO, RECID, BORC) VALUES (%1, %2, -40)")
            .arg(TurnstileKno)
            .arg(personOf(QStringLiteral("C100")).toInt()));
    run("EXEC SP_TURNIKE_KART_GECIS 3,1,'C100','HAVUZ','SPA','HVZ'");
    run("EXEC SP_TURNIKE_KART_GECIS 3,1,'C100','HAVUZ','SPA','HVZ'");
    EXPECT_EQ(scalar("SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,1,'C100') AS A").toDouble(), 10);
}

//! Time-limited guests of version 10 and the two timed-guest tables.
class TimedPass : public FacilityObjects {
protected:
    // Same seed as the day close, except that 12345679 is checked in ('I') here.
    TimedPass() {
        createTable(QStringLiteral("TurnikeResGecis"), sql::passTableColumns());
        run("INSERT INTO ACENTA (ACENTAID, DEVRETATIL) VALUES (10, 0), (11, 1)");
        run("INSERT INTO RES (KNO, DURUM, ACENTAID, SHARENO) VALUES "
            "(12345678, 'I', 11, NULL), (12345679, 'I', 10, 0), (22222222, 'I', 11, 12345678)");
        run("INSERT INTO RESOPS (KNO, OPSN1, OPSN2) VALUES "
            "(12345678, 600, 550), (12345679, 600, 100), (22222222, 100, 20)");
        installProcedure(Procedure, QStringLiteral("10"), sql::passProcedure(QStringLiteral("10")));
    }

    // Direction 1 is an entry and 2 an exit in these tests. Product, department and revenue group
    // are passed empty.
    void pass(int turnstile, int direction, const char* card) {
        run(QStringLiteral("EXEC SP_TURNIKE_KART_GECIS %1,%2,'%3','','',''")
                .arg(turnstile)
                .arg(direction)
                .arg(QLatin1String(card)));
    }
    int usedMinutes(int kno) {
        return scalar(QStringLiteral("SELECT OPSN2 FROM RESOPS WHERE KNO=%1").arg(kno)).toInt();
    }
    db::Result entries() {
        return db().query("SELECT KNO, REZKISIID, GIRIS, GTURNIKEID, CTURNIKEID, CIKIS, KARTNO, "
                          "SURE FROM TurnikeResGecis ORDER BY ID");
    }
};

// The entry opens a row with no person, no exit and SURE 0. Moving the pinned clock 45 minutes
// ahead and leaving at turnstile 6 fills CTURNIKEID and CIKIS and books 550 + 45 = 595.
TEST_F(TimedPass, AnEntryOpensARowAndTheExitClosesItAndBooksTheMinutes) {
    pass(5, 1, "0012345678");
    db::Result open = entries();
    ASSERT_EQ(open.rowCount(), 1);
    EXPECT_EQ(open.value(0, 0).toInt(), 12345678);
    EXPECT_TRUE(open.value(0, 1).isNull());
    EXPECT_EQ(open.value(0, 2).toDateTime(), now);
    EXPECT_EQ(open.value(0, 3).toInt(), 5);
    EXPECT_TRUE(open.value(0, 4).isNull());
    EXPECT_TRUE(open.value(0, 5).isNull());
    EXPECT_EQ(open.value(0, 6).toString(), QStringLiteral("0012345678"));
    EXPECT_EQ(open.value(0, 7).toInt(), 0);

    const QDateTime entry = now;
    now = now.addSecs(45 * 60);
    pass(6, 2, "0012345678");
    db::Result closed = entries();
    ASSERT_EQ(closed.rowCount(), 1);
    EXPECT_EQ(closed.value(0, 2).toDateTime(), entry);
    EXPECT_EQ(closed.value(0, 3).toInt(), 5);
    EXPECT_EQ(closed.value(0, 4).toInt(), 6);
    EXPECT_EQ(closed.value(0, 5).toDateTime(), now);
    EXPECT_EQ(closed.value(0, 7).toInt(), 45);
    EXPECT_EQ(usedMinutes(12345678), 595);
}

// The sharer 12345678 gets the 45 minutes, while the row still records 22222222.
TEST_F(TimedPass, MinutesOfASharedAllowanceGoToTheSharer) {
    pass(5, 1, "0022222222");
    now = now.addSecs(45 * 60);
    pass(5, 2, "0022222222");
    EXPECT_EQ(usedMinutes(12345678), 595);
    EXPECT_EQ(usedMinutes(22222222), 20);
    EXPECT_EQ(entries().value(0, 0).toInt(), 22222222) << "the entry keeps its own reservation";
}

// The agency without limit books as well: 100 + 30 = 130.
TEST_F(TimedPass, AnAgencyWithoutLimitIsRecordedAndBookedToo) {
    pass(5, 1, "0012345679");
    now = now.addSecs(30 * 60);
    pass(5, 2, "0012345679");
    EXPECT_EQ(entries().value(0, 7).toInt(), 30);
    EXPECT_EQ(usedMinutes(12345679), 130);
}

// Entries at 10:00 and 10:10 and an exit at 10:30. Only the older entry closes, with 30 minutes
// (550 + 30 = 580), and the newer one stays open with SURE 0.
TEST_F(TimedPass, OneExitClosesOneOfTwoOpenEntries) {
    pass(5, 1, "0012345678");
    now = now.addSecs(10 * 60);
    pass(5, 1, "0012345678");
    now = now.addSecs(20 * 60);
    pass(6, 2, "0012345678");
    const db::Result rows = entries();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.value(0, 7).toInt(), 30) << "the older entry is closed";
    EXPECT_FALSE(rows.value(0, 5).isNull());
    EXPECT_TRUE(rows.value(1, 5).isNull());
    EXPECT_EQ(rows.value(1, 7).toInt(), 0);
    EXPECT_EQ(usedMinutes(12345678), 580);
}

// The entry dated 4 March is not an open entry of 5 March, so the exit after midnight books
// nothing. 12345679 leaves without any entry and also keeps its 100.
TEST_F(TimedPass, AnExitWithoutAnOpenEntryOfTodayClosesAndBooksNothing) {
    now = QDateTime(QDate(2024, 3, 4), QTime(23, 30));
    pass(5, 1, "0012345678");
    now = QDateTime(QDate(2024, 3, 5), QTime(0, 15));
    pass(6, 2, "0012345678");
    pass(6, 2, "0012345679");
    EXPECT_EQ(usedMinutes(12345678), 550);
    EXPECT_EQ(usedMinutes(12345679), 100);
    EXPECT_TRUE(entries().value(0, 5).isNull()) << "yesterday's entry is left to the day close";
}

// The row is kept with a NULL KNO and 15 minutes. RESOPS still sums to 550 + 100 + 20 = 670.
TEST_F(TimedPass, ACardWithoutReservationIsRecordedWithoutOne) {
    pass(5, 1, "0099999999");
    now = now.addSecs(15 * 60);
    pass(5, 2, "0099999999");
    const db::Result rows = entries();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_TRUE(rows.value(0, 0).isNull());
    EXPECT_EQ(rows.value(0, 7).toInt(), 15);
    EXPECT_EQ(scalar("SELECT SUM(OPSN2) FROM RESOPS").toInt(), 670);
}

// Directions 0 and 3 are neither entry nor exit.
TEST_F(TimedPass, OtherDirectionsWriteNothing) {
    pass(5, 0, "0012345678");
    pass(5, 3, "0012345678");
    EXPECT_EQ(entries().rowCount(), 0);
}

// createTable only opens the parenthesis, so each column list must itself close the table
// definition after its PK_<table> constraint.
TEST(TimedGuestTables, ColumnListsEndInTheirNamedClusteredKey) {
    const struct {
        QString table, columns;
    } tables[] = {{QStringLiteral("TurnikeResGecis"), sql::passTableColumns()},
                  {QStringLiteral("TurnikeKartKuyruk"), sql::cardQueueTableColumns()}};
    for (const auto& t : tables) {
        EXPECT_TRUE(t.columns.startsWith(QStringLiteral("[ID] [int] IDENTITY(1,1) NOT NULL,")));
        EXPECT_TRUE(t.columns.endsWith(
            QStringLiteral("CONSTRAINT [PK_") + t.table +
            QStringLiteral("] PRIMARY KEY CLUSTERED([ID] ASC)WITH (PAD_INDEX = OFF, "
                           "STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF,ALLOW_ROW_LOCKS "
                           "= ON, ALLOW_PAGE_LOCKS = ON) ON [PRIMARY]) ON [PRIMARY]")))
            << t.table.toStdString();
    }
}

// No seed rows, so each table is created fresh by the test.
class TimedGuestTable : public FacilityObjects {};

// Columns are compared in ordinal order, and the key must exist under its own name. Two inserts
// that give only KARTNO and SURE must succeed and take IDs 1 and 2.
TEST_F(TimedGuestTable, BothTablesAreCreatedWithTheirColumnsAndKey) {
    const struct {
        QString table, columns;
        QStringList names;
    } tables[] = {
        {QStringLiteral("TurnikeResGecis"), sql::passTableColumns(),
         QStringList{"ID", "KNO", "REZKISIID", "GIRIS", "GTURNIKEID", "CTURNIKEID", "CIKIS",
                     "KARTNO", "SURE"}},
        {QStringLiteral("TurnikeKartKuyruk"), sql::cardQueueTableColumns(),
         QStringList{"ID", "OKUMA", "GECIS", "TURNIKEID", "KARTNO", "SURE"}},
    };
    for (const auto& t : tables) {
        createTable(t.table, t.columns);
        const db::Result columns =
            db().query(QStringLiteral("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                                      "TABLE_NAME='%1' ORDER BY ORDINAL_POSITION")
                           .arg(t.table));
        QStringList names;
        for (int i = 0; i < columns.rowCount(); ++i)
            names << columns.value(i, 0).toString();
        EXPECT_EQ(names, t.names);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sys.indexes WHERE object_id = "
                                        "OBJECT_ID(N'%1') AND name = N'PK_%1'")
                             .arg(t.table))
                      .toInt(),
                  1)
            << t.table.toStdString();
        run(QStringLiteral("INSERT INTO [%1] (KARTNO, SURE) VALUES ('A', 1), ('B', 2)")
                .arg(t.table));
        EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(ID) FROM [%1]").arg(t.table)).toInt(), 2);
    }
}

} // namespace
