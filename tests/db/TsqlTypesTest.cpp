// The layer's knowledge of T-SQL types: value kinds, sizes and the engine's datetime text.

#include "db/TsqlTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(TsqlTypes, KindsAndSizesFollowTheTypeName) {
    struct Case {
        const char* type;
        db::ValueKind kind;
        int size;
    };
    const Case cases[] = {
        {"int", db::ValueKind::Integer, 4},    {"BIGINT", db::ValueKind::Integer, 8},
        {"bit", db::ValueKind::Boolean, 1},    {"money", db::ValueKind::Real, 8},
        {"decimal", db::ValueKind::Real, 0},   {"datetime", db::ValueKind::DateTime, 8},
        {"nvarchar", db::ValueKind::Text, 0},  {"varbinary", db::ValueKind::Binary, 0},
        {"geography", db::ValueKind::Text, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(db::valueKind(QString::fromLatin1(c.type)), c.kind);
        EXPECT_EQ(db::fixedByteSize(QString::fromLatin1(c.type)), c.size);
    }
    EXPECT_FALSE(db::isTsqlType(QStringLiteral("geography")));
    EXPECT_TRUE(db::isTsqlType(QStringLiteral("NVarChar")));
}

TEST(TsqlTypes, ADecimalTakesTheBytesOfItsPrecision) {
    const std::pair<int, int> cases[] = {{1, 5},   {9, 5},   {10, 9},  {19, 9},
                                         {20, 13}, {28, 13}, {29, 17}, {38, 17}};
    for (const auto& [precision, bytes] : cases)
        EXPECT_EQ(db::decimalByteSize(precision), bytes) << precision;
    EXPECT_TRUE(db::isDecimalType(QStringLiteral("NUMERIC")));
    EXPECT_FALSE(db::isDecimalType(QStringLiteral("money")));
}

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
        {"2024-02-30 00:00:00.000", QDateTime()},
        {"05.03.2024", QDateTime()},
        {"", QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QDateTime dt = db::parseDateTime(QString::fromLatin1(c.text));
        EXPECT_EQ(dt, c.expected);
        if (dt.isValid()) {
            EXPECT_EQ(dt.timeSpec(), Qt::LocalTime);
        }
    }
}

} // namespace
