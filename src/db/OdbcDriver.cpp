// The ODBC driver: SQL Server through unixODBC (FreeTDS or Microsoft's driver). Text goes
// both ways as UTF-16 (the wide ODBC calls), so Turkish letters survive any client code page.

#include "db/Driver.h"
#include "db/Error.h"
#include "db/TsqlTypes.h"

#include <QRegularExpression>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <vector>

namespace db {

namespace {

// SQLWCHAR must be two bytes so that QString's UTF-16 units copy into it unchanged in toWide and
// fromWide.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "UTF-16 SQLWCHAR expected");

// Copies the UTF-16 units and appends a zero, so the buffer, one longer than the text, also serves
// as a null-terminated (SQL_NTS) text.
std::vector<SQLWCHAR> toWide(const QString& text) {
    std::vector<SQLWCHAR> wide(text.size() + 1, 0);
    std::copy(text.utf16(), text.utf16() + text.size(), wide.begin());
    return wide;
}

// length counts UTF-16 units, not bytes; callers that get byte counts from ODBC divide by
// sizeof(SQLWCHAR) first.
QString fromWide(const SQLWCHAR* text, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

// SQL_NO_DATA is not success here; callers that accept it test for it themselves.
bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Drops the "[vendor][driver][server]" prefixes drivers put before the server's text.
QString serverText(QString message) {
    // Removes a run of bracketed prefixes at the start only, e.g. "[FreeTDS][SQL Server]Invalid
    // object name 'x'" becomes "Invalid object name 'x'"; brackets later in the text stay.
    static const QRegularExpression prefix(QStringLiteral("^(\\[[^\\]]*\\])+\\s*"));
    return message.remove(prefix).trimmed();
}

struct DiagRecord {
    QString state;
    int native = 0;
    QString message;
};

// Reads records 1, 2, … until SQLGetDiagRecW stops succeeding after the last one. The state buffer
// holds five characters and a terminator.
std::vector<DiagRecord> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<DiagRecord> records;
    for (SQLSMALLINT rec = 1;; ++rec) {
        std::array<SQLWCHAR, 6> state{};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> text(1024);
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state.data(), &native, text.data(),
                                      SQLSMALLINT(text.size()), &length);
        // A message longer than the buffer is reported with SQL_SUCCESS_WITH_INFO and its full
        // length, and that record is read again into a buffer one unit longer than that length.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(text.size())) {
            text.resize(length + 1);
            rc = SQLGetDiagRecW(handleType, handle, rec, state.data(), &native, text.data(),
                                SQLSMALLINT(text.size()), &length);
        }
        if (!succeeded(rc))
            break;
        records.push_back(
            {fromWide(state.data(), 5), int(native), serverText(fromWide(text.data(), length))});
    }
    return records;
}

// The error of a failed call: the records that are not warnings (class 01) give the text,
// joined by line breaks, and the first of them the state and number. When a driver reports a
// failure only through warnings (the driver manager does so for a driver library it cannot
// load), those are the text.
[[noreturn]] void throwDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle,
                                   const QString& password, const QString& fallback) {
    // For example, records {01000 warning, 42S02 error} give only the 42S02 text, state and
    // number. With warnings only, the warnings are used. With no records at all, the fallback text
    // is thrown with HY000.
    std::vector<DiagRecord> records = diagnostics(handleType, handle);
    std::vector<DiagRecord> errors;
    std::copy_if(records.begin(), records.end(), std::back_inserter(errors),
                 [](const DiagRecord& r) { return !r.state.startsWith(QLatin1String("01")); });
    const std::vector<DiagRecord>& chosen = errors.empty() ? records : errors;
    if (chosen.empty())
        throw Error(fallback, QStringLiteral("HY000"), 0);
    QStringList texts;
    for (const DiagRecord& r : chosen)
        texts << r.message;
    QString message = texts.join(QLatin1Char('\n'));
    // Masks the password wherever a record quotes it, so it cannot reach the exception's text.
    if (!password.isEmpty())
        message.replace(password, QStringLiteral("***"));
    throw Error(message, chosen.front().state, chosen.front().native);
}

