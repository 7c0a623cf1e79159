// The built turnike-sqlcmd executable against an embedded instance in a temporary folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class SqlCmdProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Runs the tool in the temporary folder, so "embedded:inst" is a folder inside it.
    ToolRun sqlcmd(const QStringList& arguments, const QString& standardInput = QString()) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(TURNIKE_SQLCMD_PATH), arguments);
        p.write(standardInput.toUtf8());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    void writeScript(const QString& name, const QString& text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    QTemporaryDir dir;
};

TEST_F(SqlCmdProcessTest, CreatesADatabaseFillsItAndReadsItBack) {
    // Creating a database on embedded:inst gives the instance its own folder inst inside the
    // working folder, holding one file named after the database, as the next check expects.
    const ToolRun created = sqlcmd({"-S", "embedded:inst", "-b", "-Q", "CREATE DATABASE OTEL"});
    EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("inst/OTEL.sqlite"))));

    // The script ends one batch with a lowercase go and the next with a padded "  GO  " line, so
    // separators must match in any case and with spaces around them; the second batch holds two
    // INSERTs that each report their own count.
    writeScript(QStringLiteral("fill.sql"),
                QStringLiteral("CREATE TABLE KART (ID int IDENTITY(1,1) PRIMARY KEY, "
                               "AD nvarchar(20), ACIK bit, TARIH datetime)\n"
                               "go\n"
                               "INSERT INTO KART (AD, ACIK, TARIH) VALUES "
                               "(N'Işık Gür', 1, '2024-03-05 14:07:09.123')\n"
                               "INSERT INTO KART (AD, ACIK, TARIH) VALUES (NULL, 0, NULL)\n"
                               "  GO  \n"));
    const ToolRun filled = sqlcmd(
        {"-S", "embedded:inst", "-d", "OTEL", "-U", "sa", "-P", "x", "-i", "fill.sql", "-b"});
    EXPECT_EQ(filled.exitCode, 0) << filled.err.toStdString();
    // Each count follows an empty line, so the two single-row inserts print two counts and the
    // CREATE TABLE batch prints none.
    EXPECT_EQ(filled.out.toStdString(), "\n(1 row affected)\n\n(1 row affected)\n");

    // -h -1 drops the header lines, -W drops padding and -s | sets the separator, so each row
    // prints as bare values joined by |.
    const ToolRun read = sqlcmd({"-S", "embedded:inst", "-d", "OTEL", "-h", "-1", "-W", "-s", "|",
                                 "-Q", "SELECT ID, AD, ACIK, TARIH FROM KART ORDER BY ID"});
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    // A NULL prints as the word NULL, and the datetime keeps its milliseconds.
    EXPECT_EQ(read.out.toStdString(), "1|Işık Gür|1|2024-03-05 14:07:09.123\n"
                                      "2|NULL|0|NULL\n"
                                      "\n"
                                      "(2 rows affected)\n");
    EXPECT_TRUE(read.err.isEmpty()) << read.err.toStdString();
}

TEST_F(SqlCmdProcessTest, ErrorsGoToStandardErrorAndMinusBStops) {
    ASSERT_EQ(sqlcmd({"-S", "embedded:inst", "-Q", "CREATE DATABASE OTEL"}).exitCode, 0);
    // The first batch succeeds and the second names a missing table; the third has no closing GO,
    // so the end of the file closes that batch.
    writeScript(QStringLiteral("bad.sql"), QStringLiteral("SELECT 1 AS A\nGO\n\n"
                                                          "SELECT * FROM YOK\nGO\n"
                                                          "SELECT 2 AS B\n"));
    const QStringList common{"-S", "embedded:inst", "-d", "OTEL", "-h", "-1", "-W",
                             "-i", "bad.sql"};

    // Without -b the failing batch goes to standard error and the run goes on to the third batch,
    // still exiting with 0.
    const ToolRun goesOn = sqlcmd(common);
    EXPECT_EQ(goesOn.exitCode, 0);
    EXPECT_EQ(goesOn.out.toStdString(), "1\n\n(1 row affected)\n2\n\n(1 row affected)\n");
    EXPECT_EQ(goesOn.err.toStdString(),
              "Msg 208, Level 16, State 1, Line 2\nInvalid object name 'YOK'.\n");

    // With -b the run stops after the failing batch and exits with 1, so the third batch never
    // prints, while the error text stays the same.
    const ToolRun stops = sqlcmd(common + QStringList{"-b"});
    EXPECT_EQ(stops.exitCode, 1);
    EXPECT_EQ(stops.out.toStdString(), "1\n\n(1 row affected)\n");
    EXPECT_EQ(stops.err, goesOn.err);
}

TEST_F(SqlCmdProcessTest, NoCountSilencesTheCounts) {
    ASSERT_EQ(sqlcmd({"-S", "embedded:inst", "-Q", "CREATE DATABASE OTEL"}).exitCode, 0);
    // SET NOCOUNT ON at the start of the batch silences every later count, so only the selected
    // value appears, with no empty line and no count.
    const ToolRun r = sqlcmd({"-S", "embedded:inst", "-d", "OTEL", "-h", "-1", "-W", "-Q",
                              "SET NOCOUNT ON; CREATE TABLE T (I int); INSERT INTO T VALUES (7); "
                              "SELECT I FROM T"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "7\n");
}

TEST_F(SqlCmdProcessTest, ReadsTheScriptFromStandardInputWithoutQOrI) {
    // With neither -Q nor -i, the script comes from standard input and is still split at GO in
    // either case; no -d is given, so the lookup names master itself.
    const ToolRun r = sqlcmd({"-S", "embedded:inst", "-h", "-1", "-W", "-b"},
                             QStringLiteral("CREATE DATABASE STDIN_DB\nGO\n"
                                            "SELECT name FROM master.dbo.sysdatabases "
                                            "WHERE name = 'STDIN_DB'\ngo\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "STDIN_DB\n\n(1 row affected)\n");
}

TEST_F(SqlCmdProcessTest, BadArgumentsAndUnreachableDatabasesExitWithOne) {
    // Without -S the arguments are refused before any connection is made, with exit code 1 and the
    // reason on standard error.
    const ToolRun noServer = sqlcmd({"-Q", "SELECT 1"});
    EXPECT_EQ(noServer.exitCode, 1);
    EXPECT_TRUE(noServer.err.contains(QLatin1String("-S server is required")));

    const ToolRun missing =
        sqlcmd({"-S", "embedded:inst", "-d", "NODB", "-P", "Gizli99", "-Q", "SELECT 1"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QLatin1String("NODB"))) << missing.err.toStdString();
    EXPECT_FALSE(missing.err.contains(QLatin1String("Gizli99")));
}

} // namespace
