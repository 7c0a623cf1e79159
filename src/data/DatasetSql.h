// Internal to the dataset: the pieces of SQL text TDDSet and TDDTransaction compose for
// reading and writing records.
#pragma once

#include "data/DatasetField.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

//! The message of a value that does not convert to its column's type.
extern const QString kMultiStepError;

//! True when both values are NULL or both are equal (a number equals its own text, a date
//! the date-time of its midnight).
bool SameFieldValue(const QVariant& a, const QVariant& b);

//! "[" + name + "]" with every "]" doubled.
QString BracketName(const QString& name);
//! The name without the brackets around it or around its dotted parts.
QString PlainName(const QString& name);
//! True when `name` is a plain or bracketed, possibly dotted, table name (not a derived
//! table or expression).
bool IsTableName(const QString& name);

//! `value` as a T-SQL literal for a column of field class `type`: NULL, numbers in the
//! invariant format, N'text', '{guid}', ISO 8601 date-times
//! ('yyyy-MM-ddThh:mm:ss.zzz', read alike whatever the session's date format), 0x bytes.
//! Throws db::Error with kMultiStepError when the value does not convert.
QString SqlLiteral(const QVariant& value, FieldType type);

//! `text` with every ":NAME" parameter outside quoted literals and brackets replaced by the
//! literal `lookup` answers; a parameter without a value throws db::Error.
QString BindParameters(const QString& text,
                       const std::function<std::optional<QString>(const QString&)>& lookup);

//! A column default as the catalog shows it ("((0))", "(N'abc')", "(getdate())") turned into
//! the default expression of a field of class `type`.
QString ColumnDefaultExpression(FieldType type, QString columnDefault);
