/*
 * Creates a company's facility database on the server named in Database.Ini, along with the
 * databases it depends on. CreateDatabase checks the name and creates the empty database through a
 * connection to master. It then points the main connection at the new name through
 * selectedDatabase, so the facility schema runs there. The setup, SPA and AUTOLOG databases get
 * their schemas only when they did not exist before. The company's row and the workstation's
 * default database come next, and clearing selectedDatabase at the end sends later connections
 * back to the configured database.
 */
#include "data/DatabaseCreation.h"

#include "data/ConnectionSettings.h"
#include "data/DatasetSql.h"
#include "data/Globals.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"
#include "data/UiHost.h"
#include "sql/SchemaScripts.h"

namespace {

constexpr int LongestDatabaseName = 128;

void runScript(TVestaraDB& connection, const QString& script) {
    // Each batch from sql::splitBatches is sent as its own Execute, in order.
    for (const QString& batch : sql::splitBatches(script))
        connection.Execute(batch);
}

bool databaseExists(TVestaraDB& server, const QString& name) {
    return server
               .Query(QStringLiteral("SELECT * FROM master.dbo.sysdatabases WHERE name=") +
                      SqlQuote(name))
               .rowCount() > 0;
}

// Every database created here gets the Turkish_CI_AS collation and then simple recovery.
void createEmptyDatabase(TVestaraDB& server, const QString& name) {
    server.Execute(QStringLiteral("CREATE DATABASE ") + BracketName(name) +
                   QStringLiteral(" COLLATE Turkish_CI_AS "));
    server.Execute(QStringLiteral("ALTER  DATABASE ") + BracketName(name) +
                   QStringLiteral("  SET RECOVERY SIMPLE   "));
}

// A database of the same server, created with `script` when it does not exist yet.
void ensureDatabase(TVestaraDB& server, const QString& name, const QString& script) {
    if (databaseExists(server, name))
        return;
    createEmptyDatabase(server, name);
    // Uses a connection of its own with the settings' login, password and server, so the script
    // runs in that database and the main connection is left alone.
    TVestaraDB database(name);
    database.OdbcDriver = CurrentConnectionSettings().odbcDriver;
    database.ConnectionString = BuildConnectionString(name);
    runScript(database, script);
}

void registerCompany(TVestaraDB& db, const QString& name, const QString& version,
                     const QString& module) {
    // Inserts the row only when the setup database exists. version and module go in unquoted, as
    // SQL expressions, and the stored connection string has no password.
    db.Execute(QStringLiteral("IF (SELECT COUNT(*) FROM master.dbo.SYSDATABASES WHERE "
                              "name='RORARARAVU')=1 \r INSERT INTO RORARARAVU.DBO.SIRKETLER "
                              "(SIRKETADI,SIRKETCS,KVDVERSION,MODUL) VALUES (") +
               SqlQuote(name) + QLatin1Char(',') +
               SqlQuote(StorableConnectionString(db.ConnectionString)) + QLatin1Char(',') +
               version + QLatin1Char(',') + module + QLatin1Char(')'));
}

void rememberAsDefault(const QString& name) {
    ConnectionSettings& settings = CurrentConnectionSettings();
    // A workstation's first database becomes its default without asking; later ones do so only if
    // the operator agrees.
    const bool first = settings.databaseName.isEmpty();
    if (first || ConfirmMessage(QStringLiteral(
                     "Bu veritabanının açılışta otomatik olarak gelmesini ister misiniz.?"))) {
        WriteDatabaseIni(QStringLiteral("SQL Server Params"), QStringLiteral("Database Name"),
                         name);
        settings.databaseName = name;
    }
}

} // namespace

bool CreateDatabase(QString name, const QString& version, const QString& module) {
    // Empties the parameter cache and reloads the settings, so the checks and connections below
    // use the current Database.Ini.
    ParamCacheClear();
    LoadConnectionSettings();
    if (!CurrentConnectionSettings().sqlServerMode)
        ShowErrorMessage(QStringLiteral("SQL Server Gereklidir."));
    if (name.isEmpty()) {
        name = UiHost::current()
                   .inputBox(ProgramCode, QStringLiteral("Şirket Adını Giriniz "), QString(), false)
                   .value_or(QString())
                   .trimmed();
        if (name.isEmpty())
            return false;
    }
    // Refuses names longer than 128 characters or holding a NUL character.
    if (name.size() > LongestDatabaseName || name.contains(QLatin1Char('\0')))
        ShowErrorMessage(QStringLiteral("Geçersiz veritabanı adı: ") + name);

    TVestaraDB server(QStringLiteral("Server"));
    server.OdbcDriver = CurrentConnectionSettings().odbcDriver;
    server.ConnectionString = BuildConnectionString(QStringLiteral("master"));
    if (databaseExists(server, name))
        ShowErrorMessage(QStringLiteral("Bu veritabanı zaten mevcut!"));
    createEmptyDatabase(server, name);

    // Closing the main connection and setting selectedDatabase makes its next connect, through
    // PrepareMainConnection, open the new database, so the facility schema lands there. An
    // explicit connection string would take precedence over that, so it is cleared.
    FSDM->DB->Close();
    ConnectionSettings& settings = CurrentConnectionSettings();
    settings.explicitConnectionString.clear();
    settings.selectedDatabase = name;
    runScript(*FSDM->DB, sql::facilitySchema());
    // Reuses the master connection, so these databases are checked and created on the same server
    // as the new one.
    ensureDatabase(server, SetupDatabaseName, sql::setupSchema());
    ensureDatabase(server,
                   ReadParam(QStringLiteral("Turnike"), QStringLiteral("SPA Database Adi"),
                             QStringLiteral("SPA")),
                   sql::spaSchema());
    ensureDatabase(server, QStringLiteral("AUTOLOG"), sql::autoLogSchema());
    FSDM->DatabaseGenelBakimYapilmali = true;
    server.Close();

    // Stores the main connection's string, which still points at the new database, as the
    // company's connection string.
    registerCompany(*FSDM->DB, name, version, module);
    rememberAsDefault(name);
    FSDM->DB->Close();
    // Cleared so later connections go back to databaseName, which rememberAsDefault may just have
    // changed.
    settings.selectedDatabase.clear();
    return true;
}
