/*
 * Checks `ReadParam`, `WriteParam` and the in-memory parameter cache against an embedded database
 * facility. The facility's `CONFIG` table holds one value per program, section and key, and its
 * statement list lets tests see whether the database was touched. The fixture sets `ProgramCode`
 * to "TURNIKE", so the parameter functions store rows under that program name. The tests show that
 * a read of a missing key stores its default and caches the value, and that later reads are served
 * from the cache until `ParamCacheClear`. Station parameters use a section prefixed with the
 * computer name.
 */
#include "data/ParamStore.h"
#include "EmbeddedFacility.h"
#include "data/Globals.h"

#include <gtest/gtest.h>

namespace {

class ParamStoreTest : public ::testing::Test {
protected:
    ParamStoreTest() { ProgramCode = QStringLiteral("TURNIKE"); }

    // Single quotes are doubled before the names are pasted into the `N'...'` literals, so
    // "O'Brien's" becomes `N'O''Brien''s'` and the lookup matches the stored row.
    db::Result rowsOf(const QString& section, const QString& key) {
        QString quotedSection = section, quotedKey = key;
        quotedSection.replace(QLatin1Char('\''), QLatin1String("''"));
        quotedKey.replace(QLatin1Char('\''), QLatin1String("''"));
        return facility.query(
            QStringLiteral("SELECT PROGNAME, VALUESTR FROM CONFIG WHERE SECTIONSTR=N'%1' AND "
                           "KEYNAME=N'%2'")
                .arg(quotedSection, quotedKey));
    }
    // A statement counts once however often it contains `text`.
    int statementsMentioning(const QString& text) const {
        int count = 0;
        for (const QString& sql : facility.statements)
            count += sql.contains(text) ? 1 : 0;
        return count;
    }

    // Owns the embedded database, the program's data module and a recording UI host
    // (`facility.ui`) for the length of one test.
    EmbeddedFacility facility;
};

TEST_F(ParamStoreTest, FirstReadCreatesTheKeyWithItsDefaultAndTheSecondIsServedFromMemory) {
    EXPECT_EQ(ReadParam(QStringLiteral("Turnike"), QStringLiteral("Turnike Sinyal Suresi"),
                        QStringLiteral("40")),
              QStringLiteral("40"));
    const db::Result rows =
        rowsOf(QStringLiteral("Turnike"), QStringLiteral("Turnike Sinyal Suresi"));
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toString(), QStringLiteral("TURNIKE"));
    EXPECT_EQ(rows.value(0, 1).toString(), QStringLiteral("40"));

    // The second read passes a different default yet must return the cached "40" and add no
    // statement.
    const qsizetype before = facility.statements.size();
    EXPECT_EQ(ReadParam(QStringLiteral("Turnike"), QStringLiteral("Turnike Sinyal Suresi"),
                        QStringLiteral("other default")),
              QStringLiteral("40"));
    EXPECT_EQ(facility.statements.size(), before) << "no database access for a cached key";
}

// The row already exists, so the stored "5" is returned and no INSERT is issued for the default.
TEST_F(ParamStoreTest, StoredValueWinsOverTheDefault) {
    facility.query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                  "VALUES ('TURNIKE','Turnike','Tarama Suresi sn','5')"));
    EXPECT_EQ(ReadParam(QStringLiteral("Turnike"), QStringLiteral("Tarama Suresi sn"),
                        QStringLiteral("60")),
              QStringLiteral("5"));
    EXPECT_EQ(statementsMentioning(QStringLiteral("INSERT")), 0);
}

