// The contract of db::Connection, run on every driver: each driver's test file instantiates
// ConnectionContract with its DriverUnderTest (see ConnectionContract.h).

#include "ConnectionContract.h"

#include "db/Error.h"
#include "db/FaultInjection.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <functional>

namespace contract {

// The copy is needed because QString::replace works in place; e.g. O'Brien becomes 'O''Brien'.
QString quoted(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

// `database` is declared before `db`, so `db` is destroyed first and closes before the database is
// removed.
void ConnectionContract::SetUp() {
    database = driver().createDatabase();
    database->open(db);
}

// A separate session on the same database, used to see what another connection sees, such as
// uncommitted rows.
db::Connection ConnectionContract::openSecond() const {
    db::Connection second;
    database->open(second);
    return second;
}

// Expects table T to exist; each test that calls it creates T first.
qint64 ConnectionContract::countRows(db::Connection& c) {
    return c.query(QStringLiteral("SELECT COUNT(*) FROM T")).value(0, 0).toLongLong();
}

// gtest uses the returned name as the instantiation's test-name suffix.
std::string driverName(const ::testing::TestParamInfo<const DriverUnderTest*>& info) {
    return info.param->name;
}

namespace {

using Kind = db::Connection::Kind;

TEST_P(ConnectionContract, OpensAsItsDriverAndCloses) {
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.kind(), driver().kind);
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.kind(), Kind::Closed);
    // A second close on a closed connection throws nothing and leaves it closed.
    db.close();
    EXPECT_FALSE(db.isOpen());
}

TEST_P(ConnectionContract, AMovedConnectionStaysOpenInItsNewPlace) {
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    db.beginTransaction();
    db.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    // The move carries the open transaction along, and the moved-from connection is left closed.
    db::Connection moved(std::move(db));
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(moved.inTransaction());
    moved.commit();
    EXPECT_EQ(countRows(moved), 1);
}

TEST_P(ConnectionContract, AFailedOpenClosesTheConnectionAndNeverShowsThePassword) {
    try {
        database->openUnopenable(db);
        FAIL() << "opened";
    } catch (const db::Error& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_EQ(e.sqlState().size(), 5) << e.what();
        // The failure message must not echo the connection string's password.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(kPassword)) << e.what();
    }
    EXPECT_FALSE(db.isOpen());
}

TEST_P(ConnectionContract, ReadsEachTypeAsItsQtType) {
    db.execute(QStringLiteral(
        "CREATE TABLE T (I int, BI bigint, B bit, F float, D decimal(10,2), D5 decimal(5,2), "
        "M money, S nvarchar(20), V varchar(5), DT datetime, BIN varbinary(10), SI smallint, "
        "TI tinyint, R real, DA date, G uniqueidentifier)"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (42, 9000000000, 1, 2.5, 12.34, 1.25, 7.5, %1, "
                              "'abc', '2024-03-05 14:07:09.123', %2, -7, 255, 1.5, '2024-03-05', "
                              "'6F9619FF-8B86-D011-B42D-00C04FC964FF')")
                   .arg(dialect().unicodeLiteral(QStringLiteral("Kapı")),
                        dialect().binaryLiteral(QStringLiteral("00FF10"))));
    const db::Result r = db.query(QStringLiteral("SELECT * FROM T"));

    ASSERT_TRUE(r.hasResultSet());
    ASSERT_EQ(r.rowCount(), 1);
    struct Expected {
        const char* name;
        const char* type;
        int size;
        QMetaType::Type qtType;
        QVariant value;
    };
    // Every integer type widens to LongLong and decimal and money to Double; uniqueidentifier is
    // read as text, and datetime as local time with milliseconds.
    const Expected expected[] = {
        {"I", "int", 4, QMetaType::LongLong, qint64(42)},
        {"BI", "bigint", 8, QMetaType::LongLong, qint64(9000000000)},
        {"B", "bit", 1, QMetaType::Bool, true},
        {"F", "float", 8, QMetaType::Double, 2.5},
        {"D", "decimal", 9, QMetaType::Double, 12.34},
        {"D5", "decimal", 5, QMetaType::Double, 1.25},
        {"M", "money", 8, QMetaType::Double, 7.5},
        {"S", "nvarchar", 20, QMetaType::QString, QStringLiteral("Kapı")},
        {"V", "varchar", 5, QMetaType::QString, QStringLiteral("abc")},
        {"DT", "datetime", 8, QMetaType::QDateTime,
         QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime)},
        {"BIN", "varbinary", 10, QMetaType::QByteArray, QByteArray("\x00\xff\x10", 3)},
        {"SI", "smallint", 2, QMetaType::LongLong, qint64(-7)},
        {"TI", "tinyint", 1, QMetaType::LongLong, qint64(255)},
        {"R", "real", 4, QMetaType::Double, 1.5},
        {"DA", "date", 3, QMetaType::QDate, QDate(2024, 3, 5)},
        {"G", "uniqueidentifier", 16, QMetaType::QString,
         QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
    };
    ASSERT_EQ(r.columnCount(), int(std::size(expected)));
    for (int i = 0; i < r.columnCount(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(r.columns()[i].name, QLatin1String(expected[i].name));
        EXPECT_EQ(r.columns()[i].typeName, QLatin1String(expected[i].type));
        EXPECT_EQ(r.columns()[i].size, expected[i].size);
        EXPECT_EQ(r.value(0, i).typeId(), expected[i].qtType);
        EXPECT_EQ(r.value(0, i), expected[i].value);
    }
    // Precision is the same for every driver, while the reported scale differs, so it comes from
    // the dialect.
    EXPECT_EQ(r.columns()[4].precision, 10);
    EXPECT_EQ(r.columns()[4].scale, dialect().decimalScale);
    EXPECT_EQ(r.columns()[5].precision, 5);
    // Column lookup ignores case: "dt" finds DT at index 9.
    EXPECT_EQ(r.columnIndex(QStringLiteral("dt")), 9);
}

TEST_P(ConnectionContract, NullsAreNullVariantsAndEmptyTextIsNot) {
    db.execute(QStringLiteral("CREATE TABLE T (I int NULL, S nvarchar(10) NULL, DT datetime NULL, "
                              "B varbinary(4) NULL, E nvarchar(10) NULL)"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (NULL, NULL, NULL, NULL, '')"));
    const db::Result r = db.query(QStringLiteral("SELECT I, S, DT, B, E FROM T"));
    ASSERT_EQ(r.rowCount(), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(r.value(0, i).isNull()) << i;
        EXPECT_TRUE(r.columns()[i].nullable) << i;
    }
    // An empty string is a non-null QString, unlike the NULLs in the first four columns.
    EXPECT_FALSE(r.value(0, 4).isNull());
    EXPECT_EQ(r.value(0, 4).typeId(), QMetaType::QString);
    EXPECT_EQ(r.value(0, 4).toString(), QString());
}

TEST_P(ConnectionContract, AnEmptyResultSetStillDescribesItsColumns) {
    db.execute(QStringLiteral("CREATE TABLE T (A int NOT NULL, S nvarchar(7) NULL)"));
    const db::Result r = db.query(QStringLiteral("SELECT A, S FROM T"));
    ASSERT_TRUE(r.hasResultSet());
    EXPECT_EQ(r.rowCount(), 0);
    // A SELECT of no rows still has a result set and reports 0 rows affected.
    EXPECT_EQ(r.rowsAffected(), 0);
    ASSERT_EQ(r.columnCount(), 2);
    EXPECT_EQ(r.columns()[0].typeName, QLatin1String("int"));
    EXPECT_EQ(r.columns()[1].typeName, QLatin1String("nvarchar"));
    EXPECT_EQ(r.columns()[1].size, 7);
    // A NOT NULL column is reported as nullable on drivers whose describesNotNull is false.
    EXPECT_EQ(r.columns()[0].nullable, !dialect().describesNotNull);
    EXPECT_TRUE(r.columns()[1].nullable);
}

TEST_P(ConnectionContract, TurkishTextSurvivesBothWays) {
    const QString turkish = QStringLiteral("ğüşıöçİ ĞÜŞIÖÇ");
    const QString literal = dialect().unicodeLiteral(turkish);
    db.execute(QStringLiteral("CREATE TABLE T (S nvarchar(40))"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (%1)").arg(literal));

    const db::Result r = db.query(QStringLiteral("SELECT S, %1(S) FROM T WHERE S = %2")
                                      .arg(QLatin1String(dialect().lengthFunction), literal));
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.value(0, 0).toString(), turkish);
    // 14 characters, though more bytes in UTF-8, so the length function has to count characters.
    EXPECT_EQ(r.value(0, 1).toLongLong(), turkish.size()); // characters, not bytes
}

TEST_P(ConnectionContract, LongTextIsReadInFull) {
    // 11 characters repeated 1000 times give 11000 characters, read back into the ntext value in
    // full.
    const QString longText = QString(QStringLiteral("ğ0123456789")).repeated(1000);
    db.execute(QStringLiteral("CREATE TABLE T (S ntext)"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (%1)").arg(dialect().unicodeLiteral(longText)));
    EXPECT_EQ(db.query(QStringLiteral("SELECT S FROM T")).value(0, 0).toString(), longText);
}

TEST_P(ConnectionContract, ErrorsCarryTheDatabasesTextStateAndNumber) {
    db.execute(QStringLiteral("CREATE TABLE T (ID int PRIMARY KEY)"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    const struct {
        const char* sql;
        ExpectedError expected;
    } cases[] = {
        {"SELECT * FROM YOK", driver().errors.missingTable},
        {"SELECT NOPE FROM T", driver().errors.missingColumn},
        {"INSERT INTO T VALUES (1)", driver().errors.duplicateKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db.execute(QString::fromUtf8(c.sql));
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected.message))) << e.what();
            // The message carries the database's own text, not starting with a bracketed prefix.
            EXPECT_FALSE(e.message().startsWith(QLatin1Char('['))) << e.what();
            EXPECT_EQ(e.sqlState(), QLatin1String(c.expected.state));
            EXPECT_EQ(e.nativeError(), c.expected.number);
            EXPECT_EQ(e.level(), c.expected.level);
            EXPECT_EQ(e.line(), 1);
            EXPECT_FALSE(e.isConnectionFailure());
        }
    }
    // Statement errors leave the connection open and the committed row in place.
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(countRows(db), 1);
}

TEST_P(ConnectionContract, AFailedStatementLeavesTheTransactionOpen) {
    db.execute(QStringLiteral("CREATE TABLE T (ID int PRIMARY KEY)"));
    db.beginTransaction();
    db.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    // Neither a duplicate key nor a missing table ends the transaction; the insert of 2 still
    // belongs to it.
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO T VALUES (1)")), db::Error);
    EXPECT_THROW(db.execute(QStringLiteral("SELECT * FROM YOK")), db::Error);
    EXPECT_TRUE(db.inTransaction());
    db.execute(QStringLiteral("INSERT INTO T VALUES (2)"));
    EXPECT_EQ(countRows(db), 2);
    db.rollback();
    // The rollback removes both rows, 1 and 2.
    EXPECT_EQ(countRows(db), 0);
}

TEST_P(ConnectionContract, IdentityIsReadBackAfterEachInsert) {
    db.execute(QStringLiteral("CREATE TABLE T (ID %1, S nvarchar(5))")
                   .arg(QLatin1String(dialect().identityColumn)));
    // Null until an insert has produced an identity.
    EXPECT_TRUE(db.lastIdentity().isNull());
    db.execute(QStringLiteral("INSERT INTO T (S) VALUES ('a')"));
    db.execute(QStringLiteral("INSERT INTO T (S) VALUES ('b')"));
    const QVariant id = db.lastIdentity();
    EXPECT_EQ(id.typeId(), QMetaType::LongLong);
    // The second insert's identity, as a LongLong.
    EXPECT_EQ(id.toLongLong(), 2);
}

TEST_P(ConnectionContract, CommittedRowsAreSeenFromASecondConnectionRolledBackOnesAreNot) {
    db.execute(QStringLiteral("CREATE TABLE T (S nvarchar(5))"));
    db::Connection second = openSecond();

    db.beginTransaction();
    EXPECT_TRUE(db.inTransaction());
    EXPECT_EQ(db.execute(QStringLiteral("INSERT INTO T VALUES ('a')")), 1);
    // The second session sees no uncommitted row, and sees it after the commit.
    EXPECT_EQ(countRows(second), 0);
    db.commit();
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(countRows(second), 1);

    db.beginTransaction();
    db.execute(QStringLiteral("INSERT INTO T VALUES ('b')"));
    EXPECT_EQ(countRows(db), 2);
    db.rollback();
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(countRows(db), 1);
    EXPECT_EQ(countRows(second), 1);
}

TEST_P(ConnectionContract, ClosingReopeningOrReplacingAConnectionRollsItsTransactionBack) {
    db.execute(QStringLiteral("CREATE TABLE T (S nvarchar(5))"));
    // Three ways of ending a connection: closing it, assigning a new one over it, and reopening it
    // in place.
    const std::function<void()> endings[] = {
        [this] { db.close(); },
        [this] { db = openSecond(); },
        [this] { database->open(db); },
    };
    for (std::size_t i = 0; i < std::size(endings); ++i) {
        SCOPED_TRACE(i);
        // The close case leaves db closed, so the next round needs a new connection first.
        if (!db.isOpen())
            db = openSecond();
        db.beginTransaction();
        db.execute(QStringLiteral("INSERT INTO T VALUES ('a')"));
        endings[i]();
        EXPECT_FALSE(db.inTransaction());
        db::Connection other = openSecond();
        // A fresh session counts no rows, so each ending rolled its transaction back.
        EXPECT_EQ(countRows(other), 0);
    }
}

// A statement waiting for another connection's lock gives up after the command time-out,
// also one changed while open, or sooner at a deadline; the connection stays usable.
TEST_P(ConnectionContract, AStatementWaitingForALockGivesUpAfterTheCommandTimeoutOrTheDeadline) {
    if (const char* why = dialect().withoutLockTimeout)
        GTEST_SKIP() << why;
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    db::Connection waiting;
    // Set before open, so the time-out has to carry over to the session that opens.
    waiting.setCommandTimeout(1);
    database->open(waiting);
    // The uncommitted insert holds a lock, so the waiting connection's insert blocks.
    db.beginTransaction();
    db.execute(QStringLiteral("INSERT INTO T VALUES (1)"));

    const auto waitedMs = [&waiting] {
        QElapsedTimer clock;
        clock.start();
        try {
            waiting.execute(QStringLiteral("INSERT INTO T VALUES (2)"));
            ADD_FAILURE() << "wrote past another connection's lock";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.isTimeout()) << e.what();
            EXPECT_FALSE(e.isConnectionFailure()) << e.what();
        }
        return clock.elapsed();
    };
    // Time-outs are in seconds: 1 s waits at least 900 ms, 2 s set while open at least 1900 ms,
    // and a 1500 ms deadline ends a 30 s time-out after at least 1300 ms.
    struct Case {
        const char* name;
        int commandTimeout;
        int deadlineMs; // 0: none
        qint64 atLeastMs;
    } cases[] = {{"set before open", 1, 0, 900},
                 {"changed while open", 2, 0, 1900},
                 {"deadline", 30, 1500, 1300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waiting.setCommandTimeout(c.commandTimeout);
        if (c.deadlineMs > 0)
            waiting.setDeadline(std::chrono::steady_clock::now() +
                                std::chrono::milliseconds(c.deadlineMs));
        const qint64 waited = waitedMs();
        EXPECT_GE(waited, c.atLeastMs);
        // Under 10 s shows the deadline, not the 30 s time-out, ended the third wait.
        EXPECT_LT(waited, 10000);
    }

    // Cleared so the last insert is not refused by the deadline that has passed; the commit then
    // releases the lock.
    waiting.setDeadline(std::nullopt);
    db.commit();
    EXPECT_FALSE(waiting.inTransaction());
    EXPECT_EQ(waiting.execute(QStringLiteral("INSERT INTO T VALUES (3)")), 1);
    // Rows 1 and 3; insert 2 never ran.
    EXPECT_EQ(countRows(db), 2);
}

// Past the deadline nothing reaches the database, but the transaction can still be ended.
TEST_P(ConnectionContract, PastTheDeadlineCallsFailAtOnceButARollbackRuns) {
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    db.beginTransaction();
    db.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    // A deadline already passed, so calls are refused before reaching the database.
    db.setDeadline(std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [this] { db.execute(QStringLiteral("INSERT INTO T VALUES (2)")); },
             [this] { db.commit(); }}) {
        try {
            call();
            ADD_FAILURE() << "ran past the deadline";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.sqlState(), QLatin1String("HYT00")) << e.what();
            EXPECT_TRUE(e.isTimeout());
        }
    }
    // The failed commit leaves the transaction open, and rollback still runs past the deadline.
    EXPECT_TRUE(db.inTransaction());
    db.rollback();
    EXPECT_FALSE(db.inTransaction());
    // Cleared before counting, or countRows would be refused too.
    db.setDeadline(std::nullopt);
    EXPECT_EQ(countRows(db), 0);
}

// The data layer's fault switch breaks the real connection: its session ends (the open
// transaction with it), every call fails as a dropped link until it is opened again, and
// while the server is unreachable it cannot be opened.
TEST_P(ConnectionContract, AConnectionBrokenByTheFaultSwitchFailsUntilOpenedAgain) {
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    db.beginTransaction();
    db.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    db::FaultInjection::breakOpenConnections();
    // Makes the server reachable again even when an assertion leaves the test early.
    const auto reachable = qScopeGuard([] { db::FaultInjection::setServerUnreachable(false); });
    // Twice, to show the failure repeats and the link does not reconnect by itself.
    for (int call = 0; call < 2; ++call) {
        try {
            db.execute(QStringLiteral("INSERT INTO T VALUES (2)"));
            ADD_FAILURE() << "ran on a broken link";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.sqlState(), QLatin1String("08S01")) << e.what();
            EXPECT_TRUE(e.isConnectionFailure());
        }
        EXPECT_TRUE(db.isOpen()) << "a client learns of the break only by using the link";
        EXPECT_EQ(db.kind(), driver().kind);
        // The session's transaction ended with the break.
        EXPECT_FALSE(db.inTransaction());
    }
    db.close();
    EXPECT_FALSE(db.isOpen());

    db::FaultInjection::setServerUnreachable(true);
    try {
        database->open(db);
        ADD_FAILURE() << "opened an unreachable server";
    } catch (const db::Error& e) {
        // An unreachable server fails to open with SQLSTATE 08001.
        EXPECT_EQ(e.sqlState(), QLatin1String("08001")) << e.what();
    }
    EXPECT_FALSE(db.isOpen());
    db::FaultInjection::setServerUnreachable(false);
    database->open(db);
    EXPECT_EQ(countRows(db), 0) << "the broken session's transaction is gone";
}

TEST_P(ConnectionContract, TransactionMisuseIsRefused) {
    const auto expectRefused = [](const std::function<void()>& call, int number) {
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.sqlState(), QLatin1String("25000"));
            EXPECT_EQ(e.nativeError(), number);
        }
    };
    // Commit and rollback without a transaction are refused with SQLSTATE 25000 and native numbers
    // 3902 and 3903.
    expectRefused([this] { db.commit(); }, 3902);
    expectRefused([this] { db.rollback(); }, 3903);
    db.beginTransaction();
    // A nested begin is refused with native number 0, and the outer transaction stays open.
    expectRefused([this] { db.beginTransaction(); }, 0);
    EXPECT_TRUE(db.inTransaction());
    db.rollback();
    expectRefused([this] { db.commit(); }, 3902);
}

TEST_P(ConnectionContract, RowsAffectedAreCounted) {
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    EXPECT_EQ(db.execute(QStringLiteral("INSERT INTO T VALUES (1)")), 1);
    // The copy takes the single row, so 1; the update then touches both rows, 2.
    EXPECT_EQ(db.execute(QStringLiteral("INSERT INTO T SELECT I + 1 FROM T")), 1);
    EXPECT_EQ(db.execute(QStringLiteral("UPDATE T SET I = I + 10")), 2);
    EXPECT_EQ(db.execute(QStringLiteral("DELETE FROM T WHERE I > 100")), 0);
    // A SELECT has no count, so execute gives -1.
    EXPECT_EQ(db.execute(QStringLiteral("SELECT I FROM T")), -1);
}

TEST_P(ConnectionContract, EachCallHandsOverTheStatementsOutcome) {
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    QList<db::Result> results;
    // run hands each statement's Result to the callback, moved out of the connection.
    const auto collect = [&results](db::Result&& r) { results << std::move(r); };
    db.run(QStringLiteral("INSERT INTO T VALUES (1)"), collect);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].hasResultSet());
    EXPECT_EQ(results[0].rowsAffected(), 1);

