/*
 * Checks the SQL text helpers: quoting, date literals, month and year bounds, and query detection.
 * It also checks the helpers that run SQL through `FSDM` against an embedded facility: runners,
 * look-ups, counters, the program date and password prompts. Error reporting either shows an error
 * box that abandons the current event, or, with boxes turned off by a parameter, writes to
 * `Errors/ErrorLog.Txt` under the facility's home. The fixture sets `ProgramCode` so that the
 * error-handling parameters written by the tests are the ones the helpers read.
 */
#include "data/SqlHelpers.h"
#include "EmbeddedFacility.h"
#include "data/Abort.h"
#include "data/Globals.h"
#include "data/IniFile.h"
#include "data/Messages.h"
#include "data/SqlText.h"

#include <QLocale>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(SqlText, QuotesAndLiterals) {
    // Inner quotes are doubled, and an empty string still becomes a quoted empty literal.
    EXPECT_EQ(SqlQuote(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(SqlQuote(QString()), QStringLiteral("''"));
    // `SqlDate` drops the time. `SqlDateTime` writes month.day.year, so March 5 becomes
    // '03.05.2024 17:30:09'.
    EXPECT_EQ(SqlDate(QDateTime(QDate(2024, 3, 5), QTime(17, 30))), QStringLiteral("'2024-03-05'"));
    EXPECT_EQ(SqlDateTime(QDateTime(QDate(2024, 3, 5), QTime(17, 30, 9))),
              QStringLiteral("'03.05.2024 17:30:09'"));
    // The cases cover a leap February (ending on the 29th), a non-leap February (the 28th) and
    // December, where month end is also year end.
    struct {
        QDate day, first, last;
    } months[] = {
        {QDate(2024, 2, 10), QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {QDate(2023, 2, 28), QDate(2023, 2, 1), QDate(2023, 2, 28)},
        {QDate(2024, 12, 31), QDate(2024, 12, 1), QDate(2024, 12, 31)},
    };
    for (const auto& m : months) {
        EXPECT_EQ(FirstOfMonth(m.day), m.first);
        EXPECT_EQ(LastOfMonth(m.day), m.last);
    }
    EXPECT_EQ(FirstOfYear(QDate(2024, 7, 4)), QDate(2024, 1, 1));
    EXPECT_EQ(LastOfYear(QDate(2024, 7, 4)), QDate(2024, 12, 31));
}

// `SELECT` counts only in upper case and only when it starts at index 0, 1 or 2. "\r\nSELECT"
// starts at index 2 and counts; three blanks put it at index 3, where it does not count.
TEST(SqlText, StatementKindLooksForSelectAtTheFirstThreeCharacters) {
    struct {
        const char* sql;
        bool query;
    } cases[] = {
        {"SELECT 1", true},     {" SELECT 1", true}, {"  SELECT 1", true},
        {"   SELECT 1", false}, {"select 1", false}, {"UPDATE X SET A=1", false},
        {"\r\nSELECT 1", true}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsQueryText(QString::fromLatin1(c.sql)), c.query) << '"' << c.sql << '"';
}

class SqlHelpersTest : public ::testing::Test {
protected:
    SqlHelpersTest() { ProgramCode = QStringLiteral("TURNIKE"); }

    // Joins each item as "kind:text", for example "Error:Query Calismadi : ...".
    QStringList shownTexts() const {
        QStringList texts;
        for (const auto& shown : facility.ui.shown())
            texts << shown.what + QLatin1Char(':') + shown.text;
        return texts;
    }
    // Writes the parameter that decides whether SQL errors open a box or go to the error log.
    void showErrorsInBoxes(bool show) {
        WriteParam(QStringLiteral("Error Handling"), QStringLiteral("Error Mesajlarini Goster"),
                   show ? QStringLiteral("1") : QStringLiteral("0"));
    }

    EmbeddedFacility facility;
};

TEST_F(SqlHelpersTest, RunnersTellQueriesFromCommandsByTheSelectPosition) {
    RunSql(QStringLiteral("  SELECT COUNT(*) AS N FROM CONFIG"));
    // `q` is left open after `RunSql` so the caller can read the rows.
    EXPECT_TRUE(FSDM->q->Active()) << "two blanks: a query, left open in q";

    // Three blanks: RunSql takes it as a command (nothing stays open), RunSqlL trims first.
    FSDM->q->Close();
    RunSql(QStringLiteral("   SELECT COUNT(*) AS N FROM CONFIG"));
    EXPECT_FALSE(FSDM->q->Active());
    // The test expects `RunSqlL` to open this text as a query in `qL`, even with three blanks and
    // a lower-case select.
    RunSqlL(QStringLiteral("   select COUNT(*) AS N FROM CONFIG"));
    EXPECT_TRUE(FSDM->qL->Active());
}

TEST_F(SqlHelpersTest, AReportedErrorShowsTheBoxAndAbandonsTheEvent) {
    bool ranOn = false;
    // The failed statement shows one Error box and abandons the event, so `ranOn` stays false.
    RunEvent([&] {
        RunSql(QStringLiteral("SELECT * FROM YOK_TABLO"));
        ranOn = true;
    });
    EXPECT_FALSE(ranOn);
    ASSERT_EQ(facility.ui.shown().size(), 1);
    EXPECT_EQ(facility.ui.shown()[0].what, QStringLiteral("Error"));
    EXPECT_EQ(facility.ui.shown()[0].text,
              QStringLiteral("Query Calismadi : Invalid object name 'YOK_TABLO'."));
}

TEST_F(SqlHelpersTest, WithBoxesOffErrorsGoToTheErrorLogAndTheCallerGoesOn) {
    showErrorsInBoxes(false);
    FSDM->User = QStringLiteral("ALI");
    facility.home.setNow(QDateTime(QDate(2024, 5, 17), QTime(9, 15, 0)));
    // Turkish is the default locale only for the failing calls; the log section is still expected
    // as day.month.year.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    RunSql(QStringLiteral("UPDATE YOK SET A=1"));
    // With boxes off, the failures are logged and the caller goes on; `HasRows` on the missing
    // table answers false.
    EXPECT_FALSE(HasRows(QStringLiteral("SELECT * FROM YOK")));
    QLocale::setDefault(QLocale::c());
    const IniFile log(facility.home.path(QStringLiteral("Errors/ErrorLog.Txt")));
    const QStringList keys = log.readSectionKeys(QStringLiteral("17.05.2024"));
    // Sections are dates and keys are "time : user". A second entry in the same second for the
    // same user gets " (2)" instead of replacing the first.
    ASSERT_EQ(keys, (QStringList{"09:15:00 : ALI", "09:15:00 : ALI (2)"}))
        << "a second error in the same second and of the same user keeps the first";
    EXPECT_EQ(log.readString(QStringLiteral("17.05.2024"), keys[0]),
              QStringLiteral("Invalid object name 'YOK'. UPDATE YOK SET A=1"));
    EXPECT_EQ(log.readString(QStringLiteral("17.05.2024"), keys[1]),
              QStringLiteral("Query Calismadi : Invalid object name 'YOK'."));
    EXPECT_TRUE(facility.ui.shown().isEmpty());
}

// The cases cover an empty result and NULL (empty text or 0) and a date with no row (invalid).
// They also cover `ExchangeRate` with no matching day and with a code containing a quote, where
// the quote is escaped and simply matches nothing.
TEST_F(SqlHelpersTest, LookupsAnswerTextNumbersAndDates) {
    facility.query(QStringLiteral("INSERT INTO DOVIZISL (KODU,TARIH,KUR3) VALUES "
                                  "('EUR','2024-03-05',35.25)"));
    EXPECT_EQ(SqlLookup(QStringLiteral("SELECT 'metin'")), QStringLiteral("metin"));
    EXPECT_EQ(SqlLookup(QStringLiteral("SELECT KODU FROM DOVIZISL WHERE 1=0")), QString());
    EXPECT_EQ(SqlLookup(QStringLiteral("SELECT NULL")), QString());
    EXPECT_EQ(SqlLookupFloat(QStringLiteral("SELECT CAST(NULL AS FLOAT)")), 0.0);
    EXPECT_EQ(SqlLookupFloat(QStringLiteral("SELECT KUR3 FROM DOVIZISL")), 35.25);
    EXPECT_EQ(SqlLookupInt(QStringLiteral("SELECT 41+1")), 42);
    EXPECT_EQ(SqlLookupDate(QStringLiteral("SELECT TARIH FROM DOVIZISL")).date(),
              QDate(2024, 3, 5));
    EXPECT_FALSE(SqlLookupDate(QStringLiteral("SELECT TARIH FROM DOVIZISL WHERE 1=0")).isValid());
    EXPECT_EQ(ExchangeRate(QStringLiteral("EUR"), QDate(2024, 3, 5)), 35.25);
    EXPECT_EQ(ExchangeRate(QStringLiteral("EUR"), QDate(2024, 3, 6)), 0.0);
    EXPECT_EQ(ExchangeRate(QStringLiteral("E'UR"), QDate(2024, 3, 5)), 0.0);
}

TEST_F(SqlHelpersTest, NumericLookupOfAFailingQueryReportsAndAnswersZero) {
    double value = -1;
    // The look-up fails inside the event; the test expects the error box, then "Operation
    // aborted", and a returned 0 that the caller still assigns.
    RunEvent([&] { value = SqlLookupFloat(QStringLiteral("SELECT X FROM YOK")); });
    EXPECT_EQ(value, 0.0) << "the abandoned look-up is shown, and the caller goes on with 0";
    const QStringList shown = shownTexts();
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.front(), QStringLiteral("Error:Query Calismadi : Invalid object name 'YOK'."));
    EXPECT_EQ(shown.back(), QStringLiteral("Information:Operation aborted"));
}

TEST_F(SqlHelpersTest, NextCounterStartsAtOneAndAdvances) {
    // The first call for a missing counter returns 1 and leaves 2 stored, so each call returns the
    // stored number and stores the next one.
    EXPECT_EQ(NextCounter(QStringLiteral("RES")), 1);
    EXPECT_EQ(facility.query(QStringLiteral("SELECT SIRANO FROM SAYACLAR WHERE TABLENAME='RES'"))
                  .value(0, 0)
                  .toLongLong(),
              2);
    EXPECT_EQ(NextCounter(QStringLiteral("RES")), 2);
    EXPECT_EQ(NextCounter(QStringLiteral("RES")), 3);
    facility.query(QStringLiteral("INSERT INTO SAYACLAR (TABLENAME,SIRANO) VALUES ('BOS',NULL)"));
    // A NULL counter restarts at 1, and a name with a quote works without SQL errors.
    EXPECT_EQ(NextCounter(QStringLiteral("BOS")), 1) << "a NULL counter starts again at 1";
    EXPECT_EQ(NextCounter(QStringLiteral("O'NEIL")), 1);
}

TEST_F(SqlHelpersTest, NextCounterHandsOutDistinctNumbersToTwoWorkstations) {
    // Two workstations take numbers of one counter at the same moment, each on its own
    // connection: every number is handed out exactly once.
    constexpr int PerWorkstation = 40;
    // Each thread opens its own connection with the facility's connection string. After sorting,
    // the 80 numbers must be exactly 1 to 80, with no duplicates or gaps.
    const QString connectionString = facility.connectionString();
    auto takeNumbers = [&connectionString](QList<qint64>* taken) {
        TVestaraDB workstation(QStringLiteral("Workstation"));
        workstation.ConnectionString = connectionString;
        for (int i = 0; i < PerWorkstation; ++i)
            taken->append(NextCounter(QStringLiteral("FIS"), &workstation));
    };
    QList<qint64> first, second;
    std::thread a(takeNumbers, &first), b(takeNumbers, &second);
    a.join();
    b.join();
    QList<qint64> all = first + second;
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 2 * PerWorkstation);
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], i + 1);
}

