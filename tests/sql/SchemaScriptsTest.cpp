// The schema scripts run on the embedded engine through db::Connection: every batch runs, the
// tables carry the columns the programs use, and the view, function and procedure of the
// facility database answer as the service and its framework rely on.

#include "sql/SchemaScripts.h"

#include "db/Connection.h"
#include "db/Error.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

// Builds each schema script into a new database of a fresh embedded instance and checks the
// result. ScriptedDatabase makes a temporary folder, creates the catalog through a master session,
// then runs the script's batches on its own connection and records each batch that throws
// db::Error. The parameterized SchemaScriptTest checks that all batches ran and that the listed
// tables have the listed columns. FacilityDatabaseTest rebuilds the facility database for every
// test and probes column types, the CIN view, FN_READEXEINI, the SPREADID2 key procedure
// (including concurrent sessions), the drop trigger and insert defaults. A test of an object whose
// batch failed is skipped through SKIP_WHEN_NOT_CREATED. The column and scalar helpers read the
// first result column.
QString embeddedConnectionString(const QString& folder, const QString& database) {
    return QStringLiteral("Provider=SQLOLEDB;Data Source=embedded:%1;Initial Catalog=%2")
        .arg(folder, database);
}

// Holds one failed batch's full text and the db::Error message, in the order the batches ran.
struct BatchFailure {
    QString batch;
    QString message;
};

//! A new database of a fresh embedded instance, built by running one script batch by batch.
//! A failing batch does not stop the others; its error is kept for the tests to report.
class ScriptedDatabase {
public:
    // The initializer reads folder_.path(), which works only because folder_ is declared before
    // connectionString_. The master session is closed before connection_ opens the new catalog.
    ScriptedDatabase(const QString& database, const QString& script)
        : connectionString_(embeddedConnectionString(folder_.path(), database)) {
        db::Connection master;
        master.open(embeddedConnectionString(folder_.path(), QStringLiteral("master")));
        master.execute(QStringLiteral("CREATE DATABASE [%1]").arg(database));
        master.close();
        connection_.open(connectionString_);
        // Only db::Error is caught. Any other exception escapes the constructor and fails the test
        // that built the database.
        for (const QString& batch : sql::splitBatches(script)) {
            try {
                connection_.execute(batch);
            } catch (const db::Error& e) {
                failures_.append({batch, e.message()});
            }
        }
    }

    // The connection stays open for the object's lifetime, and every statement of a test shares
    // it.
    db::Connection& connection() { return connection_; }
    //! Opens further sessions on the same database.
    const QString& connectionString() const { return connectionString_; }
    const QList<BatchFailure>& failures() const { return failures_; }

    //! The error of the batch that defines `object` ("[dbo].[NAME]"); empty when it ran.
    QString failureOf(const QString& object) const {
        for (const BatchFailure& f : failures_) {
            if (f.batch.contains(object))
                return f.message;
        }
        return QString();
    }

    // Each batch is trimmed and cut to 300 characters, so a long definition adds at most that much
    // to the report.
    QString failureReport() const {
        QString report;
        for (const BatchFailure& f : failures_) {
            report += QStringLiteral("\n--- batch:\n%1\n--- error: %2\n")
                          .arg(f.batch.trimmed().left(300), f.message);
        }
        return report;
    }

private:
    // Members are destroyed in reverse order, so connection_ closes before the temporary folder
    // and its files are removed.
    QTemporaryDir folder_;
    QString connectionString_;
    db::Connection connection_;
    QList<BatchFailure> failures_;
};

//! Runs a query and answers its first column, row by row.
QVariantList column(db::Connection& db, const QString& query) {
    // Rows come back in the order the query returns them. A query with no rows gives an empty
    // list.
    const db::Result result = db.query(query);
    QVariantList values;
    for (int row = 0; row < result.rowCount(); ++row)
        values << result.value(row, 0);
    return values;
}

// Answers a null QVariant when the query returns no rows, and otherwise the first row's first
// column.
QVariant scalar(db::Connection& db, const QString& query) {
    const QVariantList values = column(db, query);
    return values.isEmpty() ? QVariant() : values.first();
}

