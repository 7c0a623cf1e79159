/*
 * Tests how the turnstile database is prepared at startup, against an embedded facility database
 * that records every statement sent to it. LookUpTurnstileRoom finds the room's reservation or
 * creates one from the RES counter. PrepareStartupDatabase then installs the function, procedure,
 * tables and member view that the connection type and the SPA check call for, and writes a version
 * mark for each. The tests expect every CREATE and DROP to sit between disabling and re-enabling
 * the drop-guard trigger. restart() simulates a later start on the same database, and the headless
 * tests drive the whole TurnstileService::StartUp instead of the two calls.
 */
#include "app/StartupPreparation.h"
#include "EmbeddedFacility.h"
#include "app/TFDM.h"
#include "app/TurnstileService.h"
#include "data/Abort.h"
#include "data/Globals.h"
#include "decision/TurnstileSettings.h"
#include "sql/PassObjects.h"
#include "sql/SchemaScripts.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The tests compare whole statements against these two texts, so they must match the sent trigger
// statements exactly, including the trailing space.
const QString kDisable =
    QStringLiteral("DISABLE TRIGGER [DBTRG_VIEW_FUNC_SP_DONT_DROP] ON DATABASE ");
const QString kEnable =
    QStringLiteral("ENABLE TRIGGER [DBTRG_VIEW_FUNC_SP_DONT_DROP] ON DATABASE ");

class StartupPreparationTest : public ::testing::Test {
protected:
    // Settings() is global, so it is reset here to keep one test's settings from reaching the
    // next. The single PTARIH row supplies the date 2024-05-10 that a created reservation uses as
    // its check-in date.
    StartupPreparationTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        Settings() = TurnstileSettings();
        settings.TurnstileRoomNo = QStringLiteral("TURNIKE");
        settings.ConnectionType = QStringLiteral("2");
        settings.SpaDatabaseName = QStringLiteral("SPA");
        facility.query(QStringLiteral("DELETE FROM PTARIH"));
        facility.query(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2024-05-10')"));
    }

    // The counter row is deleted first so that exactly one RES counter exists; resCounter reads
    // row 0, column 0 of that row.
    void setResCounter(int next) {
        facility.query(QStringLiteral("DELETE FROM SAYACLAR WHERE TABLENAME='RES'"));
        facility.query(
            QStringLiteral("INSERT INTO SAYACLAR (TABLENAME,SIRANO) VALUES ('RES',%1)").arg(next));
    }
    int resCounter() {
        return facility.query(QStringLiteral("SELECT SIRANO FROM SAYACLAR WHERE TABLENAME='RES'"))
            .value(0, 0)
            .toInt();
    }
    // Counts only the rows for the default room name, so it does not see a room renamed within a
    // test.
    int reservationsOfTheRoom() {
        return facility.query(QStringLiteral("SELECT COUNT(*) FROM RES WHERE ODANO=N'TURNIKE'"))
            .value(0, 0)
            .toInt();
    }
    // The count must be exactly 1; a missing object and a duplicate name both give false.
    bool objectExists(const QString& name) {
        return facility
                   .query(QStringLiteral("SELECT COUNT(*) FROM sys.objects WHERE name=N'%1'")
                              .arg(name))
                   .value(0, 0)
                   .toInt() == 1;
    }
    //! The version marks written "1", sorted.
    QStringList installedMarks() {
        // ORDER BY KEYNAME makes the list match the sorted expectations of the parameterised
        // cases, such as "FN_TURNIKE_KART_BAKIYE 6 Olusturuldu" before "SP_TURNIKE_KART_GECIS 4
        // Olusturuldu".
        const db::Result rows = facility.query(
            QStringLiteral("SELECT KEYNAME FROM CONFIG WHERE PROGNAME='TURNIKE' AND "
                           "SECTIONSTR='Guncelleme' AND VALUESTR='1' ORDER BY KEYNAME"));
        QStringList keys;
        for (int row = 0; row < rows.rowCount(); ++row)
            keys << rows.value(row, 0).toString();
        return keys;
    }
    //! Statements that drop or create a versioned object or insert a reservation (the
    //! table installer's guarded statements are sent at every start and change nothing).
    QStringList changesSent() const {
        // "CREATE  PROCEDURE" keeps two spaces because the object-text test expects the procedure
        // statement in exactly that form; with a single space, procedures would never count as
        // changes.
        static const QStringList changing = {"CREATE FUNCTION", "CREATE  PROCEDURE", "CREATE VIEW",
                                             "DROP FUNCTION",   "DROP PROCEDURE",    "DROP VIEW",
                                             "INSERT INTO RES"};
        QStringList changes;
        for (const QString& sql : facility.statements)
            if (std::any_of(changing.begin(), changing.end(),
                            [&sql](const QString& text) { return sql.contains(text); }))
                changes << sql;
        return changes;
    }
    // The lookup must run first: PrepareStartupDatabase gets the settings that the lookup has just
    // filled, and the lookup's SELECT from CIN is the first recorded statement.
    void prepare() {
        LookUpTurnstileRoom(settings);
        PrepareStartupDatabase(settings);
    }
    //! A later start: parameters are read from the database again.
    void restart() {
        // Only caches, recorded statements and the room key are cleared; the database and the
        // other settings stay, so the next prepare() must find what the earlier one left.
        ParamCacheClear();
        facility.statements.clear();
        settings.TurnstileRoomKno.clear();
    }

