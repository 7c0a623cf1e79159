/*
 * Tests the settings layer built on IniFile. ReadDatabaseIni, ReadIniValue and ReadTnmValue fill
 * in missing keys with their defaults. LoadConnectionSettings reads Database.Ini into
 * CurrentConnectionSettings, which BuildConnectionString and PrepareMainConnection then use. Each
 * test works on files under the TestHome folder, written raw with writeFile and read back raw with
 * fileText or through a fresh IniFile. The parameter cache, the keep-in-memory switch, the current
 * connection settings and the instance password variable are shared by all these functions, so the
 * fixture sets each back when a test ends.
 */
#include "TestHome.h"
#include "data/ConnectionSettings.h"
#include "data/IniFile.h"
#include "data/ParamStore.h"
#include "data/PasswordCodec.h"
#include "data/TVestaraDB.h"
#include "db/ConnectionString.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class IniSettingsTest : public ::testing::Test {
protected:
    // Resets the process-wide state so that nothing carries over to the next test. The cache is
    // emptied, keeping values in memory is turned back on, the settings return to a default
    // ConnectionSettings, and the password variable is removed.
    ~IniSettingsTest() override {
        ParamCacheClear();
        SetKeepParamsInMemory(true);
        CurrentConnectionSettings() = ConnectionSettings();
        qunsetenv("TURNIKE_INSTANCE_PASSWORD");
    }
    // A file that is missing or cannot be opened reads as empty bytes.
    QByteArray fileText(const QString& relative) const {
        QFile file(home.path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failing ASSERT_TRUE here returns only from this helper; the calling test keeps running.
    void writeFile(const QString& relative, const QByteArray& text) const {
        QFile file(home.path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Makes a new IniFile on each call, so each read sees what is on disk at that moment.
    IniFile databaseIni() const { return IniFile(home.path(QStringLiteral("Database.Ini"))); }

    TestHome home;
};

TEST_F(IniSettingsTest, ReadIniValueWritesMissingKeysAndKeepsEmptyOnes) {
    writeFile(QStringLiteral("Database.Ini"), "[Otel]\r\nBos=\r\n");
    // A key that is present with an empty value reads as empty rather than as the default, and the
    // file is left byte for byte.
    EXPECT_EQ(ReadDatabaseIni(QStringLiteral("Otel"), QStringLiteral("Bos"), QStringLiteral("d")),
              QString());
    EXPECT_EQ(fileText(QStringLiteral("Database.Ini")), QByteArray("[Otel]\r\nBos=\r\n"))
        << "a present empty value is not replaced";
    // A missing key returns the default and also writes it into the file, as the next check shows.
    EXPECT_EQ(ReadDatabaseIni(QStringLiteral("Otel"), QStringLiteral("Yeni"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(databaseIni().readString(QStringLiteral("Otel"), QStringLiteral("Yeni")),
              QStringLiteral("d"));
    // An empty section and an empty key are both stored as XXX, so even this call writes an entry.
    EXPECT_EQ(ReadDatabaseIni(QString(), QString(), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_TRUE(databaseIni().keyExists(QStringLiteral("XXX"), QStringLiteral("XXX")))
        << "an empty section or key becomes XXX";
}

TEST_F(IniSettingsTest, DatabaseIniIsNeverCachedOtherFilesAreWhenKeptInMemory) {
    EXPECT_EQ(ReadDatabaseIni(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("1")),
              QStringLiteral("1"));
    // Reads of Database.Ini bypass the parameter cache, so nothing is stored under S/K.
    EXPECT_FALSE(ParamCacheLookup(QStringLiteral("S"), QStringLiteral("K")).has_value());

    // The first read of Istasyon.Ini under the home folder caches the default a.
    EXPECT_EQ(ReadIniValue(QStringLiteral("Istasyon"), QStringLiteral("S"), QStringLiteral("K"),
                           QStringLiteral("a")),
              QStringLiteral("a"));
    IniFile(home.path(QStringLiteral("Istasyon.Ini")))
        .writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("b"));
    // The file now holds b, but while values are kept in memory the cached a is still returned.
    EXPECT_EQ(ReadIniValue(QStringLiteral("Istasyon"), QStringLiteral("S"), QStringLiteral("K"),
                           QStringLiteral("a")),
              QStringLiteral("a"))
        << "served from the cache";
    // With keeping in memory turned off, the next read goes to the file and finds b.
    SetKeepParamsInMemory(false);
    EXPECT_EQ(ReadIniValue(QStringLiteral("Istasyon"), QStringLiteral("S"), QStringLiteral("K"),
                           QStringLiteral("a")),
              QStringLiteral("b"));
}

// ReadTnmValue reads Tnm/<name>.Tnm under the home folder. Unlike ReadDatabaseIni, it counts a
// stored empty value as missing, so the default 80 is returned and written over it.
TEST_F(IniSettingsTest, ReadTnmValueTreatsEmptyAsMissing) {
    EXPECT_EQ(ReadTnmValue(QStringLiteral("FCONFIG"), QStringLiteral("Grid"), QStringLiteral("W"),
                           QStringLiteral("120")),
              QStringLiteral("120"));
    IniFile tnm(home.path(QStringLiteral("Tnm/FCONFIG.Tnm")));
    tnm.writeString(QStringLiteral("Grid"), QStringLiteral("W"), QString());
    EXPECT_EQ(ReadTnmValue(QStringLiteral("FCONFIG"), QStringLiteral("Grid"), QStringLiteral("W"),
                           QStringLiteral("80")),
              QStringLiteral("80"));
    EXPECT_EQ(tnm.readString(QStringLiteral("Grid"), QStringLiteral("W")), QStringLiteral("80"));
}

TEST_F(IniSettingsTest, FreshWorkstationGetsDatabaseIniWithItsDefaults) {
    // With no Database.Ini present, loading creates the file with its default keys.
    LoadConnectionSettings();
    const IniFile ini = databaseIni();
    EXPECT_EQ(ini.readString(QStringLiteral("Database"), QStringLiteral("SQL Server 2000")), "1");
    EXPECT_EQ(ini.readString(QStringLiteral("SQL Server Params"), QStringLiteral("Login Name")),
              "SA");
    EXPECT_TRUE(ini.keyExists(QStringLiteral("SQL Server Params"), QStringLiteral("Server Name")));
    EXPECT_TRUE(
        ini.keyExists(QStringLiteral("SQL Server Params"), QStringLiteral("Database Name")));
    EXPECT_EQ(ini.readString(QStringLiteral("Otel"),
                             QStringLiteral("Program Tarihi Gece Raporu Alınca Değişsin")),
              "1");
    // With neither a server nor a database, no connection string is built, and preparing the main
    // connection throws db::Error.
    EXPECT_EQ(BuildConnectionString(), QString()) << "no server and no database yet";

    TVestaraDB db(QStringLiteral("DB"));
    EXPECT_THROW(PrepareMainConnection(db), db::Error);
}

// A Database.Ini that a Windows program wrote in its Turkish code page: its Turkish key is
// found, its Turkish values are read, the missing keys are added in the same code page and
// every line it had stays byte for byte.
TEST_F(IniSettingsTest, AWindows1254DatabaseIniIsReadAsSuchAndKeepsEveryLine) {
    // Written raw, so the file holds single-byte Windows-1254 text with no mark.
    const QByteArray windowsFile = "[Database]\r\n"
                                   "SQL Server 2000=1\r\n"
                                   "[SQL Server Params]\r\n"
                                   "Server Name=embedded:Data\r\n"
                                   "Login Name=SA\r\n"
                                   "Database Name=\xC7"
                                   "A\xD0"
                                   "LAR\r\n"
                                   "[Otel]\r\n"
                                   "Program Tarihi Gece Raporu Al\xFDnca De\xF0i\xFEsin=0\r\n"
                                   "Kas\xFDyer=\xDDsmail \xDE"
                                   "ener\r\n";
    writeFile(QStringLiteral("Database.Ini"), windowsFile);
    LoadConnectionSettings();
    const ConnectionSettings& s = CurrentConnectionSettings();
    EXPECT_EQ(s.databaseName, QStringLiteral("ÇAĞLAR"));
    // The key written with Turkish letters is matched, and its stored 0 turns the flag off.
    EXPECT_FALSE(s.programDateFromNightReport) << "the Turkish key is found";

    const QByteArray after = fileText(QStringLiteral("Database.Ini"));
    // Splitting on LF leaves each piece with its CR, so every original CRLF line, and the empty
    // piece after the last one, must still appear unchanged.
    for (const QByteArray& line : windowsFile.split('\n'))
        EXPECT_TRUE(after.contains(line)) << line.constData();
    // A key the file lacked was added with its default.
    EXPECT_TRUE(after.contains("ODBC Driver=FreeTDS\r\n")) << "missing keys are added";
    // The UTF-8 bytes of U+FFFD would show that some byte had been replaced instead of kept.
    EXPECT_FALSE(after.contains("\xEF\xBF\xBD")) << "no replacement characters";
    // Keys are listed in file order, with their Turkish letters decoded.
    EXPECT_EQ(databaseIni().readSectionKeys(QStringLiteral("Otel")),
              QStringList({"Program Tarihi Gece Raporu Alınca Değişsin", "Kasıyer"}));
    EXPECT_EQ(databaseIni().readString(QStringLiteral("Otel"), QStringLiteral("Kasıyer")),
              QStringLiteral("İsmail Şener"));
}

// An unreadable Database.Ini gives the defaults to the reads that meet it and is left as it
// was: no default is written into it.
TEST_F(IniSettingsTest, AnUnreadableDatabaseIniIsNeverRewritten) {
    // These value bytes are valid neither as UTF-8 nor as Windows-1254, so the file gets a read
    // error.
    const QByteArray broken = "[SQL Server Params]\r\nServer Name=\x81\x8D\r\n";
    writeFile(QStringLiteral("Database.Ini"), broken);
    // Loading does not throw; it works from the defaults and writes none of them back.
    LoadConnectionSettings();
    EXPECT_EQ(fileText(QStringLiteral("Database.Ini")), broken);
    EXPECT_TRUE(databaseIni().readError().has_value());
}

TEST_F(IniSettingsTest, PlainPasswordIsConvertedOnceIntoTheEncodedKey) {
    writeFile(QStringLiteral("Database.Ini"), "[SQL Server Params]\r\n"
                                              "Server Name=SRV01\r\n"
                                              "Numeric Pswd Encrypted=gizli'1\r\n"
                                              "Database Name=OTEL\r\n");
    LoadConnectionSettings();
    // Loading moved the plain value into Pswd Encrypted, stored in the form EncodePassword gives.
    const QString encoded = databaseIni().readString(QStringLiteral("SQL Server Params"),
                                                     QStringLiteral("Pswd Encrypted"));
    EXPECT_EQ(encoded, EncodePassword(QStringLiteral("gizli'1")));
    // The decoded password appears as it is, quote included, with login SA and Persist Security
    // Info=True.
    EXPECT_EQ(BuildConnectionString(),
              QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=gizli'1;Persist Security "
                             "Info=True;Initial Catalog=OTEL;Data Source=SRV01"));

    // A later plain value is ignored: once the encoded key exists, every load takes the password
    // from it.
    IniFile ini = databaseIni();
    ini.writeString(QStringLiteral("SQL Server Params"), QStringLiteral("Numeric Pswd Encrypted"),
                    QStringLiteral("baska"));
    LoadConnectionSettings();
    EXPECT_EQ(CurrentConnectionSettings().password, QStringLiteral("gizli'1"))
        << "once encoded, the encoded key is used from then on";
}

TEST_F(IniSettingsTest, APasswordTheGrammarWouldCutIsQuoted) {
    // Each password holds a character that the connection-string grammar treats specially. Parsing
    // the built string must give the password back whole and leave the keys after it intact.
    for (const char* password : {"pa;ss", "'quoted", "\"dq", "{brace}", "x\";y'"}) {
        SCOPED_TRACE(password);
        writeFile(QStringLiteral("Database.Ini"),
                  QByteArray("[SQL Server Params]\r\nServer Name=SRV01\r\n"
                             "Numeric Pswd Encrypted=") +
                      password + "\r\nDatabase Name=OTEL\r\n");
        // Resetting the settings keeps the previous password from carrying over.
        CurrentConnectionSettings() = ConnectionSettings();
        LoadConnectionSettings();
        ASSERT_EQ(CurrentConnectionSettings().password, QString::fromUtf8(password));
        const auto composed = db::ConnectionString::parse(BuildConnectionString());
        EXPECT_EQ(composed.password(), QString::fromUtf8(password));
        EXPECT_EQ(composed.value(QStringLiteral("Persist Security Info")), QStringLiteral("True"));
        EXPECT_EQ(composed.initialCatalog(), QStringLiteral("OTEL"));
        EXPECT_EQ(composed.dataSource(), QStringLiteral("SRV01"));
    }
}

TEST_F(IniSettingsTest, ProductInstanceTakesThePlainKeyOrTheInstallationPassword) {
    writeFile(QStringLiteral("Database.Ini"), "[SQL Server Params]\r\n"
                                              "Server Name=PC1\\VOZERERO\r\n"
                                              "Database Name=OTEL\r\n");
    // Here the server is written as host\instance and the file has no password key, so the
    // password is taken from TURNIKE_INSTANCE_PASSWORD.
    qputenv("TURNIKE_INSTANCE_PASSWORD", "kurulum");
    LoadConnectionSettings();
    EXPECT_EQ(CurrentConnectionSettings().password, QStringLiteral("kurulum"));
    EXPECT_FALSE(databaseIni().keyExists(QStringLiteral("SQL Server Params"),
                                         QStringLiteral("Numeric Pswd Encrypted")))
        << "the installation's password is not written to the file";

    // A plain key in the file wins over the environment on the next load.
    databaseIni().writeString(QStringLiteral("SQL Server Params"),
                              QStringLiteral("Numeric Pswd Encrypted"), QStringLiteral("acik"));
    LoadConnectionSettings();
    EXPECT_EQ(CurrentConnectionSettings().password, QStringLiteral("acik"));
}

TEST_F(IniSettingsTest, NoPasswordGivesTheNoSecurityClause) {
    writeFile(QStringLiteral("Database.Ini"), "[SQL Server Params]\r\n"
                                              "Server Name=embedded:Data\r\n"
                                              "Database Name=OTEL\r\n");
    LoadConnectionSettings();
    // With no password, the string has no Password part and says Persist Security Info=False. The
    // argument given to BuildConnectionString becomes the Initial Catalog in place of the
    // configured database.
    EXPECT_EQ(BuildConnectionString(QStringLiteral("AUTOLOG")),
              QStringLiteral("Provider=SQLOLEDB;User ID=SA;Persist Security Info=False;Initial "
                             "Catalog=AUTOLOG;Data Source=embedded:Data"));
    TVestaraDB db(QStringLiteral("DB"));
    // PrepareMainConnection gives the database object the built string. When
    // explicitConnectionString is set, that string is used as it stands instead.
    PrepareMainConnection(db);
    EXPECT_EQ(db.ConnectionString, BuildConnectionString());
    CurrentConnectionSettings().explicitConnectionString = QStringLiteral("Provider=SQLOLEDB;X=1");
    PrepareMainConnection(db);
    EXPECT_EQ(db.ConnectionString, QStringLiteral("Provider=SQLOLEDB;X=1"));
}

} // namespace