// The default goes in with its quotes intact, and clearing the cache forces the next read to come
// from the database. This checks that the quotes survive both the insert and `WriteParam`.
TEST_F(ParamStoreTest, QuotesInSectionKeyAndValueRoundTrip) {
    const QString section = QStringLiteral("O'Brien's");
    const QString key = QStringLiteral("Key 'quoted'");
    const QString value = QStringLiteral("it's ''two''");
    EXPECT_EQ(ReadParam(section, key, value), value);
    ParamCacheClear();
    EXPECT_EQ(ReadParam(section, key, QStringLiteral("unused")), value);
    WriteParam(section, key, QStringLiteral("d'x"));
    ParamCacheClear();
    EXPECT_EQ(ReadParam(section, key, QStringLiteral("unused")), QStringLiteral("d'x"));
}

// A null `QString` default is stored as an empty string, so the `VALUESTR` column is not SQL NULL.
TEST_F(ParamStoreTest, EmptyDefaultIsStoredAsEmptyTextNotNull) {
    EXPECT_EQ(ReadParam(QStringLiteral("Turnike"), QStringLiteral("Konaklayan Kart POS Urun Kodu"),
                        QString()),
              QString());
    const db::Result rows =
        rowsOf(QStringLiteral("Turnike"), QStringLiteral("Konaklayan Kart POS Urun Kodu"));
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_FALSE(rows.value(0, 1).isNull());
    EXPECT_EQ(rows.value(0, 1).toString(), QString());
}

