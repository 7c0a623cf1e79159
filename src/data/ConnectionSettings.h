// Where the connections' settings come from: Database.Ini in the program folder, and how
// each connection composes its OLE DB style connection string just before it connects.
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>

class TVestaraDB;

//! The product's own SQL Server instance name.
inline const QString ProductInstanceName = QStringLiteral("VOZERERO");
//! The setup database on every server.
inline const QString SetupDatabaseName = QStringLiteral("RORARARAVU");

struct ConnectionSettings {
    //! "Database" / "SQL Server 2000"; only SQL Server (a real one or the embedded instance)
    //! is supported, so the desktop-file variant is never chosen.
    bool sqlServerMode = true;
    QString serverName;
    QString loginName;
    QString password;
    QString passwordClause;
    QString databaseName;
    bool programDateFromNightReport = true;
    QString odbcDriver;
    //! Set by the database selection dialog; cleared by the data module's creation.
    QString explicitConnectionString;
    QString selectedDatabase;
};

//! The settings of this run.
ConnectionSettings& CurrentConnectionSettings();

//! Fills the settings from Database.Ini (each missing key is written with its default).
void LoadConnectionSettings();
//! The password's part of a connection string: ";Password=<password, quoted when it must
//! be>;Persist Security Info=True;", or ";Persist Security Info=False;" without a password.
QString PasswordClause(const QString& password);
//! "Provider=SQLOLEDB;User ID=<login><password clause>Initial Catalog=<database>;Data
//! Source=<server>"; empty when login, database or server is empty. An empty `database`
//! takes the configured one.
QString BuildConnectionString(const QString& database = QString());
//! Closes `connection` and gives it the connection string of `database`; true when that is
//! not empty.
bool ConfigureConnection(TVestaraDB& connection, const QString& database);
//! The before-connect rule of the main connection: the explicit connection string when one
//! was chosen, else the configured (or selected) database. When no connection string can be
//! composed the operator is asked once per run for the settings (the database dialog);
//! without them it throws db::Error with MissingDatabaseSettingsMessage().
void PrepareMainConnection(TVestaraDB& connection);
//! True when Database.Ini names a server, a login and a database.
bool DatabaseSettingsComplete();
//! What to set in Database.Ini, and how to create a database, when the settings are missing.
QString MissingDatabaseSettingsMessage();

//! A connection string as stored in the shared company list: everything but the password,
//! which stays in the workstation's settings.
QString StorableConnectionString(const QString& connectionString);
//! A stored company connection string made ready to connect: the workstation's own password
//! added when the text carries none.
QString CompanyConnectionString(const QString& stored);
