// The Turkish_CI_AS collation and LIKE through a real SQLite connection: Turkish casing,
// accent sensitivity, trailing blanks, Turkish alphabetical order, pattern matching.
#include "SqlProbe.h"

#include <gtest/gtest.h>

namespace tsql::runtime::test {
namespace {

struct CompareCase {
    const char* a;
    const char* b;
    int expected; //!< sign of a compared with b
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.a << " vs " << c.b;
}

class CollationOrder : public ::testing::TestWithParam<CompareCase> {
protected:
    SqlProbe probe;
};

std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Checks both SQL comparison operators under the collation and the C++ comparison.
TEST_P(CollationOrder, ComparesAsTurkishCiAs) {
    const auto& c = GetParam();
    const auto op = [&](const std::string& o) {
        return probe.eval(quoted(c.a) + " " + o + " " + quoted(c.b) + " COLLATE Turkish_CI_AS")
            .value;
    };
    EXPECT_EQ(op("="), c.expected == 0 ? "1" : "0");
    EXPECT_EQ(op("<"), c.expected < 0 ? "1" : "0");
    const int sign = compareCollated(c.a, c.b);
    EXPECT_EQ((sign > 0) - (sign < 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, CollationOrder,
    ::testing::ValuesIn(std::vector<CompareCase>{
        // Case-insensitive with Turkish casing: i/İ and ı/I are pairs; i and I are not.
        {"i", "İ", 0},
        {"ı", "I", 0},
        {"I", "i", -1},
        {"İSTANBUL", "istanbul", 0},
        {"ISPARTA", "ısparta", 0},
        {"Çağrı", "ÇAĞRI", 0},
        // Accent-sensitive: the Turkish letters differ from their bases.
        {"c", "ç", -1},
        {"o", "ö", -1},
        {"s", "ş", -1},
        {"g", "ğ", -1},
        {"u", "ü", -1},
        {"a", "â", -1},
        // An accent decides only when the letters are equal: âb sorts before ac.
        {"âb", "ac", -1},
        // Blanks at the end are ignored.
        {"ab", "AB  ", 0},
        {"ab ", "ab.", -1},
        // Turkish alphabetical order: ç after c, ğ after g, ı before i, ö after o, ş after s,
        // ü after u.
        {"çz", "d", -1},
        {"cz", "ç", -1},
        {"gz", "ğ", -1},
        {"ğz", "h", -1},
        {"h", "ı", -1},
        {"ız", "i", -1},
        {"öz", "p", -1},
        {"şz", "t", -1},
        {"üz", "v", -1},
        // Word sort: a hyphen or apostrophe counts only between otherwise equal texts.
        {"coop", "co-op", -1},
        {"co-op", "cooper", -1},
        {"CO-OP", "co-op", 0},
        {"co-op", "coo-p", -1},
        {"a'b", "a-b", -1},
        {"obrien", "O'Brien", -1},
        // ... letters decide first: ı sorts before i whatever the apostrophe.
        {"o'brien", "obrıen", 1},
        {"a-b-c", "ab-c", 1},
        // Digits sort before letters, other symbols before digits; a prefix sorts first.
        {"9", "a", -1},
        {"-", "0", -1},
        {"ab", "abc", -1},
        // Long keys with equal prefixes (compared eight bytes at a time) decide as short ones.
        {"5000000000000012", "5000000000000021", -1},
        {"abcdefgh12345678ı", "abcdefgh12345678i", -1},
        {"abcdefghijklmnoç", "abcdefghijklmnoc", 1},
        {"abcdefgh-ijklmnop", "abcdefghijklmnop", 1},
        {"abcdefghİjklmnop", "ABCDEFGHijklmnop", 0},
        {"abcdefghijklmnop        ", "abcdefghijklmnop", 0},
    }));

// ORDER BY and a unique index declared with the collation behave as on the server.
class CollatedTable : public ::testing::Test {
protected:
    void SetUp() override {
        probe.exec("CREATE TABLE words(w TEXT COLLATE Turkish_CI_AS PRIMARY KEY)");
    }
    SqlProbe probe;
};

TEST_F(CollatedTable, OrdersLikeATurkishDictionary) {
    probe.exec("INSERT INTO words VALUES ('zeytin'),('şeker'),('ürün'),('Çay'),('ılık'),"
               "('ikram'),('ocak'),('Öğle'),('sabah'),('uzun'),('ceviz'),('ISI'),('dut')");
    EXPECT_EQ(probe.column("SELECT w FROM words ORDER BY w"),
              "'ceviz','Çay','dut','ılık','ISI','ikram','ocak','Öğle','sabah','şeker','uzun',"
              "'ürün','zeytin'");
}

TEST_F(CollatedTable, KeysEqualUnderCollationClash) {
    probe.exec("INSERT INTO words VALUES ('Işık')");
    EXPECT_THROW(probe.exec("INSERT INTO words VALUES ('ışık')"), std::runtime_error);
    EXPECT_THROW(probe.exec("INSERT INTO words VALUES ('IŞIK  ')"), std::runtime_error);
    // Dotted i is another letter than dotless ı: no clash.
    EXPECT_NO_THROW(probe.exec("INSERT INTO words VALUES ('işık')"));
    EXPECT_EQ(probe.eval("(SELECT count(*) FROM words WHERE w = 'IŞIK')").value, "1");
}

TEST(CollationName, MatchesInAnyCase) {
    SqlProbe probe;
    EXPECT_EQ(probe.eval("'İ' = 'i' COLLATE turkish_ci_as").value, "1");
}

class LikeMatches : public ValueTest {};
TEST_P(LikeMatches, UnderCollation) {
    check();
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, LikeMatches,
    ::testing::ValuesIn(std::vector<ValueCase>{
        // Case-insensitive with Turkish casing.
        {"tsql_like('İstanbul', 'ist%')", "1"},
        {"tsql_like('Istanbul', 'ist%')", "0"},
        {"tsql_like('ıstanbul', 'IST%')", "1"},
        {"tsql_like('Ali Veli', '%VEL%')", "1"},
        // Accent-sensitive.
        {"tsql_like('çay', 'c%')", "0"},
        {"tsql_like('Çay', 'ç%')", "1"},
        {"tsql_like('ö', '[o]')", "0"},
        // _ is exactly one character (a Turkish letter is one character, not two bytes).
        {"tsql_like('abc', 'a_c')", "1"},
        {"tsql_like('ağc', 'a_c')", "1"},
        {"tsql_like('abc', 'a_')", "0"},
        {"tsql_like('', '_')", "0"},
        {"tsql_like('', '%')", "1"},
        // char/varchar: blanks at the end of the value are ignored, the pattern's count.
        {"tsql_like('abc  ', 'abc')", "1"},
        {"tsql_like('abc', 'abc ')", "0"},
        {"tsql_like('abc ', 'abc ')", "1"},
        {"tsql_like('abc x', 'abc')", "0"},
        // Sets and ranges in collation order: ç lies between c and d.
        {"tsql_like('b', '[a-c]')", "1"},
        {"tsql_like('B', '[a-c]')", "1"},
        {"tsql_like('ç', '[a-d]')", "1"},
        {"tsql_like('ç', '[a-c]')", "0"},
        {"tsql_like('x', '[^a-c]')", "1"},
        {"tsql_like('b', '[^a-c]')", "0"},
        {"tsql_like('k7', 'k[0-9]')", "1"},
        {"tsql_like('-', '[-a]')", "1"},
        // An unclosed [ is an ordinary character.
        {"tsql_like('a[b', 'a[b')", "1"},
        // ESCAPE makes a wildcard literal.
        {"tsql_like('50%', '50!%', '!')", "1"},
        {"tsql_like('500', '50!%', '!')", "0"},
        {"tsql_like('a_b', 'a\\_b', '\\')", "1"},
        {"tsql_like('axb', 'a\\_b', '\\')", "0"},
        // % backtracks across several runs.
        {"tsql_like('abcabd', '%ab_')", "1"},
        {"tsql_like('xaaab', '%a%b')", "1"},
        {"tsql_like('ab', '%a%b%c')", "0"},
        {"tsql_like(NULL, '%')", "NULL"},
    }));

// The compiled pattern is kept per statement: a column of values against one pattern, and a
// pattern that changes from row to row, both match correctly.
TEST(LikeCache, PatternPerRowAndConstantPattern) {
    SqlProbe probe;
    probe.exec("CREATE TABLE t(v TEXT, p TEXT);"
               "INSERT INTO t VALUES ('Işık','ı%'),('ilk','I%'),('çam','ç_m'),('cam','ç_m')");
    EXPECT_EQ(probe.column("SELECT tsql_like(v, 'ı%') FROM t"), "1,0,0,0");
    EXPECT_EQ(probe.column("SELECT tsql_like(v, p) FROM t"), "1,0,1,0");
}

TEST(LikeErrors, EscapeMustBeOneCharacter) {
    SqlProbe probe;
    const Outcome outcome = probe.eval("tsql_like('a', 'a', 'ab')");
    EXPECT_EQ(outcome.errorNumber, 506);
    EXPECT_EQ(outcome.errorMessage,
              "The invalid escape character \"ab\" was specified in a LIKE predicate.");
}

} // namespace
} // namespace tsql::runtime::test
