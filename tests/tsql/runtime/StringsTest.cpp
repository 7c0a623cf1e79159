// String functions through a real SQLite connection: characters counted on UTF-8 text,
// SQL Server's edge rules, matching and casing under Turkish_CI_AS.
#include "SqlProbe.h"

#include <gtest/gtest.h>

namespace tsql::runtime::test {
namespace {

class StringValues : public ValueTest {};
TEST_P(StringValues, MatchServer) {
    check();
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, StringValues,
    ::testing::ValuesIn(std::vector<ValueCase>{
        // LEN counts characters and leaves out blanks at the end, not at the start.
        {"tsql_len('abc  ')", "3"},
        {"tsql_len('  ab')", "4"},
        {"tsql_len('')", "0"},
        {"tsql_len('çğış')", "4"},
        {"tsql_len(NULL)", "NULL"},
        // DATALENGTH counts blanks at the end; nvarchar has two bytes a character.
        {"tsql_datalength('abc  ', 1)", "5"},
        {"tsql_datalength('çğ', 2)", "4"},
        {"tsql_datalength(X'0102FF', 1)", "3"},
        // LEFT / RIGHT count characters; more than there are gives the whole text.
        {"tsql_left('İstanbul', 2)", "'İs'"},
        {"tsql_left('ab', 5)", "'ab'"},
        {"tsql_left('ab', 0)", "''"},
        {"tsql_right('Çankaya', 3)", "'aya'"},
        {"tsql_right('ab', 5)", "'ab'"},
        // SUBSTRING is 1-based; a start before 1 shortens the length.
        {"tsql_substring('Çankaya', 2, 3)", "'ank'"},
        {"tsql_substring('abcdef', 0, 3)", "'ab'"},
        {"tsql_substring('abcdef', -1, 3)", "'a'"},
        {"tsql_substring('abcdef', -5, 3)", "''"},
        {"tsql_substring('abc', 5, 2)", "''"},
        {"tsql_substring('abc', 2, 100)", "'bc'"},
        // CHARINDEX matches under the collation; a start below 1 means 1; '' is not found.
        {"tsql_charindex('b', 'abcb')", "2"},
        {"tsql_charindex('B', 'abcb', 3)", "4"},
        {"tsql_charindex('b', 'abc', 0)", "2"},
        {"tsql_charindex('İ', 'kiwi')", "2"},
        {"tsql_charindex('I', 'kiwi')", "0"},
        {"tsql_charindex('ş', 'KIŞ')", "3"},
        {"tsql_charindex('x', 'abc')", "0"},
        {"tsql_charindex('', 'abc')", "0"},
        // UPPER / LOWER with Turkish casing.
        {"tsql_upper('istanbul ılık')", "'İSTANBUL ILIK'"},
        {"tsql_lower('İSTANBUL ILIK')", "'istanbul ılık'"},
        {"tsql_upper('çğöşüâ')", "'ÇĞÖŞÜÂ'"},
        {"tsql_lower('ÇĞÖŞÜÂ')", "'çğöşüâ'"},
        // LTRIM / RTRIM remove blanks only on their side.
        {"tsql_ltrim('  a b ')", "'a b '"},
        {"tsql_rtrim('  a b  ')", "'  a b'"},
        {"tsql_rtrim('   ')", "''"},
        // REPLACE finds matches under the collation, left to right without overlap.
        {"tsql_replace('İstanbul istanbul', 'i', 'X')", "'Xstanbul Xstanbul'"},
        {"tsql_replace('Işık', 'ı', '-')", "'-ş-k'"},
        {"tsql_replace('aaa', 'aa', 'b')", "'ba'"},
        {"tsql_replace('ABC', 'b', '')", "'AC'"},
        {"tsql_replace('abc', '', 'x')", "'abc'"},
        {"tsql_replace('çay çay', 'ÇAY', 'su')", "'su su'"},
        // REPLICATE and SPACE give NULL for a negative count.
        {"tsql_replicate('ab', 3)", "'ababab'"},
        {"tsql_replicate('ab', 0)", "''"},
        {"tsql_replicate('ab', -1)", "NULL"},
        {"tsql_replicate('', 1000000000000)", "''"},
        {"tsql_space(3)", "'   '"},
        {"tsql_space(-1)", "NULL"},
        // STR: length 10 and no decimals by default, right-aligned, rounded half away from
        // zero; fewer decimals when they do not fit; stars when the integer part does not.
        {"tsql_str(123.456)", "'       123'"},
        {"tsql_str(2.5)", "'         3'"},
        {"tsql_str(123.456, 8, 2)", "'  123.46'"},
        {"tsql_str(-1.5, 5, 1)", "' -1.5'"},
        {"tsql_str(123.45, 5, 2)", "'123.5'"},
        {"tsql_str(12345678901)", "'**********'"},
        {"tsql_str(1, 0)", "NULL"},
        {"tsql_str(1, 8001)", "NULL"},
    }));

class StringErrors : public ErrorTest {};
TEST_P(StringErrors, RaiseServerError) {
    check();
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, StringErrors,
    ::testing::ValuesIn(std::vector<ErrorCase>{
        {"tsql_left('abc', -1)", 536, "Invalid length parameter passed to the left function."},
        {"tsql_right('abc', -1)", 536, "Invalid length parameter passed to the right function."},
        {"tsql_substring('abc', 1, -1)", 537,
         "Invalid length parameter passed to the LEFT or SUBSTRING function."},
    }));

} // namespace
} // namespace tsql::runtime::test
