#include "db/TsqlTypes.h"

#include <QRegularExpression>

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

const TypeInfo* find(const QString& typeName) {
    for (const TypeInfo& t : kTypes) {
        if (typeName.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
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

QDateTime parseDateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,3}))?)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QString fraction = m.captured(7).leftJustified(3, QLatin1Char('0'));
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     fraction.toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace db
