// The ODBC driver through the real unixODBC driver manager, against the SQLite ODBC driver
// ("SQLite3" in odbcinst.ini) on a fresh database file per test: the connection contract
// (ConnectionContractTest.cpp), then what only this driver does, so the contract cannot hold
// it for the embedded driver too:
// - an ODBC connection keeps the server's clock and refuses another one;
// - the driver manager's own failures: a driver library it cannot load;
// - a connection string without a server never reaches the driver manager;
// - FreeTDS, the production driver, failing to reach a server: no server listening, and a
//   server that never answers the login (the connection time-out).
//
// SQLite is not SQL Server: where the contract runs SQL the two read differently (Unicode and
// binary literals, identity columns, LEN) the Dialect below gives SQLite's form; the errors are
// SQLite's own numbers and texts under the driver's one SQL state HY000; and the contract's
// cases of NOCOUNT, of batches of several statements and of the lock time-out are skipped here
// for the reasons given with the Dialect. The SQLite driver names no current database either,
// so currentDatabase() is tested on the embedded driver only.

#include "ConnectionContract.h"

#include "db/Error.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

using contract::ConnectionContract;
using contract::kPassword;

const QString kDriver = QStringLiteral("SQLite3");

// An OLE DB string as the framework composes it; the file path stands where a real server's
// database name would.
QString connectionString(const QString& file) {
    return QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=%1;Persist Security Info=True;"
                          "Initial Catalog=%2;Data Source=localhost")
        .arg(kPassword, file);
}

class OdbcDatabase final : public contract::TestDatabase {
public:
    OdbcDatabase() { EXPECT_TRUE(dir_.isValid()); }

    void open(db::Connection& c) const override {
        c.open(connectionString(dir_.filePath(QStringLiteral("test.db"))), dir_.path(), kDriver);
    }
    void openUnopenable(db::Connection& c) const override {
        c.open(connectionString(dir_.filePath(QStringLiteral("test.db"))), dir_.path(),
               QStringLiteral("No Such Driver"));
    }

private:
    QTemporaryDir dir_;
};

// SQLite reads 0x00FF10 as an integer; its binary literal is X'…'.
QString blobLiteral(const QString& hex) {
    return QStringLiteral("X'%1'").arg(hex);
}

const contract::DriverUnderTest kOdbc{
    "Odbc",
    db::Connection::Kind::Odbc,
    []() -> std::unique_ptr<contract::TestDatabase> { return std::make_unique<OdbcDatabase>(); },
    // SQLite takes Unicode text in a plain literal (an N prefix is a syntax error there),
    // numbers its own keys, names LEN "length" and has no NOCOUNT. Its ODBC driver reports
    // no scale for a decimal column and describes every column as nullable; it refuses a text
    // of several statements (the batches of SQL Server, whose results this driver reads one
    // after the other); and it waits for a lock as long as its own Timeout option says
    // (100 s unless the connection string sets it), not the ODBC query time-out that bounds
    // a statement on SQL Server.
    {contract::quoted, blobLiteral, "INTEGER PRIMARY KEY AUTOINCREMENT", "length", nullptr, 0,
     false,
     "the SQLite ODBC driver runs one statement per call (\"only one SQL statement allowed\")",
     "the SQLite ODBC driver waits for a lock as long as its own Timeout option (100 s), not "
     "the ODBC query time-out"},
    {
        {1, "HY000", 16, "no such table: YOK"},
        {1, "HY000", 16, "no such column: NOPE"},
        {19, "HY000", 16, "UNIQUE constraint failed: T.ID"},
    },
};

INSTANTIATE_TEST_SUITE_P(Odbc, ConnectionContract, ::testing::Values(&kOdbc), contract::driverName);

TEST(OdbcConnectionTest, ClockCannotBeSetOnAServer) {
    OdbcDatabase database;
    db::Connection db;
    database.open(db);
    try {
        db.setClock([] { return QDateTime(QDate(2020, 1, 1), QTime(0, 0)); });
        FAIL() << "setClock accepted";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.sqlState(), QLatin1String("HYC00"));
        EXPECT_TRUE(e.message().contains(QLatin1String("embedded"))) << e.what();
    }
}

TEST(OdbcConnectFailure, ADriverThatCannotBeLoadedIsNamed) {
    OdbcDatabase database;
    db::Connection c;
    try {
        database.openUnopenable(c);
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
