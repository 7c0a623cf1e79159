/*
 * Wraps a db::Connection with the framework's hooks and its bounded-work failure rule. Statement,
 * transaction-begin and commit calls first pass refuseAfterFailure. They then go through Open,
 * which connects lazily after the BeforeConnect hook. A db::Error from the connection goes to
 * failWhenUnanswered, which in bounded work turns a time-out or a broken link into a
 * DatabaseUnavailable kept in failure_. bounded_ and failure_ are shared by every method, and only
 * BeginBoundedWork and EndBoundedWork clear failure_. Transactions are reported through
 * TransactionBegun and TransactionEnded around the connection's own begin, commit and rollback.
 */
#include "data/TVestaraDB.h"

#include "data/Clock.h"
#include "data/Globals.h"
#include "db/ConnectionString.h"
#include "db/Error.h"

#include <QFileInfo>

TVestaraDB::TVestaraDB(const QString& name, QObject* parent) : QObject(parent) {
    setObjectName(name);
}

void TVestaraDB::Open() {
    if (connection_.isOpen())
        return;
    // Checked before the hook, so after a bounded failure neither BeforeConnect nor a connect
    // attempt runs.
    refuseAfterFailure();
    // The hook runs before the empty check, so it may still fill ConnectionString; an exception
    // from it leaves the object unconnected.
    if (BeforeConnect)
        BeforeConnect(*this);
    if (ConnectionString.isEmpty())
        throw db::Error(QStringLiteral("Bağlantı bilgileri eksik: ") + objectName(),
                        QStringLiteral("08001"), 0);
    // Copied at every connect, so a changed CommandTimeout or ConnectionTimeout takes effect at
    // the next Open.
    connection_.setCommandTimeout(CommandTimeout);
    connection_.setConnectionTimeout(ConnectionTimeout);
    try {
        connection_.open(ConnectionString, ProgramFolder(), OdbcDriver);
    } catch (const db::Error& error) {
        // May throw DatabaseUnavailable itself; when it returns, the original db::Error is
        // rethrown.
        failWhenUnanswered(error);
        throw;
    }
    // Runs only after a successful open.
    if (AfterConnect)
        AfterConnect(*this);
}

void TVestaraDB::Close() {
    if (InTransaction()) {
        try {
            RollbackTrans(); // through the hooks, so that a logged transaction is ended
        } catch (const std::exception&) {
            // Closing rolls back in any case.
        }
    }
    // After this, the next statement reconnects through Open.
    connection_.close();
}

// The shared path of Execute and Query. Elapsed time uses the steady clock, so a command started
// at 1000 ms that fails at 1250 ms reports 250 with failed true.
template <typename Run> auto TVestaraDB::runCommand(const QString& sql, Run run) {
    refuseAfterFailure();
    // Reopens a connection closed earlier, so a failure never leaves the object unusable.
    Open();
    // Called only after connecting, so a connect failure is never reported as a command.
    if (WillExecute)
        WillExecute(*this, sql);
    const qint64 started = SteadyMilliseconds();
    try {
        auto outcome = run();
        if (ExecuteComplete)
            ExecuteComplete(*this, sql, SteadyMilliseconds() - started, false);
        return outcome;
    } catch (const db::Error& error) {
        if (ExecuteComplete)
            ExecuteComplete(*this, sql, SteadyMilliseconds() - started, true);
        // ExecuteComplete has already seen the failure even when it is turned into
        // DatabaseUnavailable here.
        failWhenUnanswered(error);
        throw;
    }
}

qint64 TVestaraDB::Execute(const QString& sql) {
    // Capturing by reference holds because runCommand calls the lambda before returning.
    return runCommand(sql, [&] { return connection_.execute(sql); });
}

db::Result TVestaraDB::Query(const QString& sql) {
    return runCommand(sql, [&] { return connection_.query(sql); });
}

void TVestaraDB::BeginTrans() {
    refuseAfterFailure();
    Open();
    try {
        connection_.beginTransaction();
    } catch (const db::Error& error) {
        failWhenUnanswered(error);
        throw;
    }
    // Without a hook the transaction simply stays open for the caller.
    if (!TransactionBegun)
        return;
    try {
        TransactionBegun(*this);
    } catch (...) {
        // The caller sees the error and gets no transaction: one left open behind it would
        // hold every later command.
        try {
            // Rolls back on the connection directly, so TransactionEnded is not reported for a
            // transaction whose begin was never reported.
            connection_.rollback();
        } catch (const db::Error&) {
            // Closing also rolls back the session's transaction, so none is left open either way.
            connection_.close();
        }
        throw;
    }
}

