// The framework's connection: a database connection that composes its connection string
// just before it connects (the before-connect rule), carries the signed-in user's identity
// for the datasets' audit columns, and reports every command and transaction to the hooks
// of the shared data module (transaction log, long-statement log).
//
// The connection opens lazily at its first statement and reopens after being closed by an
// error path. Every statement error is a db::Error, except in bounded work (a card's
// decision, BeginBoundedWork), where a time-out or a broken connection is a
// DatabaseUnavailable.
//
// Thread affinity: UI thread only.
#pragma once

#include "data/DatabaseUnavailable.h"
#include "db/Connection.h"
#include "db/Error.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

class TVestaraDB : public QObject {
    Q_OBJECT
public:
    explicit TVestaraDB(const QString& name, QObject* parent = nullptr);

    // The signed-in user, written by the login.
    QString eUserCode; //!< "<user code> (<host name>)": the user of the LOG rows
    QString eUserLang; //!< the session language's code
    QString eSUBEID;   //!< the user's branch: SUBEID of the branch-bound datasets
    int eUserID = 0;   //!< USERID for the audit columns; 0 leaves them unset

    //! The OLE DB style connection string used at the next connect.
    QString ConnectionString;
    //! Seconds a command may run (0: no limit) and seconds a connect may wait.
    int CommandTimeout = 30;
    int ConnectionTimeout = 15;
    //! The ODBC driver of connections to a real server.
    QString OdbcDriver = QStringLiteral("FreeTDS");

    //! Runs just before connecting; may set ConnectionString or throw to refuse.
    std::function<void(TVestaraDB&)> BeforeConnect;
    //! Runs just after connecting.
    std::function<void(TVestaraDB&)> AfterConnect;
    //! Runs before each command and after it (with its run time; `failed` when it threw).
    std::function<void(TVestaraDB&, const QString& sql)> WillExecute;
    std::function<void(TVestaraDB&, const QString& sql, qint64 elapsedMs, bool failed)>
        ExecuteComplete;
    //! Runs after a transaction began, and after it ended (`committed` false: rolled back;
    //! `error`: the error that made it end, when there was one).
    std::function<void(TVestaraDB&)> TransactionBegun;
    std::function<void(TVestaraDB&, bool committed, const db::Error* error)> TransactionEnded;

    //! Connects now (before-connect rule first); nothing when already connected.
    void Open();
    //! Disconnects; an open transaction is rolled back (and reported as ended). Never throws.
    void Close();
    bool Connected() const { return connection_.isOpen(); }

    //! Runs a command batch; the rows it affected (-1 when not counted).
    qint64 Execute(const QString& sql);
    //! Runs a batch and answers its first result set.
    db::Result Query(const QString& sql);

    //! Begins a transaction; when the begun hook fails, rolls it back and throws its error.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return connection_.isOpen() && connection_.inTransaction(); }
    //! Begins a transaction only when none is active; answers 0.
    int StartTrans();
    //! Runs `writes` so that they succeed or fail together: in a transaction of their own,
    //! committed at the end and rolled back when they throw (the error goes on to the caller).
    //! A transaction the caller already holds on the connection is the caller's to end.
    void InOneTransaction(const std::function<void()>& writes);

    //! @@IDENTITY of this connection, null when no identity was inserted.
    QVariant LastIdentity();
    //! The connection's current database.
    QString DefaultDatabase();
    //! The database named in messages: the current database, or, when that cannot be had,
    //! the file-name part of the connection string's data source.
    QString DatabaseNameForMessages();

    //! The database and server named in messages: "<database> (<server>)" from the
    //! connection string (no password).
    QString TargetForMessages() const;

    //! Bounds the work that follows (one card's decision) until EndBoundedWork: no connect,
    //! command, transaction begin or commit waits past `deadline` (see
    //! db::Connection::setDeadline). One that gives up waiting or finds the connection broken
    //! throws DatabaseUnavailable instead of the db::Error, and so does every later one,
    //! without reaching the database, until EndBoundedWork: no write follows a failure that
    //! some caller let pass. A rollback always runs.
    void BeginBoundedWork(std::chrono::steady_clock::time_point deadline);
    void EndBoundedWork();
    bool InBoundedWork() const { return bounded_; }

    //! The underlying connection (open or not).
    db::Connection& connection() { return connection_; }

private:
    template <typename Run> auto runCommand(const QString& sql, Run run);
    //! In bounded work, throws the failure met earlier in it.
    void refuseAfterFailure() const;
    //! In bounded work, turns a time-out or a connection failure into DatabaseUnavailable
    //! (remembered for the rest of the work) and throws it; otherwise returns.
    void failWhenUnanswered(const db::Error& error, bool atCommit = false);

    db::Connection connection_;
    bool bounded_ = false;
    std::optional<DatabaseUnavailable> failure_;
};