// T-SQL names of the ODBC SQL types, for drivers whose type names are not T-SQL ones.
struct SqlTypeName {
    SQLSMALLINT sqlType;
    const char* name;
};
// tsqlTypeName takes the first entry whose ODBC type matches; SQL_FLOAT and SQL_DOUBLE both give
// "float".
constexpr SqlTypeName kSqlTypeNames[] = {
    {SQL_BIGINT, "bigint"},
    {SQL_INTEGER, "int"},
    {SQL_SMALLINT, "smallint"},
    {SQL_TINYINT, "tinyint"},
    {SQL_BIT, "bit"},
    {SQL_DECIMAL, "decimal"},
    {SQL_NUMERIC, "numeric"},
    {SQL_FLOAT, "float"},
    {SQL_DOUBLE, "float"},
    {SQL_REAL, "real"},
    {SQL_TYPE_TIMESTAMP, "datetime"},
    {SQL_DATETIME, "datetime"},
    {SQL_TYPE_DATE, "date"},
    {SQL_TYPE_TIME, "time"},
    {SQL_CHAR, "char"},
    {SQL_VARCHAR, "varchar"},
    {SQL_LONGVARCHAR, "text"},
    {SQL_WCHAR, "nchar"},
    {SQL_WVARCHAR, "nvarchar"},
    {SQL_WLONGVARCHAR, "ntext"},
    {SQL_BINARY, "binary"},
    {SQL_VARBINARY, "varbinary"},
    {SQL_LONGVARBINARY, "image"},
    {SQL_GUID, "uniqueidentifier"},
};

// The driver's type name when it is a T-SQL one ("money", "nvarchar"; a declared length or
// an " identity" suffix dropped), else the T-SQL name of the ODBC type.
QString tsqlTypeName(const QString& driverTypeName, SQLSMALLINT sqlType) {
    // For example, "NVARCHAR(50)" becomes "nvarchar" and "int identity" becomes "int" before
    // isTsqlType is asked. Names it rejects fall back to the table, and then to "nvarchar".
    QString name = driverTypeName.section(QLatin1Char('('), 0, 0).toLower().trimmed();
    name = name.section(QLatin1Char(' '), 0, 0);
    if (isTsqlType(name))
        return name;
    for (const SqlTypeName& t : kSqlTypeNames) {
        if (t.sqlType == sqlType)
            return QString::fromLatin1(t.name);
    }
    return QStringLiteral("nvarchar");
}

// ODBC's column size is the precision of a decimal and the length of text and binary types.
void describeSize(Column& column, qint64 size, int digits) {
    // Precision and scale must be set before columnSize, which receives the precision. For
    // example, decimal(18,2) arrives as size 18 and digits 2.
    if (isDecimalType(column.typeName)) {
        column.precision = int(size);
        column.scale = digits;
    }
    column.size = columnSize(column.typeName, size, column.precision);
}

using Check = std::function<void(SQLRETURN)>;

// Reads a character or binary value in pieces until the driver has handed all of it.
template <typename Unit>
QVariant readLong(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, const Check& check) {
    // The buffer holds kChunk units, plus one for the terminator SQLGetData writes after wide text
    // (binary gets none). Each call returns the next piece, and indicator gives the bytes still
    // left, or SQL_NO_TOTAL. For example, 10000 wide units are 20000 bytes: calls see 20000, 11808
    // and 3616, taking 4096, 4096 and 1808 units.
    constexpr qsizetype kChunk = 4096;
    const qsizetype terminator = cType == SQL_C_WCHAR ? 1 : 0;
    std::vector<Unit> buffer(kChunk + terminator);
    std::vector<Unit> all;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, cType, buffer.data(),
                                        SQLLEN(buffer.size() * sizeof(Unit)), &indicator);
        // SQLGetData answers SQL_NO_DATA on a call after the last piece has been returned.
        if (rc == SQL_NO_DATA)
            break;
        check(rc);
        if (indicator == SQL_NULL_DATA)
            return {};
        const bool more = indicator == SQL_NO_TOTAL || indicator > SQLLEN(kChunk * sizeof(Unit));
        const qsizetype units = more ? kChunk : qsizetype(indicator / SQLLEN(sizeof(Unit)));
        all.insert(all.end(), buffer.begin(), buffer.begin() + units);
        if (!more)
            break;
    }
    if constexpr (sizeof(Unit) == sizeof(SQLWCHAR)) {
        QString text(qsizetype(all.size()), Qt::Uninitialized); // never null, even when empty
        std::copy(all.begin(), all.end(), reinterpret_cast<char16_t*>(text.data()));
        return text;
    } else {
        return QByteArray(reinterpret_cast<const char*>(all.data()), qsizetype(all.size()));
    }
}