    results.clear();
    db.run(QStringLiteral("SELECT I FROM T"), collect);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].hasResultSet());
    // For a SELECT, rowsAffected is the number of rows returned.
    EXPECT_EQ(results[0].rowsAffected(), 1);

    // query on a statement without a result set gives an empty Result with no columns.
    const db::Result none = db.query(QStringLiteral("DELETE FROM T"));
    EXPECT_FALSE(none.hasResultSet());
    EXPECT_EQ(none.columnCount(), 0);
    EXPECT_EQ(countRows(db), 0);
}

TEST_P(ConnectionContract, ABlankBatchRunsNothing) {
    // A null string and a whitespace-only one are both blank: execute gives -1, query has no
    // result set and run calls back nothing.
    for (const QString& blank : {QString(), QStringLiteral(" \r\n\t ")}) {
        SCOPED_TRACE(blank.size());
        EXPECT_EQ(db.execute(blank), -1);
        EXPECT_FALSE(db.query(blank).hasResultSet());
        int results = 0;
        db.run(blank, [&results](db::Result&&) { ++results; });
        EXPECT_EQ(results, 0);
    }
    EXPECT_TRUE(db.isOpen());
}

TEST_P(ConnectionContract, NoCountLeavesEveryStatementUncounted) {
    if (!dialect().noCountOn)
        GTEST_SKIP() << "the backing database has no NOCOUNT setting";
    if (const char* why = dialect().withoutBatches)
        GTEST_SKIP() << why;
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    QList<qint64> counts;
    db.run(QStringLiteral("%1; UPDATE T SET I = 5; SELECT I FROM T")
               .arg(QLatin1String(dialect().noCountOn)),
           [&counts](db::Result&& r) { counts << r.rowsAffected(); });
    // The UPDATE and the SELECT report; the SET may not produce a result, and every count that
    // does come is -1.
    EXPECT_GE(counts.size(), 2); // the SET statement may be left out
    for (qint64 c : counts)
        EXPECT_EQ(c, -1);
    // The setting holds for the rest of the connection.
    EXPECT_EQ(db.execute(QStringLiteral("DELETE FROM T")), -1);
    EXPECT_EQ(db.query(QStringLiteral("SELECT I FROM T")).rowsAffected(), -1);
}