// ---- every script: batches and columns ---------------------------------------------------

struct TableColumns {
    const char* table;
    // Must be upper case, because the names read back are upper-cased before comparing.
    const char* columns; //!< the columns the programs read or write, blank-separated
};

struct ScriptCase {
    const char* name;
    const char* database;
    // A plain schema function such as sql::facilitySchema is stored, so each test builds the
    // script text afresh.
    std::function<QString()> script;
    QList<TableColumns> tables;
};

class SchemaScriptTest : public testing::TestWithParam<ScriptCase> {};

// Each parameter builds its own instance. The failure report lists every batch that failed, not
// only the first.
TEST_P(SchemaScriptTest, EveryBatchRuns) {
    ScriptedDatabase database(QString::fromLatin1(GetParam().database), GetParam().script());
    EXPECT_TRUE(database.failures().isEmpty()) << database.failureReport().toStdString();
}

TEST_P(SchemaScriptTest, TablesCarryTheColumnsTheProgramsUse) {
    ScriptedDatabase database(QString::fromLatin1(GetParam().database), GetParam().script());
    for (const TableColumns& t : GetParam().tables) {
        SCOPED_TRACE(t.table);
        QSet<QString> present;
        // Column names read back are upper-cased, so the expected lists are compared without
        // regard to the stored case.
        for (const QVariant& name :
             column(database.connection(),
                    QStringLiteral("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS "
                                   "WHERE TABLE_NAME = N'%1'")
                        .arg(QString::fromLatin1(t.table))))
            present.insert(name.toString().toUpper());
        QStringList missing;
        // A doubled blank in a list yields an empty name, which is never present and so is
        // reported as missing.
        for (const QString& expected : QString::fromLatin1(t.columns).split(u' '))
            if (!present.contains(expected))
                missing << expected;
        EXPECT_TRUE(missing.isEmpty()) << "missing columns: " << missing.join(u' ').toStdString();
    }
}

