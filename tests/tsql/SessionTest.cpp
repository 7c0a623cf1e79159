// The Session contract: opening instances and databases, session state, clock injection,
// persistence across sessions and schema changes seen by a session's cached statements.
#include "tsql/Session.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tsql-session-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        options_.folder = folder_.string();
        options_.clock = [] { return sys_days(2024y / March / 5) + 10h; };
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::unique_ptr<tsql::Session> open(const std::string& database) {
        return tsql::Session::open(options_, database);
    }

    static tsql::Value scalar(tsql::Session& session, const std::string& sql) {
        auto results = session.execute(sql);
        EXPECT_FALSE(results.empty());
        EXPECT_TRUE(results.back().hasResultSet);
        EXPECT_EQ(results.back().rows.size(), 1u);
        return results.back().rows.at(0).at(0);
    }

    fs::path folder_;
    tsql::InstanceOptions options_;
};

TEST_F(SessionTest, OpeningAMissingDatabaseFailsWith4060) {
    try {
        open("NOPE");
        FAIL() << "no error";
    } catch (const tsql::Error& error) {
        EXPECT_EQ(error.number(), 4060);
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open database \"NOPE\" requested by the login. The login failed.");
    }
}

TEST_F(SessionTest, CreateDatabaseMakesAFileThatANewSessionOpens) {
    auto master = open("");
    EXPECT_EQ(master->currentDatabase(), "master");
    master->execute("CREATE DATABASE [Facility] COLLATE Turkish_CI_AS");
    EXPECT_TRUE(fs::exists(folder_ / "Facility.sqlite"));
    master->execute("USE Facility\r\nCREATE TABLE T (ID INT IDENTITY(1,1) NOT NULL, A "
                    "NVARCHAR(5) NULL)\r\nINSERT INTO T (A) VALUES ('x')");
    EXPECT_EQ(master->currentDatabase(), "Facility");
    EXPECT_EQ(master->lastIdentity(), std::optional<std::int64_t>(1));
    master.reset();

    auto facility = open("FACILITY");
    EXPECT_EQ(facility->currentDatabase(), "Facility");
    EXPECT_EQ(std::get<std::string>(scalar(*facility, "SELECT A FROM T")), "x");
    EXPECT_FALSE(facility->lastIdentity().has_value());
}

TEST_F(SessionTest, StateFollowsTransactionsAndNoCount) {
    auto session = open("master");
    EXPECT_FALSE(session->inTransaction());
    EXPECT_FALSE(session->noCount());
    session->execute("SET NOCOUNT ON\r\nBEGIN TRANSACTION");
    EXPECT_TRUE(session->noCount());
    EXPECT_TRUE(session->inTransaction());
    session->execute("COMMIT");
    EXPECT_FALSE(session->inTransaction());
}

TEST_F(SessionTest, NoCountSetInsideAProcedureRevertsWhenItReturns) {
    auto session = open("");
    session->execute("CREATE PROCEDURE QUIET AS SET NOCOUNT ON");
    session->execute("EXEC QUIET");
    EXPECT_FALSE(session->noCount());
    session->execute("SET NOCOUNT ON\r\nEXEC QUIET");
    EXPECT_TRUE(session->noCount());
}

TEST_F(SessionTest, ReplacedClockAnswersGetDate) {
    auto session = open("");
    EXPECT_EQ(std::get<std::string>(scalar(*session, "SELECT GETDATE()")),
              "2024-03-05 10:00:00.000");
    session->setClock([] { return sys_days(2025y / January / 2) + 3h + 4min + 5s + 7ms; });
    EXPECT_EQ(std::get<std::string>(scalar(*session, "SELECT GETDATE()")),
              "2025-01-02 03:04:05.007");
}

