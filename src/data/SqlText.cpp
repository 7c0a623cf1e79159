/*
 * Builds T-SQL literal text from strings and dates, and works out month and year boundaries; all
 * functions are pure and return values. For example, SqlQuote("it's") gives 'it''s', SqlDate of
 * any moment drops the time part, and SqlDateTime puts the month before the day.
 */
#include "data/SqlText.h"

QString SqlQuote(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString SqlDate(const QDate& day) {
    return QLatin1Char('\'') + day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
}

QString SqlDate(const QDateTime& moment) {
    return SqlDate(moment.date());
}

QString SqlTime(const QString& format, const QDateTime& moment) {
    return QLatin1Char('\'') + moment.toString(format) + QLatin1Char('\'');
}

QString SqlDateTime(const QDateTime& moment) {
    return SqlTime(QStringLiteral("MM.dd.yyyy HH:mm:ss"), moment);
}

QDate FirstOfMonth(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

QDate FirstOfYear(const QDate& day) {
    return QDate(day.year(), 1, 1);
}

QDate LastOfYear(const QDate& day) {
    return QDate(day.year(), 12, 31);
}

QDate LastOfMonth(const QDate& day) {
    // daysInMonth copes with month lengths, so a February day in a leap year gives the 29th.
    return QDate(day.year(), day.month(), day.daysInMonth());
}
