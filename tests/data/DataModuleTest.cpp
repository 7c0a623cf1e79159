/*
 * Tests the data module FSDM against an embedded facility database. Its creation is expected to
 * install the framework objects, defaults and folders and to read the language and parameters, and
 * a second creation is expected to add nothing. The transaction log and the long-statement log are
 * expected to write to the setup database, and dataset messages are translated from it. The
 * enterprise connection is opened from the user's branch row. setup() reads the setup catalog
 * through a separate connection, so the tests see what the module wrote there independently of its
 * own connections.
 */
#include "EmbeddedFacility.h"
#include "data/Abort.h"
#include "data/Clock.h"
#include "data/Globals.h"
#include "data/ParamStore.h"
#include "data/SessionLogs.h"
#include "data/TDDSet.h"

#include <QDir>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

class DataModuleTest : public ::testing::Test {
protected:
    DataModuleTest() { ProgramCode = QStringLiteral("TURNIKE"); }

    // The observer connection is opened on first use and then reused for the rest of the test.
    db::Result setup(const QString& sql) {
        if (!setupObserver.isOpen())
            setupObserver.open(QStringLiteral("Provider=SQLOLEDB;Initial Catalog=RORARARAVU;Data "
                                              "Source=embedded:Data"),
                               facility.home.path());
        return setupObserver.query(sql);
    }
    void setParam(const QString& section, const QString& key, const QString& value) {
        WriteParam(section, key, value);
    }

    EmbeddedFacility facility;
    db::Connection setupObserver;
};

TEST_F(DataModuleTest, CreationInstallsTheFrameworkObjectsAndReadsItsParameters) {
    // The fixed clock makes the PTARIH date that creation writes predictable: 2024-05-17.
    facility.home.setNow(QDateTime(QDate(2024, 5, 17), QTime(10, 0)));
    FSDM->DataModuleCreate();
    for (const char* object : {"LOGLISTESI", "ERISIM", "TDMENU", "TDCONNSTR"}) {
        EXPECT_EQ(facility
                      .query(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name='%1'")
                                 .arg(QLatin1String(object)))
                      .value(0, 0)
                      .toInt(),
                  1)
            << object;
    }
    EXPECT_EQ(facility.query(QStringLiteral("SELECT ADI FROM DOVIZ WHERE KODU='TL'")).value(0, 0),
              QStringLiteral("TURK LIRASI"));
    EXPECT_EQ(facility.query(QStringLiteral("SELECT TARIH FROM PTARIH")).value(0, 0).toDate(),
              QDate(2024, 5, 17));
    EXPECT_EQ(setup(QStringLiteral("SELECT COUNT(*) FROM LANGCODE")).value(0, 0).toInt(), 10);
    EXPECT_TRUE(QDir(facility.home.path(QStringLiteral("MNU"))).exists());
    EXPECT_TRUE(QDir(facility.home.path(QStringLiteral("Users"))).exists());
    EXPECT_EQ(UserLang, QStringLiteral("tr"));
    EXPECT_FALSE(ForeignLanguage);
    EXPECT_EQ(FSDM->StandardRecordCount, 1000);
    EXPECT_EQ(
        ParamCacheLookup(QStringLiteral("Sistem"), QStringLiteral("Parametreleri Hafızada Tut")),
        QStringLiteral("1"));

    // A second creation finds everything in place and adds no second currency row.
    ParamCacheClear();
    // The parameter cache was cleared before this call, so the second creation reads its
    // parameters again rather than from memory.
    FSDM->DataModuleCreate();
    EXPECT_EQ(facility.query(QStringLiteral("SELECT COUNT(*) FROM DOVIZ")).value(0, 0).toInt(), 1);
    EXPECT_EQ(setup(QStringLiteral("SELECT COUNT(*) FROM LANGCODE")).value(0, 0).toInt(), 10);
}