// The second field becomes the catalog name in the connection string. The table lists hold only
// columns the programs touch, not every column.
const ScriptCase kScripts[] = {
    {"Facility",
     "OTEL",
     sql::facilitySchema,
     {
         {"CONFIG", "CONFIGID PROGNAME SECTIONSTR KEYNAME VALUESTR TYPES ALTERNATIVES"},
         {"SAYACLAR", "TABLENAME SIRANO"},
         {"PTARIH", "TARIH"},
         {"LOG", "LOGID TARIH SAAT TABLE USER ISLEM KAYITNO DEGISIKLIK ICERIK1"},
         {"DOVIZ", "KODU ADI"},
         {"DOVIZISL", "KODU TARIH KUR3"},
         {"USER", "USERID KODU ADI SIFRESI SIFRESIFRELI YGRUBU GRUBU YETKISI DIL SUBEID PASIF "
                  "SABAGIMSIZGERIGONDER SKODU MASRAFMERKEZLERI OZELKODLAR GOREVI DEPT MUHONAY "
                  "ONBURO STOK SANTRAL POS MUHASEBE KVD PERSONEL RAPORLAR SATINALMA TICSET "
                  "ZORVIK YETKISIOTEL YETKISIPOS YETKISIKVD YETKISIPERSONEL YETKISIZORVIK "
                  "DEPARTID USERGRUPID COKLUCALISMA"},
         {"USERD", "USERDID USERID FGRUBU KODU FORM LISTE EKLE YENILE SIL SEC COGALT YAZDIR "
                   "RAPOR DETAY GORUNTULE"},
         {"ERISIM", "ERISIMID USERID SUBEID TARIH SAAT STATU"},
         {"SUBELER", "SUBEID SUBEKODU SUBEADI HOTELCONNSTR PERSONELCONNSTR KVDCONNSTR"},
         {"MESAJ", "ALAN OKUNDU"},
         {"LangCode", "LANGCODE LANGNAME"},
         {"FORMLAR", "FORMADI TASARIMAKTIF CAPTION WSTATE WIDTH HEIGHT MAXKAYIT LBASLIK KBASLIK "
                     "DBASLIK LGIRIS DGIRIS ETABLENAME EFILTER ECOLUMNS EORDER TARIHALANI "
                     "TARIHARALIGI KAYITSAYFASIAKTIF DETAYTABLO DETAYKEY MASTERKEY TABALAN "
                     "TABGENISLIK TABSQL TABS ZORUNLUALAN ETIKETLER"},
         {"FORMDETAY", "FORMADI"},
         {"TDMENU", "MENUID FORMADI CAPTION USTMENU TUR KOMUT"},
         {"TDCONNSTR", "TDCONNSTRID DEFAULTSTR CONNSTR ADI DBNAME"},
         {"ACENTA", "ACENTAID DEVRETATIL"},
         {"RES", "KNO DURUM KONAKLAMA ODANO ODA KISI EK COCUK COCUK2 UCCK FCCK CITARIHI "
                 "COUTTARIHI MADI1 ODEMESEKLI ACENTAID FIYATKODU SHARENO"},
         {"RESOPS", "KNO OPSN1 OPSN2"},
         {"REZKISI", "REZKISIID KNO SIRA MKARTNO GIZLI CI CO CITARIHI COUTTARIHI KTIPI AD SOYAD"},
         {"STOK", "STOKID KODU SFIYAT1 SDOVIZ"},
         {"FOLYOISL", "FOLYONO ILKKNO KISINO DEPT GELIRGRUBU TARIH SAAT BORC DOVIZTUTAR "
                      "DOVIZKODU RECID ENO NOTE YETKILI STOKID ADET"},
         {"ADSSATIR_BARKOD", "BARKOD GECTI GECISSAATI"},
         {"CIN", "KNO ODANO"},
     }},
    {"Setup",
     "RORARARAVU",
     sql::setupSchema,
     {
         {"LANGCODE", "LANGCODE LANGNAME"},
         {"LANGDICT", "APPNAME TYPE TR"},
         {"SIRKETLER", "SIRKETID SIRKETADI SIRKETCS KVDVERSION MODUL"},
         {"TRANSACTION_LOG", "UUID PROGRAM KULLANICI BILGISAYAR BITIS SONUC SONUC_LOG"},
         {"TRANSACTION_SQLS", "UUID SQL"},
         {"LANGSENT", "LANGSENTID LANGSENT FORMNAME COMPNAME"},
         {"LANGSENTD", "LANGSENTID TRANSLATION"},
         {"LOG", "LOGID TARIH SAAT TABLE USER ISLEM KAYITNO DEGISIKLIK ICERIK1"},
     }},
    {"Spa",
     "SPA",
     sql::spaSchema,
     {
         {"UYEKART", "UYEID ADI SOYADI KARTNO MID ODANO"},
         {"KRUYEUYELIK", "UYEID UUYELIKID UTIPID BTARIH FIILI_BTARIH"},
         {"UYELIKTIP", "UTIPID GIRISSAYISI"},
         {"UYEGELIS", "UYEID UUYELIKID TARIH SAAT TIP KARTNO KNO MID ODANO ADISOYADI MESAJ"},
     }},
    {"AutoLog",
     "AUTOLOG",
     sql::autoLogSchema,
     {
         {"LOG", "LOGID TARIH SAAT TABLE USER ISLEM KAYITNO DEGISIKLIK ICERIK1"},
     }},
};

