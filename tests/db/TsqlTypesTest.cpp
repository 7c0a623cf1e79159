// The layer's knowledge of T-SQL types: value kinds, sizes and the engine's datetime text.

#include "db/TsqlTypes.h"

#include <gtest/gtest.h>

namespace {

// Each name goes to both valueKind and fixedByteSize, so one table fixes both answers. Names match
// without regard to case ("BIGINT", "UniqueIdentifier") but only as whole names:
// "uniqueidentifierx" falls to Text with size 0. The dotless "ınt" is not folded to "int". An
// unknown or empty name reads as Text with size 0, and 0 also marks a known type whose size its
// name does not fix, such as nvarchar or decimal.
TEST(TsqlTypes, KindsAndSizesFollowTheTypeName) {
    struct Case {
        const char* type;
        db::ValueKind kind;
        int size;
    };
    const Case cases[] = {
        {"int", db::ValueKind::Integer, 4},
        {"BIGINT", db::ValueKind::Integer, 8},
        {"bit", db::ValueKind::Boolean, 1},
        {"money", db::ValueKind::Real, 8},
        {"decimal", db::ValueKind::Real, 0},
        {"datetime", db::ValueKind::DateTime, 8},
        {"date", db::ValueKind::Date, 3},
        {"DATETIME2", db::ValueKind::DateTime, 8},
        {"nvarchar", db::ValueKind::Text, 0},
        {"varbinary", db::ValueKind::Binary, 0},
        {"geography", db::ValueKind::Text, 0},
        {"UniqueIdentifier", db::ValueKind::Text, 16},
        {"uniqueidentifierx", db::ValueKind::Text, 0},
        {"ınt", db::ValueKind::Text, 0},
        {"", db::ValueKind::Text, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(db::valueKind(QString::fromUtf8(c.type)), c.kind);
        EXPECT_EQ(db::fixedByteSize(QString::fromUtf8(c.type)), c.size);
    }
    // geography reads as Text only through the fallback for unknown names, so a Text kind does not
    // mean isTsqlType accepts the name.
    EXPECT_FALSE(db::isTsqlType(QStringLiteral("geography")));
    EXPECT_TRUE(db::isTsqlType(QStringLiteral("NVarChar")));
}

// decimal and numeric take their size from the precision, not the declared length: 1–9 give 5,
// 10–19 give 9, 20–28 give 13, 29–38 give 17, and 0 gives 9. Fixed types keep their storage size
// whatever length is declared. Other types take the declared length: -1 stays -1, and 5000000000
// is clamped to 2147483647.
TEST(TsqlTypes, AColumnsSizeIsItsDeclaredLengthOrItsStorageBytes) {
    struct Case {
        const char* type;
        qint64 declaredLength;
        int precision;
        int size;
    };
    const Case cases[] = {
        {"decimal", 5, 1, 5},
        {"decimal", 0, 9, 5},
        {"numeric", 10, 10, 9},
        {"decimal", 0, 19, 9},
        {"decimal", 0, 20, 13},
        {"decimal", 28, 28, 13},
        {"decimal", 0, 29, 17},
        {"decimal", 38, 38, 17},
        {"decimal", 0, 0, 9},
        {"uniqueidentifier", 36, 0, 16},
        {"money", 19, 0, 8},
        {"int", 10, 0, 4},
        {"nvarchar", 20, 0, 20},
        {"varbinary", -1, 0, -1},
        {"ntext", 1073741823, 0, 1073741823},
        {"varchar", 5000000000, 0, 2147483647},
        {"geography", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The same type recurs with different lengths and precisions, so the trace names all three
        // inputs.
        SCOPED_TRACE(testing::Message() << c.type << " " << c.declaredLength << " " << c.precision);
        EXPECT_EQ(db::columnSize(QString::fromLatin1(c.type), c.declaredLength, c.precision),
                  c.size);
    }
}

// Accepted forms are a date alone, or a date and hh:mm:ss with 1–3 fraction digits padded on the
// right (".1" is 100 ms, ".12" is 120 ms). Outer spaces are trimmed and 'T' may separate date and
// time. Every other case must give an invalid QDateTime: four digits, a bare dot, no seconds, hour
// 24, a single-digit month, AM/PM, 30 February, the dotted form and the empty text.
TEST(TsqlTypes, DateTimeTextIsReadAsLocalTimeWithMilliseconds) {
    struct Case {
        const char* text;
        QDateTime expected;
    };
    const Case cases[] = {
        {"2024-03-05 14:07:09.123", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123))},
        {"2024-03-05 14:07:09.1", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 100))},
        {"2024-03-05 14:07:09", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))},
        {"1900-01-01", QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
        {" 2024-03-05T14:07:09.12 ", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120))},
        {"2024-03-05 14:07:09.1234", QDateTime()},
        {"2024-03-05 14:07:09.", QDateTime()},
        {"2024-03-05 14:07", QDateTime()},
        {"2024-03-05 24:00:00", QDateTime()},
        {"2024-03-05x", QDateTime()},
        {"2024-3-05", QDateTime()},
        {"2024-03-05 14:07:0a", QDateTime()},
        {"2024-03-05 14:07:09 PM", QDateTime()},
        {"2024-02-30 00:00:00.000", QDateTime()},
        {"05.03.2024", QDateTime()},
        {"", QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QDateTime dt = db::parseDateTime(QString::fromLatin1(c.text));
        EXPECT_EQ(dt, c.expected);
        // The spec is checked only on a parsed value, and the rule is local time, not UTC.
        if (dt.isValid()) {
            EXPECT_EQ(dt.timeSpec(), Qt::LocalTime);
        }
    }
}

} // namespace