// The creation is expected to stop at the language-table check with that message as a
// std::exception. TDMENU still exists because the facility script created it before the check.
TEST_F(DataModuleTest, AMissingLanguageTableEndsTheSequenceWithItsMessage) {
    setup(QStringLiteral("DROP TABLE LANGCODE"));
    // Catching the exception lets the test compare its text; reaching FAIL means the creation did
    // not stop.
    try {
        FSDM->DataModuleCreate();
        FAIL() << "the creation went on without the language table";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Tablo bulunamadı önce genel bakımı çalıştırınız.");
    }
    EXPECT_EQ(facility.query(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name='TDMENU'"))
                  .value(0, 0)
                  .toInt(),
              1)
        << "the facility script made TDMENU; the steps after the check did not run";
}

// Without the TransLog parameter, a committed transaction must leave both log tables empty.
TEST_F(DataModuleTest, TransactionLogOffWritesNothingToTheSetupDatabase) {
    FSDM->DB->BeginTrans();
    FSDM->DB->Execute(QStringLiteral("INSERT INTO DOVIZ (KODU,ADI) VALUES ('EUR','EURO')"));
    FSDM->DB->CommitTrans();
    EXPECT_EQ(setup(QStringLiteral("SELECT COUNT(*) FROM TRANSACTION_LOG")).value(0, 0).toInt(), 0);
    EXPECT_EQ(setup(QStringLiteral("SELECT COUNT(*) FROM TRANSACTION_SQLS")).value(0, 0).toInt(),
              0);
}

TEST_F(DataModuleTest, TransactionLogRecordsEachTransactionAndItsCommands) {
    setParam(QStringLiteral("TransLog"), QStringLiteral("Transaction Log Aktif"),
             QStringLiteral("1"));
    // User, computer name and clock feed the KULLANICI, BILGISAYAR and BITIS columns of the log
    // row.
    FSDM->User = QStringLiteral("ALI");
    SetComputerName(QStringLiteral("PC1"));
    facility.home.setNow(QDateTime(QDate(2024, 5, 17), QTime(10, 30, 15)));

    FSDM->DB->BeginTrans();
    // BeginTrans is expected to assign TransLogId and set StartedTramsLog; the commit clears the
    // flag.
    const QString id = FSDM->TransLogId;
    EXPECT_TRUE(FSDM->StartedTramsLog);
    FSDM->DB->Execute(QStringLiteral("INSERT INTO DOVIZ (KODU,ADI) VALUES ('EUR','O''EURO')"));
    FSDM->DB->CommitTrans();
    EXPECT_FALSE(FSDM->StartedTramsLog);

    // An empty rolled-back transaction still gets its own log row, with SONUC "Rollback".
    FSDM->DB->BeginTrans();
    FSDM->DB->RollbackTrans();
    // The computer name is global, so it is cleared to keep PC1 out of later tests.
    SetComputerName(QString());

    const db::Result log = setup(QStringLiteral(
        "SELECT UUID, KULLANICI, BILGISAYAR, SONUC, BITIS FROM TRANSACTION_LOG ORDER BY "
        "TRANSACTION_LOGID"));
    ASSERT_EQ(log.rowCount(), 2);
    EXPECT_EQ(log.value(0, 0).toString(), id);
    // The log row holds the identifier without braces, while TRANSACTION_SQLS stores it wrapped in
    // braces.
    EXPECT_FALSE(id.contains(QLatin1Char('{')));
    EXPECT_EQ(log.value(0, 1).toString(), QStringLiteral("ALI"));
    EXPECT_EQ(log.value(0, 2).toString(), QStringLiteral("PC1"));
    EXPECT_EQ(log.value(0, 3).toString(), QStringLiteral("Commit"));
    EXPECT_EQ(log.value(0, 4).toDateTime(), QDateTime(QDate(2024, 5, 17), QTime(10, 30, 15)));
    EXPECT_EQ(log.value(1, 3).toString(), QStringLiteral("Rollback"));

    const db::Result commands = setup(QStringLiteral("SELECT UUID, [SQL] FROM TRANSACTION_SQLS"));
    ASSERT_EQ(commands.rowCount(), 1);
    EXPECT_EQ(commands.value(0, 0).toString(), QLatin1Char('{') + id + QLatin1Char('}'));
    // The command is stored exactly as executed, doubled quote included.
    EXPECT_EQ(commands.value(0, 1).toString(),
              QStringLiteral("INSERT INTO DOVIZ (KODU,ADI) VALUES ('EUR','O''EURO')"));
}

// Writing the transaction's log row fails: the caller sees the error, and the connection is
// left as it was, so the next command neither runs in a dead transaction nor is logged
// under its identifier.
TEST_F(DataModuleTest, AFailingTransactionLogRowLeavesNoTransactionOpen) {
    setParam(QStringLiteral("TransLog"), QStringLiteral("Transaction Log Aktif"),
             QStringLiteral("1"));
    // Dropping TRANSACTION_LOG makes writing the transaction's log row fail.
    setup(QStringLiteral("DROP TABLE TRANSACTION_LOG"));

    EXPECT_THROW(FSDM->DB->BeginTrans(), db::Error);
    EXPECT_FALSE(FSDM->DB->InTransaction());
    EXPECT_FALSE(FSDM->StartedTramsLog);

    // With no transaction open, the insert runs on its own and commits, and nothing is logged for
    // it.
    FSDM->DB->Execute(QStringLiteral("INSERT INTO DOVIZ (KODU,ADI) VALUES ('EUR','EURO')"));
    EXPECT_EQ(facility.query(QStringLiteral("SELECT COUNT(*) FROM DOVIZ WHERE KODU='EUR'"))
                  .value(0, 0)
                  .toInt(),
              1)
        << "the command ran on its own and was committed";
    EXPECT_EQ(setup(QStringLiteral("SELECT COUNT(*) FROM TRANSACTION_SQLS")).value(0, 0).toInt(),
              0);
}

// Closing during a logged transaction is expected to log it as "Rollback" at the clock time and to
// discard its insert of EUR.
TEST_F(DataModuleTest, ClosingTheConnectionEndsTheLoggedTransaction) {
    setParam(QStringLiteral("TransLog"), QStringLiteral("Transaction Log Aktif"),
             QStringLiteral("1"));
    facility.home.setNow(QDateTime(QDate(2024, 5, 17), QTime(10, 30, 15)));
    FSDM->DB->BeginTrans();
    const QString id = FSDM->TransLogId;
    FSDM->DB->Execute(QStringLiteral("INSERT INTO DOVIZ (KODU,ADI) VALUES ('EUR','EURO')"));

    FSDM->DB->Close();
    EXPECT_FALSE(FSDM->StartedTramsLog);
    const db::Result log =
        setup(QStringLiteral("SELECT SONUC, BITIS FROM TRANSACTION_LOG WHERE UUID=N'%1'").arg(id));
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.value(0, 0).toString(), QStringLiteral("Rollback"));
    EXPECT_EQ(log.value(0, 1).toDateTime(), QDateTime(QDate(2024, 5, 17), QTime(10, 30, 15)));

    // Only the insert made inside the transaction is counted in TRANSACTION_SQLS; the delete after
    // the close is not.
    FSDM->DB->Execute(QStringLiteral("DELETE FROM DOVIZ WHERE KODU='XXX'"));
    EXPECT_EQ(setup(QStringLiteral("SELECT COUNT(*) FROM TRANSACTION_SQLS")).value(0, 0).toInt(), 1)
        << "a command after the close is not logged under the ended transaction";
    EXPECT_EQ(facility.query(QStringLiteral("SELECT COUNT(*) FROM DOVIZ WHERE KODU='EUR'"))
                  .value(0, 0)
                  .toInt(),
              0);
}

