// A connection to an SQL Server database, through ODBC or through the embedded engine.
#pragma once

#include "db/Result.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace db {

class Driver;

//! The local wall-clock time GETDATE() answers on an embedded connection.
using Clock = std::function<QDateTime()>;

//! One database connection. Every statement is T-SQL as SQL Server takes it.
//!
//! The driver is chosen by the connection string's Data Source: "embedded:<folder>" opens the
//! embedded engine on that instance folder; anything else is an SQL Server reached through
//! the ODBC driver manager (see ConnectionString::toOdbc).
//!
//! Errors: every operation that reaches the database throws db::Error; using a connection
//! that is not open throws db::Error with SQL state 08003. A failed statement leaves the
//! connection open and an open transaction open. A connection whose link was lost stays
//! open, failing every call with SQL state 08S01, until it is closed (FaultInjection.h).
//!
//! Thread affinity: a Connection is used by one thread at a time (normally the UI thread);
//! it may be moved between threads while idle.
class Connection {
public:
    enum class Kind { Closed, Odbc, Embedded };

    Connection();
    ~Connection();
    Connection(Connection&&) noexcept;
    //! Closes this connection (see close()) and takes over the other one.
    Connection& operator=(Connection&& other) noexcept;

    //! Closes any open connection, then connects. `programFolder` resolves a relative
    //! embedded folder; `odbcDriver` names the ODBC driver (as in odbcinst.ini) for servers.
    //! Credentials are ignored by the embedded engine. A string without a Data Source is
    //! refused (SQL state 08001). Error messages never contain the password.
    void open(const QString& connectionString, const QString& programFolder = QString(),
              const QString& odbcDriver = QStringLiteral("FreeTDS"));
    //! Closes the connection; an open transaction is rolled back. Never throws.
    void close() noexcept;
    bool isOpen() const;
    Kind kind() const;
    //! The connection string given to open(), unchanged (mask it with maskPasswords before
    //! showing it).
    const QString& connectionString() const { return connectionString_; }

    //! Runs a batch and answers the rows affected by its statements in total (-1 when no
    //! statement counted rows). Result sets are read and dropped.
    qint64 execute(const QString& batch);
    //! Runs a batch and answers its first result set; the statements before and after it
    //! run too. Answers a Result without a result set when the batch returns none.
    Result query(const QString& batch);
    //! Runs a batch and hands each statement's outcome to `onResult`, in order; statements
    //! that neither return rows nor count any (DECLARE, SET, ...) may be left out.
    void run(const QString& batch, const std::function<void(Result&&)>& onResult);

    //! Begins a transaction; throws when one is already active.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    //! @@IDENTITY of the connection: the last identity value inserted, a null QVariant when
    //! there is none. The value is a qint64.
    QVariant lastIdentity();
    //! The current database (DB_NAME()).
    QString currentDatabase();

    //! Seconds a statement may run before it is cancelled with an error; 0: no limit. On the
    //! embedded engine it bounds how long a statement waits for another session's lock.
    void setCommandTimeout(int seconds);
    int commandTimeout() const { return commandTimeout_; }
    //! Seconds open() waits for a server; 0: the driver's default. Takes effect at the next
    //! open().
    void setConnectionTimeout(int seconds);
    int connectionTimeout() const { return connectionTimeout_; }

    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    //! A moment after which nothing waits any more, for work that must be answered in time;
    //! nullopt (the default): none. While it is set, each statement, transaction begin and
    //! commit waits at most until then (its time-out is the command time-out or the time
    //! left, whichever is shorter), one asked for with no time left fails at once with SQL
    //! state HYT00 without reaching the database, and open() waits for a server no longer
    //! than the time left. A rollback is never refused: it ends the work whose time ran out.
    void setDeadline(Deadline deadline);
    const Deadline& deadline() const { return deadline_; }

    //! Replaces the clock behind GETDATE() of an open embedded connection (tests pin time
    //! with it). An ODBC connection refuses it: db::Error with SQL state HYC00.
    void setClock(Clock clock);

    //! Copies the embedded engine's write-ahead log into its file when enough has gathered,
    //! which its commits leave to the caller (tsql::Session::checkpointIfDue); nothing on a
    //! server or while closed. Callers with events call it between them.
    void checkpointIfDue();

private:
    //! The driver of an open connection whose link holds; throws 08003 or 08S01 otherwise.
    Driver& driver();
    //! Rolls back an open transaction and ends the driver's session.
    void endSession() noexcept;
    //! Fault injection: ends the driver's session and fails later calls with 08S01.
    void loseLink() noexcept;
    //! Hands the driver the time-out of the call about to be made; refuses the call (HYT00)
    //! when the deadline has passed.
    void limitNextCall();
    //! What open() may wait for the server, in seconds: the connection time-out, shortened
    //! to the time left before the deadline.
    int connectWaitSeconds() const;

    std::unique_ptr<Driver> driver_;
    QString connectionString_;
    int commandTimeout_ = 30;
    int connectionTimeout_ = 15;
    Deadline deadline_;
    //! The statement time-out the driver holds (0: none); unknown right after open().
    std::optional<std::chrono::milliseconds> driverTimeout_;
    //! Fault injection: the breakage count when this connection opened, and a lost link.
    int openedInGeneration_ = 0;
    bool linkLost_ = false;
    Kind lostKind_ = Kind::Closed;
};

} // namespace db