// Uses each script's name as the test name.
INSTANTIATE_TEST_SUITE_P(Scripts, SchemaScriptTest, testing::ValuesIn(kScripts),
                         [](const testing::TestParamInfo<ScriptCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- facility database -------------------------------------------------------------------

class FacilityDatabaseTest : public testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts from an empty facility
    // database and its inserts never reach another test.
    FacilityDatabaseTest() : database_(QStringLiteral("OTEL"), sql::facilitySchema()) {}

    db::Connection& db() { return database_.connection(); }
    const QString& connectionString() const { return database_.connectionString(); }

    //! The error of the batch that defines `object`, empty when it ran.
    QString failureOf(const char* object) const {
        // SKIP_WHEN_NOT_CREATED calls this unqualified, so the macro works only inside this
        // fixture's tests.
        return database_.failureOf(QString::fromLatin1(object));
    }

private:
    ScriptedDatabase database_;
};

// Skips a test of an object whose batch failed, naming the error; EveryBatchRuns reports the
// failure itself.
#define SKIP_WHEN_NOT_CREATED(object)                                                              \
    if (const QString failure = failureOf(object); !failure.isEmpty()) {                           \
        GTEST_SKIP() << object << " was not created: " << failure.toStdString();                   \
    }

// type is compared with INFORMATION_SCHEMA.COLUMNS.DATA_TYPE, which gives lower-case names such as
// "nvarchar". identity is compared with sys.columns.is_identity.
struct ColumnType {
    const char* table;
    const char* column;
    const char* type;
    int length; //!< characters of a text column, 0 for other types
    bool identity;
};

// Types the programs depend on: the lengths they cut texts to, the identity keys they never
// fill, the FLOAT amounts they sum.
const ColumnType kColumnTypes[] = {
    {"CONFIG", "CONFIGID", "int", 0, true},
    {"CONFIG", "PROGNAME", "nvarchar", 50, false},
    {"CONFIG", "SECTIONSTR", "nvarchar", 200, false},
    {"CONFIG", "KEYNAME", "nvarchar", 200, false},
    {"CONFIG", "VALUESTR", "nvarchar", 200, false},
    {"CONFIG", "TYPES", "smallint", 0, false},
    {"CONFIG", "ALTERNATIVES", "nvarchar", 255, false},
    {"SAYACLAR", "TABLENAME", "nvarchar", 50, false},
    {"SAYACLAR", "SIRANO", "int", 0, false},
    {"PTARIH", "TARIH", "datetime", 0, false},
    {"ERISIM", "ERISIMID", "int", 0, true},
    {"ERISIM", "TARIH", "datetime", 0, false},
    {"ERISIM", "SAAT", "datetime", 0, false},
    {"ERISIM", "STATU", "nvarchar", 1, false},
    {"TDMENU", "MENUID", "int", 0, true},
    {"TDMENU", "TUR", "nvarchar", 15, false},
    {"TDMENU", "KOMUT", "nvarchar", 200, false},
    {"TDCONNSTR", "TDCONNSTRID", "int", 0, true},
    {"TDCONNSTR", "CONNSTR", "nvarchar", 250, false},
    {"USER", "USERID", "int", 0, true},
    {"USERD", "USERDID", "int", 0, true},
    {"USERD", "LISTE", "bit", 0, false},
    {"FOLYOISL", "BORC", "float", 0, false},
    {"FOLYOISL", "DEPT", "nvarchar", 5, false},
    {"FOLYOISL", "GELIRGRUBU", "nvarchar", 5, false},
    {"REZKISI", "MKARTNO", "nvarchar", 20, false},
    {"STOK", "SFIYAT1", "float", 0, false},
    {"RES", "KNO", "int", 0, false},
    {"RES", "DURUM", "nvarchar", 1, false},
};

TEST_F(FacilityDatabaseTest, ColumnsHaveTheTypesTheProgramsRelyOn) {
    for (const ColumnType& c : kColumnTypes) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        const db::Result info =
            db().query(QStringLiteral("SELECT DATA_TYPE, CHARACTER_MAXIMUM_LENGTH FROM "
                                      "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = N'%1' AND "
                                      "COLUMN_NAME = N'%2'")
                           .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.column)));
        // The table name is not schema-qualified, so one column found in two schemas also breaks
        // this count. Because ASSERT returns from the test, the entries after the first failure go
        // unchecked.
        ASSERT_EQ(info.rowCount(), 1);
        EXPECT_EQ(info.value(0, 0).toString(), QString::fromLatin1(c.type));
        // A length of 0 skips the CHARACTER_MAXIMUM_LENGTH check.
        if (c.length > 0) {
            EXPECT_EQ(info.value(0, 1).toInt(), c.length);
        }
        const QVariant identity =
            scalar(db(), QStringLiteral("SELECT is_identity FROM sys.columns WHERE object_id = "
                                        "OBJECT_ID(N'%1') AND name = N'%2'")
                             .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.column)));
        EXPECT_EQ(identity.toBool(), c.identity);
    }
}

