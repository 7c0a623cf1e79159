// Lexer and parser: how text is cut into tokens and statements, and where errors point.
#include "tsql/Parser.h"
#include "tsql/Lexer.h"
#include "tsql/Session.h"

#include <gtest/gtest.h>

namespace {

using tsql::TokenKind;

// Each case holds the SQL text, the kind its first token must have, and that token's text with the
// quotes, brackets or prefix taken off and doubled quotes turned into one. For example, "[a]]b]"
// gives a]b.
struct TokenCase {
    const char* sql;
    TokenKind kind;
    const char* text;
};

class Tokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, FirstTokenHasKindAndContent) {
    const TokenCase& c = GetParam();
    auto tokens = tsql::tokenize(c.sql);
    // Texts such as "<>" hold a single token, yet two are required, so the list holds one more
    // token after the last token of the text.
    ASSERT_GE(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].kind, c.kind);
    EXPECT_EQ(tokens[0].text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, Tokens,
    ::testing::Values(TokenCase{"[a]]b] x", TokenKind::QuotedIdentifier, "a]b"},
                      TokenCase{"\"quoted name\"", TokenKind::QuotedIdentifier, "quoted name"},
                      TokenCase{"N'İş''te'", TokenKind::NString, "İş'te"},
                      TokenCase{"'it''s'", TokenKind::String, "it's"},
                      TokenCase{"/* a /* nested */ comment */ 12", TokenKind::Integer, "12"},
                      TokenCase{"-- line comment\r\n@@IDENTITY", TokenKind::Variable, "@@IDENTITY"},
                      TokenCase{"1.5e3", TokenKind::Float, "1.5e3"},
                      TokenCase{".5", TokenKind::Decimal, ".5"},
                      TokenCase{"0x1F", TokenKind::Binary, "1F"},
                      TokenCase{"<>", TokenKind::Symbol, "<>"}));

TEST(Lexer, CountsLinesAndColumnsInCharacters) {
    auto tokens = tsql::tokenize("SELECT 'ş'\r\n  , x");
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[2].line, 2);
    EXPECT_EQ(tokens[2].column, 3);
    EXPECT_EQ(tokens[3].column, 5);
}

// The error number and the 1-based line and column the thrown error must report.
struct ErrorCase {
    const char* sql;
    int number;
    int line;
    int column;
};

class ParseErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrors, PointAtTheOffendingText) {
    const ErrorCase& c = GetParam();
    try {
        tsql::parseBatch(c.sql);
        FAIL() << "parsed: " << c.sql;
    } catch (const tsql::Error& error) {
        EXPECT_EQ(error.number(), c.number) << error.what();
        EXPECT_EQ(error.line(), c.line) << error.what();
        EXPECT_EQ(error.column(), c.column) << error.what();
    }
}

// An unclosed string or comment points at where it opens, at columns 8 and 10. Text that ends too
// early points one past its last character: "INSERT INTO T VALUES (1" is 23 characters long, so
// the error is at column 24. A bad length points at its first digit, at column 26.
INSTANTIATE_TEST_SUITE_P(
    Parser, ParseErrors,
    ::testing::Values(ErrorCase{"SELECT FROM T", 102, 1, 8},
                      ErrorCase{"SELECT 1\r\nSELECT (1", 102, 2, 10},
                      ErrorCase{"SELECT 'abc", 105, 1, 8},
                      ErrorCase{"SELECT 1 /* open", 113, 1, 10},
                      ErrorCase{"INSERT INTO T VALUES (1", 102, 1, 24},
                      ErrorCase{"SELECT a FROM t CROSS APPLY f(a)", 50001, 1, 23},
                      ErrorCase{"CREATE TABLE T (A INT, B AS A + 1)", 50001, 1, 24},
                      ErrorCase{"SELECT CAST(1 AS VARCHAR(99999999999))", 102, 1, 26}));

// Each of the three prefixes repeated 100000 times must end in error 191 rather than parse.
TEST(Parser, RefusesTextNestedTooDeeply) {
    for (const char* piece : {"(", "- ", "NOT "}) {
        std::string sql = "SELECT ";
        for (int i = 0; i < 100000; ++i)
            sql += piece;
        try {
            tsql::parseBatch(sql);
            FAIL() << "parsed " << piece;
        } catch (const tsql::Error& error) {
            EXPECT_EQ(error.number(), 191) << piece;
        }
    }
}

// The statements are split only by bare \r characters, with no semicolons. The parser has to end
// EXEC's argument list where SELECT begins.
TEST(Parser, SplitsABatchIntoStatementsWithoutSeparators) {
    auto batch = tsql::parseBatch("DECLARE @ID INT\rEXEC SPREADID2 'RES','KNO', @ID OUTPUT\r"
                                  "SELECT @ID");
    ASSERT_EQ(batch.statements.size(), 3u);
    EXPECT_EQ(batch.statements[0]->kind, tsql::StatementKind::Declare);
    EXPECT_EQ(batch.statements[1]->kind, tsql::StatementKind::Exec);
    EXPECT_EQ(batch.statements[1]->arguments.size(), 3u);
    EXPECT_TRUE(batch.statements[1]->arguments[2].output);
    EXPECT_EQ(batch.statements[2]->kind, tsql::StatementKind::Select);
}

// Everything after AS up to the end of the batch is the body. That gives two SELECTs, and the
// trailing comment adds no statement. The bracketed schema-qualified name keeps "P" as the object.
TEST(Parser, ProcedureBodyRunsToTheEndOfTheBatch) {
    auto batch = tsql::parseBatch(" CREATE  PROCEDURE [dbo].[P]  \r\n@A INT, @B NVARCHAR(5) = "
                                  "'x' OUTPUT\r\nAS\r\nSELECT @A\r\nSELECT @B\r\n/* Ver No:1 */");
    ASSERT_EQ(batch.statements.size(), 1u);
    const auto& procedure = *batch.statements[0];
    EXPECT_EQ(procedure.kind, tsql::StatementKind::CreateProcedure);
    EXPECT_EQ(procedure.target.object, "P");
    ASSERT_EQ(procedure.variables.size(), 2u);
    EXPECT_TRUE(procedure.variables[1].output);
    EXPECT_EQ(procedure.body.size(), 2u);
}

} // namespace
