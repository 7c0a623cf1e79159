#include "db/Connection.h"

#include "db/Driver.h"
#include "db/Error.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDb, "turnike.db", QtInfoMsg)

namespace db {

Connection::Connection() = default;
Connection::~Connection() {
    close();
}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        driver_ = std::move(other.driver_);
        connectionString_ = std::move(other.connectionString_);
        commandTimeout_ = other.commandTimeout_;
        connectionTimeout_ = other.connectionTimeout_;
    }
    return *this;
}

void Connection::open(const QString& connectionString, const QString& programFolder,
                      const QString& odbcDriver) {
    close();
    const ConnectionString cs = ConnectionString::parse(connectionString);
    qCDebug(lcDb) << "open" << cs.masked();
    if (cs.dataSource().trimmed().isEmpty())
        throw Error(QStringLiteral("The connection string names no server (Data Source)."),
                    QStringLiteral("08001"), 0);
    driver_ = cs.isEmbedded() ? openEmbedded(cs, programFolder, commandTimeout_)
                              : openOdbc(cs, odbcDriver, connectionTimeout_, commandTimeout_);
    connectionString_ = connectionString;
}

void Connection::close() noexcept {
    if (!driver_)
        return;
    try {
        if (driver_->inTransaction())
            driver_->rollback();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "rollback at close failed:" << e.what();
    }
    driver_.reset();
}

bool Connection::isOpen() const {
    return driver_ != nullptr;
}

Connection::Kind Connection::kind() const {
    return driver_ ? driver_->kind() : Kind::Closed;
}

Driver& Connection::driver() const {
    if (!driver_)
        throw Error(QStringLiteral("The connection is not open."), QStringLiteral("08003"), 0);
    return *driver_;
}

qint64 Connection::execute(const QString& batch) {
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
        if (!found && r.hasResultSet()) {
            first = std::move(r);
            found = true;
        }
    });
    return first;
}

void Connection::run(const QString& batch, const std::function<void(Result&&)>& onResult) {
    driver().run(batch, onResult);
}

void Connection::beginTransaction() {
    if (driver().inTransaction())
        throw Error(QStringLiteral("A transaction is already active on this connection."),
                    QStringLiteral("25000"), 0);
    driver_->beginTransaction();
}

void Connection::commit() {
    if (!driver().inTransaction())
        throw Error(QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN "
                                   "TRANSACTION."),
                    QStringLiteral("25000"), 3902);
    driver_->commit();
}

void Connection::rollback() {
    if (!driver().inTransaction())
        throw Error(QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding "
                                   "BEGIN TRANSACTION."),
                    QStringLiteral("25000"), 3903);
    driver_->rollback();
}

bool Connection::inTransaction() const {
    return driver_ && driver_->inTransaction();
}

QVariant Connection::lastIdentity() {
    return driver().lastIdentity();
}

QString Connection::currentDatabase() {
    return driver().currentDatabase();
}

void Connection::setCommandTimeout(int seconds) {
    commandTimeout_ = std::max(0, seconds);
    if (driver_)
        driver_->setCommandTimeout(commandTimeout_);
}

void Connection::setConnectionTimeout(int seconds) {
    connectionTimeout_ = std::max(0, seconds);
}

void Connection::checkpointIfDue() {
    if (driver_)
        driver_->checkpointIfDue();
}

void Connection::setClock(Clock clock) {
    driver().setClock(std::move(clock));
}

} // namespace db
