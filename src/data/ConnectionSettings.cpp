/*
 * Reads this run's connection settings from Database.Ini into one shared ConnectionSettings and
 * builds OLE DB style connection strings from them. LoadConnectionSettings fills the shared struct
 * and works out the password clause once, so BuildConnectionString only joins strings.
 * PrepareMainConnection runs before the main connection connects: it uses an explicit connection
 * string if there is one, otherwise it reloads the settings for the selected or configured
 * database, and it asks the operator at most once per run. Company strings pass through
 * StorableConnectionString before they are stored and CompanyConnectionString before use, so the
 * shared list carries no password and this workstation's own is added back.
 */
#include "data/ConnectionSettings.h"

#include "data/Globals.h"
#include "data/IniFile.h"
#include "data/ParamStore.h"
#include "data/PasswordCodec.h"
#include "data/TVestaraDB.h"
#include "data/UiHost.h"
#include "db/ConnectionString.h"

#include <QDir>
#include <QProcessEnvironment>

namespace {

const QString ServerSection = QStringLiteral("SQL Server Params");

// No SQL Server instances are registered on this platform; the list stays empty, so the
// default server name is empty too.
QString defaultServerName() {
    return QString();
}

// The product instance's password when Database.Ini holds none: supplied by the
// installation through the environment, never compiled in and never written to the file.
QString installationPassword() {
    return QProcessEnvironment::systemEnvironment().value(
        QStringLiteral("TURNIKE_INSTANCE_PASSWORD"));
}

// There are two password sources. For a server whose name contains ProductInstanceName (in any
// case), the plain key is read straight from Database.Ini, and the installation's environment
// supplies it when the key is absent. For any other server the encoded key is decoded; when only
// the plain key holds a value, its encoded form is written and read back first.
QString readPassword(const QString& server) {
    const QString plainKey = QStringLiteral("Numeric Pswd Encrypted");
    const QString encodedKey = QStringLiteral("Pswd Encrypted");
    if (server.contains(ProductInstanceName, Qt::CaseInsensitive)) {
        const IniFile ini(ProgramPath(QStringLiteral("Database.Ini")));
        return ini.keyExists(ServerSection, plainKey) ? ini.readString(ServerSection, plainKey)
                                                      : installationPassword();
    }
    QString encoded = ReadDatabaseIni(ServerSection, encodedKey, QString());
    const QString plain = ReadDatabaseIni(ServerSection, plainKey, QString());
    if (encoded.isEmpty() && !plain.isEmpty()) {
        WriteDatabaseIni(ServerSection, encodedKey, EncodePassword(plain));
        encoded = ReadDatabaseIni(ServerSection, encodedKey, QString());
    }
    return DecodePassword(encoded);
}

} // namespace

ConnectionSettings& CurrentConnectionSettings() {
    static ConnectionSettings settings;
    return settings;
}

void LoadConnectionSettings() {
    ConnectionSettings& s = CurrentConnectionSettings();
    const bool remembered =
        ParamCacheLookup(QStringLiteral("Database"),
                         QStringLiteral("Baglanti Bilgilerini Hafizadan Oku")) ==
        QStringLiteral("1");
    // With the remember parameter at "1" and server, login and database already filled, the
    // settings in memory are kept as they are, password included, and Database.Ini is not read
    // again.
    if (remembered && !s.serverName.isEmpty() && !s.loginName.isEmpty() &&
        !s.databaseName.isEmpty())
        return;
    s.sqlServerMode = ReadDatabaseIni(QStringLiteral("Database"), QStringLiteral("SQL Server 2000"),
                                      QStringLiteral("1")) == QLatin1String("1");
    s.serverName =
        ReadDatabaseIni(ServerSection, QStringLiteral("Server Name"), defaultServerName());
    // Needs the server name read just above, because the name decides which password source
    // applies.
    s.password = readPassword(s.serverName);
    s.loginName =
        ReadDatabaseIni(ServerSection, QStringLiteral("Login Name"), QStringLiteral("SA"));
    s.programDateFromNightReport =
        ReadDatabaseIni(QStringLiteral("Otel"),
                        QStringLiteral("Program Tarihi Gece Raporu Alınca Değişsin"),
                        QStringLiteral("1")) == QLatin1String("1");
    // Worked out once per load and reused by BuildConnectionString and CompanyConnectionString;
    // changing password without another load leaves this clause as it was.
    s.passwordClause = PasswordClause(s.password);
    s.databaseName = ReadDatabaseIni(ServerSection, QStringLiteral("Database Name"), QString());
    s.odbcDriver =
        ReadDatabaseIni(ServerSection, QStringLiteral("ODBC Driver"), QStringLiteral("FreeTDS"));
}

