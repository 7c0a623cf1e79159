// The Session contract: opening instances and databases, session state, clock injection,
// persistence across sessions and schema changes seen by a session's cached statements.
#include "tsql/Session.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