// Only DURUM 'I' rows appear. KNO 2 ('R'), 3 ('O'), 4 (NULL) and 5 ('X', even in the TURNIKE room)
// stay out, which leaves 1 and 6.
TEST_F(FacilityDatabaseTest, CinListsOnlyInHouseReservations) {
    SKIP_WHEN_NOT_CREATED("[dbo].[CIN]");
    db().execute(QStringLiteral("INSERT INTO RES (KNO, DURUM, ODANO) VALUES (1, 'I', '101');"
                                "INSERT INTO RES (KNO, DURUM, ODANO) VALUES (2, 'R', '102');"
                                "INSERT INTO RES (KNO, DURUM, ODANO) VALUES (3, 'O', '103');"
                                "INSERT INTO RES (KNO, DURUM, ODANO) VALUES (4, NULL, '104');"
                                "INSERT INTO RES (KNO, DURUM, ODANO) VALUES (5, 'X', 'TURNIKE')"));
    // The turnstile room's reservation exactly as the service inserts it at start.
    db().execute(QStringLiteral(
        "INSERT INTO RES (DURUM,KONAKLAMA,KNO,ODANO,ODA,KISI,EK,COCUK,COCUK2,UCCK,FCCK,"
        "CITARIHI,COUTTARIHI,MADI1,ODEMESEKLI,ACENTAID,FIYATKODU)  VALUES ('I','SOLD',6,"
        "'TURNIKE',0,0,0,0,0,0,0,'2024-05-17',DATEADD(DAY,365,'2024-05-17'),"
        "'TURNIKE Islemleri','KREDI',-1,'MANUAL')"));

    // The check-out date of 2024-05-17 plus 365 days is 2025-05-17, because no 29 February falls
    // between the two dates.
    EXPECT_EQ(column(db(), QStringLiteral("SELECT KNO FROM CIN ORDER BY KNO")),
              (QVariantList{1, 6}));
    EXPECT_EQ(column(db(), QStringLiteral("SELECT KNO FROM CIN WHERE ODANO='TURNIKE'")),
              QVariantList{6});
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUTTARIHI FROM CIN WHERE KNO=6")).toDateTime(),
              QDateTime(QDate(2025, 5, 17), QTime(0, 0)));
}

// The two HOTEL rows hold '23:30' and then '22:00', and the function answers the first one,
// '23:30'. An unmatched section or key gives NULL.
TEST_F(FacilityDatabaseTest, FnReadExeIniAnswersTheFirstStoredValueOfTheKey) {
    SKIP_WHEN_NOT_CREATED("[dbo].[FN_READEXEINI]");
    db().execute(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                "VALUES ('HOTEL','Turnike','Kapanis Saati','23:30');"
                                "INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                "VALUES ('TURNIKE','Turnike','Kapanis Saati','08:00');"
                                "INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                "VALUES ('HOTEL','Turnike','Kapanis Saati','22:00')"));

    const struct {
        const char* call;
        QVariant expected;
    } cases[] = {
        {"'HOTEL','Turnike','Kapanis Saati'", QStringLiteral("23:30")},
        {"'TURNIKE','Turnike','Kapanis Saati'", QStringLiteral("08:00")},
        {"'HOTEL','Sistem','Kapanis Saati'", QVariant()},
        {"'HOTEL','Turnike','Acilis Saati'", QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const QVariant value = scalar(
            db(), QStringLiteral("SELECT dbo.FN_READEXEINI(%1) AS A").arg(QLatin1String(c.call)));
        // Null-ness is checked on its own, because a NULL and an empty string would both compare
        // equal through toString().
        EXPECT_EQ(value.isNull(), c.expected.isNull());
        EXPECT_EQ(value.toString(), c.expected.toString());
    }
}

// The second insert of the same program, section and key must succeed. Both values come back in
// CONFIGID order, and IX_CONFIG_KEY must exist with is_unique false.
TEST_F(FacilityDatabaseTest, ConfigKeepsDuplicateKeys) {
    const QString insert =
        QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                       "VALUES ('TURNIKE','Turnike','Turnike Oda No','%1')");
    db().execute(insert.arg(QLatin1String("TURNIKE")));
    EXPECT_NO_THROW(db().execute(insert.arg(QLatin1String("TURNIKE2"))));

    EXPECT_EQ(column(db(), QStringLiteral("SELECT VALUESTR FROM CONFIG WHERE PROGNAME='TURNIKE' "
                                          "AND SECTIONSTR='Turnike' AND KEYNAME='Turnike Oda No' "
                                          "ORDER BY CONFIGID")),
              (QVariantList{QStringLiteral("TURNIKE"), QStringLiteral("TURNIKE2")}));
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT is_unique FROM sys.indexes WHERE object_id = "
                                          "OBJECT_ID(N'CONFIG') AND name = N'IX_CONFIG_KEY'")),
              QVariant(false));
}

