// Bulk insertion of generated rows: multi-row INSERT ... VALUES statements of a fixed number
// of rows, so a server (or the embedded engine's statement cache) sees one statement shape
// again and again.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Connection;
}

namespace demodata {

//! Told after each statement: the table, rows written so far, rows expected in all.
using Progress = std::function<void(const QString& table, qint64 done, qint64 total)>;

//! Collects rows of one table and writes them in statements of `RowsPerStatement` rows.
//! Short statements load fastest on the embedded engine, which keeps each recent statement
//! text with its literals (at 10 000 persons: 20 rows 6 s and 0.5 GB, 250 rows 16 s and 1 GB).
//! Errors are db::Error.
class BatchInserter {
public:
    static constexpr int RowsPerStatement = 20;

    BatchInserter(db::Connection& connection, const QString& table, const QStringList& columns,
                  qint64 expectedRows, const Progress& progress);
    //! Adds one row: a "(...)" list of SQL literals in the order of the columns.
    void add(const QString& rowValues);
    //! Writes what is left; the inserter must not be used afterwards.
    void finish();
    qint64 rowsWritten() const { return written_; }

private:
    void flush();

    db::Connection& connection_;
    QString table_;
    QString head_;
    qint64 expected_;
    Progress progress_;
    QStringList pending_;
    qint64 written_ = 0;
};

} // namespace demodata