// The log watches the setup connection: its commands run there for real, each taking the
// time the steady clock is told to advance.
TEST_F(DataModuleTest, LongStatementLogKeepsOnlySlowCommandsOtherThanLogInserts) {
    // With a 3-second threshold, a command of 2500 ms is not logged and one of 5200 ms is.
    FSDM->LongStatementLogActive = true;
    FSDM->LongStatementThresholdSeconds = 3;
    FSDM->DB->eUserCode = QStringLiteral("KULLANICI_KODU_UZUN");
    qint64 steadyMs = 0;
    qint64 commandMs = 0;
    SetSteadyClock([&] { return steadyMs += commandMs; });
    // The scope guard restores the default clock even when an assertion ends the test early, so
    // the fake clock cannot reach later tests.
    const auto restoreClock = qScopeGuard([] { SetSteadyClock({}); });
    const QString slow = QStringLiteral("UPDATE LOG SET ISLEM='X' WHERE 1=0");
    struct Case {
        QString sql;
        qint64 elapsedMs;
    } cases[] = {
        {QStringLiteral("SELECT 1"), 2500}, // faster than the 3 s threshold
        {QStringLiteral("INSERT INTO LOG (ISLEM) SELECT ISLEM FROM LOG WHERE 1=0"),
         9000},       // a log insert never
        {slow, 5200}, // logged
    };
    for (const Case& c : cases) {
        commandMs = c.elapsedMs;
        FSDM->DBSetup->Execute(c.sql);
    }
    EXPECT_TRUE(facility.ui.shown().isEmpty());
    const db::Result rows = setup(
        QStringLiteral("SELECT [USER], ISLEM, [TABLE], KAYITNO, DEGISIKLIK, ICERIK1 FROM LOG"));
    ASSERT_EQ(rows.rowCount(), 1);
    // The user code is cut to its first 15 characters: "KULLANICI_KODU_UZUN" becomes
    // "KULLANICI_KODU_".
    EXPECT_EQ(rows.value(0, 0).toString(), QStringLiteral("KULLANICI_KODU_"));
    EXPECT_EQ(rows.value(0, 1).toString(), QStringLiteral("SQLTEST"));
    EXPECT_EQ(rows.value(0, 2).toString(), QStringLiteral("UZUNZAMAN"));
    EXPECT_EQ(rows.value(0, 3).toString(), QStringLiteral("0"));
    // The duration is whole seconds, so 5200 ms is logged as 5.
    EXPECT_EQ(rows.value(0, 4).toString(), QStringLiteral("Sure (sn): 5"));
    // Single quotes in the logged command are stored as double quotes.
    EXPECT_EQ(rows.value(0, 5).toString(), QStringLiteral("UPDATE LOG SET ISLEM=\"X\" WHERE 1=0"));

    // A full minute on the facility connection must still add no LOG row, in either database.
    commandMs = 60000;
    FSDM->DB->Execute(slow);
    EXPECT_EQ(setup(QStringLiteral("SELECT COUNT(*) FROM LOG")).value(0, 0).toInt(), 1)
        << "a slow command of the facility connection is not watched";
    EXPECT_EQ(facility.query(QStringLiteral("SELECT COUNT(*) FROM LOG")).value(0, 0).toInt(), 0);
}

