// The ODBC driver through the real unixODBC driver manager, against the SQLite ODBC driver
// ("SQLite3" in odbcinst.ini) on a fresh database file per test.

#include "db/Connection.h"
#include "db/Error.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kDriver = QStringLiteral("SQLite3");
const QString kPassword = QStringLiteral("Gizli-Parola-42");

class OdbcConnectionTest : public ::testing::Test {
protected:
    // An OLE DB string as the framework composes it; the file path stands where a real
    // server's database name would.
    QString connectionString() const {
        return QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=%1;Persist Security "
                              "Info=True;Initial Catalog=%2;Data Source=localhost")
            .arg(kPassword, dir.filePath(QStringLiteral("test.db")));
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db.open(connectionString(), dir.path(), kDriver);
    }

    db::Connection openSecond() const {
        db::Connection second;
        second.open(connectionString(), dir.path(), kDriver);
        return second;
    }

    qint64 countRows(db::Connection& c, const QString& table) {
        return c.query(QStringLiteral("SELECT COUNT(*) FROM ") + table).value(0, 0).toLongLong();
    }

    QTemporaryDir dir;
    db::Connection db;
};

TEST_F(OdbcConnectionTest, OpensThroughTheDriverManager) {
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.kind(), db::Connection::Kind::Odbc);
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.kind(), db::Connection::Kind::Closed);
}

TEST_F(OdbcConnectionTest, ReadsEachTypeAsItsQtType) {
    db.execute(QStringLiteral(
        "CREATE TABLE T (I int, BI bigint, B bit, F float, D decimal(10,2), S nvarchar(20), "
        "V varchar(5), DT datetime, BIN varbinary(10))"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (42, 9000000000, 1, 2.5, 12.34, 'Kapı', "
                              "'abc', '2024-03-05 14:07:09.123', X'00FF10')"));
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
        EXPECT_EQ(r.columns()[i].size, expected[i].size);
        EXPECT_EQ(r.value(0, i).typeId(), expected[i].qtType);
        EXPECT_EQ(r.value(0, i), expected[i].value);
    }
    EXPECT_EQ(r.columns()[4].precision, 10); // the SQLite driver reports no decimal scale
    EXPECT_EQ(r.columnIndex(QStringLiteral("dt")), 7);
}

