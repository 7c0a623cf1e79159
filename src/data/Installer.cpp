/*
 * Installs database objects from text. Each Install function checks that the name is a plain
 * identifier and skips all work when the connection is not in SQL Server mode or the asked version
 * is already the one last marked. Otherwise it shows a progress message, runs a quiet drop and
 * then a create made of the caller's text plus a version trailer, and writes the mark.
 * VersionInstalled combines two reads: the mark under the exact key, and the newest matching row
 * of the CONFIG table. Marks are written only after the create returns, so a create that throws
 * leaves the version to be installed at the next start.
 */
#include "data/Installer.h"

#include "data/Clock.h"
#include "data/ConnectionSettings.h"
#include "data/Globals.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"

#include <algorithm>
#include <stdexcept>

namespace {

const QString kVersionSection = QStringLiteral("Guncelleme");
const QString kColumnSection = QStringLiteral("Guncelleme YeniAlanlar");
const QString kNotDone = QStringLiteral("0");
const QString kDone = QStringLiteral("1");
const QString kCrLf = QStringLiteral("\r\n");

// Names go into the statements unquoted, inside brackets and inside N'...' literals alike;
// only a plain identifier reads the same in all three places.
void requirePlainName(const QString& name) {
    // Example: "V_STOK2" passes, while "2X", "dbo.X", "X Y" and the empty string throw.
    // isLetterOrNumber also accepts non-ASCII letters, Turkish ones included.
    const bool plain = !name.isEmpty() && !name.front().isDigit() &&
                       std::all_of(name.begin(), name.end(), [](QChar c) {
                           return c.isLetterOrNumber() || c == QLatin1Char('_');
                       });
    if (!plain)
        throw std::invalid_argument("not a plain database object name: " + name.toStdString());
}

bool onSqlServer() {
    // Read at every call, so a change of the connection settings applies to the next install.
    return CurrentConnectionSettings().sqlServerMode;
}

QString versionKey(const QString& name, const QString& version) {
    // Example: versionKey("V_STOK", "5") gives "V_STOK 5 Olusturuldu".
    return name + QLatin1Char(' ') + version + QStringLiteral(" Olusturuldu");
}

// The workstation's choice to see technical errors of installations.
bool installationModeLoud() {
    // Any value other than "1" keeps the create quiet, including a missing key, which reads as
    // "0".
    return ReadStationParam(QStringLiteral("Database Islemleri"),
                            QStringLiteral("Teknik Hata Mesajlarini Uyar"), kNotDone) == kDone;
}

QString withTrailer(const QString& text, const QString& version, const QString& createdBy) {
    return text + kCrLf + kCrLf + QStringLiteral("/* Ver No:") + version + createdBy + FSDM->User +
           QStringLiteral(" at ") + RegionalDateTimeText(Now()) + QStringLiteral(" */");
}

// The mark of the version of `name` recorded last: a mark is written anew (a new row) each
// time a version is created, so the newest marked row names the version the database holds.
// Empty when there is none or the parameter table cannot be read (the version is then
// installed again, which does no harm).
QString lastRecordedVersionKey(const QString& name) {
    QString pattern = name + QStringLiteral(" % Olusturuldu");
    // LIKE treats "_" as a one-character wildcard, so each underscore is bracketed to match only
    // itself. "V_A" becomes "V[_]A % Olusturuldu"; without this, "VXA 5 Olusturuldu" would also
    // match.
    pattern.replace(QLatin1Char('_'), QStringLiteral("[_]"));
    try {
        // TOP 1 with ORDER BY CONFIGID DESC picks the newest row. Rows valued "0" are skipped, and
        // a NULL value counts as marked because ISNULL turns it into ''.
        const db::Result last = FSDM->DB->Query(
            QStringLiteral("SELECT TOP 1 KEYNAME FROM CONFIG WHERE PROGNAME=") +
            SqlQuote(ProgramCode) + QStringLiteral(" AND SECTIONSTR=") + SqlQuote(kVersionSection) +
            QStringLiteral(" AND KEYNAME LIKE ") + SqlQuote(pattern) +
            QStringLiteral(" AND ISNULL(VALUESTR,'')<>'0' ORDER BY CONFIGID DESC"));
        return last.rowCount() > 0 ? last.value(0, 0).toString() : QString();
    } catch (const db::Error&) {
        return QString();
    }
}

void runCreate(const QString& sql, bool loud, TVestaraDB* connection) {
    if (loud)
        RunSql(sql, connection);
    else
        RunSqlQuiet(sql, connection);
}

void showCreating(const QString& name) {
    ShowProgress(name + QStringLiteral(" is being created..."));
}

// Calls HideProgress when it leaves scope, on every return and on an exception. Copying is deleted
// so that each instance hides the progress window once.
class ProgressCloser {
public:
    ProgressCloser() = default;
    ProgressCloser(const ProgressCloser&) = delete;
    ProgressCloser& operator=(const ProgressCloser&) = delete;
    ~ProgressCloser() { HideProgress(); }
};

} // namespace

