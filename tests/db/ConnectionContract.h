// The contract every driver behind db::Connection meets, as one suite of value-parameterised
// tests (ConnectionContractTest.cpp). Each driver's test file instantiates the suite with a
// DriverUnderTest: how to make a fresh database for one test, and the few places where its
// backing database answers differently (the embedded engine speaks SQL Server's T-SQL; the
// ODBC side is tested against SQLite through its ODBC driver, which is not SQL Server).
#pragma once

#include "db/Connection.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace contract {

//! The password of every connection string the suite composes; no message may contain it.
inline const QString kPassword = QStringLiteral("Gizli-Parola-42");

//! `text` in single quotes, a quote inside doubled: a string literal in SQLite and T-SQL.
QString quoted(const QString& text);

//! A database made for one test, removed when the test ends.
class TestDatabase {
public:
    virtual ~TestDatabase() = default;
    //! Opens `c` on this database (closing what it had open).
    virtual void open(db::Connection& c) const = 0;
    //! Opens `c` with a connection string of this driver that carries kPassword and that the
    //! driver cannot open.
    virtual void openUnopenable(db::Connection& c) const = 0;
};

//! The SQL in which the backing databases differ, and what their drivers report differently.
struct Dialect {
    QString (*unicodeLiteral)(const QString& text); //!< a string literal of Unicode text
    QString (*binaryLiteral)(const QString& hex);   //!< a binary literal of hex digits
    const char* identityColumn;                     //!< an integer key the database numbers
    const char* lengthFunction;                     //!< characters in a string
    const char* noCountOn;                          //!< nullptr: the database has no NOCOUNT
    int decimalScale;      //!< what the driver reports as the scale of a decimal(10,2) column
    bool describesNotNull; //!< false: the driver describes every column as nullable
    //! Why the driver cannot run a batch of several statements; nullptr when it can.
    const char* withoutBatches;
    //! Why a statement waiting for another connection's lock is not bounded by the command
    //! time-out; nullptr when it is.
    const char* withoutLockTimeout;
};

//! What a failing statement raises on one driver.
struct ExpectedError {
    int number;
    const char* state;
    int level;
    const char* message; //!< contained in the error's message
};

//! The errors of the statements ErrorsCarryTheDatabasesTextStateAndNumber runs.
struct ExpectedErrors {
    ExpectedError missingTable;  //!< SELECT * FROM YOK
    ExpectedError missingColumn; //!< SELECT NOPE FROM T
    ExpectedError duplicateKey;  //!< INSERT of a key that is there
};

struct DriverUnderTest {
    const char* name; //!< names the instantiation
    db::Connection::Kind kind;
    std::unique_ptr<TestDatabase> (*createDatabase)();
    Dialect dialect;
    ExpectedErrors errors;
};

//! The fixture of the contract suite: a fresh database and a connection open on it.
class ConnectionContract : public ::testing::TestWithParam<const DriverUnderTest*> {
protected:
    void SetUp() override;

    const DriverUnderTest& driver() const { return *GetParam(); }
    const Dialect& dialect() const { return driver().dialect; }
    db::Connection openSecond() const;
    static qint64 countRows(db::Connection& c);

    std::unique_ptr<TestDatabase> database;
    db::Connection db;
};

//! Names each instantiation's tests after its driver.
std::string driverName(const ::testing::TestParamInfo<const DriverUnderTest*>& info);

} // namespace contract