TEST_F(OdbcConnectionTest, NullsAreNullVariantsAndEmptyTextIsNot) {
    db.execute(QStringLiteral("CREATE TABLE T (I int, S nvarchar(10), DT datetime, B varbinary(4), "
                              "E nvarchar(10))"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (NULL, NULL, NULL, NULL, '')"));
    const db::Result r = db.query(QStringLiteral("SELECT I, S, DT, B, E FROM T"));
    ASSERT_EQ(r.rowCount(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(r.value(0, i).isNull()) << i;
    EXPECT_FALSE(r.value(0, 4).isNull());
    EXPECT_EQ(r.value(0, 4).toString(), QString());
}

TEST_F(OdbcConnectionTest, TurkishTextSurvivesBothWays) {
    const QString turkish = QStringLiteral("ğüşıöçİ ĞÜŞIÖÇ");
    db.execute(QStringLiteral("CREATE TABLE T (S nvarchar(40))"));
    db.execute(QStringLiteral("INSERT INTO T VALUES ('%1')").arg(turkish));

    const db::Result r =
        db.query(QStringLiteral("SELECT S, length(S) FROM T WHERE S = '%1'").arg(turkish));
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.value(0, 0).toString(), turkish);
    EXPECT_EQ(r.value(0, 1).toLongLong(), turkish.size()); // characters, not bytes
}

TEST_F(OdbcConnectionTest, LongTextIsReadInFull) {
    const QString longText = QString(QStringLiteral("ğ0123456789")).repeated(1000);
    db.execute(QStringLiteral("CREATE TABLE T (S ntext)"));
    db.execute(QStringLiteral("INSERT INTO T VALUES ('%1')").arg(longText));
    EXPECT_EQ(db.query(QStringLiteral("SELECT S FROM T")).value(0, 0).toString(), longText);
}

TEST_F(OdbcConnectionTest, ErrorsCarryTheServerTextStateAndNumber) {
    db.execute(QStringLiteral("CREATE TABLE T (ID int PRIMARY KEY)"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    struct Case {
        const char* sql;
        const char* message;
        const char* state;
        int native;
    };
    const Case cases[] = {
        {"SELECT * FROM NOPE", "no such table: NOPE", "HY000", 1},
        {"SELEC 1", "near \"SELEC\": syntax error", "HY000", 1},
        {"INSERT INTO T VALUES (1)", "UNIQUE constraint failed: T.ID", "HY000", 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db.execute(QString::fromUtf8(c.sql));
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
            EXPECT_FALSE(e.message().startsWith(QLatin1Char('['))) << e.what();
            EXPECT_EQ(e.sqlState(), QLatin1String(c.state));
            EXPECT_EQ(e.nativeError(), c.native);
        }
    }
    EXPECT_TRUE(db.isOpen()); // a failed statement leaves the connection usable
    EXPECT_EQ(countRows(db, QStringLiteral("T")), 1);
}

TEST_F(OdbcConnectionTest, IdentityIsReadBackAfterEachInsert) {
    db.execute(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, S text)"));
    EXPECT_TRUE(db.lastIdentity().isNull());
    db.execute(QStringLiteral("INSERT INTO T (S) VALUES ('a')"));
    db.execute(QStringLiteral("INSERT INTO T (S) VALUES ('b')"));
    const QVariant id = db.lastIdentity();
    EXPECT_EQ(id.typeId(), QMetaType::LongLong);
    EXPECT_EQ(id.toLongLong(), 2);
}

TEST_F(OdbcConnectionTest, CommittedRowsAreSeenFromASecondConnectionRolledBackOnesAreNot) {
    db.execute(QStringLiteral("CREATE TABLE T (S text)"));
    db::Connection second = openSecond();

    db.beginTransaction();
    EXPECT_TRUE(db.inTransaction());
    EXPECT_EQ(db.execute(QStringLiteral("INSERT INTO T VALUES ('a')")), 1);
    EXPECT_EQ(countRows(second, QStringLiteral("T")), 0);
    db.commit();
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(countRows(second, QStringLiteral("T")), 1);

    db.beginTransaction();
    db.execute(QStringLiteral("INSERT INTO T VALUES ('b')"));
    EXPECT_EQ(countRows(db, QStringLiteral("T")), 2);
    db.rollback();
    EXPECT_EQ(countRows(db, QStringLiteral("T")), 1);
    EXPECT_EQ(countRows(second, QStringLiteral("T")), 1);
}

TEST_F(OdbcConnectionTest, ClosingOrReplacingAConnectionRollsItsTransactionBack) {
    db.execute(QStringLiteral("CREATE TABLE T (S text)"));
    db.beginTransaction();
    db.execute(QStringLiteral("INSERT INTO T VALUES ('a')"));
    db.close();
    db = openSecond();
    EXPECT_EQ(countRows(db, QStringLiteral("T")), 0);

    db.beginTransaction();
    db.execute(QStringLiteral("INSERT INTO T VALUES ('b')"));
    db = openSecond();
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(countRows(db, QStringLiteral("T")), 0);
}

TEST_F(OdbcConnectionTest, TransactionMisuseIsRefused) {
    EXPECT_THROW(db.commit(), db::Error);
    EXPECT_THROW(db.rollback(), db::Error);
    db.beginTransaction();
    EXPECT_THROW(db.beginTransaction(), db::Error);
    db.rollback();
}

TEST_F(OdbcConnectionTest, RowsAffectedAreCounted) {
    db.execute(QStringLiteral("CREATE TABLE T (I int)"));
    EXPECT_EQ(db.execute(QStringLiteral("INSERT INTO T VALUES (1)")), 1);
    EXPECT_EQ(db.execute(QStringLiteral("INSERT INTO T SELECT I + 1 FROM T")), 1);
    EXPECT_EQ(db.execute(QStringLiteral("UPDATE T SET I = I + 10")), 2);
    EXPECT_EQ(db.execute(QStringLiteral("DELETE FROM T WHERE I > 100")), 0);
}

TEST_F(OdbcConnectionTest, ClockCannotBeSetOnAServer) {
    try {
        db.setClock([] { return QDateTime(QDate(2020, 1, 1), QTime(0, 0)); });
        FAIL() << "setClock accepted";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.sqlState(), QLatin1String("HYC00"));
        EXPECT_TRUE(e.message().contains(QLatin1String("embedded"))) << e.what();
    }
}

TEST_F(OdbcConnectionTest, ClosedConnectionRefusesWork) {
    db.close();
    try {
        db.query(QStringLiteral("SELECT 1"));
        FAIL() << "query on a closed connection";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.sqlState(), QLatin1String("08003"));
    }
}

TEST(OdbcConnectFailure, NamesTheProblemAndNeverThePassword) {
    db::Connection c;
    try {
        c.open(QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=%1;Initial Catalog=X;"
                              "Data Source=nowhere")
                   .arg(kPassword),
               QString(), QStringLiteral("No Such Driver"));
        FAIL() << "connected";
    } catch (const db::Error& e) {
        // unixODBC reports a driver library it cannot load as a warning naming the library.
        EXPECT_EQ(e.message(), QLatin1String("Can't open lib 'No Such Driver' : file not found"));
        EXPECT_EQ(e.sqlState(), QLatin1String("01000"));
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(kPassword));
    }
    EXPECT_FALSE(c.isOpen());
}

TEST(OdbcConnectFailure, AStringWithoutAServerIsRefusedBeforeAnyDriverIsAsked) {
    db::Connection c;
    try {
        c.open(QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=%1;Initial Catalog=OTEL")
                   .arg(kPassword),
               QString(), kDriver);
        FAIL() << "connected";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.sqlState(), QLatin1String("08001"));
        EXPECT_TRUE(e.message().contains(QLatin1String("Data Source"))) << e.what();
    }
    EXPECT_FALSE(c.isOpen());
}

