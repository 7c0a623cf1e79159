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
    if (BeforeConnect)
        BeforeConnect(*this);
    if (ConnectionString.isEmpty())
        throw db::Error(QStringLiteral("Bağlantı bilgileri eksik: ") + objectName(),
                        QStringLiteral("08001"), 0);
    connection_.setCommandTimeout(CommandTimeout);
    connection_.setConnectionTimeout(ConnectionTimeout);
    connection_.open(ConnectionString, ProgramFolder(), OdbcDriver);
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
    connection_.close();
}

template <typename Run> auto TVestaraDB::runCommand(const QString& sql, Run run) {
    Open();
    if (WillExecute)
        WillExecute(*this, sql);
    const qint64 started = SteadyMilliseconds();
    try {
        auto outcome = run();
        if (ExecuteComplete)
            ExecuteComplete(*this, sql, SteadyMilliseconds() - started, false);
        return outcome;
    } catch (const db::Error&) {
        if (ExecuteComplete)
            ExecuteComplete(*this, sql, SteadyMilliseconds() - started, true);
        throw;
    }
}

qint64 TVestaraDB::Execute(const QString& sql) {
    return runCommand(sql, [&] { return connection_.execute(sql); });
}

db::Result TVestaraDB::Query(const QString& sql) {
    return runCommand(sql, [&] { return connection_.query(sql); });
}

void TVestaraDB::BeginTrans() {
    Open();
    connection_.beginTransaction();
    if (!TransactionBegun)
        return;
    try {
        TransactionBegun(*this);
    } catch (...) {
        // The caller sees the error and gets no transaction: one left open behind it would
        // hold every later command.
        try {
            connection_.rollback();
        } catch (const db::Error&) {
            connection_.close();
        }
        throw;
    }
}

void TVestaraDB::InOneTransaction(const std::function<void()>& writes) {
    if (InTransaction()) {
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
    CommitTrans();
}

void TVestaraDB::CommitTrans() {
    try {
        connection_.commit();
    } catch (const db::Error& error) {
        if (TransactionEnded)
            TransactionEnded(*this, false, &error);
        throw;
    }
    if (TransactionEnded)
        TransactionEnded(*this, true, nullptr);
}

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
    return 0;
}

QVariant TVestaraDB::LastIdentity() {
    Open();
    return connection_.lastIdentity();
}

QString TVestaraDB::DefaultDatabase() {
    Open();
    return connection_.currentDatabase();
}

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
