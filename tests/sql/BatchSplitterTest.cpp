// The batch splitter: which lines separate batches, and that the batches keep their text.

#include "sql/SchemaScripts.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Checks sql::splitBatches in two ways. The table-driven cases give a script and the exact batches
// expected back, covering GO lines in any case, with blanks or CRLF, inside strings, delimited
// identifiers and comments, and with a repeat count. The second test splits every shipped schema
// script. It requires each batch to open with CREATE or ALTER. It also requires at most one view,
// function, procedure or trigger per batch, and that definition must open the batch. codeLines
// drops blank lines and lines starting with "--", so the first code line is what the batch really
// starts with.
struct SplitCase {
    const char* name;
    const char* script;
    QStringList batches;
};

class BatchSplitterTest : public testing::TestWithParam<SplitCase> {};

TEST_P(BatchSplitterTest, SplitsAtGoLinesOnly) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(sql::splitBatches(QString::fromUtf8(c.script)), c.batches);
}

// The separator line itself is dropped, while the newline before it stays with its batch. Batches
// that are empty or only blanks disappear. " GO 3 " repeats the preceding batch three times, but
// "GO 0" is not taken as a separator and stays in the text.
const SplitCase kCases[] = {
    {"NoGo", "SELECT 1", {"SELECT 1"}},
    {"TwoBatches", "SELECT 1\nGO\nSELECT 2\n", {"SELECT 1\n", "SELECT 2\n"}},
    {"AnyCaseBlanksAndCrLf", "SELECT 1\r\n \tgO  \r\nSELECT 2", {"SELECT 1\r\n", "SELECT 2"}},
    {"GoOnTheLastLine", "SELECT 1\nGO", {"SELECT 1\n"}},
    {"GoFirstAndBlankBatchesDropped", "GO\n\n  \nGO\nSELECT 1\nGO\n\n", {"SELECT 1\n"}},
    {"GoInsideString", "SELECT 'a\nGO\nb'\nGO\nSELECT 2", {"SELECT 'a\nGO\nb'\n", "SELECT 2"}},
    {"DoubledQuoteKeepsStringOpen", "SELECT N'it''s\nGO\n'\nGO\n", {"SELECT N'it''s\nGO\n'\n"}},
    {"GoInsideDelimitedIdentifiers",
     "SELECT [a]]\nGO\n], \"b\nGO\n\"\nGO\n",
     {"SELECT [a]]\nGO\n], \"b\nGO\n\"\n"}},
    {"GoInsideBlockComment",
     "/* note\nGO\n*/ SELECT 1\nGO\nSELECT 2",
     {"/* note\nGO\n*/ SELECT 1\n", "SELECT 2"}},
    {"NestedBlockCommentStaysOpen",
     "/* a /* b */\nGO\n*/ SELECT 1\nGO\n",
     {"/* a /* b */\nGO\n*/ SELECT 1\n"}},
    {"QuoteInLineCommentOpensNothing",
     "SELECT 1 -- it's\nGO\nSELECT 2",
     {"SELECT 1 -- it's\n", "SELECT 2"}},
    {"CommentMarkInsideStringIsText",
     "SELECT '/*', '--'\nGO\nSELECT 2",
     {"SELECT '/*', '--'\n", "SELECT 2"}},
    {"GoInLineCommentOrLongerWord",
     "-- GO\nGOTO L\nGO;\nGOX\n  GO SELECT 1\n",
     {"-- GO\nGOTO L\nGO;\nGOX\n  GO SELECT 1\n"}},
    {"GoWithCountRepeatsTheBatch",
     "INSERT INTO T VALUES (1)\n GO 3 \nSELECT 2",
     {"INSERT INTO T VALUES (1)\n", "INSERT INTO T VALUES (1)\n", "INSERT INTO T VALUES (1)\n",
      "SELECT 2"}},
    {"GoWithZeroCountIsText", "SELECT 1\nGO 0\n", {"SELECT 1\nGO 0\n"}},
};

// The generator turns each case's name into the test name, so every name must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BatchSplitterTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                             return std::string(info.param.name);
                         });

// A view, function, procedure or trigger must open its batch and be alone in it; the other
// batches each start with a CREATE or ALTER. This catches a GO forgotten between two
// definitions, or one that cuts a definition in half.
QStringList codeLines(const QString& batch) {
    QStringList code;
    for (const QString& line : batch.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(u"--"))
            code << trimmed;
    }
    return code;
}

TEST(ShippedScripts, EveryBatchOpensWithOneDefinition) {
    // The word boundaries keep "CREATE TABLE" and longer words out. The regex is static, so it
    // compiles once.
    static const QRegularExpression routine(
        QStringLiteral("\\bCREATE\\s+(VIEW|FUNCTION|PROCEDURE|TRIGGER)\\b"));
    const QList<QPair<const char*, QString>> scripts = {
        {"facility", sql::facilitySchema()},
        {"setup", sql::setupSchema()},
        {"spa", sql::spaSchema()},
        {"autolog", sql::autoLogSchema()},
    };
    for (const auto& [name, script] : scripts) {
        SCOPED_TRACE(name);
        const QStringList batches = sql::splitBatches(script);
        ASSERT_FALSE(batches.isEmpty());
        for (const QString& batch : batches) {
            const QStringList code = codeLines(batch);
            ASSERT_FALSE(code.isEmpty()) << batch.toStdString();
            // The head is the first blank-separated word, upper-cased, so "create view v" gives
            // "CREATE".
            const QString head = code.first().section(u' ', 0, 0).toUpper();
            EXPECT_TRUE(head == u"CREATE" || head == u"ALTER") << batch.toStdString();
            // Counts matches anywhere in the batch text, including inside comments and strings.
            const qsizetype routines = batch.count(routine);
            EXPECT_LE(routines, 1) << batch.toStdString();
            if (routines == 1) {
                // The match must start at the first character of the first code line, so a
                // definition preceded by any other statement fails.
                EXPECT_EQ(routine.match(code.first()).capturedStart(), 0) << batch.toStdString();
            }
        }
    }
}

} // namespace
