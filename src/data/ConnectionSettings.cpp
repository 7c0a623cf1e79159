#include "data/ConnectionSettings.h"

#include "data/Globals.h"
#include "data/IniFile.h"
#include "data/ParamStore.h"
#include "data/PasswordCodec.h"
#include "data/TVestaraDB.h"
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
    if (remembered && !s.serverName.isEmpty() && !s.loginName.isEmpty() &&
        !s.databaseName.isEmpty())
        return;
    s.sqlServerMode = ReadDatabaseIni(QStringLiteral("Database"), QStringLiteral("SQL Server 2000"),
                                      QStringLiteral("1")) == QLatin1String("1");
    s.serverName =
        ReadDatabaseIni(ServerSection, QStringLiteral("Server Name"), defaultServerName());
    s.password = readPassword(s.serverName);
    s.loginName =
        ReadDatabaseIni(ServerSection, QStringLiteral("Login Name"), QStringLiteral("SA"));
    s.programDateFromNightReport =
        ReadDatabaseIni(QStringLiteral("Otel"),
                        QStringLiteral("Program Tarihi Gece Raporu Alınca Değişsin"),
                        QStringLiteral("1")) == QLatin1String("1");
    s.passwordClause = s.password.isEmpty()
                           ? QStringLiteral(";Persist Security Info=False;")
                           : QStringLiteral(";Password=") + db::quoteValue(s.password) +
                                 QStringLiteral(";Persist Security Info=True;");
    s.databaseName = ReadDatabaseIni(ServerSection, QStringLiteral("Database Name"), QString());
    s.odbcDriver =
        ReadDatabaseIni(ServerSection, QStringLiteral("ODBC Driver"), QStringLiteral("FreeTDS"));
}

QString BuildConnectionString(const QString& database) {
    const ConnectionSettings& s = CurrentConnectionSettings();
    const QString target = database.isEmpty() ? s.databaseName : database;
    if (s.loginName.isEmpty() || target.isEmpty() || s.serverName.isEmpty())
        return QString();
    return QStringLiteral("Provider=SQLOLEDB;User ID=") + s.loginName + s.passwordClause +
           QStringLiteral("Initial Catalog=") + target + QStringLiteral(";Data Source=") +
           s.serverName;
}

bool ConfigureConnection(TVestaraDB& connection, const QString& database) {
    connection.Close();
    QDir::setCurrent(ProgramFolder());
    connection.ConnectionString = BuildConnectionString(database);
    connection.OdbcDriver = CurrentConnectionSettings().odbcDriver;
    return !connection.ConnectionString.isEmpty();
}

void PrepareMainConnection(TVestaraDB& connection) {
    const ConnectionSettings& s = CurrentConnectionSettings();
    if (!s.explicitConnectionString.isEmpty()) {
        connection.Close();
        connection.ConnectionString = s.explicitConnectionString;
        return;
    }
    LoadConnectionSettings();
    const QString target = s.selectedDatabase.isEmpty() ? s.databaseName : s.selectedDatabase;
    if (!ConfigureConnection(connection, target))
        throw db::Error(QStringLiteral("Veritabanı bağlantı bilgileri eksik (Database.Ini: "
                                       "Server Name, Login Name, Database Name)."),
                        QStringLiteral("08001"), 0);
}
