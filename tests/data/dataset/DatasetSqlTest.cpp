// The SQL pieces the dataset composes: literals by field class, parameters of master-detail
// texts, table names, field classes of columns and column defaults.
#include "data/DatasetSql.h"
#include "db/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// A Turkish default locale is set for every case, so "3,25" reads as 3.25 and a Float default is
// written with a comma. TearDown puts the C locale back so later suites are not affected.
class DatasetSqlTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// A null variant gives NULL whatever the class, and integers are trimmed. BCD reads the locale's
// comma and writes a point, Booleans become 1 or 0, and quotes are doubled. Only wide classes get
// the N prefix. DateTime is written in ISO form with milliseconds, with a year below 1000 padded
// to four digits (812 gives 0812). Blob becomes uppercase 0x hex, and a Guid is uppercased inside
// braces.
TEST_F(DatasetSqlTest, LiteralsFollowTheFieldClass) {
    struct Case {
        FieldType type;
        QVariant value;
        const char* expected;
    };
    const Case cases[] = {
        {FieldType::Integer, QVariant(), "NULL"},
        {FieldType::Integer, QStringLiteral(" 12 "), "12"},
        {FieldType::LargeInt, QVariant(qint64(9000000000)), "9000000000"},
        {FieldType::Float, 2.5, "2.5"},
        {FieldType::BCD, QStringLiteral("3,25"), "3.25"},
        {FieldType::Boolean, true, "1"},
        {FieldType::Boolean, QStringLiteral("False"), "0"},
        {FieldType::WideString, QStringLiteral("O'Neil Çay"), "N'O''Neil Çay'"},
        {FieldType::String, QStringLiteral("x"), "'x'"},
        {FieldType::WideMemo, QStringLiteral("not"), "N'not'"},
        {FieldType::DateTime, QDateTime(QDate(2024, 5, 17), QTime(14, 0, 0, 123)),
         "'2024-05-17T14:00:00.123'"},
        {FieldType::DateTime, QDate(2024, 5, 17), "'2024-05-17T00:00:00.000'"},
        {FieldType::DateTime, QDateTime(QDate(812, 1, 2), QTime(3, 4, 5, 6)),
         "'0812-01-02T03:04:05.006'"},
        {FieldType::Blob, QByteArray("\x01\xab", 2), "0x01AB"},
        {FieldType::Guid, QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"),
         "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'"},
    };
    // A failure message shows the class name and the value of the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(SqlLiteral(c.value, c.type).toStdString(), c.expected)
            << FieldTypeName(c.type).toStdString() << " " << c.value.toString().toStdString();
}

// Float literals are written with 17 significant digits; whole numbers take a shorter way
// to the same text.
TEST_F(DatasetSqlTest, AFloatLiteralIsItsValueWithSeventeenDigits) {
    // The values cover signed zero, whole numbers on both sides of 1e15, very large and very small
    // magnitudes, and fractions without an exact binary form such as 0.1 and 2/3.
    const double values[] = {0.0,    -0.0,   20.0,     -3.0,      1e14,    999999999999999.0,
                             1e15,   -1e15,  1e17,     1e300,     0.1,     2.0 / 3.0,
                             73.625, 4.0e-7, 1e15 + 1, -123456.0, 123456.5};
    for (const double value : values)
        EXPECT_EQ(SqlLiteral(value, FieldType::Float), QString::number(value, 'g', 17)) << value;
    // A whole number is written with neither a decimal point nor an exponent: 20.0 gives 20.
    EXPECT_EQ(SqlLiteral(20.0, FieldType::Float), QStringLiteral("20"));
}

TEST_F(DatasetSqlTest, AValueThatDoesNotConvertIsAMultiStepError) {
    // Each value here fails to convert to its class, and SqlLiteral must throw the message
    // kMultiStepError rather than write a literal.
    const std::pair<FieldType, QVariant> cases[] = {
        {FieldType::Integer, QStringLiteral("1.5")},   {FieldType::Float, QStringLiteral("abc")},
        {FieldType::Boolean, QStringLiteral("belki")}, {FieldType::DateTime, QStringLiteral("dün")},
        {FieldType::Guid, QStringLiteral("nope")},
    };
    for (const auto& [type, value] : cases) {
        try {
            SqlLiteral(value, type);
            ADD_FAILURE() << value.toString().toStdString() << " converted";
        } catch (const db::Error& error) {
            EXPECT_EQ(error.message(), kMultiStepError);
        }
    }
}

TEST_F(DatasetSqlTest, ParametersAreBoundOutsideLiteralsAndBrackets) {
    // lookup knows only KODU and gives the literal that is put in its place. Any other name
    // returns nullopt.
    auto lookup = [](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("KODU"))
            return QStringLiteral("N'A1'");
        return std::nullopt;
    };
    // :KODU is replaced. The colons inside ':X', inside the brackets of [C:D] and inside the time
    // '10:30' are left alone.
    EXPECT_EQ(BindParameters(QStringLiteral("SELECT * FROM T WHERE (A = :KODU) AND B = ':X' AND "
                                            "[C:D] = '10:30'"),
                             lookup),
              QStringLiteral("SELECT * FROM T WHERE (A = N'A1') AND B = ':X' AND [C:D] = '10:30'"));
    // An unknown parameter name (YOK) throws instead of staying in the text.
    EXPECT_THROW(BindParameters(QStringLiteral("SELECT * FROM T WHERE A = :YOK"), lookup),
                 db::Error);
}

