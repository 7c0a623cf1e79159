/*
 * Implements db::Connection over a Driver chosen at open. Each call that reaches the database goes
 * through driver(), which notices an injected breakage. Most then pass limitNextCall, which hands
 * the driver the shorter of the command time-out and the time left before the deadline. The
 * counters breakages and serverUnreachable are shared by every connection in the process. A
 * connection records the breakage count at open and loses its link once the count moves.
 * driverTimeout_ caches the driver's statement time-out, so the driver is told only of changes.
 */
#include "db/Connection.h"

#include "db/Driver.h"
#include "db/Error.h"
#include "db/FaultInjection.h"

#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcDb, "turnike.db", QtInfoMsg)

namespace db {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::atomic<int> breakages{0};
std::atomic<bool> serverUnreachable{false};

// Seconds to milliseconds: 30 gives 30000; 0 or a negative value gives 0, meaning no limit.
milliseconds timeoutOf(int seconds) {
    return seconds > 0 ? milliseconds(seconds) * 1000 : milliseconds(0);
}

// The shorter of two limits, 0 standing for none.
milliseconds shorter(milliseconds limit, milliseconds left) {
    // For example, limit 0 with 1200 left gives 1200, and limit 30000 with 1200 left also gives
    // 1200.
    return limit.count() == 0 ? left : std::min(limit, left);
}

} // namespace

void FaultInjection::breakOpenConnections() {
    // Every connection opened before this loses its link at its next call through driver().
    ++breakages;
}

void FaultInjection::setServerUnreachable(bool unreachable) {
    serverUnreachable = unreachable;
}

Connection::Connection() = default;
Connection::~Connection() {
    close();
}
Connection::Connection(Connection&& other) noexcept {
    *this = std::move(other);
}
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // Closing first rolls back this connection's own transaction; moving the unique_ptr and
        // clearing linkLost_ leaves the source closed.
        close();
        driver_ = std::move(other.driver_);
        connectionString_ = std::move(other.connectionString_);
        commandTimeout_ = other.commandTimeout_;
        connectionTimeout_ = other.connectionTimeout_;
        deadline_ = other.deadline_;
        driverTimeout_ = other.driverTimeout_;
        openedInGeneration_ = other.openedInGeneration_;
        linkLost_ = std::exchange(other.linkLost_, false);
        lostKind_ = other.lostKind_;
    }
    return *this;
}

void Connection::open(const QString& connectionString, const QString& programFolder,
                      const QString& odbcDriver) {
    // The old session ends, its transaction rolled back, even when the new open then fails.
    close();
    const ConnectionString cs = ConnectionString::parse(connectionString);
    // Only the masked form is logged, so the password never reaches the log.
    qCDebug(lcDb) << "open" << cs.masked();
    if (cs.dataSource().trimmed().isEmpty())
        throw Error(QStringLiteral("The connection string names no server (Data Source)."),
                    QStringLiteral("08001"), 0);
    // Computed before the unreachable check, so a passed deadline fails with HYT00 first.
    const int wait = connectWaitSeconds();
    if (serverUnreachable)
        throw Error(QStringLiteral("Unable to connect: the server cannot be reached."),
                    QStringLiteral("08001"), 0);
    // The embedded engine takes the wait in milliseconds and ODBC takes seconds.
    driver_ = cs.isEmbedded() ? openEmbedded(cs, programFolder, timeoutOf(wait))
                              : openOdbc(cs, odbcDriver, wait);
    // Unknown for the new driver, so the first limitNextCall always sets its statement time-out.
    driverTimeout_.reset();
    openedInGeneration_ = breakages;
    // Stored only after a successful open.
    connectionString_ = connectionString;
}

int Connection::connectWaitSeconds() const {
    if (!deadline_)
        return connectionTimeout_;
    const qint64 left =
        std::chrono::ceil<std::chrono::seconds>(*deadline_ - steady_clock::now()).count();
    if (left <= 0)
        throw Error(QStringLiteral("Login timeout expired."), QStringLiteral("HYT00"), 0);
    // A 15 s time-out with 4 s left gives 4; a time-out of 0 gives the whole time left.
    return int(connectionTimeout_ > 0 ? std::min<qint64>(connectionTimeout_, left) : left);
}

void Connection::close() noexcept {
    // Cleared even without a driver, so a lost connection counts as closed afterwards.
    linkLost_ = false;
    if (driver_)
        endSession();
}

void Connection::endSession() noexcept {
    // A failed rollback is only logged, so close stays noexcept and the driver is released
    // regardless.
    try {
        if (driver_->inTransaction())
            driver_->rollback();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "rollback at close failed:" << e.what();
    }
    driver_.reset();
}