// The framework's key request, character for character.
int nextKey(db::Connection& db, const char* table, const char* field) {
    // The statements are joined with '\r' rather than '\n', exactly as the framework sends them.
    // If no row comes back, toInt() gives 0.
    return scalar(db, QStringLiteral("DECLARE @ID INT\rEXEC SPREADID2 '%1','%2', @ID OUTPUT\r"
                                     "SELECT @ID")
                          .arg(QLatin1String(table), QLatin1String(field)))
        .toInt();
}

// The largest ACENTAID is 9 and no counter row exists, so keys run 10, 11, 12. The counter row is
// then left holding 13, the next number to hand out. A @@TRANCOUNT of 0 shows the procedure leaves
// no transaction open on the session.
TEST_F(FacilityDatabaseTest, Spreadid2ContinuesAfterTheLargestKeyThenCounts) {
    SKIP_WHEN_NOT_CREATED("[dbo].[SPREADID2]");
    db().execute(QStringLiteral("INSERT INTO ACENTA (ACENTAID, ADI) VALUES (5, 'A');"
                                "INSERT INTO ACENTA (ACENTAID, ADI) VALUES (9, 'B')"));

    EXPECT_EQ(nextKey(db(), "ACENTA", "ACENTAID"), 10);
    EXPECT_EQ(nextKey(db(), "ACENTA", "ACENTAID"), 11);
    EXPECT_EQ(nextKey(db(), "ACENTA", "ACENTAID"), 12);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT SIRANO FROM SAYACLAR WHERE TABLENAME='ACENTA'")),
              QVariant(qint64(13)));
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT @@TRANCOUNT")), QVariant(qint64(0)));
}

// The existing counter value 100 is used as it is, even though RES already holds KNO 500.
TEST_F(FacilityDatabaseTest, Spreadid2HandsOutTheCounterEvenBelowTheLargestKey) {
    SKIP_WHEN_NOT_CREATED("[dbo].[SPREADID2]");
    // A counter shared with NextCounter ("RES") keeps counting from its own value.
    db().execute(QStringLiteral("INSERT INTO SAYACLAR (TABLENAME, SIRANO) VALUES ('RES', 100);"
                                "INSERT INTO RES (KNO, DURUM) VALUES (500, 'I')"));

    EXPECT_EQ(nextKey(db(), "RES", "KNO"), 100);
    EXPECT_EQ(nextKey(db(), "RES", "KNO"), 101);
}

