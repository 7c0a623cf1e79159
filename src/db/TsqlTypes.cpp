#include "db/TsqlTypes.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace db {

namespace {

struct TypeInfo {
    const char* name;
    ValueKind kind;
    int byteSize; // 0: declared length
};

constexpr TypeInfo kTypes[] = {
    {"bigint", ValueKind::Integer, 8},
    {"int", ValueKind::Integer, 4},
    {"smallint", ValueKind::Integer, 2},
    {"tinyint", ValueKind::Integer, 1},
    {"bit", ValueKind::Boolean, 1},
    {"decimal", ValueKind::Real, 0},
    {"numeric", ValueKind::Real, 0},
    {"money", ValueKind::Real, 8},
    {"smallmoney", ValueKind::Real, 4},
    {"float", ValueKind::Real, 8},
    {"real", ValueKind::Real, 4},
    {"datetime", ValueKind::DateTime, 8},
    {"smalldatetime", ValueKind::DateTime, 4},
    {"datetime2", ValueKind::DateTime, 8},
    {"date", ValueKind::Date, 3},
    {"time", ValueKind::Text, 5},
    {"char", ValueKind::Text, 0},
    {"varchar", ValueKind::Text, 0},
    {"text", ValueKind::Text, 0},
    {"nchar", ValueKind::Text, 0},
    {"nvarchar", ValueKind::Text, 0},
    {"ntext", ValueKind::Text, 0},
    {"uniqueidentifier", ValueKind::Text, 16},
    {"binary", ValueKind::Binary, 0},
    {"varbinary", ValueKind::Binary, 0},
    {"image", ValueKind::Binary, 0},
};

// Asked for every column of every result: a table by name instead of a search of the list.
const TypeInfo* find(const QString& typeName) {
    static const QHash<QString, const TypeInfo*> byName = [] {
        QHash<QString, const TypeInfo*> names;
        for (const TypeInfo& t : kTypes)
            names.insert(QString::fromLatin1(t.name), &t);
        return names;
    }();
    if (const auto hit = byName.constFind(typeName); hit != byName.constEnd())
        return *hit;
    return byName.value(typeName.toLower());
}

// The storage size of a decimal / numeric of `precision` digits.
int decimalByteSize(int precision) {
    if (precision <= 9)
        return 5;
    if (precision <= 19)
        return 9;
    return precision <= 28 ? 13 : 17;
}

} // namespace

bool isTsqlType(const QString& typeName) {
    return find(typeName) != nullptr;
}

ValueKind valueKind(const QString& typeName) {
    const TypeInfo* t = find(typeName);
    return t ? t->kind : ValueKind::Text;
}

int fixedByteSize(const QString& typeName) {
    const TypeInfo* t = find(typeName);
    return t ? t->byteSize : 0;
}

bool isDecimalType(const QString& typeName) {
    return typeName.compare(QLatin1String("decimal"), Qt::CaseInsensitive) == 0 ||
           typeName.compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0;
}

int columnSize(const QString& typeName, qint64 declaredLength, int precision) {
    if (isDecimalType(typeName))
        return decimalByteSize(precision > 0 ? precision : 18); // 18: T-SQL's default
    if (const int fixed = fixedByteSize(typeName); fixed > 0)
        return fixed;
    const ValueKind kind = valueKind(typeName);
    if (kind != ValueKind::Text && kind != ValueKind::Binary)
        return 0;
    return int(std::clamp<qint64>(declaredLength, -1, std::numeric_limits<int>::max()));
}

namespace {

// The number the `count` digits at `at` write, or -1 when one of them is no digit.
int digitsAt(QStringView text, qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return -1;
        value = value * 10 + (text[i].unicode() - '0');
    }
    return value;
}

bool charAt(QStringView text, qsizetype at, char c) {
    return at < text.size() && text[at] == QLatin1Char(c);
}

// "yyyy-MM-dd", or "yyyy-MM-dd HH:mm:ss" (or with "T") with an optional fraction of one to
// three digits after a ".": the separators and the length (the digits are checked as read).
bool hasDateTimeShape(QStringView text) {
    const qsizetype length = text.size();
    const bool lengthFits = length == 10 || length == 19 || (length >= 21 && length <= 23);
    const bool dateFits = charAt(text, 4, '-') && charAt(text, 7, '-');
    const bool timeFits = length == 10 || ((charAt(text, 10, ' ') || charAt(text, 10, 'T')) &&
                                           charAt(text, 13, ':') && charAt(text, 16, ':'));
    const bool fractionFits = length <= 19 || charAt(text, 19, '.');
    return lengthFits && dateFits && timeFits && fractionFits;
}

} // namespace

// Read by hand rather than by a pattern: every date and time value of a result passes here.
QDateTime parseDateTime(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    if (!hasDateTimeShape(t))
        return {};
    const bool withTime = t.size() > 10;
    const qsizetype fractionDigits = t.size() > 19 ? t.size() - 20 : 0;
    const int year = digitsAt(t, 0, 4), month = digitsAt(t, 5, 2), day = digitsAt(t, 8, 2);
    const int hour = withTime ? digitsAt(t, 11, 2) : 0;
    const int minute = withTime ? digitsAt(t, 14, 2) : 0;
    const int second = withTime ? digitsAt(t, 17, 2) : 0;
    int milliseconds = fractionDigits > 0 ? digitsAt(t, 20, fractionDigits) : 0;
    for (qsizetype digits = fractionDigits; digits > 0 && digits < 3; ++digits)
        milliseconds *= 10;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 ||
        milliseconds < 0 || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace db