TEST_F(SqlHelpersTest, ProgramDateOnAnEmptyTableInsertsTodayAndLogsIt) {
    // With an empty `PTARIH`, today's date is stored at midnight, and one `LOG` row records it
    // under table `PTARIH`, record 0, action `SETPROGDATE`.
    facility.home.setNow(QDateTime(QDate(2024, 5, 17), QTime(23, 10)));
    EXPECT_EQ(ProgramDate(), QDate(2024, 5, 17));
    const db::Result stored = facility.query(QStringLiteral("SELECT TARIH FROM PTARIH"));
    ASSERT_EQ(stored.rowCount(), 1);
    EXPECT_EQ(stored.value(0, 0).toDateTime(), QDateTime(QDate(2024, 5, 17), QTime(0, 0)));
    const db::Result log =
        facility.query(QStringLiteral("SELECT [TABLE], KAYITNO, ISLEM, DEGISIKLIK FROM LOG"));
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.value(0, 0).toString(), QStringLiteral("PTARIH"));
    EXPECT_EQ(log.value(0, 1).toString(), QStringLiteral("0"));
    EXPECT_EQ(log.value(0, 2).toString(), QStringLiteral("SETPROGDATE"));
    EXPECT_EQ(log.value(0, 3).toString(), QStringLiteral("2024-05-17 ONBURO"))
        << "quotes are removed from the change text";

    facility.home.setNow(QDateTime(QDate(2024, 5, 19), QTime(8, 0)));
    // Once stored, the working date wins over a later clock, and `SqlProgramDate` quotes it in
    // year-month-day form.
    EXPECT_EQ(ProgramDate(), QDate(2024, 5, 17)) << "the stored working date holds";
    EXPECT_EQ(SqlProgramDate(), QStringLiteral("'2024-05-17'"));
}

