// Numeric conversions, arithmetic errors and number-to-text forms through a real SQLite
// connection, as SQL Server gives them.
#include "SqlProbe.h"

#include <gtest/gtest.h>

namespace tsql::runtime::test {
namespace {

class NumberValues : public ValueTest {};
TEST_P(NumberValues, MatchServer) {
    check();
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, NumberValues,
    ::testing::ValuesIn(std::vector<ValueCase>{
        // CAST(text AS int): blanks and a sign allowed; '' and a lone sign give 0.
        {"tsql_to_int('12')", "12"},
        {"tsql_to_int(' -7 ')", "-7"},
        {"tsql_to_int('')", "0"},
        {"tsql_to_int('+')", "0"},
        {"tsql_to_int('2147483647')", "2147483647"},
        {"tsql_to_int('-2147483648')", "-2147483648"},
        // CAST(float AS int) truncates toward zero.
        {"tsql_to_int(1.9)", "1"},
        {"tsql_to_int(-1.9)", "-1"},
        {"tsql_to_bigint('9223372036854775807')", "9223372036854775807"},
        {"tsql_to_bigint('-9223372036854775808')", "-9223372036854775808"},
        {"tsql_to_tinyint('255')", "255"},
        {"tsql_to_int(NULL)", "NULL"},
        // CAST(x AS bit): 'true' / 'false' in any case; any non-zero number is 1.
        {"tsql_to_bit(' TRUE ')", "1"},
        {"tsql_to_bit('false')", "0"},
        {"tsql_to_bit('-5')", "1"},
        {"tsql_to_bit(0.0)", "0"},
        {"tsql_to_bit(2)", "1"},
        // CAST(text AS float): '' gives 0; exponent form accepted.
        {"tsql_to_float('1.5')", "1.5"},
        {"tsql_to_float(' 1e3 ')", "1000"},
        {"tsql_to_float('-.5')", "-0.5"},
        {"tsql_to_float('')", "0"},
        {"tsql_to_float(3)", "3"},
        // CAST(x AS decimal(p, s)) rounds half away from zero to the scale.
        {"tsql_to_decimal('1.255', 10, 2)", "1.26"},
        {"tsql_to_decimal('-1.255', 10, 2)", "-1.26"},
        {"tsql_to_decimal(' 12345 ', 5, 0)", "12345"},
        {"tsql_to_decimal(12345, 5, 0)", "12345"},
        {"tsql_to_decimal(2.5, 3, 0)", "3"},
        {"tsql_to_decimal('.5', 3, 1)", "0.5"},
        // int arithmetic stays within int.
        {"tsql_check_int(2147483646 + 1)", "2147483647"},
        // Integer division truncates toward zero; a float operand divides exactly.
        {"tsql_div(7, 2)", "3"},
        {"tsql_div(-7, 2)", "-3"},
        {"tsql_div(7.0, 2)", "3.5"},
        {"tsql_div(NULL, 0)", "NULL"},
        // Modulo takes the sign of the dividend.
        {"tsql_mod(7, 3)", "1"},
        {"tsql_mod(-7, 3)", "-1"},
        {"tsql_mod(7, -3)", "1"},
        {"tsql_mod(5.5, 2)", "1.5"},
        // ROUND: half away from zero; a negative length rounds left of the point; a third
        // argument other than 0 truncates.
        {"tsql_round(125, -1)", "130"},
        {"tsql_round(-125, -1)", "-130"},
        {"tsql_round(124, -1)", "120"},
        {"tsql_round(7, 2)", "7"},
        {"tsql_round(2.5, 0)", "3"},
        {"tsql_round(-2.5, 0)", "-3"},
        {"tsql_round(1.235, 2)", "1.24"},
        {"tsql_round(1.239, 2, 1)", "1.23"},
        {"tsql_round(123.4, -2)", "100"},
        {"tsql_abs(-5)", "5"},
        {"tsql_abs(-1.5)", "1.5"},
        {"tsql_ceiling(1.2)", "2"},
        {"tsql_floor(-1.2)", "-2"},
        {"tsql_ceiling(5)", "5"},
        // CAST(float AS varchar): up to 6 significant digits, 3-digit exponents.
        {"tsql_float_text(1.5)", "'1.5'"},
        {"tsql_float_text(1234567.0)", "'1.23457e+006'"},
        {"tsql_float_text(123456.0)", "'123456'"},
        {"tsql_float_text(0.0001)", "'0.0001'"},
        {"tsql_float_text(0.00001)", "'1e-005'"},
        {"tsql_float_text(-2.5e-10)", "'-2.5e-010'"},
        {"tsql_float_text(0.1 + 0.2)", "'0.3'"},
        {"tsql_float_text(100.0)", "'100'"},
        // CAST(decimal AS varchar) keeps the scale.
        {"tsql_decimal_text(1.5, 2)", "'1.50'"},
        {"tsql_decimal_text(1234.5678, 2)", "'1234.57'"},
        {"tsql_decimal_text(0, 2)", "'0.00'"},
        {"tsql_decimal_text(42, 0)", "'42'"},
        {"tsql_decimal_text(0.05, 1)", "'0.1'"},
        {"tsql_decimal_text(-0.001, 2)", "'0.00'"},
        {"tsql_decimal_text(-12.3, 3)", "'-12.300'"},
        // ISNUMERIC: anything that converts to some numeric type, currency and lone signs
        // included; NULL gives 0.
        {"tsql_isnumeric('123')", "1"},
        {"tsql_isnumeric(' 12.5 ')", "1"},
        {"tsql_isnumeric('1e5')", "1"},
        {"tsql_isnumeric('1d5')", "1"},
        {"tsql_isnumeric('$12')", "1"},
        {"tsql_isnumeric('-$1,000.50')", "1"},
        {"tsql_isnumeric('+')", "1"},
        {"tsql_isnumeric('.')", "1"},
        {"tsql_isnumeric('$')", "1"},
        {"tsql_isnumeric(',')", "1"},
        {"tsql_isnumeric('abc')", "0"},
        {"tsql_isnumeric('')", "0"},
        {"tsql_isnumeric('1e')", "0"},
        {"tsql_isnumeric('12a')", "0"},
        {"tsql_isnumeric('1.2.3')", "0"},
        {"tsql_isnumeric(NULL)", "0"},
        {"tsql_isnumeric(42)", "1"},
    }));

class NumberErrors : public ErrorTest {};
TEST_P(NumberErrors, RaiseServerError) {
    check();
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, NumberErrors,
    ::testing::ValuesIn(std::vector<ErrorCase>{
        // Text that is no integer: 245, quoting the value as written.
        {"tsql_to_int('abc')", 245,
         "Conversion failed when converting the varchar value 'abc' to data type int."},
        {"tsql_to_int('1.5')", 245,
         "Conversion failed when converting the varchar value '1.5' to data type int."},
        {"tsql_to_int('x', 'nvarchar')", 245,
         "Conversion failed when converting the nvarchar value 'x' to data type int."},
        // Text too large for the type.
        {"tsql_to_int('99999999999')", 248,
         "The conversion of the varchar value '99999999999' overflowed an int column."},
        {"tsql_to_smallint('40000')", 244,
         "The conversion of the varchar value '40000' overflowed an INT2 column. Use a larger "
         "integer column."},
        {"tsql_to_bigint('99999999999999999999')", 8114,
         "Error converting data type varchar to bigint."},
        // A number too large for the type: 8115.
        {"tsql_to_int(3000000000)", 8115,
         "Arithmetic overflow error converting expression to data type int."},
        {"tsql_to_int(3e9)", 8115, "Arithmetic overflow error converting float to data type int."},
        {"tsql_to_tinyint(-1)", 8115,
         "Arithmetic overflow error converting expression to data type tinyint."},
        {"tsql_check_int(2147483647 + 1)", 8115,
         "Arithmetic overflow error converting expression to data type int."},
        {"tsql_abs(-9223372036854775808)", 8115,
         "Arithmetic overflow error converting expression to data type bigint."},
        {"tsql_to_bit('yes')", 245,
         "Conversion failed when converting the varchar value 'yes' to data type bit."},
        {"tsql_to_float('abc')", 8114, "Error converting data type varchar to float."},
        {"tsql_to_float('1e')", 8114, "Error converting data type varchar to float."},
        {"tsql_to_float('1e400')", 8114, "Error converting data type varchar to float."},
        {"tsql_to_decimal('abc', 10, 2)", 8114, "Error converting data type varchar to numeric."},
        {"tsql_to_decimal('', 10, 2)", 8114, "Error converting data type varchar to numeric."},
        {"tsql_to_decimal('123456', 5, 0)", 8115,
         "Arithmetic overflow error converting varchar to data type numeric."},
        {"tsql_to_decimal(123456, 5, 0)", 8115,
         "Arithmetic overflow error converting int to data type numeric."},
        // Rounding to the scale can carry into one more integer digit.
        {"tsql_to_decimal(99.995, 4, 2)", 8115,
         "Arithmetic overflow error converting float to data type numeric."},
        // The caller names the operand's type when it is not the storage class's.
        {"tsql_to_decimal(123.45, 4, 2, 'numeric')", 8115,
         "Arithmetic overflow error converting numeric to data type numeric."},
        {"tsql_div(1, 0)", 8134, "Divide by zero error encountered."},
        {"tsql_div(1.5, 0.0)", 8134, "Divide by zero error encountered."},
        {"tsql_mod(1, 0)", 8134, "Divide by zero error encountered."},
        {"tsql_div(1e308, 1e-308)", 8115,
         "Arithmetic overflow error converting expression to data type float."},
        // SQLite can reach infinity; the server stops at the float range.
        {"tsql_round(1e308 * 10, 2)", 8115,
         "Arithmetic overflow error converting expression to data type float."},
        {"tsql_div(-9223372036854775808, -1)", 8115,
         "Arithmetic overflow error converting expression to data type bigint."},
        // A decimal type outside SQL Server's limits is the caller's fault, not a T-SQL error.
        {"tsql_to_decimal(1, 39, 2)", -1,
         "tsql_to_decimal: precision must be 1..38 and scale 0..precision"},
    }));

// The error text SQLite carries reads back into number and message, also after a prefix.
TEST(RuntimeErrorText, ParsesBack) {
    const auto plain = parseRuntimeError("[tsql:8134] Divide by zero error encountered.");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->number, 8134);
    EXPECT_EQ(plain->message, "Divide by zero error encountered.");
    const auto prefixed = parseRuntimeError("statement aborted: [tsql:241] Conversion failed");
    ASSERT_TRUE(prefixed);
    EXPECT_EQ(prefixed->number, 241);
    EXPECT_FALSE(parseRuntimeError("no such function: tsql_nothing"));
    EXPECT_FALSE(parseRuntimeError("[tsql:abc] x"));
    EXPECT_FALSE(parseRuntimeError("[tsql:12]"));
}

} // namespace
} // namespace tsql::runtime::test
