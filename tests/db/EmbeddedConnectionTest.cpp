// The embedded driver over the real engine, on an instance folder inside a temporary program
// folder: the connection contract (ConnectionContractTest.cpp), then what only this driver
// does, so the contract cannot hold it for the ODBC driver too:
// - the instance is a folder of database files under the program folder, and a database
//   that is not there cannot be opened (SQLite, behind the ODBC tests, makes a missing
//   database file instead);
// - the engine's T-SQL that SQLite lacks: division by zero raises SQL Server's error where
//   SQLite answers NULL;
// - an error names its line in the batch (ODBC drivers report no line: Error gives 1);
// - GETDATE() follows a clock the caller injects (an ODBC server keeps its own clock).

#include "ConnectionContract.h"

#include "db/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using contract::ConnectionContract;
using contract::kPassword;

QString connectionString(const QString& database) {
    return QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=%1;Persist Security Info=True;"
                          "Initial Catalog=%2;Data Source=embedded:inst")
        .arg(kPassword, database);
}

// A program folder whose instance holds the database OTEL.
class EmbeddedDatabase final : public contract::TestDatabase {
public:
    EmbeddedDatabase() {
        EXPECT_TRUE(home_.isValid());
        db::Connection master;
        master.open(connectionString(QStringLiteral("master")), home_.path());
        master.execute(QStringLiteral("CREATE DATABASE OTEL"));
    }

    void open(db::Connection& c) const override {
        c.open(connectionString(QStringLiteral("OTEL")), home_.path());
    }
    void openUnopenable(db::Connection& c) const override {
        c.open(connectionString(QStringLiteral("YOKDB")), home_.path());
    }

    QString home() const { return home_.path(); }

private:
    QTemporaryDir home_;
};

QString nationalLiteral(const QString& text) {
    return QLatin1Char('N') + contract::quoted(text);
}

QString hexLiteral(const QString& hex) {
    return QStringLiteral("0x") + hex;
}

const contract::DriverUnderTest kEmbedded{
    "Embedded",
    db::Connection::Kind::Embedded,
    []() -> std::unique_ptr<contract::TestDatabase> {
        return std::make_unique<EmbeddedDatabase>();
    },
    {nationalLiteral, hexLiteral, "int IDENTITY(1,1) PRIMARY KEY", "LEN", "SET NOCOUNT ON", 2, true,
     nullptr, nullptr},
    {
        {208, "42S02", 16, "Invalid object name 'YOK'."},
        {207, "42S22", 16, "Invalid column name 'NOPE'."},
        {2627, "23000", 14, "Violation of PRIMARY KEY constraint"},
    },
};

INSTANTIATE_TEST_SUITE_P(Embedded, ConnectionContract, ::testing::Values(&kEmbedded),
                         contract::driverName);

class EmbeddedConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { database.open(db); }

    EmbeddedDatabase database;
    db::Connection db;
};

TEST_F(EmbeddedConnectionTest, TheInstanceIsAFolderOfDatabaseFilesUnderTheProgramFolder) {
    EXPECT_TRUE(QFile::exists(QDir(database.home()).filePath(QStringLiteral("inst/OTEL.sqlite"))));
    EXPECT_EQ(db.currentDatabase(), QLatin1String("OTEL"));
}

TEST_F(EmbeddedConnectionTest, AMissingDatabaseCannotBeOpened) {
    db::Connection c;
    try {
        database.openUnopenable(c);
        FAIL() << "opened";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.nativeError(), 4060);
        EXPECT_EQ(e.sqlState(), QLatin1String("08004"));
        EXPECT_TRUE(e.message().contains(QLatin1String("YOKDB"))) << e.what();
    }
    EXPECT_FALSE(
        QFile::exists(QDir(database.home()).filePath(QStringLiteral("inst/YOKDB.sqlite"))));
}

TEST_F(EmbeddedConnectionTest, DivisionByZeroIsAnError) {
    try {
        db.execute(QStringLiteral("SELECT 1 / 0"));
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.nativeError(), 8134);
        EXPECT_EQ(e.sqlState(), QLatin1String("22012"));
        EXPECT_EQ(e.level(), 16);
        EXPECT_EQ(e.message(), QLatin1String("Divide by zero error encountered."));
    }
}

TEST_F(EmbeddedConnectionTest, AnErrorNamesItsLineInTheBatch) {
    db.execute(QStringLiteral("CREATE TABLE T (ID int)"));
    try {
        db.execute(QStringLiteral("SELECT 1\n\nSELECT NOPE FROM T"));
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.nativeError(), 207);
        EXPECT_EQ(e.line(), 3);
    }
}