TEST_F(SessionTest, ResultsArriveInStatementOrderWithCounts) {
    auto session = open("");
    session->execute("CREATE DATABASE D");
    session->execute("USE D\r\nCREATE TABLE T (A INT NULL)");
    std::vector<tsql::StatementResult> seen;
    session->execute("INSERT INTO T VALUES (1), (2)\r\nSELECT A FROM T ORDER BY A\r\nDELETE FROM T",
                     [&seen](tsql::StatementResult&& r) { seen.push_back(std::move(r)); });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].hasResultSet);
    EXPECT_EQ(seen[0].rowsAffected, 2);
    EXPECT_TRUE(seen[1].hasResultSet);
    EXPECT_EQ(seen[1].rows.size(), 2u);
    EXPECT_EQ(seen[1].columns.at(0).typeName, "int");
    EXPECT_EQ(seen[2].rowsAffected, 2);
}

TEST_F(SessionTest, CachedStatementSeesAnotherSessionsSchemaChange) {
    auto first = open("");
    first->execute("CREATE DATABASE D");
    first->execute("USE D\r\nCREATE TABLE T (A INT NULL)\r\nINSERT INTO T VALUES (1)");
    EXPECT_EQ(first->execute("SELECT * FROM T").back().columns.size(), 1u);

    auto second = open("D");
    second->execute("ALTER TABLE T ADD B NVARCHAR(10) NULL");

    auto result = first->execute("SELECT * FROM T").back();
    ASSERT_EQ(result.columns.size(), 2u);
    EXPECT_EQ(result.columns[1].name, "B");
    EXPECT_EQ(result.columns[1].typeName, "nvarchar");
    EXPECT_EQ(result.columns[1].size, 10);
}

//! A schema change rolled back leaves the file's generation where it was: another session's
//! change that brings it to the same number must still be seen.
TEST_F(SessionTest, ChangeAfterARolledBackChangeIsSeen) {
    auto first = open("");
    first->execute("CREATE DATABASE D");
    first->execute("USE D\r\nCREATE TABLE T (A INT NULL)\r\nINSERT INTO T VALUES (1)");
    first->execute("BEGIN TRANSACTION\r\nALTER TABLE T ADD B INT NULL\r\nROLLBACK");
    EXPECT_EQ(first->execute("SELECT * FROM T").back().columns.size(), 1u);

    auto second = open("D");
    second->execute("ALTER TABLE T ADD C NVARCHAR(5) NULL");

    auto result = first->execute("SELECT * FROM T").back();
    ASSERT_EQ(result.columns.size(), 2u);
    EXPECT_EQ(result.columns[1].name, "C");
}

TEST_F(SessionTest, ViewReplacedByAnotherSessionIsSeenByACachedStatement) {
    auto first = open("");
    first->execute("CREATE DATABASE D");
    first->execute("USE D\r\nCREATE TABLE T (A INT NULL, B INT NULL)\r\nINSERT INTO T VALUES (1, "
                   "2)\r\nCREATE VIEW V AS SELECT A FROM T");
    EXPECT_EQ(std::get<std::int64_t>(scalar(*first, "SELECT * FROM V")), 1);

    auto second = open("D");
    second->execute("DROP VIEW V");
    second->execute("CREATE VIEW V AS SELECT B FROM T");

    auto result = first->execute("SELECT * FROM V").back();
    ASSERT_EQ(result.columns.size(), 1u);
    EXPECT_EQ(result.columns[0].name, "B");
    EXPECT_EQ(std::get<std::int64_t>(result.rows.at(0).at(0)), 2);
}

