// SQL literals of the generated rows, written so that SQL Server reads them the same under any
// session language.
#pragma once

#include <QDateTime>
#include <QString>
#include <initializer_list>

namespace demodata {

//! A quoted text literal (N'...'), or NULL for a null QString.
QString text(const QString& value);
QString number(qint64 value);
//! A fractional amount with four decimals.
QString amount(double value);
//! A date-time literal 'yyyyMMdd hh:mm:ss' (the unseparated form every session reads alike).
QString dateTime(const QDateTime& moment);
//! dateTime(), or NULL for a null moment.
QString dateTimeOrNull(const QDateTime& moment);
//! The literal of a whole day, 'yyyyMMdd'.
QString day(const QDate& date);
inline const QString Null = QStringLiteral("NULL");

//! "(v1,v2,...)": one row of a VALUES list.
QString row(std::initializer_list<QString> values);

} // namespace demodata