// Three rows for the same key under TURNIKE and one row under another program. The test expects
// `ReadParam` to return "a". `WriteParam` then leaves one TURNIKE row holding "tek" and leaves the
// other program's row alone. The final read, made without clearing the cache, shows that
// `WriteParam` also updates the cached value.
TEST_F(ParamStoreTest, WriteParamOfAKeyInSeveralRowsLeavesOneRow) {
    for (const char* value : {"a", "b", "c"}) {
        facility.query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                      "VALUES ('TURNIKE','S','K','%1')")
                           .arg(QLatin1String(value)));
    }
    facility.query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                  "VALUES ('BASKA','S','K','other program')"));
    EXPECT_EQ(ReadParam(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
              QStringLiteral("a"));
    WriteParam(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("tek"));
    const db::Result rows = rowsOf(QStringLiteral("S"), QStringLiteral("K"));
    ASSERT_EQ(rows.rowCount(), 2);
    QStringList values;
    for (int i = 0; i < rows.rowCount(); ++i)
        values << rows.value(i, 0).toString() + QLatin1Char('=') + rows.value(i, 1).toString();
    values.sort();
    EXPECT_EQ(values, QStringList({"BASKA=other program", "TURNIKE=tek"}));
    EXPECT_EQ(ReadParam(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
              QStringLiteral("tek"));
}

// In this facility, a 300-character value makes the write fail. An Information item is shown, and
// the delete of the old row is rolled back with the failed insert. The cache still holds "eski",
// and so does the database after the cache is cleared.
TEST_F(ParamStoreTest, AFailingWriteKeepsTheOldRowAndTheCachedValue) {
    facility.query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                  "VALUES ('TURNIKE','S','K','eski')"));
    EXPECT_EQ(ReadParam(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
              QStringLiteral("eski"));
    WriteParam(QStringLiteral("S"), QStringLiteral("K"), QString(300, QLatin1Char('x')));
    ASSERT_EQ(facility.ui.shown().size(), 1);
    EXPECT_EQ(facility.ui.shown().first().what, QStringLiteral("Information"));
    const db::Result rows = rowsOf(QStringLiteral("S"), QStringLiteral("K"));
    ASSERT_EQ(rows.rowCount(), 1) << "the delete went back with the failed insert";
    EXPECT_EQ(rows.value(0, 1).toString(), QStringLiteral("eski"));
    EXPECT_EQ(ParamCacheLookup(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("eski"));
    ParamCacheClear();
    EXPECT_EQ(ReadParam(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
              QStringLiteral("eski"));
}

// A second add for the same section and key keeps the first value, and "K" and "k" are separate
// keys. `ParamCacheClear` returns true here, and it empties every entry.
TEST_F(ParamStoreTest, CacheAddNeverOverwritesAndKeysAreCaseSensitive) {
    ParamCacheAdd(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("first"));
    ParamCacheAdd(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("second"));
    ParamCacheAdd(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("lower"));
    EXPECT_EQ(ParamCacheLookup(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("first"));
    EXPECT_EQ(ParamCacheLookup(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("lower"));
    ParamCacheRemove(QStringLiteral("S"), QStringLiteral("K"));
    EXPECT_FALSE(ParamCacheLookup(QStringLiteral("S"), QStringLiteral("K")).has_value());
    EXPECT_TRUE(ParamCacheClear());
    EXPECT_FALSE(ParamCacheLookup(QStringLiteral("S"), QStringLiteral("k")).has_value());
}

TEST_F(ParamStoreTest, StationParametersLiveInTheComputersSection) {
    // Station sections become "PC1-Printer". The computer name is reset at the end of the test so
    // later tests see no prefix.
    SetComputerName(QStringLiteral("PC1"));
    EXPECT_EQ(
        ReadStationParam(QStringLiteral("Printer"), QStringLiteral("Cikti"), QStringLiteral("0")),
        QStringLiteral("0"));
    EXPECT_EQ(rowsOf(QStringLiteral("PC1-Printer"), QStringLiteral("Cikti")).rowCount(), 1);
    // The station write drops the cache entry rather than updating it, so the next read goes to
    // the database and returns "9".
    WriteStationParam(QStringLiteral("Printer"), QStringLiteral("Cikti"), QStringLiteral("9"));
    EXPECT_FALSE(ParamCacheLookup(QStringLiteral("PC1-Printer"), QStringLiteral("Cikti")))
        << "a station write leaves the cache";
    EXPECT_EQ(
        ReadStationParam(QStringLiteral("Printer"), QStringLiteral("Cikti"), QStringLiteral("0")),
        QStringLiteral("9"));
    SetComputerName(QString());
}

TEST_F(ParamStoreTest, UnreachableDatabaseGivesAnEmptyCachedValue) {
    // The hook runs before connecting and points the connection at catalog "YOK". With the
    // connection failing, `ReadParam` returns and caches an empty string instead of the default,
    // and it shows no box.
    facility.sdm->DB->BeforeConnect = [](TVestaraDB& db) {
        db.ConnectionString = QStringLiteral("Provider=SQLOLEDB;Initial Catalog=YOK;Data "
                                             "Source=embedded:Data");
    };
    EXPECT_EQ(ReadParam(QStringLiteral("Turnike"), QStringLiteral("X"), QStringLiteral("d")),
              QString());
    EXPECT_EQ(ParamCacheLookup(QStringLiteral("Turnike"), QStringLiteral("X")), QString());
    EXPECT_TRUE(facility.ui.shown().isEmpty()) << "no message box";
}

TEST_F(ParamStoreTest, AFailedInsertOfTheDefaultGoesToTheStatusLine) {
    // `CONFIG` is rebuilt with `VALUESTR` limited to 3 characters, so the 8-character default "too
    // long" cannot be inserted. `ReadParam` still returns the default and reports the failure on
    // status panel 0.
    facility.query(QStringLiteral("DROP TABLE CONFIG"));
    facility.query(QStringLiteral("CREATE TABLE CONFIG (CONFIGID INT IDENTITY(1,1), PROGNAME "
                                  "NVARCHAR(50), SECTIONSTR NVARCHAR(200), KEYNAME NVARCHAR(200), "
                                  "VALUESTR NVARCHAR(3))"));
    EXPECT_EQ(ReadParam(QStringLiteral("S"), QStringLiteral("Uzun"), QStringLiteral("too long")),
              QStringLiteral("too long"));
    ASSERT_FALSE(facility.ui.shown().isEmpty());
    EXPECT_TRUE(facility.ui.shown().back().text.startsWith(
        QStringLiteral("0:Config tablosuna yazilamadi: ")));
}

} // namespace