// FreeTDS, the production driver, against a loopback port where no server listens: the
// failure is a connection failure, and the password is nowhere in it.
TEST(OdbcConnectFailure, FreeTdsReportsAServerThatIsNotThere) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    db::Connection c;
    c.setConnectionTimeout(5);
    try {
        c.open(QStringLiteral("Provider=SQLOLEDB;User ID=sa;Password=%1;Initial Catalog=OTEL;"
                              "Data Source=127.0.0.1,%2")
                   .arg(kPassword)
                   .arg(port));
        FAIL() << "connected";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isConnectionFailure()) << e.sqlState().toStdString();
        EXPECT_TRUE(e.message().startsWith(QLatin1String("Unable to connect"))) << e.what();
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(kPassword));
    }
}

// A server that takes the connection but never answers the login: FreeTDS gives up when the
// connection time-out set on the connection has passed (the default is 15 s), and the failure
// is a connection failure.
TEST(OdbcConnectFailure, FreeTdsGivesUpOnASilentServerAfterTheConnectionTimeout) {
    QTcpServer silent; // the kernel completes the handshake; nothing ever reads or answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));

    db::Connection c;
    c.setConnectionTimeout(2);
    QElapsedTimer clock;
    clock.start();
    try {
        c.open(QStringLiteral("Provider=SQLOLEDB;User ID=sa;Password=%1;Initial Catalog=OTEL;"
                              "Data Source=127.0.0.1,%2")
                   .arg(kPassword)
                   .arg(silent.serverPort()));
        FAIL() << "connected";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isConnectionFailure()) << e.sqlState().toStdString();
        EXPECT_TRUE(e.message().startsWith(QLatin1String("Login timeout expired after 2 s")))
            << e.what();
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(kPassword));
    }
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(c.isOpen());
}

} // namespace