//! A procedure replaced by another session whose body starts with values kept in variables
//! (no file read yet): the cached body must not decide a row it returns or writes.
TEST_F(SessionTest, ProcedureReplacedByAnotherSessionIsSeenPastItsVariableOnlyStatements) {
    auto first = open("");
    first->execute("CREATE DATABASE D");
    auto body = [](const std::string& text) {
        return "CREATE PROCEDURE P @A INT AS\r\nBEGIN\r\n  DECLARE @B INT\r\n  SET @B = @A * 2\r\n"
               "  IF @B > 1\r\n  BEGIN\r\n    INSERT INTO T VALUES ('" +
               text + "')\r\n    SELECT '" + text + "' AS R\r\n  END\r\nEND";
    };
    first->execute("USE D\r\nCREATE TABLE T (A NVARCHAR(5) NULL)");
    first->execute(body("old"));
    EXPECT_EQ(std::get<std::string>(scalar(*first, "EXEC P 1")), "old");

    auto second = open("D");
    second->execute("DROP PROCEDURE P");
    second->execute(body("new"));

    EXPECT_EQ(std::get<std::string>(scalar(*first, "EXEC P 1")), "new");
    auto rows = first->execute("SELECT A FROM T ORDER BY A").back().rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(rows[0][0]), "new");
    EXPECT_EQ(std::get<std::string>(rows[1][0]), "old");
}

//! A table whose identity column leads its primary key keeps no counter write per row: a new
//! session must still never hand out a value that a deleted row, a failed insert inside a
//! transaction or a dropped key has used.
TEST_F(SessionTest, IdentityValuesOnceUsedAreNotHandedOutAgainByANewSession) {
    auto setup = open("");
    setup->execute("CREATE DATABASE D");
    setup->execute("USE D\r\n"
                   "CREATE TABLE UP (ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, A NVARCHAR(5) NOT "
                   "NULL)\r\n"
                   "CREATE TABLE DOWN (ID INT IDENTITY(10,-1) NOT NULL PRIMARY KEY, A "
                   "NVARCHAR(5) NULL)\r\n"
                   "CREATE TABLE KEYED (ID INT IDENTITY(1,1) NOT NULL, A NVARCHAR(5) NULL, "
                   "CONSTRAINT PK_KEYED PRIMARY KEY (ID))\r\n"
                   "INSERT INTO UP (A) VALUES ('a'), ('b'), ('c')\r\n"
                   "INSERT INTO DOWN (A) VALUES ('a'), ('b')\r\n"
                   "INSERT INTO KEYED (A) VALUES ('a'), ('b'), ('c')\r\n"
                   "DELETE FROM UP WHERE ID = 3\r\n"
                   "DELETE FROM DOWN WHERE ID = 9\r\n"
                   "DROP INDEX KEYED.PK_KEYED");
    auto next = [this](const std::string& insert) {
        auto session = open("D");
        return std::get<std::int64_t>(scalar(*session, insert + "\r\nSELECT @@IDENTITY"));
    };
    EXPECT_EQ(next("INSERT INTO UP (A) VALUES ('d')"), 4);
    EXPECT_EQ(next("INSERT INTO DOWN (A) VALUES ('c')"), 8);
    EXPECT_EQ(next("INSERT INTO KEYED (A) VALUES ('d')"), 4);

    setup->execute("DELETE FROM UP");
    EXPECT_EQ(next("INSERT INTO UP (A) VALUES ('e')"), 5);

    // the second row's NULL fails the statement after values 6 and 7 were handed out
    EXPECT_THROW(setup->execute("BEGIN TRANSACTION\r\nINSERT INTO UP (A) VALUES ('f'), "
                                "(NULL)"),
                 tsql::Error);
    setup->execute("COMMIT");
    EXPECT_EQ(next("INSERT INTO UP (A) VALUES ('g')"), 8);
}

