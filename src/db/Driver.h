// Internal: the interface both drivers implement behind db::Connection. Not for use outside
// src/db.
#pragma once

#include "db/Connection.h"
#include "db/ConnectionString.h"

namespace db {

class Driver {
public:
    virtual ~Driver() = default;
    virtual Connection::Kind kind() const = 0;
    virtual void run(const QString& batch, const std::function<void(Result&&)>& onResult) = 0;
    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual QVariant lastIdentity() = 0;
    virtual QString currentDatabase() = 0;
    //! How long the following calls may wait (for a lock or the server); 0: no limit.
    virtual void setStatementTimeout(std::chrono::milliseconds timeout) = 0;
    virtual void setClock(Clock clock) = 0;
    //! A server checkpoints its own log; the embedded engine leaves it to the caller.
    virtual void checkpointIfDue() {}
};

//! Connects to an SQL Server (or any ODBC data source) through the driver manager.
std::unique_ptr<Driver> openOdbc(const ConnectionString& cs, const QString& odbcDriver,
                                 int connectionTimeout);
//! Opens a session on the embedded instance named by the connection string; opening waits
//! for another session's lock at most `lockWait` (0: no limit).
std::unique_ptr<Driver> openEmbedded(const ConnectionString& cs, const QString& programFolder,
                                     std::chrono::milliseconds lockWait);

} // namespace db