// For fixed-size C types the buffer length is sizeof(value). Returns false for NULL, leaving value
// as the caller initialised it.
template <typename T>
bool readFixed(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, T& value,
               const Check& check) {
    SQLLEN indicator = 0;
    check(SQLGetData(stmt, column, cType, &value, sizeof(value), &indicator));
    return indicator != SQL_NULL_DATA;
}

// Each kind is read with the C type ODBC converts to; Text, and any kind the switch does not
// return for, is read as wide text.
QVariant readValue(SQLHSTMT stmt, SQLUSMALLINT column, ValueKind kind, const Check& check) {
    switch (kind) {
    case ValueKind::Integer: {
        SQLBIGINT v = 0;
        return readFixed(stmt, column, SQL_C_SBIGINT, v, check) ? QVariant(qint64(v)) : QVariant();
    }
    case ValueKind::Boolean: {
        SQLCHAR v = 0;
        return readFixed(stmt, column, SQL_C_BIT, v, check) ? QVariant(v != 0) : QVariant();
    }
    case ValueKind::Real: {
        SQLDOUBLE v = 0;
        return readFixed(stmt, column, SQL_C_DOUBLE, v, check) ? QVariant(double(v)) : QVariant();
    }
    case ValueKind::DateTime: {
        SQL_TIMESTAMP_STRUCT ts{};
        if (!readFixed(stmt, column, SQL_C_TYPE_TIMESTAMP, ts, check))
            return {};
        // fraction counts nanoseconds, so dividing by 1,000,000 gives milliseconds (123456789
        // becomes 123); the fields are taken as local time without conversion.
        return QDateTime(QDate(ts.year, ts.month, ts.day),
                         QTime(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000)),
                         Qt::LocalTime);
    }
    case ValueKind::Date: {
        SQL_DATE_STRUCT date{};
        if (!readFixed(stmt, column, SQL_C_TYPE_DATE, date, check))
            return {};
        return QDate(date.year, date.month, date.day);
    }
    case ValueKind::Binary:
        return readLong<SQLCHAR>(stmt, column, SQL_C_BINARY, check);
    case ValueKind::Text:
        break;
    }
    return readLong<SQLWCHAR>(stmt, column, SQL_C_WCHAR, check);
}

// The driver manager converts wide text for drivers without wide entry points (such as the
// SQLite driver) with the character set of the locale in effect when the connection is made;
// under the "C" locale that loses every letter beyond Latin-1. This scope makes the calling
// thread's character set UTF-8 while the connection handle is made and connected.
class Utf8CharacterSetScope {
public:
    // When the thread's character set is already UTF-8, nothing changes: utf8_ stays null and the
    // destructor does nothing. If any later step fails, the scope likewise does nothing.
    Utf8CharacterSetScope() {
        if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
            return;
        // A copy of the global locale serves as the base, so only LC_CTYPE differs from it.
        const locale_t base = duplocale(LC_GLOBAL_LOCALE);
        if (base == locale_t(nullptr))
            return;
        utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
        if (utf8_ == locale_t(nullptr)) {
            freelocale(base); // newlocale takes the base over only when it succeeds
            return;
        }
        // uselocale affects only the calling thread; the destructor puts previous_ back.
        previous_ = uselocale(utf8_);
    }
    ~Utf8CharacterSetScope() {
        // The previous locale is restored before utf8_ is freed, since the thread must not still
        // be using a locale when it is freed.
        if (utf8_ != locale_t(nullptr)) {
            uselocale(previous_);
            freelocale(utf8_);
        }
    }
    Utf8CharacterSetScope(const Utf8CharacterSetScope&) = delete;
    Utf8CharacterSetScope& operator=(const Utf8CharacterSetScope&) = delete;

private:
    locale_t utf8_ = locale_t(nullptr);
    locale_t previous_ = locale_t(nullptr);
};