//! A database file written before sys.index_columns and the default texts existed: its
//! catalog is brought up to date when a session opens it.
TEST_F(SessionTest, OlderCatalogIsUpgradedOnOpen) {
    {
        auto session = open("");
        session->execute("CREATE DATABASE D");
        session->execute("USE D\r\nCREATE TABLE T (ID INT NOT NULL PRIMARY KEY, N INT NULL "
                         "DEFAULT 0)");
    }
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open((folder_ / "D.sqlite").string().c_str(), &file), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(file,
                          "DROP VIEW _tsql_sys_index_columns; DROP VIEW "
                          "_tsql_information_schema_columns; ALTER TABLE _tsql_columns DROP "
                          "COLUMN default_text",
                          nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(file);

    auto session = open("D");
    auto key = session
                   ->execute("SELECT c.name FROM sys.index_columns ic JOIN sys.columns c ON "
                             "c.object_id = ic.object_id AND c.column_id = ic.column_id")
                   .back();
    ASSERT_EQ(key.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(key.rows[0][0]), "ID");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        scalar(*session, "SELECT COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                         "COLUMN_NAME = 'N'")))
        << "a default written before its text was kept has no text";
    session->execute("ALTER TABLE T ADD M INT NULL DEFAULT 7");
    EXPECT_EQ(std::get<std::string>(scalar(*session, "SELECT COLUMN_DEFAULT FROM "
                                                     "INFORMATION_SCHEMA.COLUMNS WHERE "
                                                     "COLUMN_NAME = 'M'")),
              "((7))");
}

TEST_F(SessionTest, StoredProcedureSurvivesReopening) {
    {
        auto session = open("");
        session->execute("CREATE DATABASE D");
        session->execute("USE D");
        session->execute("CREATE PROCEDURE DOUBLE_IT @X INT, @Y INT OUTPUT AS SET @Y = @X * 2");
    }
    auto session = open("D");
    auto value = scalar(*session, "DECLARE @R INT\r\nEXEC DOUBLE_IT 21, @R OUTPUT\r\nSELECT @R");
    EXPECT_EQ(std::get<std::int64_t>(value), 42);
}

//! Two sessions write to one database at once while one of them keeps changing the schema:
//! every statement takes effect exactly once (a batch that finds the schema changed starts
//! again before it has had any effect), and neither identity values nor NEWID() values are
//! handed out twice.
TEST_F(SessionTest, TwoSessionsWritingAtOnceWithSchemaChangesApplyEachStatementOnce) {
    {
        auto setup = open("");
        setup->execute("CREATE DATABASE D");
        setup->execute("USE D\r\nCREATE TABLE C (N INT NOT NULL)\r\nINSERT INTO C VALUES (0)\r\n"
                       "CREATE TABLE L (ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, W "
                       "VARCHAR(1) NULL, G UNIQUEIDENTIFIER NULL)");
    }
    constexpr int rounds = 600;
    auto writer = [this](const char* who, bool changesSchema, std::string* failure) {
        try {
            auto session = open("D");
            for (int i = 0; i < rounds; ++i) {
                session->execute("UPDATE C SET N = N + 1");
                session->execute(std::string("INSERT INTO L (W, G) VALUES ('") + who +
                                 "', NEWID())");
                if (changesSchema && i % 10 == 0) {
                    session->execute("CREATE PROCEDURE P_" + std::to_string(i) + " AS SELECT 1");
                    session->execute("DROP PROCEDURE P_" + std::to_string(i));
                }
            }
        } catch (const std::exception& error) {
            *failure = error.what();
        }
    };
    std::string failureA, failureB;
    std::thread a(writer, "a", false, &failureA), b(writer, "b", true, &failureB);
    a.join();
    b.join();
    EXPECT_EQ(failureA, "");
    EXPECT_EQ(failureB, "");
    auto check = open("D");
    EXPECT_EQ(std::get<std::int64_t>(scalar(*check, "SELECT N FROM C")), 2 * rounds);
    EXPECT_EQ(std::get<std::int64_t>(scalar(*check, "SELECT COUNT(*) FROM L WHERE W = 'a'")),
              rounds);
    EXPECT_EQ(std::get<std::int64_t>(scalar(*check, "SELECT COUNT(*) FROM L WHERE W = 'b'")),
              rounds);
    EXPECT_EQ(std::get<std::int64_t>(scalar(*check, "SELECT COUNT(DISTINCT ID) FROM L")),
              2 * rounds);
    EXPECT_EQ(std::get<std::int64_t>(scalar(*check, "SELECT COUNT(DISTINCT G) FROM L")),
              2 * rounds);
}

//! A text seen for the first time runs from an entry kept for one batch only: a batch of the
//! same layout started from a result callback, while the first still runs, must not take it.
TEST_F(SessionTest, BatchRunFromAResultCallbackLeavesTheRunningBatchItsLiterals) {
    auto session = open("");
    std::vector<std::string> seen;
    std::function<void(tsql::StatementResult &&)> collect = [&](tsql::StatementResult&& r) {
        seen.push_back(std::get<std::string>(r.rows.at(0).at(0)));
        if (seen.size() == 1)
            session->execute("SELECT 'p' AS A\r\nSELECT 'q' AS B", collect);
    };
    session->execute("SELECT 'x' AS A\r\nSELECT 'y' AS B", collect);
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "p", "q", "y"}));
}

