// The runners, look-ups and services through which the program talks to the database.
// Callers compose T-SQL text (SqlText.h) and hand it to a runner bound to one of the shared
// datasets of FSDM, so a result stays open in a known dataset for the caller to read:
//
//   RunSql, RunSqlQuiet ─ q        RunSqlL, SqlLookup* ─ qL      RunSqlOn ─ q2 … q6
//   HasRows ─ qRapor               HasRowsTarih ─ qRaporTarih    HasRowsIn ─ the caller's
//
// The shared datasets are not re-entrant: a caller still reading one must not call another
// routine that uses the same one (HasRowsIn serves nested reads).
//
// Database errors go through ReportSqlError: by default the error box, after which the
// current event is abandoned (Abort); with showing off and logging on, into the error log,
// and the caller goes on with an empty result.
// In a card's decision (bounded work, TVestaraDB::BeginBoundedWork) a database that does not
// answer in time or cannot be reached is no error to report: the DatabaseUnavailable passes
// every routine here, and the decision's guard refuses the card.
//
// Thread affinity: UI thread only.
#pragma once

#include <QDateTime>
#include <QString>

class TDDSet;
class TVestaraDB;

//! A query when "SELECT" stands at character 1, 2 or 3 (as written); else a command.
bool IsQueryText(const QString& sql);

void RunSql(const QString& sql, TVestaraDB* connection = nullptr);
//! RunSql with every error dropped.
void RunSqlQuiet(const QString& sql, TVestaraDB* connection = nullptr);
//! Trims and upper-cases the text before deciding whether it is a query.
void RunSqlL(const QString& sql, TVestaraDB* connection = nullptr);

enum class SharedQuery { q2, q3, q4, q5, q6 };
//! Runs on `DB` in the given shared dataset; open errors are shown in an information box,
//! command errors travel to the caller as db::Error.
void RunSqlOn(SharedQuery dataset, const QString& sql);

//! True when the query returned a row (in qRapor); false when empty or failed.
bool HasRows(const QString& sql, TVestaraDB* connection = nullptr);
//! HasRows on qRaporTarih.
bool HasRowsTarih(const QString& sql);
//! HasRows whose error goes to the status line instead of the error route.
bool HasRowsStatus(const QString& sql);
//! HasRows on the caller's dataset, created (owned by FSDM) when `dataset` is null.
bool HasRowsIn(TDDSet*& dataset, const QString& sql, TVestaraDB* connection = nullptr);

//! The first column of the first row as text; empty when no row or NULL.
QString SqlLookup(const QString& sql, TVestaraDB* connection = nullptr);
//! The first column as a date-time; an invalid QDateTime when there is no row.
QDateTime SqlLookupDate(const QString& sql, TVestaraDB* connection = nullptr);
//! The first column as a number; 0 when no row or NULL. Errors are shown and give 0.
double SqlLookupFloat(const QString& sql);
qint64 SqlLookupInt(const QString& sql);

//! KUR3 of DOVIZISL for the currency and day; 0 when missing or on any error.
double ExchangeRate(const QString& currencyCode, const QDate& day);

//! Takes the counter's number and advances it, safely against other workstations: the
//! increment and the read happen in one transaction holding the row's write lock. A new
//! counter answers 1 and stores 2. On an error that does not abandon the event, the day
//! number of today.
qint64 NextCounter(const QString& name, TVestaraDB* connection = nullptr);

//! The facility's working date (whole day): today, or PTARIH's date when the workstation
//! takes it from the night report (an empty PTARIH gets today).
QDate ProgramDate();
//! SqlDate of ProgramDate().
QString SqlProgramDate();

//! Appends an action to LOG.
void WriteActionLog(const QString& table, const QString& record, const QString& action,
                    const QString& change);

//! Shows the error box and abandons the event, or writes the error log, as configured.
void ReportSqlError(const QString& text);
//! Writes `text` into Errors/ErrorLog.Txt under today's section, keyed by the time and the
//! user code; an entry never replaces an earlier one (" (2)", " (3)", ... on a clash).
void WriteErrorLog(const QString& text);

//! The system password prompt; true when the entered text matches "Sistem Şifresi".
bool AskSystemPassword();
//! True when the key's password is empty or the entered text matches it.
bool AskKeyPassword(const QString& key, const QString& defaultValue);