    EmbeddedFacility facility;
    TurnstileSettings settings;
};

// A reservation with DURUM 'I' already exists for the room. The lookup is expected to adopt its
// KNO 4711, send no INSERT INTO RES and leave the counter at 100.
TEST_F(StartupPreparationTest, AnExistingRoomReservationIsKeptAndTheCounterIsNotAdvanced) {
    facility.query(QStringLiteral("INSERT INTO RES (KNO,DURUM,ODANO) VALUES (4711,'I','TURNIKE')"));
    setResCounter(100);

    prepare();

    EXPECT_EQ(settings.TurnstileRoomKno, QStringLiteral("4711"));
    EXPECT_EQ(facility.statements.filter(QStringLiteral("INSERT INTO RES")), QStringList());
    EXPECT_EQ(resCounter(), 100);
    EXPECT_EQ(reservationsOfTheRoom(), 1);
}

// With the counter at 500, the new reservation takes KNO 500 and the counter becomes 501. The
// check-out date is 365 days after the PTARIH date, so 2024-05-10 gives 2025-05-10.
TEST_F(StartupPreparationTest, AMissingRoomReservationIsCreatedWithTheNextCounterNumber) {
    setResCounter(500);
    // The apostrophe checks the quoting: the statements are expected to carry the room name as
    // 'TUR''NIKE'.
    settings.TurnstileRoomNo = QStringLiteral("TUR'NIKE");

    prepare();

    EXPECT_EQ(facility.statements.value(0),
              QStringLiteral("SELECT KNO FROM CIN WHERE ODANO='TUR''NIKE'"));
    EXPECT_EQ(settings.TurnstileRoomKno, QStringLiteral("500"));
    EXPECT_EQ(resCounter(), 501);
    EXPECT_EQ(facility.statements.filter(QStringLiteral("INSERT INTO RES")),
              QStringList{QStringLiteral(
                  "INSERT INTO RES (DURUM,KONAKLAMA,KNO,ODANO,ODA,KISI,EK,COCUK,COCUK2,UCCK,FCCK,"
                  "CITARIHI,COUTTARIHI,MADI1,ODEMESEKLI,ACENTAID,FIYATKODU)  VALUES "
                  "('I','SOLD',500,'TUR''NIKE',0,0,0,0,0,0,0,'2024-05-10',DATEADD(DAY,365,'2024-"
                  "05-10'),'TURNIKE Islemleri','KREDI',-1,'MANUAL')")});

    // Reading the row back checks what the database stored, not just the SQL text, including that
    // DATEADD produced the next year's date.
    const db::Result row = facility.query(QStringLiteral(
        "SELECT DURUM,KONAKLAMA,ODANO,ODA,FCCK,CITARIHI,COUTTARIHI,MADI1,ODEMESEKLI,ACENTAID,"
        "FIYATKODU FROM RES WHERE KNO=500"));
    ASSERT_EQ(row.rowCount(), 1);
    const QVariantList expected{"I",
                                "SOLD",
                                "TUR'NIKE",
                                0,
                                0,
                                QDateTime(QDate(2024, 5, 10), QTime(0, 0)),
                                QDateTime(QDate(2025, 5, 10), QTime(0, 0)),
                                "TURNIKE Islemleri",
                                "KREDI",
                                -1,
                                "MANUAL"};
    // Values are compared as strings so that numbers and date-times compare the same way whatever
    // type the driver returns; the column name is printed when a comparison fails.
    for (int column = 0; column < expected.size(); ++column)
        EXPECT_EQ(row.value(0, column).toString(), expected[column].toString())
            << row.columns()[column].name.toStdString();

    // Only the lookup runs after the restart, and it must find KNO 500 through CIN without
    // creating another reservation.
    restart();
    LookUpTurnstileRoom(settings);
    EXPECT_EQ(settings.TurnstileRoomKno, QStringLiteral("500")) << "CIN lists it at the next start";
}