//! A bulk load sends many long texts of one-off shapes; the session lets go of their parses
//! and statements as they pile up, and what it keeps (a stored function, a repeated query)
//! goes on answering between them.
TEST_F(SessionTest, BulkLoadOfLongOneOffBatchesKeepsEveryRowAndTheRepeatedQueries) {
    options_.cacheLimits = {100, 20'000};
    auto session = open("");
    session->execute("CREATE DATABASE D");
    session->execute("USE D\r\nCREATE TABLE T (ID INT NOT NULL PRIMARY KEY, AD NVARCHAR(40) "
                     "NULL)");
    session->execute("CREATE FUNCTION dbo.SAY() RETURNS INT AS BEGIN DECLARE @N INT SELECT @N = "
                     "COUNT(*) FROM T RETURN @N END");
    const int batches = 500, rowsPerBatch = 60;
    long long expectedSum = 0;
    for (int b = 0; b < batches; ++b) {
        std::string sql = "INSERT INTO T (ID, AD) VALUES ";
        for (int r = 0; r < rowsPerBatch; ++r) {
            int id = b * rowsPerBatch + r + 1;
            expectedSum += id;
            // the lengths of the first two names make every text a shape of its own
            const int length = r == 0 ? b % 30 : r == 1 ? b / 30 : r % 30;
            sql += (r ? ", (" : "(") + std::to_string(id) + ", N'" +
                   std::string(static_cast<size_t>(1 + length), 'x') + "')";
        }
        session->execute(sql);
        ASSERT_EQ(std::get<std::int64_t>(scalar(*session, "SELECT dbo.SAY()")),
                  static_cast<std::int64_t>((b + 1) * rowsPerBatch));
    }
    EXPECT_EQ(std::get<std::int64_t>(scalar(*session, "SELECT SUM(CAST(ID AS BIGINT)) FROM T")),
              expectedSum);
    EXPECT_EQ(std::get<std::int64_t>(scalar(*session, "SELECT COUNT(*) FROM T WHERE LEN(AD) = "
                                                      "0")),
              0);
    EXPECT_GT(session->cacheStatistics().parseEvictions, 0u);
}

//! Texts of one layout whose literals cannot be parameters (a folded sign) are parsed one by
//! one, each parse replacing the last; however many come and go, every text runs its own
//! statement, never a statement kept for an earlier parse.
TEST_F(SessionTest, ManyTextsOfOneLayoutWithFixedLiteralsEachRunTheirOwnStatement) {
    options_.cacheLimits = {100, 20'000};
    auto session = open("");
    session->execute("CREATE DATABASE D");
    session->execute("USE D\r\nCREATE TABLE T (ID INT NOT NULL PRIMARY KEY, V INT NULL)");
    const int texts = 4500;
    for (int i = 0; i < texts; ++i)
        session->execute("INSERT INTO T (ID, V) VALUES (" + std::to_string(10000 + i) + ", -" +
                         std::to_string(20000 + i) + ")");
    EXPECT_EQ(std::get<std::int64_t>(scalar(*session, "SELECT COUNT(*) FROM T")), texts);
    EXPECT_EQ(std::get<std::int64_t>(scalar(*session, "SELECT COUNT(*) FROM T WHERE V <> -(ID + "
                                                      "10000)")),
              0);
    EXPECT_GT(session->cacheStatistics().parseEvictions, 0u);
}

//! A parse owns the statements prepared from its nodes. Texts of one layout whose TOP count is
//! part of the text replace each other's parse, and small cache limits let parses go all the
//! time, so new parses come to lie where freed ones lay: each text must still run its own
//! statement, never one prepared for a parse that lay there before.
TEST_F(SessionTest, ReplacedOrEvictedParseNeverRunsAnotherTextsStatements) {
    options_.cacheLimits = {4, 400};
    auto session = open("");
    session->execute("CREATE DATABASE D");
    session->execute("USE D\r\nCREATE TABLE T (ID INT NOT NULL PRIMARY KEY)");
    for (int id = 1; id <= 9; ++id)
        session->execute("INSERT INTO T (ID) VALUES (" + std::to_string(id) + ")");
    for (int round = 0; round < 40; ++round) {
        for (int top = 1; top <= 9; ++top) {
            const std::string count = std::to_string(top);
            auto rows =
                session->execute("SELECT TOP " + count + " ID FROM T ORDER BY ID").back().rows;
            ASSERT_EQ(rows.size(), static_cast<size_t>(top)) << "round " << round;
            ASSERT_EQ(std::get<std::int64_t>(rows.back().at(0)), top) << "round " << round;
            // a shape of its own (one more token per round) in between
            std::string other = "SELECT ID FROM T WHERE ID = " + count;
            for (int i = 0; i < round % 5; ++i)
                other += " AND 1 = 1";
            ASSERT_EQ(std::get<std::int64_t>(scalar(*session, other)), top) << other;
        }
    }
    tsql::CacheStatistics statistics = session->cacheStatistics();
    EXPECT_GT(statistics.textEvictions, 0u);
    EXPECT_GT(statistics.parseEvictions, 0u);
    EXPECT_LE(statistics.parses, 2 * options_.cacheLimits.entries + 2);
}

//! A text composed with a new value is kept from its second time on, also among a thousand
//! others coming round in turn (the texts of a facility's cards): on the third round every
//! text is found kept, and one-off texts in between keep nothing.
TEST_F(SessionTest, TextsComingBackAmongAThousandOthersAreKeptOnTheirSecondTime) {
    auto session = open("");
    const auto text = [](int card) { return "SELECT '" + std::to_string(5000000 + card) + "'"; };
    for (int round = 0; round < 2; ++round)
        for (int card = 0; card < 1000; ++card)
            session->execute(text(card));
    const std::size_t kept = session->cacheStatistics().texts;
    EXPECT_GE(kept, 950u);
    for (int card = 0; card < 1000; ++card)
        session->execute("SELECT " + std::to_string(card) + " + 1");
    EXPECT_EQ(session->cacheStatistics().texts, kept);
    for (int card = 0; card < 1000; ++card)
        EXPECT_EQ(std::get<std::string>(scalar(*session, text(card))),
                  std::to_string(5000000 + card));
    EXPECT_EQ(session->cacheStatistics().texts, kept);
}

//! The caches are let go of between batches only: a batch run from a result callback while
//! they are past their limits leaves the running batch its parse and literals.
TEST_F(SessionTest, BatchRunFromAResultCallbackPastTheLimitsLeavesTheRunningBatchItsParse) {
    options_.cacheLimits = {0, 0};
    auto session = open("");
    std::vector<std::string> seen;
    std::function<void(tsql::StatementResult &&)> collect = [&](tsql::StatementResult&& r) {
        seen.push_back(std::get<std::string>(r.rows.at(0).at(0)));
        if (seen.size() < 4)
            session->execute("SELECT 'n" + std::to_string(seen.size()) + "' AS C", collect);
    };
    session->execute("SELECT 'x' AS A\r\nSELECT 'y' AS B", collect);
    session->execute("SELECT 'z' AS A", collect);
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "n1", "n2", "n3", "y", "z"}));
    EXPECT_GT(session->cacheStatistics().parseEvictions, 0u);
}

