// VW_UYEKART_KONTROL: the SPA club's member cards with their memberships and the days with
// an entry in each, read from the SPA database named by a setting.
#include "FacilityObjects.h"
#include "sql/SchemaScripts.h"

namespace {

// The name under which installView creates the view text in each test.
const QString View = QStringLiteral("VW_UYEKART_KONTROL");

class MemberView : public FacilityObjects {
protected:
    //! Seeds the SPA database `spa`: member 1 (card 9001) with a March membership allowing
    //! 10 visits and an April one allowing 5, member 2 (card 9002) without membership.
    void seedMembers(const QString& spa) {
        // Puts the database name into %1 of each statement, so the same seed can fill either SPA
        // or KULUP.
        const auto in = [&spa](const char* statement) {
            return QString::fromUtf8(statement).arg(spa);
        };
        run(in("INSERT INTO %1.dbo.UYELIKTIP (ADI, GIRISSAYISI) VALUES ('Aylik', 10), "
               "('Kisa', 5)"));
        run(in("INSERT INTO %1.dbo.UYEKART (UYEID, ADI, SOYADI, KARTNO, MID, ODANO) VALUES "
               "(1, N'Ayşe', N'Yılmaz', '9001', 7, '101'), (2, N'Ali', N'Veli', '9002', 8, "
               "NULL)"));
        run(in("INSERT INTO %1.dbo.KRUYEUYELIK (UYEID, UTIPID, BTARIH, FIILI_BTARIH) VALUES "
               "(1, 1, '2024-03-01', '2024-03-31'), (1, 2, '2024-04-01', '2024-04-30')"));
        // Membership 1: entries on 1, 5 (three times), 6 and 31 March count; an exit on the
        // 7th, an entry on 29 February and one on 1 April do not.
        run(in("INSERT INTO %1.dbo.UYEGELIS (UYEID, UUYELIKID, TARIH, TIP) VALUES "
               "(1, 1, '2024-03-01', 'GIRIS'), (1, 1, '2024-03-05', 'GIRIS'), "
               "(1, 1, '2024-03-05', 'GIRIS'), (1, 1, '2024-03-05', 'GIRIS'), "
               "(1, 1, '2024-03-06', 'GIRIS'), (1, 1, '2024-03-07', 'CIKIS'), "
               "(1, 1, '2024-03-31', 'GIRIS'), (1, 1, '2024-02-29', 'GIRIS'), "
               "(1, 1, '2024-04-01', 'GIRIS'), (1, 2, '2024-04-01', 'GIRIS'), "
               "(2, 1, '2024-03-05', 'GIRIS')"));
    }
    // Ordering by UUYELIKID puts the March membership (1) before the April one (2). A card without
    // membership yields a single row.
    db::Result membersOf(const char* card) {
        return db().query(QStringLiteral("SELECT * FROM VW_UYEKART_KONTROL WHERE KARTNO='%1' "
                                         "ORDER BY UUYELIKID")
                              .arg(QLatin1String(card)));
    }
};

// The view is expected to give exactly these eleven columns in this order. KNO is compared as a
// qint64 zero, so the test requires the type as well as the value.
TEST_F(MemberView, ListsEachCardWithEachMembershipAndItsDaysOfEntry) {
    seedMembers(QStringLiteral("SPA"));
    installView(View, QStringLiteral("6"),
                sql::memberCardView(QStringLiteral("6"), QStringLiteral("SPA")));

    const db::Result two = membersOf("9001");
    QStringList names;
    for (const db::Column& column : two.columns())
        names << column.name;
    EXPECT_EQ(names, (QStringList{"UYEID", "ADI", "SOYADI", "KARTNO", "MID", "KNO", "ODANO",
                                  "UUYELIKID", "GIRIS_ADET", "FIILI_BTARIH", "GIRIS_HAKKI"}));
    ASSERT_EQ(two.rowCount(), 2);
    const QVariantList march = two.row(0);
    EXPECT_EQ(march.at(0).toInt(), 1);
    EXPECT_EQ(march.at(1).toString(), QStringLiteral("Ayşe"));
    EXPECT_EQ(march.at(2).toString(), QStringLiteral("Yılmaz"));
    EXPECT_EQ(march.at(3).toString(), QStringLiteral("9001"));
    EXPECT_EQ(march.at(4).toInt(), 7);
    EXPECT_EQ(march.at(5), QVariant(qint64(0)));
    EXPECT_EQ(march.at(6).toString(), QStringLiteral("101"));
    EXPECT_EQ(march.at(7).toInt(), 1);
    // Three entries on the 5th count as one day. The exit on the 7th is not an entry, and the
    // entries of 29 February and 1 April fall outside 1 to 31 March, even though the April one is
    // booked on membership 1.
    EXPECT_EQ(march.at(8).toInt(), 4) << "1, 5, 6 and 31 March, both ends included";
    EXPECT_EQ(march.at(9).toDateTime(), QDateTime(QDate(2024, 3, 31), QTime(0, 0)));
    EXPECT_EQ(march.at(10).toInt(), 10);
    // The April membership has one day, from the single entry booked on membership 2, and allows 5
    // visits.
    EXPECT_EQ(two.value(1, 7).toInt(), 2);
    EXPECT_EQ(two.value(1, 8).toInt(), 1);
    EXPECT_EQ(two.value(1, 10).toInt(), 5);

    // Card 9002 has no membership, so the outer joins leave the membership columns NULL while the
    // day count is 0, not NULL.
    const db::Result none = membersOf("9002");
    ASSERT_EQ(none.rowCount(), 1);
    EXPECT_EQ(none.value(0, 0).toInt(), 2);
    EXPECT_TRUE(none.value(0, 7).isNull());
    EXPECT_EQ(none.value(0, 8).toInt(), 0);
    EXPECT_TRUE(none.value(0, 9).isNull());
    EXPECT_TRUE(none.value(0, 10).isNull());
}

// Two entries on the same new day, 20 March, raise the count from 4 to only 5.
TEST_F(MemberView, ANewEntryDayCountsOnceAndAnotherEntryThatDayNotAgain) {
    seedMembers(QStringLiteral("SPA"));
    installView(View, QStringLiteral("6"),
                sql::memberCardView(QStringLiteral("6"), QStringLiteral("SPA")));
    run("INSERT INTO SPA.dbo.UYEGELIS (UYEID, UUYELIKID, TARIH, TIP) VALUES "
        "(1, 1, '2024-03-20', 'GIRIS'), (1, 1, '2024-03-20', 'GIRIS')");
    EXPECT_EQ(membersOf("9001").value(0, 8).toInt(), 5);
}

// KULUP gets the SPA schema and the seed, while SPA holds a lone decoy card 9001 without
// memberships. Two rows with KULUP's counts can only come from tables read in KULUP.
TEST_F(MemberView, EveryTableComesFromTheNamedSpaDatabase) {
    run("CREATE DATABASE KULUP");
    db::Connection kulup;
    // A second connection is opened on the embedded server's files so the schema script runs with
    // KULUP as its catalog.
    kulup.open(QStringLiteral("Provider=SQLOLEDB;User ID=SA;Initial Catalog=KULUP;Data "
                              "Source=embedded:Data"),
               facility.home.path());
    // The schema text is split into batches and each batch runs separately.
    for (const QString& batch : sql::splitBatches(sql::spaSchema()))
        kulup.execute(batch);
    kulup.close();
    seedMembers(QStringLiteral("KULUP"));
    run("INSERT INTO SPA.dbo.UYEKART (UYEID, KARTNO) VALUES (1, '9001')");

    const QString text = sql::memberCardView(QStringLiteral("6"), QStringLiteral("KULUP"));
    // The four tables UYEGELIS, UYEKART, KRUYEUYELIK and UYELIKTIP are each expected to be
    // qualified once with the bracketed name.
    EXPECT_EQ(text.count(QStringLiteral("[KULUP].dbo.")), 4);
    EXPECT_FALSE(text.contains(QStringLiteral("SPA.")));
    installView(View, QStringLiteral("6"), text);
    const db::Result rows = membersOf("9001");
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.value(0, 8).toInt(), 4);
    EXPECT_EQ(rows.value(1, 10).toInt(), 5);
}