TEST_F(DatasetSqlTest, TableNamesAreToldApartFromDerivedTables) {
    // Table names may be plain, bracketed, qualified with schema or database, temporary (#) or
    // bracketed with spaces and non-ASCII letters.
    for (const char* name : {"CONFIG", "[CONFIG]", "dbo.CONFIG", "RORARARAVU.dbo.[SIRKETLER]",
                             "#GECICI", "[ÇALIŞAN KART]"})
        EXPECT_TRUE(IsTableName(QString::fromUtf8(name))) << name;
    // An empty text, anything that starts with a parenthesis, and two words separated by a space
    // are not table names.
    for (const char* name : {"", "(SELECT", "(SELECT * FROM X) T", "A B"})
        EXPECT_FALSE(IsTableName(QString::fromUtf8(name))) << name;
    // PlainName strips the brackets from each part of the name and keeps the dots.
    EXPECT_EQ(PlainName(QStringLiteral("RORARARAVU.dbo.[SIRKETLER]")),
              QStringLiteral("RORARARAVU.dbo.SIRKETLER"));
    // BracketName doubles a closing bracket inside the name, so A]B stays one identifier.
    EXPECT_EQ(BracketName(QStringLiteral("A]B")), QStringLiteral("[A]]B]"));
    EXPECT_EQ(BracketName(QStringLiteral("ÇALIŞAN KART")), QStringLiteral("[ÇALIŞAN KART]"));
}

TEST_F(DatasetSqlTest, AFieldValueIsTheSameWhenItMeansTheSame) {
    const QDate day(2024, 5, 17);
    // A date equals a DateTime at midnight in either order. A second later or the next day is a
    // different value.
    EXPECT_TRUE(SameFieldValue(QVariant(day), QDateTime(day, QTime(0, 0))));
    EXPECT_TRUE(SameFieldValue(QDateTime(day, QTime(0, 0)), QVariant(day)));
    EXPECT_FALSE(SameFieldValue(QVariant(day), QDateTime(day, QTime(0, 0, 1))));
    EXPECT_FALSE(SameFieldValue(QVariant(day), QVariant(day.addDays(1))));
    // Values of different types compare by meaning: the integer 4 equals the text "4". A null
    // never equals a value.
    EXPECT_TRUE(SameFieldValue(qint64(4), QStringLiteral("4")));
    EXPECT_FALSE(SameFieldValue(QVariant(), QVariant(day)));
}

TEST_F(DatasetSqlTest, ColumnsGetTheirFieldClass) {
    struct Case {
        const char* typeName;
        int size;
        bool identity;
        FieldType expected;
    };
    // A length of -1 (MAX) turns varchar and nvarchar into Memo and WideMemo. An identity makes
    // int or bigint AutoInc whatever its size, and ntext is WideMemo with size 0.
    const Case cases[] = {
        {"varchar", 8000, false, FieldType::String},
        {"varchar", -1, false, FieldType::Memo},
        {"nvarchar", 50, false, FieldType::WideString},
        {"nvarchar", -1, false, FieldType::WideMemo},
        {"ntext", 0, false, FieldType::WideMemo},
        {"int", 4, true, FieldType::AutoInc},
        {"bigint", 8, true, FieldType::AutoInc},
        {"int", 4, false, FieldType::Integer},
        {"tinyint", 1, false, FieldType::Word},
        {"money", 8, false, FieldType::BCD},
        {"bit", 1, false, FieldType::Boolean},
        {"smalldatetime", 4, false, FieldType::DateTime},
        {"uniqueidentifier", 16, false, FieldType::Guid},
        {"image", 0, false, FieldType::Blob},
        {"sql_variant", 0, false, FieldType::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldTypeOfColumn(QLatin1String(c.typeName), c.size, c.identity), c.expected)
            << c.typeName << " " << c.size;
}

TEST_F(DatasetSqlTest, ColumnDefaultsBecomeFieldExpressions) {
    struct Case {
        FieldType type;
        const char* columnDefault;
        const char* expected;
    };
    // Text and integer defaults lose their quotes and parentheses. A bit's 0 or 1 becomes False or
    // True, with or without parentheses. A Float keeps its parentheses but takes the locale's
    // comma: ((2.5)) gives ((2,5)). Function calls stay as written, and a Guid literal gets
    // braces.
    const Case cases[] = {
        {FieldType::WideString, "(N'MISAFIR')", "MISAFIR"},
        {FieldType::Integer, "((5))", "5"},
        {FieldType::Boolean, "((0))", "False"},
        {FieldType::Boolean, "0", "False"},
        {FieldType::Boolean, "((1))", "True"},
        {FieldType::Float, "((2.5))", "((2,5))"},
        {FieldType::DateTime, "(getdate())", "(getdate())"},
        {FieldType::Guid, "('6f9619ff-8b86-d011-b42d-00c04fc964ff')",
         "('{6f9619ff-8b86-d011-b42d-00c04fc964ff}')"},
        {FieldType::Guid, "(newid())", "(newid())"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColumnDefaultExpression(c.type, QString::fromUtf8(c.columnDefault)).toStdString(),
                  c.expected)
            << c.columnDefault;
}

} // namespace