//! Batches that differ only in literal values share one parse and translation; each must
//! still answer for its own values.
struct SameShape {
    const char* sql;
    const char* expected; //!< first cell of the last result set, or "error N"
};

class LiteralSlots : public SessionTest,
                     public ::testing::WithParamInterface<std::vector<SameShape>> {};

std::string firstCell(tsql::Session& session, const std::string& sql) {
    try {
        auto results = session.execute(sql);
        for (auto it = results.rbegin(); it != results.rend(); ++it) {
            if (!it->hasResultSet)
                continue;
            if (it->rows.empty())
                return "no row";
            const tsql::Value& value = it->rows[0][0];
            if (auto i = std::get_if<std::int64_t>(&value))
                return std::to_string(*i);
            if (auto s = std::get_if<std::string>(&value))
                return *s;
            if (auto d = std::get_if<double>(&value))
                return std::to_string(*d);
            return "NULL";
        }
        return "no result";
    } catch (const tsql::Error& error) {
        return "error " + std::to_string(error.number());
    }
}

TEST_P(LiteralSlots, EachTextAnswersForItsOwnValues) {
    auto session = open("");
    session->execute("CREATE DATABASE D");
    session->execute("USE D\r\nCREATE TABLE T (ID INT NOT NULL, K VARCHAR(4) NULL, D DATETIME "
                     "NULL, S VARCHAR(3) NULL)\r\nINSERT INTO T VALUES (1, '0001', "
                     "'2024-03-05', 'a'), (2, '0002', '2024-03-06', 'b')");
    for (const SameShape& c : GetParam())
        EXPECT_EQ(firstCell(*session, c.sql), c.expected) << c.sql;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, LiteralSlots,
    ::testing::Values(
        std::vector<SameShape>{{"SELECT ID FROM T WHERE K = '0001'", "1"},
                               {"SELECT ID FROM T WHERE K = '0002'", "2"},
                               {"SELECT ID FROM T WHERE K = '0003'", "no row"},
                               {"SELECT ID FROM T WHERE K = '0001'", "1"}},
        std::vector<SameShape>{{"SELECT COUNT(*) FROM (SELECT TOP 1 ID FROM T) X", "1"},
                               {"SELECT COUNT(*) FROM (SELECT TOP 2 ID FROM T) X", "2"}},
        std::vector<SameShape>{{"SELECT K, ID FROM T ORDER BY 1 DESC", "0002"},
                               {"SELECT K, ID FROM T ORDER BY 2 ASC", "0001"}},
        std::vector<SameShape>{{"SELECT ISNULL(OBJECT_ID('T'), 0)", "1"},
                               {"SELECT ISNULL(OBJECT_ID('U'), 0)", "0"}},
        std::vector<SameShape>{{"SELECT -5 + ID FROM T WHERE ID = 1", "-4"},
                               {"SELECT -6 + ID FROM T WHERE ID = 1", "-5"}},
        std::vector<SameShape>{{"SELECT CAST('abcdef' AS VARCHAR(2))", "ab"},
                               {"SELECT CAST('abcdef' AS VARCHAR(3))", "abc"}},
        std::vector<SameShape>{{"SELECT ID FROM T WHERE D = '2024-03-05'", "1"},
                               {"SELECT ID FROM T WHERE D = '2024-03-06'", "2"},
                               {"SELECT ID FROM T WHERE D = '2024-13-06'", "error 242"}},
        std::vector<SameShape>{{"SELECT ID FROM T WHERE ID = '2'", "2"},
                               {"SELECT ID FROM T WHERE ID = 'x'", "error 245"}},
        std::vector<SameShape>{
            {"UPDATE T SET S = 'ab' WHERE ID = 1\r\nSELECT S FROM T WHERE ID = 1", "ab"},
            {"UPDATE T SET S = 'abcd' WHERE ID = 1\r\nSELECT S FROM T WHERE ID = 1", "error 8152"},
            {"UPDATE T SET S = 'xy' WHERE ID = 1\r\nSELECT S FROM T WHERE ID = 1", "xy"}},
        std::vector<SameShape>{{"SELECT 2147483647 + 1", "error 8115"},
                               {"SELECT 2147483646 + 1", "2147483647"},
                               {"SELECT 9147483646 + 1", "9147483647"}},
        std::vector<SameShape>{
            {"DECLARE @A INT = 3\r\nIF @A > 2 SELECT 'big' ELSE SELECT 'small'", "big"},
            {"DECLARE @A INT = 1\r\nIF @A > 2 SELECT 'big' ELSE SELECT 'small'", "small"}}));