// The hostile name must make installation fail with db::Error, and CONFIG must still answer
// afterwards. The name " A]B " is trimmed and bracketed with its ']' doubled, giving [A]]B].
TEST_F(MemberView, ANameFromTheSettingsCannotChangeWhatTheStatementDoes) {
    const QString hostile = QStringLiteral("SPA.dbo.UYEKART AS X; DROP TABLE CONFIG; --");
    EXPECT_THROW(
        installView(View, QStringLiteral("6"), sql::memberCardView(QStringLiteral("6"), hostile)),
        db::Error);
    EXPECT_NO_THROW(scalar("SELECT COUNT(*) FROM CONFIG"));
    EXPECT_TRUE(
        sql::memberCardView(QStringLiteral("6"), QStringLiteral(" A]B "))
            .contains(QStringLiteral(" FROM \r[A]]B].dbo.UYEKART AS UK LEFT OUTER JOIN\r")));
}

// Splitting on '\r' gives 7 pieces, and every database-qualified table name sits on a piece of its
// own.
TEST(MemberViewText, PiecesAreSeparatedByCarriageReturns) {
    const QStringList pieces =
        sql::memberCardView(QStringLiteral("6"), QStringLiteral("SPA")).split(QLatin1Char('\r'));
    ASSERT_EQ(pieces.size(), 7);
    EXPECT_TRUE(
        pieces[0].endsWith(QStringLiteral("(SELECT COUNT(DISTINCT GG.TARIH) AS SAYI FROM ")));
    EXPECT_EQ(pieces[1], QStringLiteral("[SPA].dbo.UYEGELIS AS GG"));
    EXPECT_EQ(pieces[3], QStringLiteral(" FROM "));
    EXPECT_EQ(pieces[4], QStringLiteral("[SPA].dbo.UYEKART AS UK LEFT OUTER JOIN"));
    EXPECT_EQ(
        pieces[5],
        QStringLiteral("      [SPA].dbo.KRUYEUYELIK AS T ON UK.UYEID = T.UYEID LEFT OUTER JOIN"));
    EXPECT_EQ(pieces[6], QStringLiteral("      [SPA].dbo.UYELIKTIP AS UT ON T.UTIPID = UT.UTIPID"));
}

// These versions and a blank SPA name are expected to be refused with std::invalid_argument before
// any SQL is produced.
TEST(PassObjectTexts, UnknownVersionsAndAnEmptySpaNameAreRefused) {
    EXPECT_THROW(sql::cardBalanceFunction(QStringLiteral("2")), std::invalid_argument);
    EXPECT_THROW(sql::passProcedure(QStringLiteral("8")), std::invalid_argument);
    EXPECT_THROW(sql::dayCloseProcedure(QStringLiteral("2")), std::invalid_argument);
    EXPECT_THROW(sql::memberCardView(QStringLiteral("5"), QStringLiteral("SPA")),
                 std::invalid_argument);
    EXPECT_THROW(sql::memberCardView(QStringLiteral("6"), QStringLiteral(" ")),
                 std::invalid_argument);
}

} // namespace