// Owns one ODBC handle. A failed allocation throws HY001 and leaves nothing to free, and the
// handle cannot be copied, so it is freed once.
class Handle {
public:
    Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
        if (!succeeded(SQLAllocHandle(type, parent, &handle_))) {
            throw Error(QStringLiteral("The ODBC driver manager could not allocate a handle."),
                        QStringLiteral("HY001"), 0);
        }
    }
    ~Handle() { SQLFreeHandle(type_, handle_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }

private:
    SQLSMALLINT type_;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// Identity read-back differs by server: SQL Server keeps @@IDENTITY, the SQLite ODBC driver
// (used to test this driver) only knows the last rowid.
struct IdentityQuery {
    const char* dbmsName;
    const char* sql;
};
// A DBMS name from SQL_DBMS_NAME is matched case-insensitively; no match gives @@IDENTITY. NULLIF
// turns a rowid of 0 into NULL, so lastIdentity then returns a null QVariant.
constexpr IdentityQuery kIdentityQueries[] = {
    {"SQLite", "SELECT NULLIF(last_insert_rowid(), 0)"},
};
constexpr const char* kDefaultIdentityQuery = "SELECT @@IDENTITY";

QString identityQueryFor(const QString& dbmsName) {
    for (const IdentityQuery& q : kIdentityQueries) {
        if (dbmsName.compare(QLatin1String(q.dbmsName), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(q.sql);
    }
    return QString::fromLatin1(kDefaultIdentityQuery);
}

// One connection: the environment and connection handles are made and connected in the
// constructor, each run gets its own statement handle, and transactions switch the auto-commit
// attribute. inTransaction_ is changed only by beginTransaction, commit and rollback, not by
// transaction statements inside a batch.
class OdbcDriver final : public Driver {
public:
    OdbcDriver(const ConnectionString& cs, const QString& odbcDriver, int connectionTimeout);
    ~OdbcDriver() override;

    Connection::Kind kind() const override { return Connection::Kind::Odbc; }
    void run(const QString& batch, const std::function<void(Result&&)>& onResult) override;
    void beginTransaction() override;
    void commit() override { endTransaction(SQL_COMMIT); }
    void rollback() override { endTransaction(SQL_ROLLBACK); }
    bool inTransaction() const override { return inTransaction_; }
    QVariant lastIdentity() override;
    QString currentDatabase() override;
    //! ODBC counts the query time-out in whole seconds: a part of one is one.
    void setStatementTimeout(std::chrono::milliseconds timeout) override {
        // For example, 1500 ms gives 2 s and 1 ms gives 1 s; 0 (or less) leaves statements without
        // a time-out, because run then sets none.
        queryTimeoutSeconds_ = int(std::chrono::ceil<std::chrono::seconds>(timeout).count());
    }
    void setClock(Clock) override;

private:
    void check(SQLRETURN rc, const Handle& handle, const char* what) const;
    QString infoText(SQLUSMALLINT infoType) const;
    void setAutocommit(bool on);
    void endTransaction(SQLSMALLINT completion);
    Result readResultSet(const Handle& stmt, SQLSMALLINT columnCount) const;

    // env_ is declared first: it is made first, as the parent of dbc_, and destroyed last, after
    // dbc_ has been freed.
    Handle env_{SQL_HANDLE_ENV, SQL_NULL_HANDLE};
    std::unique_ptr<Handle> dbc_;
    // Kept only to mask the password in error messages.
    QString password_;
    QString identityQuery_;
    int queryTimeoutSeconds_ = 0;
    bool connected_ = false;
    bool inTransaction_ = false;
};

OdbcDriver::OdbcDriver(const ConnectionString& cs, const QString& odbcDriver, int connectionTimeout)
    : password_(cs.password()) {
    // The ODBC version must be set on the environment before a connection handle is allocated from
    // it.
    check(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION,
                        reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          env_, "setting the ODBC version");
    dbc_ = std::make_unique<Handle>(SQL_HANDLE_DBC, env_.get());
    // Must come before connecting; a zero or negative time-out leaves the driver's default.
    if (connectionTimeout > 0) {
        check(SQLSetConnectAttrW(dbc_->get(), SQL_ATTR_LOGIN_TIMEOUT,
                                 reinterpret_cast<SQLPOINTER>(SQLULEN(connectionTimeout)), 0),
              *dbc_, "setting the login time-out");
    }
    std::vector<SQLWCHAR> text = toWide(cs.toOdbc(odbcDriver));
    // SQL_NTS relies on the terminator that toWide appends.
    const SQLRETURN rc = SQLDriverConnectW(dbc_->get(), nullptr, text.data(), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), 0); // the text holds the password
    try {
        check(rc, *dbc_, "connecting");
    } catch (const Error& error) {
        // A login that times out (HYT00, as a slow query would) left no connection behind:
        // it is reported as the connection failure it is.
        if (error.sqlState() != QLatin1String("HYT00"))
            throw;
        // For example, with a 15 s time-out the message reads "Login timeout expired after 15 s:
        // …" under 08001, so isConnectionFailure() is true and isTimeout() is not.
        throw Error(QStringLiteral("Login timeout expired after %1 s: %2")
                        .arg(connectionTimeout)
                        .arg(error.message()),
                    QStringLiteral("08001"), error.nativeError());
    }
    // The destructor disconnects only when this is set.
    connected_ = true;
    // The identity query is chosen once, from the DBMS name the driver reports.
    identityQuery_ = identityQueryFor(infoText(SQL_DBMS_NAME));
}

OdbcDriver::~OdbcDriver() {
    if (connected_)
        SQLDisconnect(dbc_->get());
}

// SQL_NO_DATA passes, as SQLExecDirect returns for a statement that touches no rows. Diagnostics
// are read from the handle that made the failing call right away, before another call on it
// replaces them.
void OdbcDriver::check(SQLRETURN rc, const Handle& handle, const char* what) const {
    if (!succeeded(rc) && rc != SQL_NO_DATA) {
        throwDiagnostics(handle.type(), handle.get(), password_,
                         QStringLiteral("ODBC call failed while %1.").arg(QLatin1String(what)));
    }
}

QString OdbcDriver::infoText(SQLUSMALLINT infoType) const {
    std::array<SQLWCHAR, 256> buffer{};
    SQLSMALLINT bytes = 0;
    // The buffer length and the returned count are in bytes; the count is halved to units, at most
    // 255 plus the terminator.
    check(SQLGetInfoW(dbc_->get(), infoType, buffer.data(), SQLSMALLINT(sizeof(buffer)), &bytes),
          *dbc_, "reading driver information");
    return fromWide(buffer.data(), bytes / qsizetype(sizeof(SQLWCHAR)));
}

void OdbcDriver::run(const QString& batch, const std::function<void(Result&&)>& onResult) {
    if (batch.trimmed().isEmpty())
        return; // nothing to run; the driver manager would refuse an empty text (HY090)
    // A new statement handle per batch, freed on return or when a check throws.
    const Handle stmt(SQL_HANDLE_STMT, dbc_->get());
    if (queryTimeoutSeconds_ > 0) {
        check(SQLSetStmtAttrW(stmt.get(), SQL_ATTR_QUERY_TIMEOUT,
                              reinterpret_cast<SQLPOINTER>(SQLULEN(queryTimeoutSeconds_)), 0),
              stmt, "setting the query time-out");
    }
    std::vector<SQLWCHAR> text = toWide(batch);
    // The length passed is the batch's UTF-16 unit count, without the terminator.
    check(SQLExecDirectW(stmt.get(), text.data(), SQLINTEGER(batch.size())), stmt, "executing");
    // Each result of the batch goes to onResult in order: a result set when it has columns,
    // otherwise the row count, which is -1 when the driver does not know it. SQLMoreResults moves
    // on until SQL_NO_DATA.
    for (;;) {
        SQLSMALLINT columnCount = 0;
        check(SQLNumResultCols(stmt.get(), &columnCount), stmt, "counting result columns");
        if (columnCount > 0) {
            onResult(readResultSet(stmt, columnCount));
        } else {
            SQLLEN count = -1;
            check(SQLRowCount(stmt.get(), &count), stmt, "counting rows");
            onResult(Result::count(count));
        }
        const SQLRETURN rc = SQLMoreResults(stmt.get());
        if (rc == SQL_NO_DATA)
            break;
        check(rc, stmt, "moving to the next result");
    }
}

Result OdbcDriver::readResultSet(const Handle& stmt, SQLSMALLINT columnCount) const {
    QList<Column> columns;
    std::vector<ValueKind> kinds;
    // All columns are described before the first fetch, and values are read with SQLGetData in
    // increasing column order, the order ODBC guarantees for it.
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(columnCount); ++i) {
        std::array<SQLWCHAR, 256> name{};
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        check(SQLDescribeColW(stmt.get(), i, name.data(), SQLSMALLINT(name.size()), &nameLength,
                              &sqlType, &size, &digits, &nullable),
              stmt, "describing a column");
        std::array<SQLWCHAR, 128> typeName{};
        SQLSMALLINT typeNameBytes = 0;
        check(SQLColAttributeW(stmt.get(), i, SQL_DESC_TYPE_NAME, typeName.data(),
                               SQLSMALLINT(sizeof(typeName)), &typeNameBytes, nullptr),
              stmt, "reading a column type");
        Column column;
        // nameLength may exceed the buffer, so at most 255 units are taken.
        column.name = fromWide(name.data(), std::min<qsizetype>(nameLength, name.size() - 1));
        column.typeName = tsqlTypeName(
            fromWide(typeName.data(), typeNameBytes / qsizetype(sizeof(SQLWCHAR))), sqlType);
        describeSize(column, qint64(size), digits);
        // Anything but SQL_NO_NULLS, SQL_NULLABLE_UNKNOWN included, counts as nullable.
        column.nullable = nullable != SQL_NO_NULLS;
        kinds.push_back(valueKind(column.typeName));
        columns.append(column);
    }
    QList<QVariantList> rows;
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt.get());
        if (rc == SQL_NO_DATA)
            break;
        check(rc, stmt, "fetching a row");
        QVariantList row;
        row.reserve(columnCount);
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(columnCount); ++i) {
            row.append(readValue(stmt.get(), i, kinds[i - 1],
                                 [&](SQLRETURN r) { check(r, stmt, "reading a value"); }));
        }
        rows.append(std::move(row));
    }
    // The count is the number of rows fetched, not SQLRowCount.
    const qint64 count = rows.size();
    return Result(std::move(columns), std::move(rows), count);
}