//! A session's cached translations, routines and functions against another session's
//! change: the batch answers from the new definitions, and its statements run once.
struct ForeignChange {
    const char* name;
    const char* change;   //!< run by the other session, one statement per batch, '\n' apart
    const char* batch;    //!< run by the first session before and after the change
    const char* expected; //!< first cell of the batch's last result after the change
};

class ForeignChanges : public SessionTest, public ::testing::WithParamInterface<ForeignChange> {};

TEST_P(ForeignChanges, AreSeenByTheNextBatch) {
    const ForeignChange& c = GetParam();
    auto first = open("");
    first->execute("CREATE DATABASE D");
    first->execute("USE D\r\nCREATE TABLE T (A INT NULL, B INT NULL)\r\nINSERT INTO T VALUES (1, "
                   "2)\r\nCREATE TABLE L (X VARCHAR(5) NULL)");
    first->execute("CREATE PROCEDURE R AS SELECT 'old'");
    first->execute("CREATE PROCEDURE W AS INSERT INTO L VALUES ('old')");
    first->execute("CREATE FUNCTION F() RETURNS INT AS BEGIN RETURN 1 END");
    firstCell(*first, c.batch);

    auto second = open("D");
    std::string change = c.change;
    for (size_t start = 0; start < change.size();) {
        size_t end = change.find('\n', start);
        end = end == std::string::npos ? change.size() : end;
        second->execute(change.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(firstCell(*first, c.batch), c.expected) << c.batch;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ForeignChanges,
    ::testing::Values(
        ForeignChange{"ProcedureThatReads", "DROP PROCEDURE R\nCREATE PROCEDURE R AS SELECT 'new'",
                      "EXEC R", "new"},
        ForeignChange{"ProcedureThatWritesRunsOnce",
                      "DROP PROCEDURE W\nCREATE PROCEDURE W AS INSERT INTO L VALUES ('new')",
                      "EXEC W\r\nSELECT CAST(COUNT(*) AS VARCHAR(5)) + '/' + CAST(SUM(CASE WHEN "
                      "X = 'new' THEN 1 ELSE 0 END) AS VARCHAR(5)) FROM L",
                      "2/1"},
        ForeignChange{"FunctionCalledByASelect",
                      "DROP FUNCTION F\nCREATE FUNCTION F() RETURNS INT AS BEGIN RETURN 2 END",
                      "SELECT dbo.F() + A FROM T", "3"},
        ForeignChange{"ReadBeforeAWriteRunsOnce", "ALTER TABLE L ADD Y INT NULL",
                      "SELECT COUNT(*) FROM L\r\nINSERT INTO L (X) VALUES ('r')\r\nSELECT "
                      "COUNT(*) FROM L",
                      "2"},
        ForeignChange{"UpdateFirstRunsOnce", "ALTER TABLE T ADD C INT NULL DEFAULT 7",
                      "UPDATE T SET A = A + 1\r\nSELECT C + A FROM T", "10"},
        ForeignChange{"DroppedColumn", "ALTER TABLE T DROP COLUMN B", "SELECT B FROM T",
                      "error 207"},
        ForeignChange{"ColumnAddedBehindASelectStar", "ALTER TABLE T ADD C INT NULL DEFAULT 7",
                      "SELECT * FROM T\r\nSELECT C FROM T", "7"}),
    [](const ::testing::TestParamInfo<ForeignChange>& info) { return info.param.name; });

} // namespace
