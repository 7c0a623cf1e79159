// The optional logs the shared data module keeps about its connections:
//
// - the transaction log ("TransLog" / "Transaction Log Aktif" = "1"): each transaction of DB
//   is a row of the setup database's TRANSACTION_LOG, and each command run inside it a row
//   of TRANSACTION_SQLS;
// - the long-statement log (TFSDM::LongStatementLogActive, read at creation): a command on
//   DBSetup that ran longer than the threshold is written into LOG on the same connection.
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>

class TFSDM;
class TVestaraDB;
namespace db {
class Error;
}

//! Connects the logs to the module's connections.
void InstallSessionLogs(TFSDM& module);

// The hooks themselves, for the connections and for tests.
void TransactionLogBegun(TFSDM& module);
void TransactionLogCommand(TFSDM& module, const QString& sql);
void TransactionLogEnded(TFSDM& module, bool committed, const db::Error* error);
void LongStatementStarted(const QString& sql);
void LongStatementCompleted(TVestaraDB& connection, const QString& sql, qint64 elapsedMs);
