/*
 * Maps T-SQL type names to a value kind and a storage size through one static table, and parses
 * date-time text. Every lookup goes through find, which lower-cases the name in a stack buffer and
 * compares it whole against each row, so overlong or non-ASCII names count as unknown. columnSize
 * applies decimal sizing, then fixed sizes, then the declared length, in that order. parseDateTime
 * checks fixed character positions before it builds a local QDateTime.
 */
#include "db/TsqlTypes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace db {

namespace {

// A byteSize of 0 marks types sized by a declared length or, for decimal and numeric, by
// precision.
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

// Type names are short ASCII words: compared in a lower-case copy on the stack, since this runs
// for every column of every result.
const TypeInfo* find(const QString& typeName) {
    constexpr qsizetype longest = 16; // "uniqueidentifier"
    // No table name is longer, and this check also keeps the copy inside the buffer.
    if (typeName.size() > longest)
        return nullptr;
    char lower[longest + 1];
    for (qsizetype i = 0; i < typeName.size(); ++i) {
        const char16_t c = typeName[i].unicode();
        if (c >= 0x80)
            return nullptr;
        // Only A–Z are folded, so "NVarChar" becomes "nvarchar"; strcmp then needs an exact match,
        // so "int" never matches "bigint".
        lower[i] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    lower[typeName.size()] = '\0';
    for (const TypeInfo& t : kTypes) {
        if (std::strcmp(lower, t.name) == 0)
            return &t;
    }
    return nullptr;
}

// The storage size of a decimal / numeric of `precision` digits.
int decimalByteSize(int precision) {
    // Precision 1–9 takes 5 bytes, 10–19 takes 9, 20–28 takes 13 and higher takes 17; for example,
    // decimal(18,2) gives 9.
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
    // Returns 0 both for unknown names and for length-declared types.
    return t ? t->byteSize : 0;
}

bool isDecimalType(const QString& typeName) {
    return typeName.compare(QLatin1String("decimal"), Qt::CaseInsensitive) == 0 ||
           typeName.compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0;
}

int columnSize(const QString& typeName, qint64 declaredLength, int precision) {
    // This is checked first because the table sizes decimal and numeric as 0. A precision of 0 or
    // less becomes 18, which gives 9 bytes.
    if (isDecimalType(typeName))
        return decimalByteSize(precision > 0 ? precision : 18); // 18: T-SQL's default
    // For example, "datetime" gives 8 whatever declaredLength is.
    if (const int fixed = fixedByteSize(typeName); fixed > 0)
        return fixed;
    const ValueKind kind = valueKind(typeName);
    if (kind != ValueKind::Text && kind != ValueKind::Binary)
        return 0;
    // Unknown names also reach this point, since valueKind calls them Text. Lengths below -1
    // become -1, and lengths beyond int range become INT_MAX.
    return int(std::clamp<qint64>(declaredLength, -1, std::numeric_limits<int>::max()));
}

namespace {

// Reads `count` ASCII digits of `text` from `at` into `value`; false where one is not a digit.
bool readDigits(QStringView text, qsizetype at, int count, int& value) {
    // The caller must keep at + count inside text, because nothing here checks bounds.
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// "HH:MM:SS" with an optional fraction of one to three digits, from `at` to the end.
bool readTime(QStringView text, qsizetype at, QTime& time) {
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
    // At least 8 characters must follow `at`, with colons at offsets 2 and 5.
    if (text.size() - at < 8 || text[at + 2] != u':' || text[at + 5] != u':' ||
        !readDigits(text, at, 2, hour) || !readDigits(text, at + 3, 2, minute) ||
        !readDigits(text, at + 6, 2, second))
        return false;
    const qsizetype fraction = at + 8;
    if (fraction < text.size()) {
        // The fraction runs to the end of the text, so ":05.25" leaves 2 digits after the dot.
        const qsizetype digits = text.size() - fraction - 1;
        // Anything after the seconds must be a dot and one to three digits, so a seven-digit
        // fraction is rejected rather than cut short.
        if (text[fraction] != u'.' || digits < 1 || digits > 3 ||
            !readDigits(text, fraction + 1, int(digits), milliseconds))
            return false;
        // Scales to milliseconds: ".25" reads 25 and becomes 250, and ".5" becomes 500.
        for (qsizetype i = digits; i < 3; ++i)
            milliseconds *= 10;
    }
    time = QTime(hour, minute, second, milliseconds);
    return true;
}

} // namespace

QDateTime parseDateTime(const QString& text) {
    const QStringView trimmed = QStringView(text).trimmed();
    int year = 0, month = 0, day = 0;
    // The date must sit exactly at positions 0–9, so a one-digit month moves the second dash off
    // position 7 and fails.
    if (trimmed.size() < 10 || trimmed[4] != u'-' || trimmed[7] != u'-' ||
        !readDigits(trimmed, 0, 4, year) || !readDigits(trimmed, 5, 2, month) ||
        !readDigits(trimmed, 8, 2, day))
        return {};
    QTime time(0, 0);
    // Exactly ten characters means midnight; otherwise a space or 'T' and a full time must follow.
    if (trimmed.size() > 10 &&
        ((trimmed[10] != u' ' && trimmed[10] != u'T') || !readTime(trimmed, 11, time)))
        return {};
    const QDate date(year, month, day);
    // Catches values such as month 13 or hour 24, which the digit checks let through.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace db
