// Composing SQL text: quoted literals and date literals in SQL Server's dialect.
#pragma once

#include <QDateTime>
#include <QString>

//! "'" + text with every "'" doubled + "'".
QString SqlQuote(const QString& text);
//! The literal of the whole day of `moment`: "'yyyy-MM-dd'".
QString SqlDate(const QDateTime& moment);
QString SqlDate(const QDate& day);
//! "'" + `moment` formatted with the caller's `format` (Qt date-time format) + "'".
QString SqlTime(const QString& format, const QDateTime& moment);
//! The date-time literal of the transaction log: "'MM.dd.yyyy HH:mm:ss'".
QString SqlDateTime(const QDateTime& moment);

QDate FirstOfMonth(const QDate& day);
QDate FirstOfYear(const QDate& day);
QDate LastOfYear(const QDate& day);
QDate LastOfMonth(const QDate& day);