// The framework's sentences and their translations live in the setup database, whatever
// database the dataset reads.
TEST_F(DataModuleTest, DatasetMessagesAreTranslatedFromTheSetupDatabase) {
    TDDSet dataset;
    dataset.Connection = FSDM->DB;
    const QString message = QStringLiteral("Kayıt bulunamadı");
    // For "TR", the message comes back unchanged and no sentence row is written.
    FSDM->DB->eUserLang = QStringLiteral("TR");
    EXPECT_EQ(dataset.DDSetExcStr(message), message);
    EXPECT_EQ(setup(QStringLiteral("SELECT COUNT(*) FROM LANGSENT")).value(0, 0).toInt(), 0);

    // For "EN", the message is stored once in LANGSENT in upper case with empty form and component
    // names. It is returned in upper case until a translation is set, and after that the
    // translation is returned.
    FSDM->DB->eUserLang = QStringLiteral("EN");
    EXPECT_EQ(dataset.DDSetExcStr(message), message.toUpper());
    const db::Result sentence =
        setup(QStringLiteral("SELECT LANGSENT, FORMNAME, COMPNAME FROM LANGSENT"));
    ASSERT_EQ(sentence.rowCount(), 1);
    EXPECT_EQ(sentence.value(0, 0).toString(), message.toUpper());
    EXPECT_EQ(sentence.value(0, 1).toString(), QString());
    EXPECT_EQ(sentence.value(0, 2).toString(), QString());
    setup(QStringLiteral(
        "UPDATE LANGSENTD SET TRANSLATION = N'Record not found' WHERE LANGCODE = 'EN'"));
    EXPECT_EQ(dataset.DDSetExcStr(message), QStringLiteral("Record not found"));
    EXPECT_EQ(setup(QStringLiteral("SELECT COUNT(*) FROM LANGSENTD")).value(0, 0).toInt(), 1);

    // The message that refuses a filter on a dataset of a transaction.
    setup(QStringLiteral("INSERT INTO LANGSENT (LANGSENT, FORMNAME, COMPNAME) VALUES "
                         "(N'%1', '', '')")
              .arg(QStringLiteral("Transaction kullanıldığında filtre kullanılamaz.!").toUpper()));
    setup(QStringLiteral("INSERT INTO LANGSENTD (LANGSENTID, LANGCODE, TRANSLATION) SELECT "
                         "LANGSENTID, 'EN', N'No filter with a transaction.' FROM LANGSENT "
                         "WHERE LANGSENT LIKE N'TRANSACTION%'"));
    // Attaching a transaction makes setFilter refuse with an Abort, and the message shown is the
    // EN translation inserted above.
    TDDTransaction transaction;
    dataset.setETransaction(&transaction);
    facility.ui.clear();
    EXPECT_THROW(dataset.setFilter(QStringLiteral("KODU='TL'")), Abort);
    ASSERT_EQ(facility.ui.shown().size(), 1);
    EXPECT_EQ(facility.ui.shown()[0].text, QStringLiteral("No filter with a transaction."));
}

TEST_F(DataModuleTest, EnterpriseConnectionComesFromTheUsersBranch) {
    // With no branch set, opening is expected to fail with a std::runtime_error carrying this
    // message.
    FSDM->DB->eSUBEID = QString();
    EXPECT_THROW(FSDM->DBEnt->Open(), std::runtime_error);
    try {
        FSDM->DBEnt->Open();
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Kullanıcı Şubesi Belirlenmemiş ! Ent DB Açılamaz.");
    }
    facility.query(QStringLiteral("INSERT INTO SUBELER (SUBEID,SUBEKODU,HOTELCONNSTR) VALUES "
                                  "(5,'S5','Provider=SQLOLEDB;Initial Catalog=AUTOLOG;Data "
                                  "Source=embedded:Data')"));
    // With branch 5 set, the connection string comes from that branch's HOTELCONNSTR, so the
    // default database becomes AUTOLOG.
    FSDM->DB->eSUBEID = QStringLiteral("5");
    FSDM->DBEnt->Open();
    EXPECT_EQ(FSDM->DBEnt->DefaultDatabase(), QStringLiteral("AUTOLOG"));
    EXPECT_TRUE(facility.statements.contains(
        QStringLiteral("SELECT HOTELCONNSTR FROM SUBELER WHERE SUBEID=05")));
}

} // namespace