// Three sessions draw 20 keys each from a counter starting at 1. Sixty distinct keys running from
// 1 to 60 mean no number was repeated and none was skipped.
TEST_F(FacilityDatabaseTest, Spreadid2NeverHandsOutANumberTwiceToConcurrentSessions) {
    SKIP_WHEN_NOT_CREATED("[dbo].[SPREADID2]");
    db().execute(QStringLiteral("INSERT INTO SAYACLAR (TABLENAME, SIRANO) VALUES ('STOK', 1)"));
    constexpr int kSessions = 3;
    constexpr int kKeysEach = 20;
    std::vector<std::vector<int>> keys(kSessions);
    std::vector<std::string> errors(kSessions);
    std::vector<std::thread> sessions;
    for (int s = 0; s < kSessions; ++s) {
        // Each thread writes only its own slots keys[s] and errors[s], so no element is shared
        // between threads. Errors are stored rather than thrown, because an exception escaping a
        // std::thread calls std::terminate.
        sessions.emplace_back([&, s] {
            try {
                db::Connection session;
                session.open(connectionString());
                for (int i = 0; i < kKeysEach; ++i)
                    keys[s].push_back(nextKey(session, "STOK", "STOKID"));
            } catch (const std::exception& e) {
                errors[s] = e.what();
            }
        });
    }
    for (std::thread& t : sessions)
        t.join();

    std::set<int> handedOut;
    for (int s = 0; s < kSessions; ++s) {
        EXPECT_EQ(errors[s], "") << "session " << s;
        handedOut.insert(keys[s].begin(), keys[s].end());
    }
    EXPECT_EQ(handedOut.size(), size_t(kSessions * kKeysEach));
    EXPECT_EQ(*handedOut.begin(), 1);
    EXPECT_EQ(*handedOut.rbegin(), kSessions * kKeysEach);
}

// With the counter at 3, that value is used despite SUBEID 7. Once the counter row is deleted, or
// its SIRANO is NULL, numbering restarts after the largest key, at 8. No SUBELER row with key 8
// was inserted, so the second restart also gives 8, and then 9.
TEST_F(FacilityDatabaseTest, Spreadid2RestartsAfterTheLargestKeyWhenTheCounterIsRepaired) {
    SKIP_WHEN_NOT_CREATED("[dbo].[SPREADID2]");
    db().execute(QStringLiteral("INSERT INTO SAYACLAR (TABLENAME, SIRANO) VALUES ('SUBELER', 3);"
                                "INSERT INTO SUBELER (SUBEID, SUBEADI) VALUES (7, 'Merkez')"));
    ASSERT_EQ(nextKey(db(), "SUBELER", "SUBEID"), 3);

    // The list form's repair after a duplicate key deletes the counter row ...
    db().execute(QStringLiteral("DELETE FROM SAYACLAR WHERE [TABLENAME] = 'SUBELER'"));
    EXPECT_EQ(nextKey(db(), "SUBELER", "SUBEID"), 8);
    // ... and a row whose number was cleared counts as missing too.
    db().execute(QStringLiteral("UPDATE SAYACLAR SET SIRANO = NULL WHERE TABLENAME = 'SUBELER'"));
    EXPECT_EQ(nextKey(db(), "SUBELER", "SUBEID"), 8);
    EXPECT_EQ(nextKey(db(), "SUBELER", "SUBEID"), 9);
}

// Disabling and enabling the trigger by name must both run. Naming an unknown trigger must throw
// db::Error.
TEST_F(FacilityDatabaseTest, ServiceDisablesAndEnablesTheDropTrigger) {
    SKIP_WHEN_NOT_CREATED("[DBTRG_VIEW_FUNC_SP_DONT_DROP]");
    EXPECT_NO_THROW(db().execute(
        QStringLiteral("DISABLE TRIGGER [DBTRG_VIEW_FUNC_SP_DONT_DROP] ON DATABASE ")));
    EXPECT_NO_THROW(
        db().execute(QStringLiteral("ENABLE TRIGGER [DBTRG_VIEW_FUNC_SP_DONT_DROP] ON DATABASE ")));
    EXPECT_THROW(db().execute(QStringLiteral("DISABLE TRIGGER [NO_SUCH_TRIGGER] ON DATABASE ")),
                 db::Error);
}

