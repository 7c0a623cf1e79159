// The embedded driver over the real engine, on an instance folder inside a temporary program
// folder.

#include "db/Connection.h"
#include "db/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class EmbeddedConnectionTest : public ::testing::Test {
protected:
    static QString connectionString(const QString& database) {
        return QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=ignored;Persist Security "
                              "Info=True;Initial Catalog=%1;Data Source=embedded:inst")
            .arg(database);
    }

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        db::Connection master;
        master.open(connectionString(QStringLiteral("master")), home.path());
        master.execute(QStringLiteral("CREATE DATABASE OTEL"));
        db.open(connectionString(QStringLiteral("OTEL")), home.path());
    }

    db::Connection openSecond() const {
        db::Connection second;
        second.open(connectionString(QStringLiteral("OTEL")), home.path());
        return second;
    }

    static qint64 countRows(db::Connection& c) {
        return c.query(QStringLiteral("SELECT COUNT(*) FROM T")).value(0, 0).toLongLong();
    }

    QTemporaryDir home;
    db::Connection db;
};

TEST_F(EmbeddedConnectionTest, TheInstanceIsAFolderOfDatabaseFilesUnderTheProgramFolder) {
    EXPECT_EQ(db.kind(), db::Connection::Kind::Embedded);
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("inst/OTEL.sqlite"))));
    EXPECT_EQ(db.currentDatabase(), QLatin1String("OTEL"));
}

TEST_F(EmbeddedConnectionTest, AMissingDatabaseCannotBeOpened) {
    db::Connection c;
    try {
        c.open(connectionString(QStringLiteral("YOKDB")), home.path());
        FAIL() << "opened";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.nativeError(), 4060);
        EXPECT_TRUE(e.message().contains(QLatin1String("YOKDB"))) << e.what();
        EXPECT_FALSE(e.message().contains(QLatin1String("ignored"))) << e.what();
    }
    EXPECT_FALSE(c.isOpen());
}

TEST_F(EmbeddedConnectionTest, ReadsEachTypeAsItsQtType) {
    db.execute(QStringLiteral(
        "CREATE TABLE T (I int, BI bigint, B bit, F float, D decimal(10,2), M money, "
        "S nvarchar(20), V varchar(5), DT datetime, BIN varbinary(10))"));
    db.execute(
        QStringLiteral("INSERT INTO T VALUES (42, 9000000000, 1, 2.5, 12.34, 7.5, N'Kapı', 'abc', "
                       "'2024-03-05 14:07:09.123', 0x00FF10)"));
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
    const Expected expected[] = {
        {"I", "int", 4, QMetaType::LongLong, qint64(42)},
        {"BI", "bigint", 8, QMetaType::LongLong, qint64(9000000000)},
        {"B", "bit", 1, QMetaType::Bool, true},
        {"F", "float", 8, QMetaType::Double, 2.5},
        {"D", "decimal", 9, QMetaType::Double, 12.34},
        {"M", "money", 8, QMetaType::Double, 7.5},
        {"S", "nvarchar", 20, QMetaType::QString, QStringLiteral("Kapı")},
        {"V", "varchar", 5, QMetaType::QString, QStringLiteral("abc")},
        {"DT", "datetime", 8, QMetaType::QDateTime,
         QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime)},
        {"BIN", "varbinary", 10, QMetaType::QByteArray, QByteArray("\x00\xff\x10", 3)},
    };
    ASSERT_EQ(r.columnCount(), int(std::size(expected)));
    for (int i = 0; i < r.columnCount(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(r.columns()[i].name, QLatin1String(expected[i].name));
        EXPECT_EQ(r.columns()[i].typeName, QLatin1String(expected[i].type));
        if (expected[i].size > 0) {
            EXPECT_EQ(r.columns()[i].size, expected[i].size);
        }
        EXPECT_EQ(r.value(0, i).typeId(), expected[i].qtType);
        EXPECT_EQ(r.value(0, i), expected[i].value);
    }
    EXPECT_EQ(r.columns()[4].precision, 10);
    EXPECT_EQ(r.columns()[4].scale, 2);
}

