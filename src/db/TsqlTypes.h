// Internal: what the data-access layer knows about T-SQL types, shared by both drivers.
#pragma once

#include <QDateTime>
#include <QString>

namespace db {

//! How a value of a T-SQL type is handed out (see Result).
enum class ValueKind { Integer, Boolean, Real, Text, DateTime, Date, Binary };

//! True for the T-SQL type names the layer knows ("int", "nvarchar", "money", ...).
bool isTsqlType(const QString& typeName);
//! The value kind of a T-SQL type; unknown types are Text.
ValueKind valueKind(const QString& typeName);
//! The storage size in bytes of a fixed-size type ("int": 4, "datetime": 8); 0 for types
//! with a declared length.
int fixedByteSize(const QString& typeName);
//! True for "decimal" and "numeric", whose size follows their precision.
bool isDecimalType(const QString& typeName);
//! Column::size of a column of `typeName`: the declared length of character and binary types
//! (as `declaredLength` gives it), else the type's storage size in bytes.
int columnSize(const QString& typeName, qint64 declaredLength, int precision);

//! Reads "YYYY-MM-DD", "YYYY-MM-DD hh:mm:ss" or "YYYY-MM-DD hh:mm:ss.mmm" as local time;
//! an invalid QDateTime for any other text.
QDateTime parseDateTime(const QString& text);

} // namespace db
