// The embedded driver: db::Connection over a tsql::Session, converting the engine's UTF-8
// values and errors to Qt types at this boundary.

#include "db/Driver.h"
#include "db/Error.h"
#include "db/TsqlTypes.h"

#include "tsql/Session.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace db {

namespace {

// SQL states for the SQL Server error numbers the engine raises; others are 42000.
struct StateOfNumber {
    int number;
    const char* state;
};
// sqlStateOf searches this table front to back; a number that is not in it maps to 42000.
constexpr StateOfNumber kStates[] = {
    {208, "42S02"},  {207, "42S22"},  {2714, "42S01"}, {515, "23000"},  {547, "23000"},
    {2601, "23000"}, {2627, "23000"}, {8134, "22012"}, {245, "22018"},  {8114, "22018"},
    {8152, "22001"}, {8115, "22003"}, {4060, "08004"}, {3902, "25000"}, {3903, "25000"},
};

QString sqlStateOf(int number) {
    for (const StateOfNumber& s : kStates) {
        if (s.number == number)
            return QString::fromLatin1(s.state);
    }
    return QStringLiteral("42000");
}

// Keeps the engine's number, severity, state and line, and derives the SQL state from the number,
// so both drivers report errors in the same form.
Error toError(const tsql::Error& e) {
    return Error(QString::fromStdString(e.what()), sqlStateOf(e.number()), e.number(), e.level(),
                 e.state(), e.line());
}

// Runs an engine call, turning its exceptions into db::Error.
template <typename F> auto guarded(F&& f) -> decltype(f()) {
    // The order of the handlers matters: tsql::Error and db::Error are caught before the general
    // std::exception handler. Any other standard exception becomes HY000 with number 0. Exceptions
    // thrown by a caller's callback inside f pass through here as well.
    try {
        return f();
    } catch (const tsql::Error& e) {
        throw toError(e);
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(QString::fromStdString(e.what()), QStringLiteral("HY000"), 0);
    }
}

// The column's ValueKind picks the Qt type, not the engine's storage type. A number in a bit
// column becomes a bool and any number in a real column a double. A double in an integer column is
// rounded to the nearest integer, so 2.5 gives 3. Text in a date or date-time column is parsed,
// and is kept as text when it does not parse.
QVariant toVariant(tsql::Value&& value, ValueKind kind) {
    return std::visit(
        [kind](auto&& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
                if (kind == ValueKind::Boolean)
                    return QVariant(v != 0);
                if (kind == ValueKind::Real)
                    return QVariant(double(v));
                if constexpr (std::is_same_v<T, double>) {
                    if (kind == ValueKind::Integer)
                        return QVariant(qint64(std::llround(v)));
                    return QVariant(v);
                } else {
                    return QVariant(qint64(v));
                }
            } else if constexpr (std::is_same_v<T, std::string>) {
                QString text = QString::fromStdString(v);
                if (kind == ValueKind::DateTime || kind == ValueKind::Date) {
                    if (const QDateTime dt = parseDateTime(text); dt.isValid())
                        return kind == ValueKind::Date ? QVariant(dt.date()) : QVariant(dt);
                }
                // An empty string comes back as a non-null empty QString, so it stays distinct
                // from SQL NULL (the monostate case).
                return text.isNull() ? QString(QLatin1String("")) : text;
            } else {
                // Any other alternative is taken as a byte sequence and copied into a QByteArray.
                return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
            }
        },
        std::move(value));
}

Column toColumn(const tsql::ColumnInfo& info) {
    Column c;
    c.name = QString::fromStdString(info.name);
    c.typeName = QString::fromStdString(info.typeName);
    c.precision = info.precision;
    c.scale = info.scale;
    // The engine gives every decimal 9 bytes and a uniqueidentifier none.
    c.size = columnSize(c.typeName, info.size, c.precision);
    c.nullable = info.nullable;
    return c;
}

// Compares every field that toColumn reads, so a cached description is reused only for a layout
// that is identical in all of them.
bool sameColumn(const tsql::ColumnInfo& a, const tsql::ColumnInfo& b) {
    return a.name == b.name && a.typeName == b.typeName && a.size == b.size &&
           a.precision == b.precision && a.scale == b.scale && a.nullable == b.nullable;
}

//! The client's descriptions of the result layouts seen last. A decision reads the same
//! tables again and again, and describing each column anew (name, type, size) cost more than
//! converting the values of its row.
class ColumnDescriptions {
public:
    struct Described {
        QList<Column> columns;
        std::vector<ValueKind> kinds;
    };

    // Looks for the layout among at most kKept cached entries. On a miss it appends until there
    // are kKept entries, then overwrites them in turn. next_ advances on every miss, so after 16
    // appends it is back at 0 and the first overwrite replaces the oldest entry. The returned
    // reference may be invalidated by the next call, which can reallocate or overwrite.
    const Described& of(const std::vector<tsql::ColumnInfo>& layout) {
        for (const Entry& entry : entries_) {
            if (std::equal(layout.begin(), layout.end(), entry.layout.begin(), entry.layout.end(),
                           sameColumn))
                return entry.described;
        }
        Entry& entry = entries_.size() < kKept ? entries_.emplace_back() : entries_[next_];
        next_ = (next_ + 1) % kKept;
        entry.layout = layout;
        entry.described = describe(layout);
        return entry.described;
    }

private:
    static constexpr std::size_t kKept = 16;

    struct Entry {
        std::vector<tsql::ColumnInfo> layout;
        Described described;
    };