// FOLYOISL is empty, so its identity key for this first row is 1. The MESAJ insert names no
// OKUNDU, so the row matches OKUNDU = 0 only through a default. column() reads the first column of
// SELECT *, which is 1 here.
TEST_F(FacilityDatabaseTest, IdentityKeysAndDefaultsFillInsertsThatNameNoKey) {
    // The pass procedure's charge row names no key; the access record's table installer finds
    // its primary key under the name it looks for, so it adds none.
    db().execute(QStringLiteral(
        "INSERT INTO FOLYOISL (FOLYONO,ILKKNO,DEPT,GELIRGRUBU,TARIH,SAAT,BORC,DOVIZTUTAR,"
        "DOVIZKODU,RECID,ENO,NOTE) VALUES (6,6,'07','12','2024-05-17',GETDATE(),20,20,'TL',3,"
        "'1234','1. Turnike 7001')"));
    EXPECT_EQ(db().lastIdentity(), QVariant(qint64(1)));
    db().execute(QStringLiteral("INSERT INTO MESAJ (ALAN, METIN) VALUES (N'S', N'Merhaba')"));
    EXPECT_EQ(column(db(), QStringLiteral("SELECT * FROM MESAJ WHERE ALAN=N'S' AND OKUNDU = 0 ")),
              QVariantList{qint64(1)});
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM sys.indexes WHERE object_id = "
                                          "OBJECT_ID(N'ERISIM') AND name = N'PK_ERISIM'")),
              QVariant(qint64(1)));
}

// ---- setup and SPA databases -------------------------------------------------------------

TEST(SetupDatabase, DictionaryKeepsOneRowPerTextAndCompaniesGetIdentities) {
    // Inserting the same dictionary text twice must not throw and must leave a single row. 'OTEL'
    // sorts before 'YENI', so the order by name matches the insert order, and the identities are 1
    // and 2.
    ScriptedDatabase setup(QStringLiteral("RORARARAVU"), sql::setupSchema());
    db::Connection& db = setup.connection();
    const QString registerText =
        QStringLiteral("INSERT INTO [LANGDICT] (APPNAME,[TYPE],TR) VALUES ('',0,'TAMAM')");
    db.execute(registerText);
    EXPECT_NO_THROW(db.execute(registerText));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM LANGDICT")), QVariant(qint64(1)));

    db.execute(QStringLiteral("INSERT INTO SIRKETLER (SIRKETADI,SIRKETCS) VALUES ('OTEL','x')"));
    db.execute(QStringLiteral("INSERT INTO SIRKETLER (SIRKETADI,SIRKETCS,KVDVERSION,MODUL) "
                              "VALUES ('YENI','y',NULL,NULL)"));
    EXPECT_EQ(column(db, QStringLiteral("SELECT SIRKETID FROM SIRKETLER ORDER BY SIRKETADI")),
              (QVariantList{qint64(1), qint64(2)}));
}

TEST(SpaDatabase, VisitRowTakesTheIntakesTextValues) {
    ScriptedDatabase spa(QStringLiteral("SPA"), sql::spaSchema());
    db::Connection& db = spa.connection();
    // The fixed clock makes GETDATE() predictable. Style 1 turns it into '05/17/24' and style 108
    // into '14:05:30'. The reads then check that these texts, the literal 07 and the strings '0'
    // and '3' were stored as a date, a time and the numbers 7, 0 and 3.
    db.setClock([] { return QDateTime(QDate(2024, 5, 17), QTime(14, 5, 30)); });
    // The card reader's visit row: date and time as text, KNO and MID as text literals.
    db.execute(QStringLiteral(
        "INSERT INTO SPA.DBO.UYEGELIS ([UYEID],[TARIH],[SAAT],[TIP],KARTNO,KNO,MID,ODANO,"
        "ADISOYADI,MESAJ) VALUES (07,CONVERT(NVARCHAR(10),GETDATE(),1),"
        "CONVERT(NVARCHAR(8),GETDATE(),108),'GIRIS','555','0','3','101','ALI VELI','ALI VELI')"));

    const db::Result row = db.query(
        QStringLiteral("SELECT UYEID, TARIH, SAAT, KNO, MID FROM UYEGELIS WHERE KARTNO='555'"));
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, 0), QVariant(qint64(7)));
    EXPECT_EQ(row.value(0, 1).toDateTime(), QDateTime(QDate(2024, 5, 17), QTime(0, 0)));
    EXPECT_EQ(row.value(0, 2).toDateTime().time(), QTime(14, 5, 30));
    EXPECT_EQ(row.value(0, 3), QVariant(qint64(0)));
    EXPECT_EQ(row.value(0, 4), QVariant(qint64(3)));
}

} // namespace
