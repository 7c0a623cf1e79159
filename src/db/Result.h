// The outcome of one statement: a result set (columns and rows) or a count of rows affected.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace db {

//! One column of a result set, described with its T-SQL type.
struct Column {
    QString name;      //!< as the select list names it ("" for an unnamed expression)
    QString typeName;  //!< lower-case T-SQL type name: "int", "nvarchar", "datetime", ...
    int size = 0;      //!< declared length of character and binary types; else byte size
    int precision = 0; //!< decimal / numeric precision, 0 for other types
    int scale = 0;     //!< decimal / numeric scale
    bool nullable = true;
};

//! A statement's outcome, fully read into memory (the connection keeps no cursor open).
//!
//! Values by T-SQL type: NULL is a null QVariant; int, bigint, smallint, tinyint as qint64;
//! bit as bool; float, real, decimal, numeric, money as double; character types as QString;
//! datetime, smalldatetime and datetime2 as QDateTime in local time with milliseconds; date
//! as QDate; binary types as QByteArray.
class Result {
public:
    Result() = default;
    Result(QList<Column> columns, QList<QVariantList> rows, qint64 rowsAffected);
    //! A statement without a result set that affected `rowsAffected` rows (-1: not counted).
    static Result count(qint64 rowsAffected);

    //! True when the statement returned a result set (possibly with no rows).
    bool hasResultSet() const { return hasResultSet_; }
    const QList<Column>& columns() const { return columns_; }
    int columnCount() const { return int(columns_.size()); }
    int rowCount() const { return int(rows_.size()); }
    const QVariantList& row(int row) const { return rows_.at(row); }
    const QVariant& value(int row, int column) const { return rows_.at(row).at(column); }
    //! The index of the column named `name` (case-insensitive), -1 when there is none.
    int columnIndex(const QString& name) const;

    //! Rows the statement affected or returned as the server counted them; -1 when it was
    //! not counted (SET NOCOUNT ON, or a statement that counts nothing).
    qint64 rowsAffected() const { return rowsAffected_; }

private:
    QList<Column> columns_;
    QList<QVariantList> rows_;
    qint64 rowsAffected_ = -1;
    bool hasResultSet_ = false;
};

} // namespace db