void TVestaraDB::InOneTransaction(const std::function<void()>& writes) {
    if (InTransaction()) {
        // Joins the caller's transaction: a throw goes to the caller with that transaction left
        // for it to end.
        writes();
        return;
    }
    BeginTrans();
    try {
        writes();
    } catch (...) {
        try {
            RollbackTrans();
        } catch (const std::exception&) {
            // The write's own error is the one to report; a failed rollback ends the
            // transaction all the same.
        }
        throw;
    }
    // Outside the try: a commit error reaches the caller through CommitTrans's own
    // TransactionEnded report.
    CommitTrans();
}

void TVestaraDB::CommitTrans() {
    // Commit is refused after a bounded failure, unlike RollbackTrans, which never checks.
    refuseAfterFailure();
    try {
        connection_.commit();
    } catch (const db::Error& error) {
        if (TransactionEnded)
            TransactionEnded(*this, false, &error);
        // atCommit marks the DatabaseUnavailable as met at commit; TransactionEnded has already
        // been told.
        failWhenUnanswered(error, true);
        throw;
    }
    if (TransactionEnded)
        TransactionEnded(*this, true, nullptr);
}

// Neither refuses nor opens; on a closed connection connection_.rollback throws 08003, and errors
// are never turned into DatabaseUnavailable.
void TVestaraDB::RollbackTrans() {
    try {
        connection_.rollback();
    } catch (const db::Error& error) {
        if (TransactionEnded)
            TransactionEnded(*this, false, &error);
        throw;
    }
    if (TransactionEnded)
        TransactionEnded(*this, false, nullptr);
}

int TVestaraDB::StartTrans() {
    if (!InTransaction())
        BeginTrans();
    // Always 0; the return is no nesting count.
    return 0;
}

QVariant TVestaraDB::LastIdentity() {
    refuseAfterFailure();
    Open();
    try {
        // Goes through neither the command hooks nor runCommand, but is bounded and refused like a
        // command.
        return connection_.lastIdentity();
    } catch (const db::Error& error) {
        failWhenUnanswered(error);
        throw;
    }
}

QString TVestaraDB::DefaultDatabase() {
    Open();
    // Its errors are rethrown unchanged even in bounded work.
    return connection_.currentDatabase();
}

// For example, catalog Sales with data source srv1 gives "Sales (srv1)"; an unparsable string
// gives the object name.
QString TVestaraDB::TargetForMessages() const {
    try {
        const db::ConnectionString parsed = db::ConnectionString::parse(ConnectionString);
        return parsed.initialCatalog() + QStringLiteral(" (") + parsed.dataSource() +
               QLatin1Char(')');
    } catch (const db::Error&) {
        return objectName();
    }
}

void TVestaraDB::BeginBoundedWork(std::chrono::steady_clock::time_point deadline) {
    bounded_ = true;
    // A new piece of work starts without the previous one's failure.
    failure_.reset();
    connection_.setDeadline(deadline);
}

void TVestaraDB::EndBoundedWork() {
    bounded_ = false;
    failure_.reset();
    // Clearing the deadline lets later statements wait the full command time-out again.
    connection_.setDeadline(std::nullopt);
}

void TVestaraDB::refuseAfterFailure() const {
    if (failure_)
        throw *failure_;
}

void TVestaraDB::failWhenUnanswered(const db::Error& error, bool atCommit) {
    // Other errors (constraint violations, syntax) return, so the caller rethrows the plain
    // db::Error.
    if (!bounded_ || !(error.isTimeout() || error.isConnectionFailure()))
        return;
    // Time-out is tested first, so an error that is both counts as TimedOut.
    failure_.emplace(error.isTimeout() ? DatabaseUnavailable::Reason::TimedOut
                                       : DatabaseUnavailable::Reason::Unreachable,
                     error.message(), atCommit);
    // Throws a copy; refuseAfterFailure throws the same failure again at every later call.
    throw *failure_;
}

// Never opens the connection. When open, it asks for the current database and swallows a failure.
// Otherwise it takes the file-name part of the data source, e.g. "embedded:/data/db1" gives "db1".
// A string that does not parse gives an empty string.
QString TVestaraDB::DatabaseNameForMessages() {
    try {
        if (connection_.isOpen())
            return connection_.currentDatabase();
    } catch (const db::Error&) {
    }
    try {
        const QString source = db::ConnectionString::parse(ConnectionString).dataSource();
        return QFileInfo(source).fileName();
    } catch (const db::Error&) {
        return QString();
    }
}
