// turnike-sqlcmd without a process: options, and printing as sqlcmd prints.

#include "sqlcmd/Options.h"
#include "sqlcmd/Printer.h"
#include "sqlcmd/Runner.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Size, precision and scale default to zero, which the printer cases below use for types where
// they do not apply.
db::Column column(const char* name, const char* type, int size = 0, int precision = 0,
                  int scale = 0) {
    db::Column c;
    c.name = QString::fromUtf8(name);
    c.typeName = QString::fromLatin1(type);
    c.size = size;
    c.precision = precision;
    c.scale = scale;
    return c;
}

TEST(SqlCmdOptions, ReadsSqlcmdStyleArguments) {
    // The password holds a semicolon, which the connection string must quote so that it is not
    // read as the end of the key.
    const sqlcmd::Options o = sqlcmd::parseArguments(
        {"-S", "embedded:data", "-d", "OTEL", "-U", "sa", "-P", "p;w", "-Q", "SELECT 1", "-h", "-1",
         "-s", "|", "-W", "-b", "--odbc-driver", "SQLite3"});
    EXPECT_EQ(o.server, QLatin1String("embedded:data"));
    EXPECT_EQ(o.database, QLatin1String("OTEL"));
    EXPECT_EQ(o.user, QLatin1String("sa"));
    EXPECT_EQ(o.password, QLatin1String("p;w"));
    EXPECT_EQ(o.query.value_or(QString()), QLatin1String("SELECT 1"));
    EXPECT_FALSE(o.inputFile.has_value());
    EXPECT_FALSE(o.headers);
    EXPECT_EQ(o.separator, QLatin1String("|"));
    EXPECT_TRUE(o.trimSpaces);
    EXPECT_TRUE(o.exitOnError);
    EXPECT_EQ(o.odbcDriver, QLatin1String("SQLite3"));
    // The keys come after Provider in the order User ID, Password, Initial Catalog, Data Source;
    // the --odbc-driver value is kept in the options but is not part of this string.
    EXPECT_EQ(sqlcmd::connectionString(o),
              QLatin1String("Provider=SQLOLEDB;User ID=sa;Password=\"p;w\";Initial Catalog=OTEL;"
                            "Data Source=embedded:data"));

    // With only -S and -i given, headers are on, the separator is one space, nothing is trimmed,
    // errors do not stop the run and the driver falls back to FreeTDS; a backslash in the server
    // name is accepted.
    const sqlcmd::Options defaults = sqlcmd::parseArguments({"-S", "SRV\\INST", "-i", "a.sql"});
    EXPECT_TRUE(defaults.headers);
    EXPECT_EQ(defaults.separator, QLatin1String(" "));
    EXPECT_FALSE(defaults.trimSpaces);
    EXPECT_FALSE(defaults.exitOnError);
    EXPECT_EQ(defaults.odbcDriver, QLatin1String("FreeTDS"));
    EXPECT_EQ(defaults.inputFile.value_or(QString()), QLatin1String("a.sql"));
}

TEST(SqlCmdOptions, RefusesWhatItCannotRun) {
    // Each list breaks one rule, and every one must come back as std::invalid_argument rather than
    // end the program; -h accepts -1 but not 0.
    const QStringList bad[] = {
        {"-Q", "SELECT 1"},                           // no server
        {"-S", "x", "-d"},                            // missing value
        {"-S", "x", "-X"},                            // unknown option
        {"-S", "x", "-h", "0"},                       // no such header setting
        {"-S", "x", "-Q", "SELECT 1", "-i", "a.sql"}, // two sources
    };
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_THROW(sqlcmd::parseArguments(args), std::invalid_argument);
    }
}

TEST(SqlCmdInput, QueryIsOneBatchAFileIsSplitAtGoAndLosesItsByteOrderMark) {
    // The stream on standard input is only handed over, since -Q and -i supply the batches here.
    QTextStream noInput(stdin);
    sqlcmd::Options o = sqlcmd::parseArguments({"-S", "x", "-Q", "SELECT 1\nGO\nSELECT 2"});
    // A -Q query is one batch exactly as given, so the GO line inside it does not split it.
    EXPECT_EQ(sqlcmd::batchesFor(o, noInput), QStringList{"SELECT 1\nGO\nSELECT 2"});

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("script.sql")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file begins with a byte order mark, has CRLF line ends and holds non-ASCII UTF-8 text;
    // the checks below need the mark gone and the text decoded.
    file.write("\xEF\xBB\xBFSELECT N'\xC4\xB0' AS A\r\nGO\r\nSELECT 2\r\n");
    file.close();
    o = sqlcmd::parseArguments({"-S", "x", "-i", file.fileName()});
    const QStringList batches = sqlcmd::batchesFor(o, noInput);
    ASSERT_EQ(batches.size(), 2);
    // startsWith is used because the batch may keep a line end; the second batch is compared after
    // trimming for the same reason.
    EXPECT_TRUE(batches[0].startsWith(QStringLiteral("SELECT N'İ' AS A")))
        << batches[0].toStdString();
    EXPECT_TRUE(batches[1].trimmed() == QLatin1String("SELECT 2")) << batches[1].toStdString();

    // A missing input file is found only when the batches are read, and it fails as a runtime
    // error, not as an argument error.
    o.inputFile = dir.filePath(QStringLiteral("missing.sql"));
    EXPECT_THROW(sqlcmd::batchesFor(o, noInput), std::runtime_error);
}