bool Connection::isOpen() const {
    // A lost link counts as open, so calls fail with 08S01 rather than 08003 until close().
    return driver_ != nullptr || linkLost_;
}

Connection::Kind Connection::kind() const {
    if (linkLost_)
        return lostKind_;
    return driver_ ? driver_->kind() : Kind::Closed;
}

Driver& Connection::driver() {
    // Checked lazily: the breakage shows at the connection's first call after it.
    if (driver_ && openedInGeneration_ != breakages)
        loseLink();
    if (linkLost_)
        throw Error(QStringLiteral("Communication link failure"), QStringLiteral("08S01"), 0);
    if (!driver_)
        throw Error(QStringLiteral("The connection is not open."), QStringLiteral("08003"), 0);
    return *driver_;
}

// The session ends as a server ends a dead client's: its open transaction rolled back.
void Connection::loseLink() noexcept {
    // Kept so kind() still answers Odbc or Embedded while the link is lost.
    lostKind_ = driver_->kind();
    endSession();
    linkLost_ = true;
}

void Connection::limitNextCall() {
    Driver& open = driver();
    milliseconds limit = timeoutOf(commandTimeout_);
    if (deadline_) {
        // Rounded up to whole milliseconds; zero or less refuses the call without reaching the
        // database.
        const auto left = std::chrono::ceil<milliseconds>(*deadline_ - steady_clock::now());
        if (left.count() <= 0)
            throw Error(QStringLiteral("Query timeout expired"), QStringLiteral("HYT00"), 0);
        limit = shorter(limit, left);
    }
    // A nullopt cache never equals a limit, so the driver is told after each open.
    if (driverTimeout_ != limit) {
        open.setStatementTimeout(limit);
        driverTimeout_ = limit;
    }
}

qint64 Connection::execute(const QString& batch) {
    // Stays -1 until a counted statement runs; statements with result sets are skipped. UPDATE of
    // 3 rows, a SELECT, then DELETE of 2 rows gives 5.
    qint64 total = -1;
    run(batch, [&total](Result&& r) {
        if (r.rowsAffected() >= 0 && !r.hasResultSet())
            total = (total < 0 ? 0 : total) + r.rowsAffected();
    });
    return total;
}

Result Connection::query(const QString& batch) {
    Result first;
    bool found = false;
    run(batch, [&](Result&& r) {
        // Only the first result set is kept; later ones are handed in and dropped.
        if (!found && r.hasResultSet()) {
            first = std::move(r);
            found = true;
        }
    });
    return first;
}

void Connection::run(const QString& batch, const std::function<void(Result&&)>& onResult) {
    limitNextCall();
    // limitNextCall went through driver(), so driver_ is non-null here.
    driver_->run(batch, onResult);
}

void Connection::beginTransaction() {
    // driver() first, so a closed or lost connection fails before the nesting check.
    if (driver().inTransaction())
        throw Error(QStringLiteral("A transaction is already active on this connection."),
                    QStringLiteral("25000"), 0);
    limitNextCall();
    driver_->beginTransaction();
}

void Connection::commit() {
    if (!driver().inTransaction())
        throw Error(QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN "
                                   "TRANSACTION."),
                    QStringLiteral("25000"), 3902);
    limitNextCall();
    driver_->commit();
}

void Connection::rollback() {
    if (!driver().inTransaction())
        throw Error(QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding "
                                   "BEGIN TRANSACTION."),
                    QStringLiteral("25000"), 3903);
    // No limitNextCall: a rollback is never refused or shortened by the deadline.
    driver_->rollback();
}

bool Connection::inTransaction() const {
    return driver_ && driver_->inTransaction();
}

QVariant Connection::lastIdentity() {
    limitNextCall();
    return driver_->lastIdentity();
}

QString Connection::currentDatabase() {
    // Not bounded by the deadline or the command time-out.
    return driver().currentDatabase();
}

void Connection::setCommandTimeout(int seconds) {
    // Negative values become 0, no limit; the driver is told at the next limited call.
    commandTimeout_ = std::max(0, seconds);
}

void Connection::setDeadline(Deadline deadline) {
    deadline_ = deadline;
}

void Connection::setConnectionTimeout(int seconds) {
    connectionTimeout_ = std::max(0, seconds);
}

void Connection::checkpointIfDue() {
    // Skipped without a driver; it does not check for a lost link.
    if (driver_)
        driver_->checkpointIfDue();
}

void Connection::setClock(Clock clock) {
    // Through driver(), so a closed or lost connection throws before the driver sees the clock.
    driver().setClock(std::move(clock));
}

} // namespace db