TEST_F(EmbeddedConnectionTest, GetDateFollowsTheInjectedClock) {
    const QDateTime fixed(QDate(2024, 12, 31), QTime(23, 59, 58, 990));
    db.setClock([fixed] { return fixed; });
    const db::Result r =
        db.query(QStringLiteral("SELECT GETDATE() AS NOW, CAST(GETDATE() AS DATE) AS TODAY"));
    EXPECT_EQ(r.columns()[0].typeName, QLatin1String("datetime"));
    EXPECT_EQ(r.value(0, 0).toDateTime(), fixed);
    EXPECT_EQ(r.columns()[1].typeName, QLatin1String("date"));
    EXPECT_EQ(r.value(0, 1), QVariant(fixed.date()));
}

// Results whose columns differ only in type, length, precision or name, more of them than the
// driver keeps described, each read twice over: every result keeps its own description.
// Commits leave the write-ahead log to grow past SQLite's own checkpoint point (1000 pages):
// the caller copies it back between its events. Past 8000 pages a commit does it itself.
TEST_F(EmbeddedConnectionTest, TheLogIsCopiedBackWhenTheCallerAsksOrOnceItGrowsLarge) {
    const QString file = QDir(database.home()).filePath(QStringLiteral("inst/OTEL.sqlite"));
    constexpr qint64 kFrame = 4096 + 24;
    const auto logPages = [&] { return QFileInfo(file + QStringLiteral("-wal")).size() / kFrame; };
    const auto filePages = [&] { return QFileInfo(file).size() / 4096; };
    db.execute(QStringLiteral("CREATE TABLE BLOK (ID INT, VERI NVARCHAR(MAX))"));
    const QString aRowOfThirteenPages =
        QStringLiteral("INSERT INTO BLOK VALUES (1, REPLICATE(N'x', 50000))");
    for (int i = 0; i < 200; ++i)
        db.execute(aRowOfThirteenPages);
    EXPECT_GT(logPages(), 2000) << "a commit copied the log back";
    const qint64 pagesBefore = filePages();
    db.checkpointIfDue();
    EXPECT_GT(filePages(), pagesBefore + 2000) << "the log was not copied into the file";

    for (int i = 0; i < 800; ++i)
        db.execute(aRowOfThirteenPages);
    EXPECT_LT(logPages(), 8100) << "the log grew past the size at which commits copy it back";
}

TEST_F(EmbeddedConnectionTest, EachResultDescribesItsOwnColumns) {
    struct Layout {
        std::string select;
        const char* typeName;
        int size;
        int precision;
        QVariant value;
    };
    std::vector<Layout> layouts = {
        {"SELECT CAST(7 AS INT) AS A", "int", 4, 0, QVariant(qint64(7))},
        {"SELECT CAST(7 AS BIGINT) AS A", "bigint", 8, 0, QVariant(qint64(7))},
        {"SELECT CAST(1 AS BIT) AS A", "bit", 1, 0, QVariant(true)},
        {"SELECT CAST('7' AS NVARCHAR(3)) AS A", "nvarchar", 3, 0, QVariant(QStringLiteral("7"))},
        {"SELECT CAST('7' AS NVARCHAR(4)) AS A", "nvarchar", 4, 0, QVariant(QStringLiteral("7"))},
        {"SELECT CAST(7 AS DECIMAL(5,2)) AS A", "decimal", 5, 5, QVariant(7.0)},
        {"SELECT CAST(7 AS DECIMAL(12,2)) AS A", "decimal", 9, 12, QVariant(7.0)},
        {"SELECT CAST('2024-03-05' AS DATE) AS A", "date", 3, 0, QVariant(QDate(2024, 3, 5))},
    };
    for (int i = 0; i < 12; ++i) {
        layouts.push_back({"SELECT CAST(" + std::to_string(i) + " AS INT) AS K" + std::to_string(i),
                           "int", 4, 0, QVariant(qint64(i))});
    }
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            const Layout& layout = layouts[i];
            SCOPED_TRACE(layout.select);
            const db::Result r = db.query(QString::fromStdString(layout.select));
            ASSERT_EQ(r.columns().size(), 1);
            EXPECT_EQ(r.columns()[0].name,
                      i < 8 ? QStringLiteral("A") : QStringLiteral("K%1").arg(i - 8));
            EXPECT_EQ(r.columns()[0].typeName, QLatin1String(layout.typeName));
            EXPECT_EQ(r.columns()[0].size, layout.size);
            EXPECT_EQ(r.columns()[0].precision, layout.precision);
            EXPECT_EQ(r.value(0, 0), layout.value);
        }
    }
}

} // namespace