bool VersionInstalled(const QString& name, const QString& version) {
    const QString key = versionKey(name, version);
    // Both reads are needed. Example: version 5 is marked, then 6; asking for 5 finds its mark
    // set, but the newest row names 6, so 5 is installed again. The key comparison ignores case.
    return ReadParam(kVersionSection, key, kNotDone) != kNotDone &&
           lastRecordedVersionKey(name).compare(key, Qt::CaseInsensitive) == 0;
}

void InstallView(const QString& version, const QString& name, const QString& text, bool loud,
                 TVestaraDB* connection) {
    // The name is checked before the server mode, so a bad name throws even on a desktop database
    // file.
    requirePlainName(name);
    if (!onSqlServer())
        return;
    if (VersionInstalled(name, version))
        return;
    const QString key = versionKey(name, version);
    const QString body = withTrailer(text, version, QStringLiteral("  Created by "));
    showCreating(name);
    // The drop always runs quietly; a view that does not exist makes the IF skip it.
    RunSqlQuiet(
        QStringLiteral("IF  EXISTS (SELECT * FROM sys.views WHERE object_id = OBJECT_ID(N") +
            SqlQuote(name) + QStringLiteral(")) \r DROP VIEW ") + name,
        connection);
    runCreate(QStringLiteral(" CREATE VIEW ") + name + QStringLiteral(" AS ") + kCrLf + body,
              loud || installationModeLoud(), connection);
    // Reached only when the create returned.
    WriteParam(kVersionSection, key, kDone);
}

void InstallFunction(const QString& version, const QString& name, const QString& text,
                     TVestaraDB* connection, bool dropFirst, bool loud) {
    requirePlainName(name);
    if (!onSqlServer())
        return;
    // Placed after the server check and before the version check, so the progress window is hidden
    // on every later return: already installed, finished, or thrown.
    ProgressCloser closer;
    if (VersionInstalled(name, version))
        return;
    const QString key = versionKey(name, version);
    const QString body = withTrailer(text, version, QStringLiteral("  Created by "));
    showCreating(name);
    if (dropFirst)
        RunSqlQuiet(QStringLiteral(" IF (SELECT COUNT(*) FROM SYSOBJECTS WHERE name=") +
                        SqlQuote(name) + QStringLiteral(")=1 \r DROP FUNCTION ") + name,
                    connection);
    const bool loudCreate = loud || installationModeLoud();
    runCreate(QStringLiteral(" CREATE FUNCTION ") + name +
                  (loudCreate ? QStringLiteral(" ") : QStringLiteral("  ")) + kCrLf + body,
              loudCreate, connection);
    WriteParam(kVersionSection, key, kDone);
}

