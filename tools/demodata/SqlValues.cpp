/*
 * Turns values into SQL Server literal text for generated INSERT rows: texts become N-prefixed
 * quoted strings, moments and days become quoted unseparated strings, numbers become plain digits,
 * and row() joins already formatted literals into one parenthesised tuple.
 */
#include "demodata/SqlValues.h"

#include "data/SqlText.h"

namespace demodata {

QString text(const QString& value) {
    return value.isNull() ? Null : QLatin1Char('N') + SqlQuote(value);
}

QString number(qint64 value) {
    return QString::number(value);
}

QString amount(double value) {
    return QString::number(value, 'f', 4);
}

QString dateTime(const QDateTime& moment) {
    // Each '' in a Qt format string emits one literal quote, so the result comes out already
    // wrapped in single quotes.
    return moment.toString(QStringLiteral("''yyyyMMdd HH:mm:ss''"));
}

QString dateTimeOrNull(const QDateTime& moment) {
    return moment.isNull() ? Null : dateTime(moment);
}

QString day(const QDate& date) {
    return date.toString(QStringLiteral("''yyyyMMdd''"));
}

QString row(std::initializer_list<QString> values) {
    QString joined = QStringLiteral("(");
    bool first = true;
    for (const QString& value : values) {
        if (!first)
            joined += QLatin1Char(',');
        joined += value;
        first = false;
    }
    return joined + QLatin1Char(')');
}

} // namespace demodata
