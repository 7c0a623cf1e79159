/*
 * Provides two optional session logs, hooked onto the shared data module's connections by
 * InstallSessionLogs. The transaction log follows DB: a begin inserts a TRANSACTION_LOG row, each
 * command of that transaction adds a TRANSACTION_SQLS row, and the end stamps the row with its
 * result. All of these rows are written through DBSetup. The long-statement log follows DBSetup:
 * the statement about to run is remembered, and if it completes after more than the threshold it
 * is written to LOG through that same connection.
 */
#include "data/SessionLogs.h"

#include "data/Clock.h"
#include "data/Globals.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"
#include "data/Translate.h"

#include <QUuid>

namespace {

// The command about to run on the setup connection, with its start.
QString& rememberedStatement() {
    static QString sql;
    return sql;
}

bool transactionLogActive() {
    // Read at each transaction begin; after the first read ReadParam serves it from its cache, and
    // it creates the key with "0" when the key is missing.
    return ReadParam(QStringLiteral("TransLog"), QStringLiteral("Transaction Log Aktif"),
                     QStringLiteral("0")) == QLatin1String("1");
}

bool longStatementLogActive() {
    return FSDM && FSDM->LongStatementLogActive;
}

QString errorLines(const db::Error& error) {
    QStringList lines = {
        QStringLiteral("Number : ") + QString::number(error.nativeError()),
        QStringLiteral("Source : ") + QStringLiteral("db"),
        QStringLiteral("Description : ") + error.message(),
        QStringLiteral("SQLState : ") + error.sqlState(),
    };
    // Single quotes become backticks, so the joined text holds none before SqlQuote.
    return lines.join(QLatin1Char(',')).replace(QLatin1Char('\''), QLatin1Char('`'));
}

} // namespace

void TransactionLogBegun(TFSDM& module) {
    if (!transactionLogActive())
        return;
    // A fresh id for each transaction ties its commands and its end to this row.
    module.TransLogId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    module.DBSetup->Execute(
        QStringLiteral("INSERT INTO TRANSACTION_LOG (UUID,PROGRAM,KULLANICI,BILGISAYAR) VALUES (") +
        SqlQuote(module.TransLogId) + QLatin1Char(',') + SqlQuote(ApplicationTitle) +
        QLatin1Char(',') + SqlQuote(module.User) + QLatin1Char(',') + SqlQuote(ComputerName()) +
        QLatin1Char(')'));
    // Only a transaction whose row exists logs its commands.
    module.StartedTramsLog = true;
}

void TransactionLogCommand(TFSDM& module, const QString& sql) {
    if (!module.StartedTramsLog)
        return;
    module.DBSetup->Execute(QStringLiteral("INSERT INTO TRANSACTION_SQLS (UUID,[SQL]) VALUES (") +
                            SqlQuote(QLatin1Char('{') + module.TransLogId + QLatin1Char('}')) +
                            QLatin1Char(',') + SqlQuote(sql) + QLatin1Char(')'));
}

void TransactionLogEnded(TFSDM& module, bool committed, const db::Error* error) {
    if (!module.StartedTramsLog)
        return;
    // Cleared before the update, so a failing update still ends logging for this transaction.
    module.StartedTramsLog = false;
    module.DBSetup->Execute(
        QStringLiteral("UPDATE TRANSACTION_LOG SET BITIS=") + SqlDateTime(Now()) +
        QStringLiteral(",SONUC=") +
        SqlQuote(committed ? QStringLiteral("Commit") : QStringLiteral("Rollback")) +
        QStringLiteral(",SONUC_LOG=") + SqlQuote(error ? errorLines(*error) : QString()) +
        QStringLiteral(" WHERE UUID=") + SqlQuote(module.TransLogId));
}

void LongStatementStarted(const QString& sql) {
    if (longStatementLogActive())
        rememberedStatement() = sql;
}

void LongStatementCompleted(TVestaraDB& connection, const QString& sql, qint64 elapsedMs) {
    // The log's own INSERT INTO LOG is never timed into the log again.
    if (!longStatementLogActive() || sql.contains(QStringLiteral("INSERT INTO LOG")))
        return;
    // Counts whole seconds: 4500 ms gives 4, which is logged with a threshold of 3 but not with 4,
    // since the time must exceed the threshold.
    const qint64 seconds = elapsedMs / 1000;
    // Only the statement remembered at its start is logged, so a completion with no matching start
    // is skipped.
    if (seconds <= FSDM->LongStatementThresholdSeconds || sql != rememberedStatement())
        return;
    QString text = sql;
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    const QString insert =
        QStringLiteral("INSERT INTO LOG (TARIH,SAAT,[USER],ISLEM,[TABLE],KAYITNO,DEGISIKLIK,"
                       "ICERIK1) VALUES (") +
        SqlDate(Now()) + QLatin1Char(',') + SqlQuote(RegionalTimeText(Now().time())) +
        QLatin1Char(',') + SqlQuote(FSDM ? FSDM->DB->eUserCode.left(15) : QString()) +
        QLatin1Char(',') + SqlQuote(QStringLiteral("SQLTEST")) + QLatin1Char(',') +
        SqlQuote(QStringLiteral("UZUNZAMAN")) + QStringLiteral(",0,") +
        SqlQuote(QStringLiteral("Sure (sn): ") + QString::number(seconds)) + QLatin1Char(',') +
        SqlQuote(text) + QLatin1Char(')');
    try {
        connection.Execute(insert);
    } catch (const std::exception& error) {
        // A failed write is shown with the full INSERT and the error, and it is never thrown on to
        // the statement's caller.
        ShowInfoMessage(Translate(QStringLiteral("SQL Loga Kaydedilemedi")) + QStringLiteral("; ") +
                        insert + QLatin1Char('\r') + QString::fromUtf8(error.what()));
    }
}

void InstallSessionLogs(TFSDM& module) {
    // The lambdas capture the module by reference, so the module must outlive both connections'
    // hooks.
    module.DB->TransactionBegun = [&module](TVestaraDB&) { TransactionLogBegun(module); };
    module.DB->TransactionEnded = [&module](TVestaraDB&, bool committed, const db::Error* error) {
        TransactionLogEnded(module, committed, error);
    };
    module.DB->WillExecute = [&module](TVestaraDB&, const QString& sql) {
        TransactionLogCommand(module, sql);
    };
    // The setup connection's hooks feed only the long-statement log, so the log rows written
    // through DBSetup are never added to the transaction log.
    module.DBSetup->WillExecute = [](TVestaraDB&, const QString& sql) {
        LongStatementStarted(sql);
    };
    module.DBSetup->ExecuteComplete = [](TVestaraDB& connection, const QString& sql,
                                         qint64 elapsedMs, bool) {
        LongStatementCompleted(connection, sql, elapsedMs);
    };
}