void InstallProcedure(const QString& version, const QString& name, const QString& text,
                      TVestaraDB* connection, bool dropFirst, bool loud) {
    requirePlainName(name);
    QString plainText = text;
    // Non-breaking spaces are replaced before the text reaches the server.
    plainText.replace(QChar(0x00A0), QLatin1Char(' '));
    if (!onSqlServer())
        return;
    if (VersionInstalled(name, version))
        return;
    const QString key = versionKey(name, version);
    const QString body = withTrailer(plainText, version, QStringLiteral(" Created by "));
    showCreating(name);
    if (dropFirst)
        RunSqlQuiet(QStringLiteral(" DROP PROCEDURE [dbo].[") + name + QLatin1Char(']'),
                    connection);
    runCreate(QStringLiteral(" CREATE  PROCEDURE [dbo].[") + name + QStringLiteral("]  ") + kCrLf +
                  body,
              loud || installationModeLoud(), connection);
    WriteParam(kVersionSection, key, kDone);
}

void EnsureTable(const QString& table, const QString& keyColumn, const QString& columns,
                 TVestaraDB* connection) {
    requirePlainName(table);
    requirePlainName(keyColumn);
    // The caller's `columns` follows "( " directly. Example: "ID int NOT NULL)" gives "CREATE
    // TABLE [dbo].[T] ( ID int NOT NULL)".
    RunSqlQuiet(QStringLiteral("if not exists (select * from sysobjects where id = "
                               "object_id(N'[dbo].[") +
                    table +
                    QStringLiteral("]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) CREATE "
                                   "TABLE [dbo].[") +
                    table + QStringLiteral("] ( ") + columns,
                connection);
    const QString primaryKey = QStringLiteral("PK_") + table;
    // Only PK_<table> is looked up. When it exists, nothing runs, IX_<table> included; when it is
    // missing, both constraints go into one ALTER TABLE.
    RunSqlQuiet(QStringLiteral("IF  NOT EXISTS (SELECT * FROM sys.indexes WHERE object_id = "
                               "OBJECT_ID(N'") +
                    table + QStringLiteral("') AND name = N'") + primaryKey +
                    QStringLiteral("')   ALTER TABLE [dbo].[") + table +
                    QStringLiteral("] WITH NOCHECK ADD CONSTRAINT [") + primaryKey +
                    QStringLiteral("] PRIMARY KEY  CLUSTERED \t( [") + keyColumn +
                    QStringLiteral("] )  ON [PRIMARY] ,\tCONSTRAINT [IX_") + table +
                    QStringLiteral("] UNIQUE  NONCLUSTERED \t(\t\t[") + keyColumn +
                    QStringLiteral("] \t)  ON [PRIMARY] "),
                connection);
}

void EnsureColumn(const QString& table, const QString& column, const QString& type) {
    requirePlainName(table);
    requirePlainName(column);
    if (!onSqlServer())
        return;
    // Example key: "STOK RENK Eklendi".
    const QString key = table + QLatin1Char(' ') + column + QStringLiteral(" Eklendi");
    // Any stored value other than "0" skips the server entirely.
    if (ReadParam(kColumnSection, key, kNotDone) != kNotDone)
        return;
    // The IF NOT EXISTS guard turns the ALTER into a no-op when the column exists; the mark below
    // is written either way. The names go in as quoted literals for the check and bracketed for
    // the ALTER.
    runCreate(QStringLiteral("IF NOT EXISTS (SELECT * FROM syscolumns INNER JOIN sysobjects ON "
                             "sysobjects.id = SYSCOLUMNS.id  WHERE SYSCOLUMNS.NAME = ") +
                  SqlQuote(column) + QStringLiteral(" AND sysobjects.name = ") + SqlQuote(table) +
                  QStringLiteral(")  ALTER TABLE [") + table + QStringLiteral("] ADD [") + column +
                  QStringLiteral("] ") + type,
              installationModeLoud(), nullptr);
    WriteParam(kColumnSection, key, kDone);
}