TEST(SqlCmdPrinter, ValuesPrintAsSqlcmdPrintsThem) {
    struct Case {
        QVariant value;
        db::Column column;
        const char* text;
    };
    // NULL prints as NULL for any type and bit prints as 1 or 0; a decimal is padded to its scale
    // (12.3 with scale 2 gives 12.30), but 2.5 with scale 0 still prints 2.5, as from a driver
    // that reports no scale; money always shows four decimals and binary shows 0x with uppercase
    // hex.
    const Case cases[] = {
        {QVariant(), column("A", "int"), "NULL"},
        {QVariant(), column("A", "nvarchar", 10), "NULL"},
        {qint64(-42), column("A", "int"), "-42"},
        {true, column("A", "bit"), "1"},
        {false, column("A", "bit"), "0"},
        {2.5, column("A", "float"), "2.5"},
        {12.3, column("A", "decimal", 10, 10, 2), "12.30"},
        {7.0, column("A", "decimal", 5, 5, 0), "7"},
        {2.5, column("A", "decimal", 5, 5, 0), "2.5"}, // a driver that reports no scale
        {12.5, column("A", "money"), "12.5000"},
        {QDateTime(QDate(2024, 3, 5), QTime(4, 7, 9, 3)), column("A", "datetime"),
         "2024-03-05 04:07:09.003"},
        {QDate(2026, 12, 14), column("A", "date"), "2026-12-14"},
        {QByteArray("\x00\xff\x10", 3), column("A", "varbinary", 3), "0x00FF10"},
        {QStringLiteral("Kapı Ğ"), column("A", "nvarchar", 10), "Kapı Ğ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sqlcmd::formatValue(c.value, c.column).toStdString(), c.text);
    }
}

class SqlCmdResultTest : public ::testing::Test {
protected:
    // Two rows with a count of 2: an int column and an nvarchar(6) column, with the second row's
    // ID NULL.
    db::Result twoRows() const {
        return db::Result({column("ID", "int"), column("AD", "nvarchar", 6)},
                          {{qint64(1), QStringLiteral("Ayşe")}, {QVariant(), QStringLiteral("x")}},
                          2);
    }
};

TEST_F(SqlCmdResultTest, PadsColumnsToTheirDisplayWidthByDefault) {
    // By default the int column is 11 wide, as its dashes show, and the nvarchar(6) column is 6
    // wide; numbers and the NULL under ID are right-aligned, text is left-aligned and padded, and
    // the columns are joined by one space.
    EXPECT_EQ(sqlcmd::formatResult(twoRows(), {}).toStdString(), "ID          AD    \n"
                                                                 "----------- ------\n"
                                                                 "          1 Ayşe  \n"
                                                                 "       NULL x     \n"
                                                                 "\n"
                                                                 "(2 rows affected)\n");
}

TEST_F(SqlCmdResultTest, NoHeadersNoPaddingAndAnotherSeparator) {
    sqlcmd::PrintOptions o;
    o.headers = false;
    o.trimSpaces = true;
    o.separator = QStringLiteral("|");
    // With trimming there is no padding, but the empty line and the count still follow the rows.
    EXPECT_EQ(sqlcmd::formatResult(twoRows(), o).toStdString(), "1|Ayşe\n"
                                                                "NULL|x\n"
                                                                "\n"
                                                                "(2 rows affected)\n");

    o.headers = true;
    // With headers and trimming, each dash line is as long as its header name, here two dashes
    // each.
    EXPECT_EQ(sqlcmd::formatResult(twoRows(), o).toStdString(), "ID|AD\n"
                                                                "--|--\n"
                                                                "1|Ayşe\n"
                                                                "NULL|x\n"
                                                                "\n"
                                                                "(2 rows affected)\n");
}

TEST_F(SqlCmdResultTest, CountsFollowEachStatementUnlessNotCounted) {
    // A statement with no result set prints only its count after an empty line, "row" for 1 and
    // "rows" for 0; a count of -1 prints nothing at all.
    EXPECT_EQ(sqlcmd::formatResult(db::Result::count(1), {}).toStdString(), "\n(1 row affected)\n");
    EXPECT_EQ(sqlcmd::formatResult(db::Result::count(0), {}).toStdString(),
              "\n(0 rows affected)\n");
    EXPECT_EQ(sqlcmd::formatResult(db::Result::count(-1), {}).toStdString(), "");
    // A result set whose count is -1, as under NOCOUNT, prints its rows with no empty line and no
    // count.
    const db::Result noCount({column("N", "int")}, {{qint64(5)}}, -1);
    sqlcmd::PrintOptions o;
    o.headers = false;
    o.trimSpaces = true;
    EXPECT_EQ(sqlcmd::formatResult(noCount, o).toStdString(), "5\n");
}

TEST(SqlCmdPrinter, ErrorsNameNumberLevelStateAndLine) {
    const db::Error e(QStringLiteral("Invalid object name 'YOK'."), QStringLiteral("42S02"), 208,
                      16, 1, 3);
    EXPECT_EQ(sqlcmd::formatError(e).toStdString(),
              "Msg 208, Level 16, State 1, Line 3\nInvalid object name 'YOK'.\n");
}

} // namespace
