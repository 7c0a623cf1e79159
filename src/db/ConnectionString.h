// Parsing of the OLE DB style connection strings the framework composes and stores, e.g.
// "Provider=SQLOLEDB;User ID=SA;Password=x;Persist Security Info=True;
//  Initial Catalog=OTEL;Data Source=SERVER\INSTANCE".
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace db {

//! A parsed OLE DB connection string: key=value pairs separated by ';', keys in any case and
//! order (surrounding blanks ignored), values optionally quoted with " or ' (a doubled quote
//! inside stands for one). Well-known synonyms are accepted: "UID" / "User" for "User ID",
//! "PWD" for "Password", "Database" for "Initial Catalog", "Server" / "Address" for
//! "Data Source".
//!
//! A Data Source of the form "embedded:<folder>" selects the embedded engine; any other
//! data source is a server reached through ODBC.
class ConnectionString {
public:
    //! Throws db::Error (SQL state 01S00) when a non-empty segment has no '=' or a quoted
    //! value is not closed. The message never contains the password.
    static ConnectionString parse(const QString& text);

    //! The value of `key` (or of one of its synonyms), "" when absent.
    QString value(const QString& key) const;
    bool contains(const QString& key) const;

    QString provider() const { return value(QStringLiteral("Provider")); }
    QString userId() const { return value(QStringLiteral("User ID")); }
    QString password() const { return value(QStringLiteral("Password")); }
    QString initialCatalog() const { return value(QStringLiteral("Initial Catalog")); }
    QString dataSource() const { return value(QStringLiteral("Data Source")); }

    bool isEmbedded() const;
    //! The embedded instance folder as an absolute path; a relative folder is taken
    //! relative to `programFolder` (the current folder when that is empty).
    QString embeddedFolder(const QString& programFolder) const;

    //! The ODBC connection string for `driver` (e.g. "FreeTDS", "ODBC Driver 18 for SQL
    //! Server", "SQLite3"): DRIVER, SERVER, DATABASE, UID and PWD. For FreeTDS a data source
    //! "host,port" becomes SERVER=host;Port=port and the TDS version and client character set
    //! are added; a named instance "HOST\INSTANCE" is kept as it is.
    QString toOdbc(const QString& driver) const;

    //! The original text with every password value replaced by "***", for messages and logs.
    QString masked() const;

private:
    QString text_;
    QList<QPair<QString, QString>> pairs_; // canonical key, value
};

//! `value` written so that a connection string reads it back unchanged: as it is when it
//! holds no ";", starts with no quote or brace and has no surrounding blanks; otherwise in
//! double quotes (single quotes when it holds a double quote and no single one), the
//! enclosing quote doubled inside.
QString quoteValue(const QString& value);

//! Replaces the value of every Password / PWD key in `text` by "***"; the rest of the text is
//! kept as written. Safe on text that is not a well-formed connection string.
QString maskPasswords(const QString& text);

} // namespace db