TEST_F(EmbeddedConnectionTest, NullsAndTurkishText) {
    const QString turkish = QStringLiteral("ğüşıöçİ ĞÜŞIÖÇ");
    db.execute(
        QStringLiteral("CREATE TABLE T (I int NULL, S nvarchar(40) NULL, DT datetime NULL)"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (NULL, N'%1', NULL)").arg(turkish));
    const db::Result r = db.query(QStringLiteral("SELECT I, S, DT, LEN(S) AS L FROM T"));
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_TRUE(r.value(0, 0).isNull());
    EXPECT_EQ(r.value(0, 1).toString(), turkish);
    EXPECT_TRUE(r.value(0, 2).isNull());
    EXPECT_EQ(r.value(0, 3).toLongLong(), turkish.size());
    EXPECT_TRUE(r.columns()[0].nullable);
}

TEST_F(EmbeddedConnectionTest, ErrorsCarryTheSqlServerNumberStateAndLine) {
    db.execute(QStringLiteral("CREATE TABLE T (ID int PRIMARY KEY)"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    struct Case {
        const char* sql;
        int number;
        const char* state;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"SELECT * FROM YOK", 208, "42S02", 1, "Invalid object name 'YOK'."},
        {"SELECT 1\n\nSELECT NOPE FROM T", 207, "42S22", 3, "Invalid column name 'NOPE'."},
        {"INSERT INTO T VALUES (1)", 2627, "23000", 1, nullptr},
        {"SELECT 1 / 0", 8134, "22012", 1, "Divide by zero error encountered."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db.execute(QString::fromUtf8(c.sql));
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.nativeError(), c.number) << e.what();
            EXPECT_EQ(e.sqlState(), QLatin1String(c.state));
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.level(), 16);
            if (c.message) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            }
        }
    }
    EXPECT_EQ(countRows(db), 1);
}

TEST_F(EmbeddedConnectionTest, IdentityIsReadBackAfterEachInsert) {
    db.execute(QStringLiteral("CREATE TABLE T (ID int IDENTITY(1,1) PRIMARY KEY, S nvarchar(5))"));
    EXPECT_TRUE(db.lastIdentity().isNull());
    db.execute(QStringLiteral("INSERT INTO T (S) VALUES ('a')"));
    db.execute(QStringLiteral("INSERT INTO T (S) VALUES ('b')"));
    const QVariant id = db.lastIdentity();
    EXPECT_EQ(id.typeId(), QMetaType::LongLong);
    EXPECT_EQ(id.toLongLong(), 2);
}

TEST_F(EmbeddedConnectionTest, CommittedRowsAreSeenFromASecondConnectionRolledBackOnesAreNot) {
    db.execute(QStringLiteral("CREATE TABLE T (S nvarchar(5))"));
    db::Connection second = openSecond();

    db.beginTransaction();
    EXPECT_TRUE(db.inTransaction());
    EXPECT_EQ(db.execute(QStringLiteral("INSERT INTO T VALUES ('a')")), 1);
    EXPECT_EQ(countRows(second), 0);
    db.commit();
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(countRows(second), 1);

    db.beginTransaction();
    db.execute(QStringLiteral("INSERT INTO T VALUES ('b')"));
    EXPECT_EQ(countRows(db), 2);
    db.rollback();
    EXPECT_EQ(countRows(db), 1);
    EXPECT_EQ(countRows(second), 1);
    EXPECT_THROW(db.commit(), db::Error);
}

TEST_F(EmbeddedConnectionTest, AQueryAnswersItsFirstResultSetAndRunsTheWholeBatch) {
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    const db::Result r = db.query(QStringLiteral("INSERT INTO T VALUES (1)\n"
                                                 "SELECT I FROM T\n"
                                                 "INSERT INTO T VALUES (2)\n"
                                                 "SELECT 99 AS X"));
    ASSERT_EQ(r.columnCount(), 1);
    EXPECT_EQ(r.columns()[0].name, QLatin1String("I"));
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.value(0, 0).toLongLong(), 1);
    EXPECT_EQ(countRows(db), 2);
}

TEST_F(EmbeddedConnectionTest, EachStatementReportsItsCountUnlessNoCountIsOn) {
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    QList<qint64> counts;
    const auto collect = [&counts](db::Result&& r) { counts << r.rowsAffected(); };
    db.run(QStringLiteral("INSERT INTO T VALUES (1); INSERT INTO T SELECT I FROM T; "
                          "SELECT I FROM T"),
           collect);
    EXPECT_EQ(counts, (QList<qint64>{1, 1, 2}));

    counts.clear();
    db.run(QStringLiteral("SET NOCOUNT ON; UPDATE T SET I = 5; SELECT I FROM T"), collect);
    EXPECT_FALSE(counts.isEmpty());
    for (qint64 c : counts)
        EXPECT_EQ(c, -1);
}

TEST_F(EmbeddedConnectionTest, GetDateFollowsTheInjectedClock) {
    const QDateTime fixed(QDate(2024, 12, 31), QTime(23, 59, 58, 990));
    db.setClock([fixed] { return fixed; });
    const db::Result r = db.query(QStringLiteral("SELECT GETDATE() AS NOW"));
    EXPECT_EQ(r.columns()[0].typeName, QLatin1String("datetime"));
    EXPECT_EQ(r.value(0, 0).toDateTime(), fixed);
}

} // namespace