// The clause starts and ends with ';', so callers append "Initial Catalog=" right after it. The
// password goes through db::quoteValue before it enters the string.
QString PasswordClause(const QString& password) {
    return password.isEmpty() ? QStringLiteral(";Persist Security Info=False;")
                              : QStringLiteral(";Password=") + db::quoteValue(password) +
                                    QStringLiteral(";Persist Security Info=True;");
}

// For example, login SA, no password, database Hotel and server S give "Provider=SQLOLEDB;User
// ID=SA;Persist Security Info=False;Initial Catalog=Hotel;Data Source=S". Only the settings in
// memory are read, so callers load them first.
QString BuildConnectionString(const QString& database) {
    const ConnectionSettings& s = CurrentConnectionSettings();
    const QString target = database.isEmpty() ? s.databaseName : database;
    if (s.loginName.isEmpty() || target.isEmpty() || s.serverName.isEmpty())
        return QString();
    return QStringLiteral("Provider=SQLOLEDB;User ID=") + s.loginName + s.passwordClause +
           QStringLiteral("Initial Catalog=") + target + QStringLiteral(";Data Source=") +
           s.serverName;
}

// Closing first makes the new string the one used at the next open. Setting the current directory
// changes the working directory of the whole process.
bool ConfigureConnection(TVestaraDB& connection, const QString& database) {
    connection.Close();
    QDir::setCurrent(ProgramFolder());
    connection.ConnectionString = BuildConnectionString(database);
    connection.OdbcDriver = CurrentConnectionSettings().odbcDriver;
    return !connection.ConnectionString.isEmpty();
}

namespace {

bool configureMain(TVestaraDB& connection) {
    // Reloads Database.Ini on every call, so a retry after the settings dialog reads the file
    // again; a database picked by the selection dialog wins over the configured one.
    LoadConnectionSettings();
    const ConnectionSettings& s = CurrentConnectionSettings();
    return ConfigureConnection(connection,
                               s.selectedDatabase.isEmpty() ? s.databaseName : s.selectedDatabase);
}

// The database dialog is offered once per run: a refusal is not asked again at every
// statement that follows.
bool askedForSettings = false;

} // namespace

// Checks in order: an explicit connection string is used as is, without reading Database.Ini; then
// the configured settings; then the dialog. std::exchange sets the flag and returns its old value,
// so the dialog is offered once per run. If configureMain still fails after the dialog, db::Error
// with SQL state 08001 is thrown.
void PrepareMainConnection(TVestaraDB& connection) {
    const ConnectionSettings& s = CurrentConnectionSettings();
    if (!s.explicitConnectionString.isEmpty()) {
        connection.Close();
        connection.ConnectionString = s.explicitConnectionString;
        return;
    }
    if (configureMain(connection))
        return;
    if (!std::exchange(askedForSettings, true) && UiHost::current().askDatabaseSettings() &&
        configureMain(connection))
        return;
    throw db::Error(MissingDatabaseSettingsMessage(), QStringLiteral("08001"), 0);
}

bool DatabaseSettingsComplete() {
    // Reloads first and tests the configured database, not one picked by the selection dialog.
    LoadConnectionSettings();
    return !BuildConnectionString().isEmpty();
}

QString MissingDatabaseSettingsMessage() {
    return QStringLiteral(
               "Veritabanı bağlantı bilgileri eksik: %1 dosyasının [SQL Server Params] bölümüne "
               "\"Server Name\" (sunucu, gömülü veritabanı için embedded:Data), \"Login Name\" ve "
               "\"Database Name\" yazılmalı. Yeni bir veritabanı için: turnike --home <klasör> "
               "--create-database <ad>")
        .arg(ProgramPath(QStringLiteral("Database.Ini")));
}

QString StorableConnectionString(const QString& connectionString) {
    // Rebuilt from only four parsed parts, so the password and every other key of the input are
    // dropped, and Persist Security Info is always written as False.
    const db::ConnectionString parsed = db::ConnectionString::parse(connectionString);
    return QStringLiteral("Provider=") + parsed.provider() + QStringLiteral(";User ID=") +
           parsed.userId() + QStringLiteral(";Persist Security Info=False;Initial Catalog=") +
           parsed.initialCatalog() + QStringLiteral(";Data Source=") + parsed.dataSource();
}

QString CompanyConnectionString(const QString& stored) {
    const db::ConnectionString parsed = db::ConnectionString::parse(stored);
    // A string that already names a Password key is returned unchanged. Otherwise this
    // workstation's password clause takes the place of whatever Persist Security Info the stored
    // text had.
    if (parsed.contains(QStringLiteral("Password")))
        return stored;
    LoadConnectionSettings();
    return QStringLiteral("Provider=") + parsed.provider() + QStringLiteral(";User ID=") +
           parsed.userId() + CurrentConnectionSettings().passwordClause +
           QStringLiteral("Initial Catalog=") + parsed.initialCatalog() +
           QStringLiteral(";Data Source=") + parsed.dataSource();
}