    static Described describe(const std::vector<tsql::ColumnInfo>& layout) {
        Described d;
        for (const tsql::ColumnInfo& info : layout) {
            d.columns.append(toColumn(info));
            d.kinds.push_back(valueKind(d.columns.last().typeName));
        }
        return d;
    }

    std::vector<Entry> entries_;
    std::size_t next_ = 0;
};

// Without a result set, the statement's affected-row count is returned. When the session's
// noCount() is true, both kinds of result report -1. Each value is converted by the kind of its
// column position, so kinds.at throws when a row holds more values than the layout has columns.
Result toResult(tsql::StatementResult&& r, bool noCount, ColumnDescriptions& descriptions) {
    if (!r.hasResultSet)
        return Result::count(noCount ? -1 : r.rowsAffected);
    const ColumnDescriptions::Described& described = descriptions.of(r.columns);
    const std::vector<ValueKind>& kinds = described.kinds;
    QList<QVariantList> rows;
    rows.reserve(qsizetype(r.rows.size()));
    for (auto& engineRow : r.rows) {
        QVariantList row;
        row.reserve(qsizetype(engineRow.size()));
        for (std::size_t i = 0; i < engineRow.size(); ++i)
            row.append(toVariant(std::move(engineRow[i]), kinds.at(i)));
        rows.append(std::move(row));
    }
    const qint64 count = noCount ? -1 : rows.size();
    return Result(described.columns, std::move(rows), count);
}

// SQLite's lock wait for a time-out; no limit is a day.
int busyTimeoutMs(std::chrono::milliseconds timeout) {
    // For example, 500 ms gives 500, 48 hours is capped at 86,400,000, and a zero or negative
    // time-out also gives 86,400,000.
    constexpr std::chrono::milliseconds aDay = std::chrono::hours(24);
    return int(timeout.count() > 0 ? std::min(timeout, aDay).count() : aDay.count());
}

// GETDATE() of the engine reads local wall-clock fields on the system_clock scale.
tsql::Clock toEngineClock(Clock clock) {
    if (!clock)
        return {};
    // For example, a clock reading 14:30 local time, in a zone three hours ahead of UTC, yields a
    // time point for 14:30 UTC rather than 11:30, so the engine's wall-clock fields match the
    // clock's.
    return [clock = std::move(clock)]() {
        const QDateTime local = clock();
        const QDateTime sameFieldsUtc(local.date(), local.time(), Qt::UTC);
        return std::chrono::sys_time<std::chrono::milliseconds>(
            std::chrono::milliseconds(sameFieldsUtc.toMSecsSinceEpoch()));
    };
}

// Wraps one engine session. Each engine call goes through guarded, so engine and standard
// exceptions reach callers as db::Error, and column descriptions are cached per driver across
// batches.
class EmbeddedDriver final : public Driver {
public:
    explicit EmbeddedDriver(std::unique_ptr<tsql::Session> session)
        : session_(std::move(session)) {}

    Connection::Kind kind() const override { return Connection::Kind::Embedded; }

    void run(const QString& batch, const std::function<void(Result&&)>& onResult) override {
        guarded([&] {
            // The batch goes to the engine as UTF-8. noCount() is asked at each result, so it
            // reflects the session's setting at the moment that statement's result is delivered.
            session_->execute(batch.toStdString(), [&](tsql::StatementResult&& r) {
                onResult(toResult(std::move(r), session_->noCount(), descriptions_));
            });
        });
    }

    // Transactions are T-SQL statements on the session, and inTransaction() reads the session
    // rather than a flag kept here.
    void beginTransaction() override { execute("BEGIN TRANSACTION"); }
    void commit() override { execute("COMMIT TRANSACTION"); }
    void rollback() override { execute("ROLLBACK TRANSACTION"); }
    bool inTransaction() const override { return session_->inTransaction(); }

    QVariant lastIdentity() override {
        const std::optional<std::int64_t> id = session_->lastIdentity();
        return id ? QVariant(qint64(*id)) : QVariant();
    }

    QString currentDatabase() override {
        return QString::fromStdString(session_->currentDatabase());
    }

    // On this driver the statement time-out is the engine's lock wait; 0 becomes a day, as
    // busyTimeoutMs gives.
    void setStatementTimeout(std::chrono::milliseconds timeout) override {
        session_->setBusyTimeout(busyTimeoutMs(timeout));
    }

    void setClock(Clock clock) override { session_->setClock(toEngineClock(std::move(clock))); }
    void checkpointIfDue() override { session_->checkpointIfDue(); }

private:
    void execute(const char* statement) {
        guarded([&] { session_->execute(statement); });
    }

    std::unique_ptr<tsql::Session> session_;
    ColumnDescriptions descriptions_;
};

} // namespace

std::unique_ptr<Driver> openEmbedded(const ConnectionString& cs, const QString& programFolder,
                                     std::chrono::milliseconds lockWait) {
    tsql::InstanceOptions options;
    // The connection string resolves the folder against programFolder, and it is handed to the
    // engine with native separators; the initial catalog names the database the session opens.
    options.folder = QDir::toNativeSeparators(cs.embeddedFolder(programFolder)).toStdString();
    options.busyTimeoutMs = busyTimeoutMs(lockWait);
    // Engine failures while opening come back as db::Error through guarded.
    return guarded([&] {
        return std::make_unique<EmbeddedDriver>(
            tsql::Session::open(options, cs.initialCatalog().toStdString()));
    });
}

} // namespace db
