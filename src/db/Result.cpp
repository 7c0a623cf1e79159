/*
 * Builds both kinds of Result. The full constructor marks a result set, while count() keeps the
 * default false flag and sets only the count.
 */
#include "db/Result.h"

namespace db {

Result::Result(QList<Column> columns, QList<QVariantList> rows, qint64 rowsAffected)
    : columns_(std::move(columns)), rows_(std::move(rows)), rowsAffected_(rowsAffected),
      hasResultSet_(true) {}

Result Result::count(qint64 rowsAffected) {
    Result r;
    r.rowsAffected_ = rowsAffected;
    return r;
}

int Result::columnIndex(const QString& name) const {
    for (int i = 0; i < columnCount(); ++i) {
        // The first match wins when two names differ only in case.
        if (columns_.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace db