// name becomes the test-name suffix; marks and tables are the version marks and the type-4 tables
// expected for connectionType.
struct TypeCase {
    const char* name;
    QString connectionType;
    QStringList marks;  // "Guncelleme" keys written "1"
    QStringList tables; // tables created
};

class StartupObjectsTest : public StartupPreparationTest,
                           public ::testing::WithParamInterface<TypeCase> {};

// Each connection type must write exactly its version marks, create the object each mark names,
// and create the two turnstile tables only when the case lists them. The member view must not
// appear, because the fixture leaves the SPA check off.
TEST_P(StartupObjectsTest, TheConnectionTypeChoosesTheObjectsAndVersions) {
    const TypeCase& c = GetParam();
    settings.ConnectionType = c.connectionType;

    prepare();

    EXPECT_EQ(installedMarks(), c.marks);
    for (const QString& mark : c.marks) {
        // The object name is the text before the first space, so "SP_TURNIKE_KART_GECIS 4
        // Olusturuldu" gives "SP_TURNIKE_KART_GECIS".
        const QString name = mark.section(QLatin1Char(' '), 0, 0);
        EXPECT_TRUE(objectExists(name)) << name.toStdString();
    }
    for (const QString& table :
         {QStringLiteral("TurnikeResGecis"), QStringLiteral("TurnikeKartKuyruk")})
        EXPECT_EQ(objectExists(table), c.tables.contains(table)) << table.toStdString();
    EXPECT_FALSE(objectExists(QStringLiteral("VW_UYEKART_KONTROL")));
    EXPECT_EQ(facility.statements.filter(QStringLiteral("VW_UYEKART_KONTROL")), QStringList());

    // Everything is installed while the drop guard is off.
    EXPECT_EQ(facility.statements.filter(QStringLiteral("TRIGGER")),
              (QStringList{kDisable, kEnable}));
    // The filter above has already required exactly one of each trigger statement, so these
    // indexes are their only positions.
    const qsizetype disabled = facility.statements.indexOf(kDisable);
    const qsizetype enabled = facility.statements.indexOf(kEnable);
    for (qsizetype at = 0; at < facility.statements.size(); ++at) {
        const QString& sql = facility.statements[at];
        // "DROP " with its space keeps out words that merely begin with DROP; every create or drop
        // must fall strictly between the two trigger statements.
        if (sql.contains(QStringLiteral("CREATE")) || sql.contains(QStringLiteral("DROP "))) {
            EXPECT_TRUE(at > disabled && at < enabled) << sql.toStdString();
        }
    }
    EXPECT_TRUE(facility.ui.progressText().isNull()) << "the wait window is closed at the end";
}

// Types 1, 2 and 5 share version 1 of the balance function and the pass procedure; only types 3
// and 4 have versions of their own.
const QStringList kAnyOtherType = {"FN_TURNIKE_KART_BAKIYE 1 Olusturuldu",
                                   "SP_TURNIKE_KART_GECIS 1 Olusturuldu"};