TEST_F(SqlHelpersTest, SystemPasswordPrompt) {
    WriteParam(QStringLiteral("Sistem"), QStringLiteral("Sistem Şifresi"), QStringLiteral("1234"));
    facility.ui.setNextInput(QStringLiteral("1234"));
    // A matching answer returns true and a wrong one false. The third call has no queued input and
    // is treated as cancelled.
    EXPECT_TRUE(AskSystemPassword());
    facility.ui.setNextInput(QStringLiteral("0000"));
    EXPECT_FALSE(AskSystemPassword());
    EXPECT_FALSE(AskSystemPassword()) << "cancelled";
    // Exactly two Information items follow, one of them the no-permission text.
    EXPECT_EQ(shownTexts().filter(QStringLiteral("Information:")).size(), 2);
    EXPECT_TRUE(
        shownTexts().contains(QStringLiteral("Information:Bu İşlemi Yapmak İçin Yetkiniz Yok !")));
    // A key with no stored password grants access without asking.
    EXPECT_TRUE(AskKeyPassword(QStringLiteral("Kasa Şifresi"), QString()))
        << "no password set: no question";
}

TEST_F(SqlHelpersTest, NoPasswordInErrorTexts) {
    showErrorsInBoxes(false);
    WriteParam(QStringLiteral("Error Handling"), QStringLiteral("Error Mesajlarini Kaydet"),
               QStringLiteral("1"));
    // The server connection points at port 1 with a two-second timeout, so the connect fails. With
    // saving turned on, the failure is written to the error log, and the test checks that the
    // password from the connection string appears neither in that file nor in any shown text.
    TVestaraDB server(QStringLiteral("Server"));
    server.OdbcDriver = QStringLiteral("FreeTDS");
    server.ConnectionTimeout = 2;
    server.ConnectionString = QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=Gizli-Sifre-9;"
                                             "Persist Security Info=True;Initial Catalog=OTEL;"
                                             "Data Source=127.0.0.1,1");
    RunSql(QStringLiteral("UPDATE X SET A=1"), &server);
    const QByteArray errorLog = [&] {
        QFile file(facility.home.path(QStringLiteral("Errors/ErrorLog.Txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_FALSE(errorLog.isEmpty()) << "the failed connect was reported";
    EXPECT_FALSE(errorLog.contains("Gizli-Sifre-9")) << errorLog.constData();
    for (const QString& text : shownTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("Gizli-Sifre-9"))) << qPrintable(text);
}

} // namespace
