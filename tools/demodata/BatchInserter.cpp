/*
 * Buffers literal row lists and sends them as one multi-row INSERT each time `RowsPerStatement`
 * rows are pending. `finish` sends any shorter remainder. The progress callback, when set, hears
 * the running total after every statement.
 */
#include "demodata/BatchInserter.h"

#include "db/Connection.h"

namespace demodata {

BatchInserter::BatchInserter(db::Connection& connection, const QString& table,
                             const QStringList& columns, qint64 expectedRows,
                             const Progress& progress)
    : connection_(connection), table_(table),
      head_(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
            columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES ")),
      expected_(expectedRows), progress_(progress) {
    pending_.reserve(RowsPerStatement);
}

void BatchInserter::add(const QString& rowValues) {
    pending_.append(rowValues);
    // With 45 rows, statements go out at rows 20 and 40, and `finish` writes the last 5.
    if (pending_.size() == RowsPerStatement)
        flush();
}

void BatchInserter::finish() {
    flush();
}

void BatchInserter::flush() {
    if (pending_.isEmpty())
        return;
    connection_.execute(head_ + pending_.join(QLatin1Char(',')));
    // The count moves only after `execute` returns. If it throws, the pending rows and `written_`
    // are left unchanged.
    written_ += pending_.size();
    pending_.clear();
    if (progress_)
        progress_(table_, written_, expected_);
}

} // namespace demodata
