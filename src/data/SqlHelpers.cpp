/*
 * Runs SQL text on the shared data module's connections and reads single values back, handling a
 * failure differently by routine: it may be passed on to the caller, close the connection quietly,
 * or go to ReportSqlError, an information box or the status line. Each routine picks its
 * connection with orMain (the caller's, else FSDM->DB) and splits queries from commands with
 * IsQueryText. Queries open in one of FSDM's shared datasets, so FSDM must exist before any
 * routine here runs. The look-ups build on RunSqlL and qL, and ProgramDate chains HasRowsTarih,
 * RunSqlOn and SqlLookupDate. NextCounter keeps a per-name number in SAYACLAR, and ReportSqlError
 * feeds WriteErrorLog when logging is configured.
 */
#include "data/SqlHelpers.h"

#include "data/Abort.h"
#include "data/Clock.h"
#include "data/ConnectionSettings.h"
#include "data/DatabaseUnavailable.h"
#include "data/Globals.h"
#include "data/IniFile.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"
#include "data/Translate.h"
#include "data/UiHost.h"

#include <QDir>
#include <QFile>

namespace {

// Passed through Translate before it is shown, so the displayed prefix follows the active
// language.
const QString QueryFailed = QStringLiteral("Query Calismadi");

// A null connection means the module's main connection. A missing FSDM only throws here when no
// connection was given; the dataset routines still dereference FSDM on their own.
TVestaraDB& orMain(TVestaraDB* connection) {
    if (connection)
        return *connection;
    if (!FSDM)
        throw std::logic_error("The shared data module does not exist.");
    return *FSDM->DB;
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Connection failures close the connection quietly: the next statement reconnects.
bool isConnectionFailure(const std::exception& error) {
    // A driver error that classifies itself as a lost connection counts first; otherwise any
    // exception whose message contains the word checked below counts too, so wrapped errors from
    // other layers are also treated as connection failures.
    if (const auto* dbError = dynamic_cast<const db::Error*>(&error);
        dbError && dbError->isConnectionFailure())
        return true;
    return errorText(error).contains(QStringLiteral("Bağlantı "));
}

QString queryFailedText(const std::exception& error) {
    // For example, a driver message "Timeout expired" becomes the translated prefix + " : Timeout
    // expired".
    return Translate(QueryFailed) + QStringLiteral(" : ") + errorText(error);
}

int configuredTimeoutSeconds() {
    // The value is read as text with "300" as the default, so an unset parameter gives 300
    // seconds; text that is not a number converts to 0.
    return ReadParam(QStringLiteral("Raporlar"), QStringLiteral("Zaman Asimi Suresi"),
                     QStringLiteral("300"))
        .toInt();
}

void applyConfiguredTimeout(TVestaraDB& connection) {
    connection.connection().setCommandTimeout(configuredTimeoutSeconds());
}

void openQuery(TDDSet& dataset, TVestaraDB& connection, const QString& sql) {
    // Closing first is needed because Open returns at once on an active dataset and would keep the
    // old rows; Close may also clear CommandText, which is why the text is set afterwards.
    dataset.Close();
    dataset.Connection = &connection;
    dataset.CommandText = sql;
    dataset.Open();
}

TDDSet& sharedQuery(SharedQuery which) {
    // Maps the enum to FSDM's datasets. The throw after the switch is only reached for a value
    // outside the five enumerators, such as one produced by a cast.
    switch (which) {
    case SharedQuery::q2:
        return *FSDM->q2;
    case SharedQuery::q3:
        return *FSDM->q3;
    case SharedQuery::q4:
        return *FSDM->q4;
    case SharedQuery::q5:
        return *FSDM->q5;
    case SharedQuery::q6:
        return *FSDM->q6;
    }
    throw std::logic_error("Unknown shared dataset.");
}

bool hasTimeout(SharedQuery which) {
    // Only q2, q3 and q4 get the configured command timeout in RunSqlOn; q5 and q6 run with
    // whatever timeout the connection already has.
    return which == SharedQuery::q2 || which == SharedQuery::q3 || which == SharedQuery::q4;
}

// Runs `action`; an error goes to `onError`, except the silent abort, which passes through.
template <typename Action, typename OnError> void reportingErrors(Action action, OnError onError) {
    // Only std::exception reaches onError. Abort is rethrown untouched so an abandoned event keeps
    // unwinding, and exceptions of any other type are not caught here at all.
    try {
        action();
    } catch (const Abort&) {
        throw;
    } catch (const std::exception& error) {
        onError(error);
    }
}

// A command whose error is reported with the statement's text.
void executeReported(TVestaraDB& db, const QString& sql) {
    reportingErrors([&] { db.Execute(sql); },
                    [&](const std::exception& error) {
                        // The statement text is appended after the error text so the error log
                        // shows which command failed.
                        ReportSqlError(errorText(error) + QLatin1Char(' ') + sql);
                    });
}

// Opens `sql` in `dataset`; on failure closes a failed connection quietly or hands the
// error's text to `report`.
template <typename Report>
bool rowsIn(TDDSet& dataset, TVestaraDB& connection, const QString& sql, Report report) {
    // The busy cursor lasts until the function returns, covering both the open and the error
    // handling.
    BusyCursor busy;
    bool found = false;
    reportingErrors(
        [&] {
            openQuery(dataset, connection, sql);
            // The result is decided inside the guarded action, so a failed open leaves found at
            // false and the caller sees "no rows".
            found = !dataset.IsEmpty();
        },
        [&](const std::exception& error) {
            if (isConnectionFailure(error))
                connection.Close();
            else
                report(error);
        });
    return found;
}

QVariant firstValue(const TDDSet& dataset) {
    // Answers a null QVariant for a closed, empty or column-less dataset, so a command text or a
    // failed open reads as "no value" rather than throwing.
    if (!dataset.Active() || dataset.IsEmpty() || dataset.FieldCount() == 0)
        return QVariant();
    return dataset.RowValue(0, 0);
}

// Runs a look-up through RunSqlL on qL and answers its first value; the dataset is closed
// afterwards.
QVariant lookupValue(const QString& sql, TVestaraDB& connection) {
    // RunSqlL reports its own errors; the value is read from qL afterwards whatever happened.
    RunSqlL(sql, &connection);
    const QVariant value = firstValue(*FSDM->qL);
    // qL is closed so the next look-up starts from a closed dataset and does not keep the result
    // open.
    FSDM->qL->Close();
    return value;
}

template <typename Number> Number numericLookup(const QString& sql) {
    try {
        // toInt-like conversion through value<Number>: a null or non-numeric first value converts
        // to 0.
        return lookupValue(sql, orMain(nullptr)).value<Number>();
    } catch (const DatabaseUnavailable&) {
        throw;
    } catch (const std::exception& error) {
        ShowInfoMessage(errorText(error));
        // A failure other than DatabaseUnavailable is shown and gives 0, the same result as an
        // empty look-up, so callers cannot tell the two apart.
        return 0;
    }
}

// Whole days since 30 December 1899, the date origin of the stored day numbers.
qint64 dayNumber(const QDate& day) {
    // For example, 1 January 1900 is 2, because it lies two days after the origin.
    return QDate(1899, 12, 30).daysTo(day);
}

qint64 takeCounter(TVestaraDB& db, const QString& quotedName) {
    // ISNULL treats a row with a NULL number as 1, so it becomes 2 and the caller receives 1. The
    // affected-row count tells whether the row exists at all.
    const qint64 updated =
        db.Execute(QStringLiteral("UPDATE SAYACLAR SET SIRANO=ISNULL(SIRANO,1)+1 "
                                  "WHERE TABLENAME=") +
                   quotedName);
    if (updated <= 0) {
        // A missing row is created already advanced to 2 and the caller takes 1, matching what an
        // existing row starting at 1 would give.
        db.Execute(QStringLiteral("INSERT INTO SAYACLAR (TABLENAME,SIRANO) VALUES (") + quotedName +
                   QStringLiteral(",2)"));
        return 1;
    }
    const db::Result row =
        db.Query(QStringLiteral("SELECT SIRANO FROM SAYACLAR WHERE TABLENAME=") + quotedName);
    // The row now holds the advanced value, so the taken number is one less. For example, a stored
    // 7 becomes 8 and 7 is returned.
    return row.value(0, 0).toLongLong() - 1;
}

// The counter's take-and-advance inside one transaction, unless the caller already holds
// one on this connection. A new counter inserted by two workstations at once makes one of
// them fail on the key; that one tries again and finds the row.
qint64 takeCounterSafely(TVestaraDB& db, const QString& quotedName) {
    // Inside the caller's transaction the update's lock is held until the caller ends it, so no
    // transaction of its own is opened and no retry is made.
    if (db.InTransaction())
        return takeCounter(db, quotedName);
    for (int attempt = 0;; ++attempt) {
        db.BeginTrans();
        try {
            const qint64 value = takeCounter(db, quotedName);
            db.CommitTrans();
            return value;
        } catch (const db::Error& error) {
            db.RollbackTrans();
            // 2627 and 2601 are SQL Server's unique-constraint and unique-index violations, raised
            // when another workstation inserted the same counter first.
            const bool duplicateKey = error.nativeError() == 2627 || error.nativeError() == 2601;
            // Only the first attempt may retry; a second duplicate, or any other error, reaches
            // the caller after the rollback.
            if (!duplicateKey || attempt > 0)
                throw;
        }
    }
}

} // namespace

bool IsQueryText(const QString& sql) {
    // The check is case-sensitive and looks at offsets 0, 1 and 2 only. For example, "  SELECT"
    // and "(SELECT" are queries, while "select ..." or "WITH x AS (SELECT" are run as commands.
    for (int at = 0; at < 3; ++at) {
        if (QStringView(sql).mid(at, 6) == QLatin1String("SELECT"))
            return true;
    }
    return false;
}

void RunSql(const QString& sql, TVestaraDB* connection) {
    TVestaraDB& db = orMain(connection);
    BusyCursor busy;
    // The configured timeout is applied only when the current settings name a database.
    if (!CurrentConnectionSettings().databaseName.isEmpty())
        applyConfiguredTimeout(db);
    if (!IsQueryText(sql)) {
        executeReported(db, sql);
        return;
    }
    // Results of RunSql land in FSDM->q, replacing whatever another caller had open there.
    reportingErrors([&] { openQuery(*FSDM->q, db, sql); },
                    [&](const std::exception& error) {
                        if (isConnectionFailure(error))
                            db.Close();
                        else
                            ReportSqlError(queryFailedText(error));
                    });
}

void RunSqlQuiet(const QString& sql, TVestaraDB* connection) {
    // Everything is swallowed, including Abort, DatabaseUnavailable and the logic error from a
    // missing FSDM.
    try {
        TVestaraDB& db = orMain(connection);
        BusyCursor busy;
        if (IsQueryText(sql))
            openQuery(*FSDM->q, db, sql);
        else
            db.Execute(sql);
    } catch (...) {
    }
}

void RunSqlL(const QString& sql, TVestaraDB* connection) {
    TVestaraDB& db = orMain(connection);
    BusyCursor busy;
    // Leading spaces and lower case are normalised only for the decision; the original text is
    // what runs. For example, " select 1" is run as a query here but as a command by RunSql.
    if (!IsQueryText(sql.trimmed().toUpper())) {
        executeReported(db, sql);
        return;
    }
    reportingErrors([&] { openQuery(*FSDM->qL, db, sql); },
                    [&](const std::exception& error) {
                        if (isConnectionFailure(error))
                            FSDM->DB->Close();
                        else
                            ReportSqlError(queryFailedText(error));
                        ReportSqlError(errorText(error));
                    });
}

void RunSqlOn(SharedQuery which, const QString& sql) {
    // Always the main connection; there is no connection argument.
    TVestaraDB& db = orMain(nullptr);
    BusyCursor busy;
    if (hasTimeout(which))
        applyConfiguredTimeout(db);
    if (!IsQueryText(sql)) {
        // Commands are not wrapped, so their errors reach the caller directly.
        db.Execute(sql);
        return;
    }
    reportingErrors([&] { openQuery(sharedQuery(which), db, sql); },
                    [](const std::exception& error) { ShowInfoMessage(queryFailedText(error)); });
}

bool HasRows(const QString& sql, TVestaraDB* connection) {
    // Results stay open in qRapor for the caller to read after a true answer.
    return rowsIn(*FSDM->qRapor, orMain(connection), sql,
                  [](const std::exception& error) { ReportSqlError(queryFailedText(error)); });
}

bool HasRowsTarih(const QString& sql) {
    return rowsIn(*FSDM->qRaporTarih, orMain(nullptr), sql,
                  [](const std::exception& error) { ReportSqlError(queryFailedText(error)); });
}

bool HasRowsStatus(const QString& sql) {
    // Errors go to the status line, so there is no error box and no error-log entry.
    return rowsIn(*FSDM->qRapor, orMain(nullptr), sql,
                  [](const std::exception& error) { ShowStatus(errorText(error), 0); });
}

bool HasRowsIn(TDDSet*& dataset, const QString& sql, TVestaraDB* connection) {
    // The dataset is created with FSDM as its Qt parent, so FSDM deletes it; the caller's pointer
    // is set so the next call reuses it.
    if (!dataset)
        dataset = new TDDSet(FSDM);
    TVestaraDB& db = orMain(connection);
    // Unlike HasRows, every call here sets the configured timeout, and any error closes the
    // connection before it is reported.
    applyConfiguredTimeout(db);
    BusyCursor busy;
    bool found = false;
    reportingErrors(
        [&] {
            openQuery(*dataset, db, sql);
            found = !dataset->IsEmpty();
        },
        [&](const std::exception& error) {
            db.Close();
            ReportSqlError(errorText(error));
        });
    return found;
}

QString SqlLookup(const QString& sql, TVestaraDB* connection) {
    TVestaraDB& db = orMain(connection);
    try {
        // A null first value converts to an empty string, the same as no row.
        return lookupValue(sql, db).toString();
    } catch (const DatabaseUnavailable&) {
        throw;
    } catch (const std::exception& error) {
        // The message names the connection's database, which tells apart look-ups made on
        // different connections.
        ReportSqlError(QStringLiteral("DB : ") + db.DatabaseNameForMessages() +
                       QStringLiteral(" SQLLookup: ") + sql + QLatin1Char(' ') + errorText(error));
        return QString();
    }
}

QDateTime SqlLookupDate(const QString& sql, TVestaraDB* connection) {
    try {
        return lookupValue(sql, orMain(connection)).toDateTime();
    } catch (const DatabaseUnavailable&) {
        throw;
    } catch (const std::exception& error) {
        ReportSqlError(QStringLiteral("SQLLookup: ") + sql + QLatin1Char(' ') + errorText(error));
        return QDateTime();
    }
}

double SqlLookupFloat(const QString& sql) {
    // Both numeric look-ups use the main connection only.
    return numericLookup<double>(sql);
}

qint64 SqlLookupInt(const QString& sql) {
    return numericLookup<qint64>(sql);
}

double ExchangeRate(const QString& currencyCode, const QDate& day) {
    try {
        // Queries through the connection directly, not through a shared dataset, so no open result
        // is disturbed.
        const db::Result rates = orMain(nullptr).Query(
            QStringLiteral("SELECT KUR3 FROM DOVIZISL WHERE KODU=") + SqlQuote(currencyCode) +
            QStringLiteral(" AND TARIH=") + SqlDate(day));
        // Only the first rate found for that currency and day is used; no row gives 0.
        return rates.rowCount() > 0 && rates.columnCount() > 0 ? rates.value(0, 0).toDouble() : 0;
    } catch (const DatabaseUnavailable&) {
        throw;
    } catch (...) {
        return 0;
    }
}

qint64 NextCounter(const QString& name, TVestaraDB* connection) {
    try {
        // The name is quoted once here and used in each statement of the counter update.
        return takeCounterSafely(orMain(connection), SqlQuote(name));
    } catch (const Abort&) {
        throw;
    } catch (const std::exception& error) {
        ReportSqlError(
            QStringLiteral("Sıradaki Fis No Okunamıyor; Sayaclar Dosyasına Bakım Yaptırınız.(") +
            errorText(error) + QLatin1Char(')'));
        // The fallback is today's day number counted from the origin in dayNumber, returned in
        // place of a counter value.
        return dayNumber(Now().date());
    }
}

QDate ProgramDate() {
    // Only the date part of the clock is used, so the answer is a whole day.
    const QDate today = Now().date();
    if (!CurrentConnectionSettings().programDateFromNightReport)
        return today;
    const QString read = QStringLiteral("SELECT TARIH FROM PTARIH WITH (NOLOCK)");
    // The first try reads through qRaporTarih; a connection failure there closes the connection,
    // and the next try on q6 runs without the timeout that q2 to q4 get.
    if (HasRowsTarih(read))
        return FSDM->qRaporTarih->RowValue(0, 0).toDate();
    RunSqlOn(SharedQuery::q6, read);
    if (FSDM->q6->Active() && !FSDM->q6->IsEmpty())
        return FSDM->q6->RowValue(0, 0).toDate();
    // Inserts today only when PTARIH is empty, so a row written meanwhile by another workstation
    // is kept and read back below.
    RunSql(QStringLiteral(
               "IF (SELECT COUNT(*) FROM PTARIH)=0 \r\nINSERT INTO PTARIH (TARIH) VALUES(") +
           SqlDate(today) + QLatin1Char(')'));
    const QDate stored = SqlLookupDate(read).date();
    // Each time this fallback path runs it records the setting of the date in LOG, even when the
    // insert found a row already present.
    WriteActionLog(QStringLiteral("PTARIH"), QStringLiteral("0"), QStringLiteral("SETPROGDATE"),
                   SqlDate(today) + QStringLiteral(" ONBURO"));
    return stored;
}

QString SqlProgramDate() {
    return SqlDate(ProgramDate());
}

void WriteActionLog(const QString& table, const QString& record, const QString& action,
                    const QString& change) {
    QString cleanChange = change;
    // Quotes are removed from the change text before it is quoted again below.
    cleanChange.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    // The user field holds at most 5 characters of the user code plus 8 of the computer name. For
    // example, user "ABCDEFG" on computer "WORKSTATION1" gives "ABCDE(WORKSTAT)".
    const QString user =
        FSDM->User.left(5) + QLatin1Char('(') + ComputerName().left(8) + QLatin1Char(')');
    // TARIH receives only the date part, while SAAT holds the time as regional text; the action is
    // cut to 25 characters and the change to 100.
    const QString sql =
        QStringLiteral("INSERT INTO LOG (TARIH,SAAT,[TABLE],[USER],ISLEM,KAYITNO,DEGISIKLIK) "
                       "VALUES (") +
        SqlDate(Now()) + QLatin1Char(',') + SqlQuote(RegionalTimeText(Now().time())) +
        QLatin1Char(',') + SqlQuote(table) + QLatin1Char(',') + SqlQuote(user) + QLatin1Char(',') +
        SqlQuote(action.left(25)) + QLatin1Char(',') + SqlQuote(record) + QLatin1Char(',') +
        SqlQuote(cleanChange.left(100)) + QLatin1Char(')');
    try {
        // Written on FSDM->DB whatever connection the logged change was made on.
        FSDM->DB->Execute(sql);
    } catch (const DatabaseUnavailable&) {
        throw;
    } catch (const std::exception& error) {
        ShowInfoMessage(errorText(error) + QStringLiteral(" (") + sql + QLatin1Char(')'));
    }
}

void ReportSqlError(const QString& text) {
    const QString section = QStringLiteral("Error Handling");
    // Both parameters default to "1"; any value other than exactly "1" turns that route off.
    if (ReadParam(section, QStringLiteral("Error Mesajlarini Goster"), QStringLiteral("1")) ==
        QLatin1String("1"))
        ShowErrorMessage(text);
    if (ReadParam(section, QStringLiteral("Error Mesajlarini Kaydet"), QStringLiteral("1")) ==
        QLatin1String("1"))
        WriteErrorLog(text);
}

namespace {

// A second error of the same user within the same second gets " (2)", " (3)", ... after the
// key instead of replacing the first.
QString freeErrorLogKey(const IniFile& log, const QString& day, const QString& stamp) {
    // Step 0 is the bare stamp and step n is the stamp followed by " (n+1)". For example, the
    // second entry at the same second is "10:15:03 : USR (2)".
    return log.firstFreeKey(day, [&stamp](int step) {
        return step == 0 ? stamp : stamp + QStringLiteral(" (%1)").arg(step + 1);
    });
}

} // namespace

void WriteErrorLog(const QString& text) {
    const QString folder = ProgramPath(QStringLiteral("Errors"));
    const QString path = QDir(folder).filePath(QStringLiteral("ErrorLog.Txt"));
    const QDateTime now = Now();
    try {
        // The folder is created on demand, so the first error after installation still gets
        // logged.
        QDir().mkpath(folder);
        const QString user = FSDM ? FSDM->User : QString();
        const QString day = RegionalDateText(now.date());
        const QString stamp = RegionalTimeText(now.time()) + QStringLiteral(" : ") + user;
        IniFile log(path);
        log.writeString(day, freeErrorLogKey(log, day, stamp), text);
    } catch (...) {
        // If writing fails, the existing log is moved aside under a name prefixed by today's date
        // text with slashes replaced by dots, since a slash cannot stand in a file name.
        QString datePrefix = RegionalDateText(now.date());
        datePrefix.replace(QLatin1Char('/'), QLatin1Char('.'));
        QFile::rename(path, QDir(folder).filePath(datePrefix + QStringLiteral("ErrorLog.Txt")));
    }
}

namespace {

bool askPassword(const QString& caption, const QString& stored) {
    const std::optional<QString> entered =
        UiHost::current().inputBox(caption, caption, QString(), true);
    // The entered text must equal the stored text exactly, case included.
    const bool granted = entered && *entered == stored;
    if (!granted)
        ShowInfoMessage(QStringLiteral("Bu İşlemi Yapmak İçin Yetkiniz Yok !"));
    return granted;
}

} // namespace

bool AskSystemPassword() {
    // The stored password defaults to an empty string when the parameter is missing.
    return askPassword(
        QStringLiteral("Please Enter System Password"),
        ReadParam(QStringLiteral("Sistem"), QStringLiteral("Sistem Şifresi"), QString()));
}

bool AskKeyPassword(const QString& key, const QString& defaultValue) {
    const QString stored = ReadParam(QStringLiteral("Sistem"), key, defaultValue);
    // An empty stored password grants access without prompting, unlike AskSystemPassword.
    if (stored.isEmpty())
        return true;
    // Both parts of the caption are translated separately and then joined.
    return askPassword(Translate(key) + Translate(QStringLiteral(" Giriniz")), stored);
}