// The name lambda turns each case's name into the test suffix, so a failing case reads as
// ByType/…/Udp rather than a number.
INSTANTIATE_TEST_SUITE_P(ByType, StartupObjectsTest,
                         ::testing::Values(TypeCase{"Reader", "1", kAnyOtherType, {}},
                                           TypeCase{"Socket", "2", kAnyOtherType, {}},
                                           TypeCase{"Controller",
                                                    "3",
                                                    {"FN_TURNIKE_KART_BAKIYE 6 Olusturuldu",
                                                     "SP_TURNIKE_KART_GECIS 4 Olusturuldu"},
                                                    {}},
                                           TypeCase{"Udp",
                                                    "4",
                                                    {"FN_TURNIKE_KART_BAKIYE 8 Olusturuldu",
                                                     "SP_TURNIKE_GUNU_KAPAT 1 Olusturuldu",
                                                     "SP_TURNIKE_KART_GECIS 10 Olusturuldu"},
                                                    {"TurnikeResGecis", "TurnikeKartKuyruk"}},
                                           TypeCase{"Five", "5", kAnyOtherType, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// For type 3, the function statement is expected to be a header line, the body from
// sql::cardBalanceFunction("6") and then a trailer comment naming version 6. The procedure follows
// the same pattern with version 4.
TEST_F(StartupPreparationTest, TheObjectTextsAreThoseOfTheirVersions) {
    settings.ConnectionType = QStringLiteral("3");
    prepare();
    const QStringList function = facility.statements.filter(QStringLiteral(" CREATE FUNCTION "));
    ASSERT_EQ(function.size(), 1);
    EXPECT_TRUE(
        function[0].startsWith(QStringLiteral(" CREATE FUNCTION FN_TURNIKE_KART_BAKIYE  \r\n") +
                               sql::cardBalanceFunction(QStringLiteral("6")) +
                               QStringLiteral("\r\n\r\n/* Ver No:6  Created by ")));
    const QStringList procedure = facility.statements.filter(QStringLiteral("CREATE  PROCEDURE"));
    ASSERT_EQ(procedure.size(), 1);
    QString text = sql::passProcedure(QStringLiteral("4"));
    // Non-breaking spaces in the procedure body are turned into plain spaces before comparing,
    // because the sent statement is expected to hold plain spaces there.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    EXPECT_TRUE(procedure[0].startsWith(
        QStringLiteral(" CREATE  PROCEDURE [dbo].[SP_TURNIKE_KART_GECIS]  \r\n") + text +
        QStringLiteral("\r\n\r\n/* Ver No:4 Created by ")));
}

TEST_F(StartupPreparationTest, TheMemberViewOnlyWithTheSpaCheck) {
    // Both values run on one fixture, false first. The view is absent after the first pass and
    // then created on the second, with a restart between the two starts.
    for (const bool spaCheck : {false, true}) {
        settings.SpaCheckActive = spaCheck;
        restart();
        prepare();
        EXPECT_EQ(installedMarks().contains(QStringLiteral("VW_UYEKART_KONTROL 6 Olusturuldu")),
                  spaCheck);
        EXPECT_EQ(objectExists(QStringLiteral("VW_UYEKART_KONTROL")), spaCheck);
        EXPECT_EQ(
            facility.statements.filter(QStringLiteral("CREATE VIEW VW_UYEKART_KONTROL")).size(),
            spaCheck ? 1 : 0);
    }
}

// The SPA database name only matters when the view is built; once its version is installed
// a blank name stops nothing.
TEST_F(StartupPreparationTest, ABlankSpaNameIsNoMatterOnceTheMemberViewIsInstalled) {
    // The first start installs the view using the fixture's SPA name; the second start, with a
    // blank name, must send no changes yet still send the trigger pair.
    settings.SpaCheckActive = true;
    prepare();
    ASSERT_TRUE(objectExists(QStringLiteral("VW_UYEKART_KONTROL")));

    restart();
    settings.SpaDatabaseName = QStringLiteral("  ");
    EXPECT_NO_THROW(prepare());
    EXPECT_EQ(changesSent(), QStringList());
    EXPECT_EQ(facility.statements.filter(QStringLiteral("TRIGGER")),
              (QStringList{kDisable, kEnable}));
    EXPECT_TRUE(objectExists(QStringLiteral("VW_UYEKART_KONTROL")));
}

// Type 4 with the SPA check installs the most objects. The second start must find every version
// mark, send no changes, leave the counter alone and keep one reservation.
TEST_F(StartupPreparationTest, StartingTwiceInstallsOnce) {
    settings.ConnectionType = QStringLiteral("4");
    settings.SpaCheckActive = true;
    prepare();
    ASSERT_FALSE(changesSent().isEmpty());
    const int counter = resCounter();

    restart();
    prepare();
    EXPECT_EQ(changesSent(), QStringList()) << "the second start only finds the version marks";
    EXPECT_EQ(resCounter(), counter);
    EXPECT_EQ(reservationsOfTheRoom(), 1);
    EXPECT_EQ(facility.statements.filter(QStringLiteral("TRIGGER")),
              (QStringList{kDisable, kEnable}));
}

// A facility database built by the same schema script, but without the drop guard trigger.
TEST_F(StartupPreparationTest, AMissingDropGuardStopsThePreparationBeforeAnyInstall) {
    // Builds a second database with every batch of the facility schema except those creating a
    // trigger, so the only difference is the missing drop guard.
    facility.query(QStringLiteral("CREATE DATABASE NOGUARD"));
    const QString noGuard = QStringLiteral("Provider=SQLOLEDB;User ID=SA;Initial Catalog=NOGUARD;"
                                           "Data Source=embedded:Data");
    db::Connection builder;
    builder.open(noGuard, facility.home.path());
    for (const QString& batch : sql::splitBatches(sql::facilitySchema()))
        if (!batch.contains(QStringLiteral("CREATE TRIGGER")))
            builder.execute(batch);
    // The explicit connection string sends the next use of the data module's connection to the
    // guardless database; closing it makes that next use reopen there.
    CurrentConnectionSettings().explicitConnectionString = noGuard;
    FSDM->DB->Close();

    LookUpTurnstileRoom(settings);
    // Disabling the missing trigger is expected to fail as a db::Error. Only that statement is
    // recorded, and no CREATE or version mark follows it.
    EXPECT_THROW(PrepareStartupDatabase(settings), db::Error);
    EXPECT_EQ(facility.statements.filter(QStringLiteral("TRIGGER")), QStringList{kDisable});
    EXPECT_EQ(facility.statements.filter(QStringLiteral("CREATE")), QStringList());
    EXPECT_EQ(
        builder.query(QStringLiteral("SELECT COUNT(*) FROM CONFIG WHERE SECTIONSTR='Guncelleme'"))
            .value(0, 0)
            .toInt(),
        0);
}

TEST_F(StartupPreparationTest, AFailedLoudInstallStillEnablesTheDropGuard) {
    // This station parameter makes a technical error surface as an Abort; with an unknown SPA
    // database, building the member view fails.
    WriteStationParam(QStringLiteral("Database Islemleri"),
                      QStringLiteral("Teknik Hata Mesajlarini Uyar"), QStringLiteral("1"));
    settings.SpaCheckActive = true;
    settings.SpaDatabaseName = QStringLiteral("NO_SUCH_SPA");
    LookUpTurnstileRoom(settings);
    // Even though the install fails, the enable statement must still follow the disable, the
    // view's mark must stay unwritten and the progress window must be closed.
    EXPECT_THROW(PrepareStartupDatabase(settings), Abort);
    const QStringList triggers = facility.statements.filter(QStringLiteral("TRIGGER"));
    EXPECT_EQ(triggers, (QStringList{kDisable, kEnable}));
    EXPECT_FALSE(installedMarks().contains(QStringLiteral("VW_UYEKART_KONTROL 6 Olusturuldu")));
    EXPECT_TRUE(facility.ui.progressText().isNull());
}

// store() writes a setting row into the facility database; dm supplies the mail object the service
// needs.
class HeadlessStartTest : public StartupPreparationTest {
protected:
    void store(const QString& key, const QString& value) { facility.storeSetting(key, value); }
    TFDM dm;
};

TEST_F(HeadlessStartTest, UdpStartAgainstANewDatabasePreparesEverythingOnce) {
    // Type 4 and the SPA check come from stored settings, as a real start reads them, not from the
    // fixture's settings object.
    store(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"),
          QStringLiteral("4"));
    store(QStringLiteral("SPA Gecis Kontrol Aktif"), QStringLiteral("1"));
    {
        // The block destroys the service before the checks, so they see the database after a
        // complete start and stop.
        TurnstileService service{dm.mail()};
        service.StartUp();
    }
    for (const char* name :
         {"TurnikeResGecis", "TurnikeKartKuyruk", "FN_TURNIKE_KART_BAKIYE", "SP_TURNIKE_KART_GECIS",
          "SP_TURNIKE_GUNU_KAPAT", "VW_UYEKART_KONTROL"})
        EXPECT_TRUE(objectExists(QString::fromLatin1(name))) << name;
    EXPECT_EQ(reservationsOfTheRoom(), 1);
    const QString kno = facility.query(QStringLiteral("SELECT KNO FROM RES WHERE ODANO=N'TURNIKE'"))
                            .value(0, 0)
                            .toString();
    // The global settings must carry the KNO of the reservation found in the database, not a
    // separate number.
    EXPECT_EQ(Settings().TurnstileRoomKno, kno);
    // Any message of kind "Error" shown during the start fails the test, with its text printed.
    for (const auto& shown : facility.ui.shown())
        EXPECT_NE(shown.what, QStringLiteral("Error")) << shown.text.toStdString();

    restart();
    // Settings() is reset so the second service has to read everything from the database again; it
    // must send no changes and reuse the same reservation.
    Settings() = TurnstileSettings();
    TurnstileService again{dm.mail()};
    again.StartUp();
    EXPECT_EQ(reservationsOfTheRoom(), 1);
    EXPECT_EQ(Settings().TurnstileRoomKno, kno);
    EXPECT_EQ(changesSent(), QStringList());
}

// A facility that changes its turnstile type and later changes back: each start installs the
// function and procedure of its type, so the turnstile-room card decided after the third
// start meets the type-2 balance function and pass procedure.
TEST_F(HeadlessStartTest, ChangingTheConnectionTypeThereAndBackInstallsItsObjectsAgain) {
    const QString typeKey = QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)");
    // Turning barcode passes off and naming product TRN, priced 20 TL in STOK, prepares the card
    // decision checked at the end.
    store(QStringLiteral("Barkodlu Gecis Devrede"), QStringLiteral("0"));
    store(QStringLiteral("1. Turnike Urun Kodu"), QStringLiteral("TRN"));
    facility.query(QStringLiteral("INSERT INTO STOK (KODU, SFIYAT1, SDOVIZ) VALUES ('TRN', 20, "
                                  "'TL')"));
    QStringList created;
    for (const char* type : {"2", "4", "2"}) {
        // The old type row is deleted first so that each start reads only the newly stored type.
        facility.query(QStringLiteral("DELETE FROM CONFIG WHERE KEYNAME=N'%1'").arg(typeKey));
        store(typeKey, QString::fromLatin1(type));
        restart();
        Settings() = TurnstileSettings();
        TurnstileService service{dm.mail()};
        service.StartUp();
        // The version comes from the function's trailer: text such as "Ver No:8  Created by" is
        // cut after "Ver No:" and then at the first space, giving "8".
        for (const QString& sql : facility.statements.filter(QStringLiteral("CREATE FUNCTION")))
            created
                << QString::fromLatin1(type) + QStringLiteral(" gets function ") +
                       sql.section(QStringLiteral("Ver No:"), 1).section(QLatin1Char(' '), 0, 0);
    }
    EXPECT_EQ(created,
              (QStringList{"2 gets function 1", "4 gets function 8", "2 gets function 1"}));

    const QString kno = Settings().TurnstileRoomKno;
    // A guest card R1 on the turnstile room reservation, with a folio line of -50, gives the
    // balance of 50 that the decision is expected to report.
    facility.query(QStringLiteral("INSERT INTO REZKISI (KNO, SIRA, AD, SOYAD, MKARTNO) VALUES "
                                  "(%1, 1, 'Ayşe', 'Yılmaz', 'R1')")
                       .arg(kno));
    facility.query(QStringLiteral("INSERT INTO FOLYOISL (FOLYONO, RECID, BORC) SELECT KNO, "
                                  "REZKISIID, -50 FROM REZKISI WHERE MKARTNO='R1'"));
    QStringList lines;
    // CardDecisions reports each line through the callback, so the lines can be compared and
    // printed when the decision fails.
    CardDecisions decisions{[&lines](const QString& line) { lines << line; }};
    EXPECT_TRUE(decisions.KartNoKontrol(1, QStringLiteral("R1"))) << lines.join('\n').toStdString();
    EXPECT_EQ(lines, (QStringList{"R1 nolu kart bakiye 50 Urun Fiyat: 20",
                                  "1. Turnike : R1 BAKIYE KONTROL"}));
    // The pass is expected to charge the product price as exactly one folio row with BORC 20.
    EXPECT_EQ(
        facility
            .query(QStringLiteral("SELECT COUNT(*) FROM FOLYOISL WHERE BORC=20 AND FOLYONO=%1")
                       .arg(kno))
            .value(0, 0)
            .toInt(),
        1);
}

} // namespace