void OdbcDriver::setAutocommit(bool on) {
    check(SQLSetConnectAttrW(
              dbc_->get(), SQL_ATTR_AUTOCOMMIT,
              reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
          *dbc_, "switching auto-commit");
}

void OdbcDriver::beginTransaction() {
    // With auto-commit off, ODBC starts the transaction implicitly with the next statement; the
    // flag is set only after the switch succeeds.
    setAutocommit(false);
    inTransaction_ = true;
}

void OdbcDriver::endTransaction(SQLSMALLINT completion) {
    // The flag is cleared and auto-commit restored before the outcome of SQLEndTran is checked, so
    // a failed commit or rollback still returns the connection to auto-commit unless the switch
    // itself fails.
    inTransaction_ = false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_->get(), completion);
    setAutocommit(true);
    check(rc, *dbc_, "ending the transaction");
}

QVariant OdbcDriver::lastIdentity() {
    QVariant identity;
    // The identity query runs through run like any batch, so the statement time-out applies; no
    // row or a NULL value gives a null QVariant.
    run(identityQuery_, [&identity](Result&& r) {
        if (r.hasResultSet() && r.rowCount() > 0 && !r.value(0, 0).isNull())
            identity = QVariant(r.value(0, 0).toLongLong());
    });
    return identity;
}

QString OdbcDriver::currentDatabase() {
    std::array<SQLWCHAR, 512> buffer{};
    SQLINTEGER bytes = 0;
    // The current catalog comes from the connection attribute, whose byte count is halved to
    // units.
    check(SQLGetConnectAttrW(dbc_->get(), SQL_ATTR_CURRENT_CATALOG, buffer.data(),
                             SQLINTEGER(sizeof(buffer)), &bytes),
          *dbc_, "reading the current database");
    return fromWide(buffer.data(), bytes / qsizetype(sizeof(SQLWCHAR)));
}

void OdbcDriver::setClock(Clock) {
    throw Error(QStringLiteral("GETDATE() of an ODBC connection is the server's clock; only an "
                               "embedded connection can be given another clock."),
                QStringLiteral("HYC00"), 0);
}

} // namespace

std::unique_ptr<Driver> openOdbc(const ConnectionString& cs, const QString& odbcDriver,
                                 int connectionTimeout) {
    const Utf8CharacterSetScope utf8;
    // The UTF-8 scope covers the whole constructor (handle allocation, connect and the DBMS name
    // query); the previous locale returns once openOdbc returns or throws.
    return std::make_unique<OdbcDriver>(cs, odbcDriver, connectionTimeout);
}

} // namespace db