TEST_P(ConnectionContract, ABatchRunsEveryStatementAndAQueryAnswersItsFirstResultSet) {
    if (const char* why = dialect().withoutBatches)
        GTEST_SKIP() << why;
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    // query runs every statement but answers the first result set; at that point T held only the
    // row 1.
    const db::Result r = db.query(QStringLiteral("INSERT INTO T VALUES (1)\n"
                                                 "SELECT I FROM T\n"
                                                 "INSERT INTO T VALUES (2)\n"
                                                 "SELECT 99 AS X"));
    ASSERT_TRUE(r.hasResultSet());
    ASSERT_EQ(r.columnCount(), 1);
    EXPECT_EQ(r.columns()[0].name, QLatin1String("I"));
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.value(0, 0).toLongLong(), 1);
    EXPECT_EQ(countRows(db), 2);
}

TEST_P(ConnectionContract, ABatchReportsEachStatementsCountAndExecuteAddsThemUp) {
    if (const char* why = dialect().withoutBatches)
        GTEST_SKIP() << why;
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    QList<qint64> counts;
    QList<bool> resultSets;
    db.run(QStringLiteral("INSERT INTO T VALUES (1); INSERT INTO T SELECT I FROM T; "
                          "SELECT I FROM T"),
           [&](db::Result&& r) {
               counts << r.rowsAffected();
               resultSets << r.hasResultSet();
           });
    // Insert 1, the copy of that row 1, and the SELECT returning 2 rows.
    EXPECT_EQ(counts, (QList<qint64>{1, 1, 2}));
    EXPECT_EQ(resultSets, (QList<bool>{false, false, true}));
    // After this insert T holds 1, 1 and 3; the SELECT's count is not added, so 1 inserted + 2
    // deleted = 3.
    EXPECT_EQ(db.execute(QStringLiteral("INSERT INTO T VALUES (3); SELECT I FROM T; "
                                        "DELETE FROM T WHERE I = 1")),
              3);
}

TEST_P(ConnectionContract, AClosedConnectionRefusesWork) {
    db.close();
    // Every call, including lastIdentity and currentDatabase, must be refused on a closed
    // connection.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"execute", [this] { db.execute(QStringLiteral("SELECT 1")); }},
        {"query", [this] { db.query(QStringLiteral("SELECT 1")); }},
        {"run", [this] { db.run(QStringLiteral("SELECT 1"), [](db::Result&&) {}); }},
        {"beginTransaction", [this] { db.beginTransaction(); }},
        {"commit", [this] { db.commit(); }},
        {"rollback", [this] { db.rollback(); }},
        {"lastIdentity", [this] { db.lastIdentity(); }},
        {"currentDatabase", [this] { db.currentDatabase(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const db::Error& e) {
            // SQLSTATE 08003 for each call on a closed connection.
            EXPECT_EQ(e.sqlState(), QLatin1String("08003"));
        }
    }
    EXPECT_FALSE(db.inTransaction());
}

} // namespace

} // namespace contract
