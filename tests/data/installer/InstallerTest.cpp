/*
 * Checks that InstallFunction, InstallProcedure and InstallView send the expected DROP and CREATE
 * texts to an EmbeddedFacility database, record a version mark in CONFIG, and on a later start
 * only read the marks when the current version is already there. Checks that EnsureTable and
 * EnsureColumn create missing tables, key constraints and columns behind existence guards. The
 * fixture sets the program code, the Turkish default locale and the user that every call reads. It
 * reads back marks, recorded statements and shown UI entries, and restart() clears the parameter
 * cache so the next call reads from the database again. Parameterised cases cover how the loud
 * flag and the installation-mode station parameter decide whether a failing create throws Abort,
 * shows an error and leaves its mark at "0". The last cases cover the desktop-file mode and names
 * that are refused before any SQL is sent.
 */
#include "data/Installer.h"
#include "EmbeddedFacility.h"
#include "data/Abort.h"
#include "data/Globals.h"
#include "data/ParamStore.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// The separator put between the CREATE head, the body and the trailer; the expected texts are
// built from it, so a plain "\n" would not match.
const QString kCrLf = QStringLiteral("\r\n");
// The trailer for user ADMIN at the fixture's pinned time, in the Turkish regional format.
const QString kAtPinnedTime = QStringLiteral("ADMIN at 17.05.2024 14:00:00 */");

// The body returns its argument plus `answer`, and functionAnswer calls it with 1, so
// functionBody(6) answers 7 and functionBody(8) answers 9; the answer tells which version the
// database holds.
QString functionBody(int answer) {
    return QStringLiteral("(@A INT) RETURNS INT AS BEGIN RETURN @A + %1 END").arg(answer);
}

class InstallerTest : public ::testing::Test {
protected:
    // Sets the global state each installer call reads: the program code used as PROGNAME in the
    // mark queries, the Turkish locale that formats the trailer's date as dd.MM.yyyy, and the user
    // whose name the trailer carries.
    InstallerTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        FSDM->User = QStringLiteral("ADMIN");
    }
    // Only the locale is reset, so later tests in the same process do not inherit Turkish
    // formatting; ProgramCode and FSDM->User stay as set.
    ~InstallerTest() override { QLocale::setDefault(QLocale::c()); }

    QString mark(const QString& section, const QString& key) {
        const db::Result rows = facility.query(
            QStringLiteral("SELECT VALUESTR FROM CONFIG WHERE PROGNAME='TURNIKE' AND "
                           "SECTIONSTR=N'%1' AND KEYNAME=N'%2'")
                .arg(section, key));
        return rows.rowCount() == 0 ? QStringLiteral("<none>") : rows.value(0, 0).toString();
    }
    // A version mark's key is the name, a space, the version and " Olusturuldu", e.g.
    // "FN_INSTALL_TEST 6 Olusturuldu", in section Guncelleme.
    QString versionMark(const QString& name, const QString& version) {
        return mark(QStringLiteral("Guncelleme"), name + ' ' + version + " Olusturuldu");
    }
    // Runs dbo.<name>(1), so the result is 1 plus the number the installed body was built with.
    int functionAnswer(const QString& name) {
        return facility.query(QStringLiteral("SELECT DBO.%1(1) AS A").arg(name))
            .value(0, 0)
            .toInt();
    }
    //! Statements sent since `from`.
    QStringList sentSince(qsizetype from) const { return facility.statements.mid(from); }
    // QStringList::filter matches substrings, so this returns every statement containing `text`
    // anywhere, in the order sent.
    QStringList sentContaining(const QString& text) const {
        return facility.statements.filter(text);
    }
    // The station parameter written here is what the failure cases use to switch the installation
    // mode; "1" is loud and "0" is quiet.
    void setInstallationModeLoud(bool loud) {
        WriteStationParam(QStringLiteral("Database Islemleri"),
                          QStringLiteral("Teknik Hata Mesajlarini Uyar"),
                          loud ? QStringLiteral("1") : QStringLiteral("0"));
    }
    //! A later start of the service: the parameters are read from the database again.
    void restart() { ParamCacheClear(); }
    // Only entries of kind "Error" count; the wait window's progress entries are left out.
    QStringList shownErrors() const {
        QStringList errors;
        for (const auto& shown : facility.ui.shown())
            if (shown.what == QLatin1String("Error"))
                errors << shown.text;
        return errors;
    }

    // A fresh facility for each test: `statements` records every SQL text sent, and `ui` records
    // what was shown.
    EmbeddedFacility facility;
};

TEST_F(InstallerTest, FunctionIsDroppedAndCreatedWithItsTrailerThenMarked) {
    InstallFunction(QStringLiteral("6"), QStringLiteral("FN_INSTALL_TEST"), functionBody(6));

    // The drop is guarded by a SYSOBJECTS count, so it runs only when the function exists; "\r"
    // separates the guard from the DROP.
    EXPECT_EQ(sentContaining(QStringLiteral("DROP FUNCTION")),
              QStringList{QStringLiteral(" IF (SELECT COUNT(*) FROM SYSOBJECTS WHERE "
                                         "name='FN_INSTALL_TEST')=1 \r DROP FUNCTION "
                                         "FN_INSTALL_TEST")});
    // The head ends with two spaces after the name, then CRLF, the body, two CRLFs and a comment
    // trailer holding the version and who created it.
    EXPECT_EQ(sentContaining(QStringLiteral("CREATE FUNCTION")),
              QStringList{QStringLiteral(" CREATE FUNCTION FN_INSTALL_TEST  ") + kCrLf +
                          functionBody(6) + kCrLf + kCrLf + "/* Ver No:6  Created by " +
                          kAtPinnedTime});
    // 1 + 6 = 7 shows the created body is the one the database runs.
    EXPECT_EQ(functionAnswer(QStringLiteral("FN_INSTALL_TEST")), 7);
    // A mark of "1" is what later starts read as "this version is installed".
    EXPECT_EQ(versionMark(QStringLiteral("FN_INSTALL_TEST"), QStringLiteral("6")),
              QStringLiteral("1"));

    // The progress text was shown at some point during the call, while the check after it shows
    // the window is closed at the end.
    bool progressShown = false;
    for (const auto& shown : facility.ui.shown())
        progressShown |= shown.what == QLatin1String("Progress") &&
                         shown.text == QLatin1String("FN_INSTALL_TEST is being created...");
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(facility.ui.progressText().isNull()) << "a function install closes the window";
}

TEST_F(InstallerTest, SecondStartWithTheSameVersionOnlyReadsTheMarks) {
    InstallFunction(QStringLiteral("6"), QStringLiteral("FN_INSTALL_TEST"), functionBody(6));
    InstallProcedure(QStringLiteral("4"), QStringLiteral("SP_INSTALL_TEST"),
                     QStringLiteral("AS SELECT 1 AS A"));
    InstallView(QStringLiteral("2"), QStringLiteral("VW_INSTALL_TEST"),
                QStringLiteral("SELECT 1 AS A"));
    // Without this the second round would answer from the cached parameters and send no mark
    // queries at all.
    restart();

    // Counting from here keeps the first round's statements out of what is checked.
    const qsizetype before = facility.statements.size();
    InstallFunction(QStringLiteral("6"), QStringLiteral("FN_INSTALL_TEST"), functionBody(6));
    InstallProcedure(QStringLiteral("4"), QStringLiteral("SP_INSTALL_TEST"),
                     QStringLiteral("AS SELECT 1 AS A"));
    InstallView(QStringLiteral("2"), QStringLiteral("VW_INSTALL_TEST"),
                QStringLiteral("SELECT 1 AS A"));
    const QStringList sent = sentSince(before);
    // Per object: its mark, then which of its versions was marked last.
    ASSERT_EQ(sent.size(), 6) << sent.join('\n').toStdString();
    const QString keys[] = {"FN_INSTALL_TEST 6 Olusturuldu", "SP_INSTALL_TEST 4 Olusturuldu",
                            "VW_INSTALL_TEST 2 Olusturuldu"};
    // Each underscore is bracketed so LIKE matches it literally rather than as any single
    // character, and % stands for any version.
    const QString marks[] = {"'FN[_]INSTALL[_]TEST % Olusturuldu'",
                             "'SP[_]INSTALL[_]TEST % Olusturuldu'",
                             "'VW[_]INSTALL[_]TEST % Olusturuldu'"};
    for (int i = 0; i < 3; ++i) {
        for (const QString& sql : {sent[2 * i], sent[2 * i + 1]}) {
            EXPECT_TRUE(sql.startsWith(QLatin1String("SELECT"))) << sql.toStdString();
            EXPECT_TRUE(sql.contains(QStringLiteral("CONFIG"))) << sql.toStdString();
        }
        EXPECT_TRUE(sent[2 * i].contains(keys[i])) << sent[2 * i].toStdString();
        // The second query takes the newest mark (highest CONFIGID) of the object whose value is
        // not "0"; a NULL value counts as not "0" through ISNULL.
        EXPECT_EQ(sent[2 * i + 1], "SELECT TOP 1 KEYNAME FROM CONFIG WHERE PROGNAME='TURNIKE' AND "
                                   "SECTIONSTR='Guncelleme' AND KEYNAME LIKE " +
                                       marks[i] +
                                       " AND ISNULL(VALUESTR,'')<>'0' ORDER BY CONFIGID DESC");
    }
}

TEST_F(InstallerTest, ANewVersionReplacesTheOldAndTheOldReplacesItAgainWhenAskedFor) {
    const QString name = QStringLiteral("FN_INSTALL_TEST");
    InstallFunction(QStringLiteral("6"), name, functionBody(6));
    // Version 8 replaces version 6: 1 + 8 = 9.
    InstallFunction(QStringLiteral("8"), name, functionBody(8));
    EXPECT_EQ(functionAnswer(name), 9);
    EXPECT_EQ(versionMark(name, QStringLiteral("8")), QStringLiteral("1"));

    // Back to version 6, whose mark was written before: the database holds version 8.
    restart();
    // Version 6 has its mark, but the newest mark not equal to "0" belongs to version 8, so
    // version 6 is created again.
    InstallFunction(QStringLiteral("6"), name, functionBody(6));
    EXPECT_EQ(functionAnswer(name), 7);
    // Three creates in all: version 6, version 8, then version 6 again.
    EXPECT_EQ(sentContaining(QStringLiteral("CREATE FUNCTION")).size(), 3);
    // The marks keep their form for the other programs that read them.
    EXPECT_EQ(versionMark(name, QStringLiteral("6")), QStringLiteral("1"));
    // Both marks stay "1"; which one is newest, not its value, tells which version is current.
    EXPECT_EQ(versionMark(name, QStringLiteral("8")), QStringLiteral("1"));

    // And once it is the one installed, starting again leaves it.
    restart();
    const qsizetype before = facility.statements.size();
    // Nothing is created or dropped, so after the reinstall the marks name version 6 as the
    // current one.
    InstallFunction(QStringLiteral("6"), name, functionBody(6));
    for (const QString& sql : sentSince(before)) {
        EXPECT_FALSE(sql.contains(QStringLiteral("CREATE"))) << sql.toStdString();
        EXPECT_FALSE(sql.contains(QStringLiteral("DROP"))) << sql.toStdString();
    }
    EXPECT_EQ(functionAnswer(name), 7);
}

// Marks of another object whose name begins alike, or of another program, are not this
// object's versions.
TEST_F(InstallerTest, OnlyTheObjectsOwnMarksTellWhichVersionItHas) {
    const QString name = QStringLiteral("FN_INSTALL_TEST");
    InstallFunction(QStringLiteral("6"), name, functionBody(6));
    // This name begins like FN_INSTALL_TEST, so its mark would match an unbracketed LIKE pattern
    // ending in %.
    InstallFunction(QStringLiteral("1"), QStringLiteral("FN_INSTALL_TEST_2"), functionBody(1));
    // This name differs only where FN_INSTALL_TEST has an underscore, so its mark would match if
    // the underscore worked as a wildcard.
    InstallFunction(QStringLiteral("1"), QStringLiteral("FNXINSTALL_TEST"), functionBody(1));
    // A mark for version 8 of the same name, but under another PROGNAME.
    facility.query(
        QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                       "VALUES ('BASKA','Guncelleme','FN_INSTALL_TEST 8 Olusturuldu','1')"));
    restart();
    const qsizetype before = facility.statements.size();
    InstallFunction(QStringLiteral("6"), name, functionBody(6));
    // None of those marks count, so version 6 stays current and nothing is created.
    EXPECT_EQ(sentSince(before).filter(QStringLiteral("CREATE")), QStringList());
}

TEST_F(InstallerTest, ALowerVersionWithoutItsMarkIsInstalled) {
    const QString name = QStringLiteral("FN_INSTALL_TEST");
    InstallFunction(QStringLiteral("8"), name, functionBody(8));
    // Version 6 has no mark yet, so it is installed although its number is lower than 8; versions
    // are not compared by size.
    InstallFunction(QStringLiteral("6"), name, functionBody(6));
    EXPECT_EQ(functionAnswer(name), 7);
}

TEST_F(InstallerTest, ViewIsDroppedWhenPresentAndCreatedWithItsTrailer) {
    InstallView(QStringLiteral("6"), QStringLiteral("VW_INSTALL_TEST"),
                QStringLiteral("SELECT 1 AS A"));
    InstallView(QStringLiteral("7"), QStringLiteral("VW_INSTALL_TEST"),
                QStringLiteral("SELECT 2 AS A"));

    // The view drop is guarded through sys.views; both installs send it, and on the first the view
    // does not exist yet.
    const QString drop = QStringLiteral("IF  EXISTS (SELECT * FROM sys.views WHERE object_id = "
                                        "OBJECT_ID(N'VW_INSTALL_TEST')) \r DROP VIEW "
                                        "VW_INSTALL_TEST");
    EXPECT_EQ(sentContaining(QStringLiteral("DROP VIEW")), (QStringList{drop, drop}));
    // value(1) is the second create, version 7; a view's head ends with " AS " before the CRLF.
    EXPECT_EQ(sentContaining(QStringLiteral("CREATE VIEW")).value(1),
              QStringLiteral(" CREATE VIEW VW_INSTALL_TEST AS ") + kCrLf + "SELECT 2 AS A" + kCrLf +
                  kCrLf + "/* Ver No:7  Created by " + kAtPinnedTime);
    EXPECT_EQ(facility.query(QStringLiteral("SELECT A FROM VW_INSTALL_TEST")).value(0, 0).toInt(),
              2);
    EXPECT_EQ(versionMark(QStringLiteral("VW_INSTALL_TEST"), QStringLiteral("7")),
              QStringLiteral("1"));
    // Unlike a function install, a view install leaves the wait window showing its progress text.
    EXPECT_EQ(facility.ui.progressText(), QStringLiteral("VW_INSTALL_TEST is being created..."))
        << "a view install leaves the wait window open";
}

TEST_F(InstallerTest, ProcedureTextGetsOrdinarySpacesAndTheWindowStaysOpen) {
    // The words are separated by U+00A0 non-breaking spaces, which are sent as ordinary spaces.
    const QString text = QStringLiteral("AS\u00A0SELECT\u00A0'x' AS A");
    InstallProcedure(QStringLiteral("1"), QStringLiteral("SP_INSTALL_TEST"), text);

    // The procedure drop has no existence guard; on a first install it fails and no error is
    // shown.
    EXPECT_EQ(sentContaining(QStringLiteral("DROP PROCEDURE")),
              QStringList{QStringLiteral(" DROP PROCEDURE [dbo].[SP_INSTALL_TEST]")})
        << "dropped without an existence test, its error dropped";
    // The procedure head has two spaces before PROCEDURE and bracketed [dbo] names, and its
    // trailer has one space after the version where function and view trailers have two.
    EXPECT_EQ(sentContaining(QStringLiteral("CREATE  PROCEDURE")),
              QStringList{QStringLiteral(" CREATE  PROCEDURE [dbo].[SP_INSTALL_TEST]  ") + kCrLf +
                          "AS SELECT 'x' AS A" + kCrLf + kCrLf + "/* Ver No:1 Created by " +
                          kAtPinnedTime});
    EXPECT_EQ(facility.query(QStringLiteral("EXEC SP_INSTALL_TEST")).value(0, 0).toString(),
              QStringLiteral("x"));
    EXPECT_EQ(facility.ui.progressText(), QStringLiteral("SP_INSTALL_TEST is being created..."));

    // A function install closes the wait window that the procedure install left open.
    InstallFunction(QStringLiteral("6"), QStringLiteral("FN_INSTALL_TEST"), functionBody(6));
    EXPECT_TRUE(facility.ui.progressText().isNull());
}

TEST_F(InstallerTest, UserCodeIsEmptyBeforeLogin) {
    FSDM->User.clear();
    // With the user cleared, the trailer's name is empty, leaving two spaces between "by" and
    // "at".
    InstallView(QStringLiteral("1"), QStringLiteral("VW_INSTALL_TEST"),
                QStringLiteral("SELECT 1 AS A"));
    EXPECT_TRUE(
        sentContaining(QStringLiteral("CREATE VIEW"))
            .value(0)
            .endsWith(QStringLiteral("/* Ver No:1  Created by  at 17.05.2024 14:00:00 */")));
}

// One row of the failure table: the two ways of asking for loud reporting and what is expected to
// follow from them.
struct FailureCase {
    const char* name;
    bool loudFlag;
    bool installationModeLoud;
    // The quiet case expects two spaces after the name and the loud cases one, so the head text
    // sent differs by mode.
    const char* createHead; // the function's CREATE head up to the line break
    bool reported;          // error box shown and the event abandoned
};

class InstallerFailureTest : public InstallerTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InstallerFailureTest, AFailingCreateIsReportedOnlyWhenLoudAndThenLeftUnmarked) {
    const FailureCase& c = GetParam();
    setInstallationModeLoud(c.installationModeLoud);
    // "@A + END" is a syntax error, so the CREATE fails on the server after the drop has run.
    const QString broken = QStringLiteral("(@A INT) RETURNS INT AS BEGIN RETURN @A + END");
    bool abandoned = false;
    try {
        InstallFunction(QStringLiteral("3"), QStringLiteral("FN_INSTALL_TEST"), broken, nullptr,
                        true, c.loudFlag);
    } catch (const Abort&) {
        abandoned = true;
    }
    // Abort is thrown only when the failure is reported.
    EXPECT_EQ(abandoned, c.reported);
    EXPECT_EQ(shownErrors().size(), c.reported ? 1 : 0) << shownErrors().join('\n').toStdString();
    // A reported failure leaves the mark at "0", which the mark query skips, so the next start
    // tries again; a quiet failure writes "1".
    EXPECT_EQ(versionMark(QStringLiteral("FN_INSTALL_TEST"), QStringLiteral("3")),
              c.reported ? QStringLiteral("0") : QStringLiteral("1"));
    EXPECT_TRUE(sentContaining(QStringLiteral("CREATE FUNCTION"))
                    .value(0)
                    .startsWith(QString::fromLatin1(c.createHead) + kCrLf));
    EXPECT_TRUE(facility.ui.progressText().isNull()) << "closed also when abandoned";
    // In every mode the function is gone: the drop ran and the create failed.
    EXPECT_EQ(facility
                  .query(QStringLiteral("SELECT COUNT(*) FROM sys.objects WHERE name = "
                                        "N'FN_INSTALL_TEST'"))
                  .value(0, 0)
                  .toInt(),
              0);
}

// Three cases: neither switch, the flag alone, and the station parameter alone; either switch
// alone is enough to report. The lambda makes each case's name the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Modes, InstallerFailureTest,
                         ::testing::Values(FailureCase{"Quiet", false, false,
                                                       " CREATE FUNCTION FN_INSTALL_TEST  ", false},
                                           FailureCase{"LoudFlag", true, false,
                                                       " CREATE FUNCTION FN_INSTALL_TEST ", true},
                                           FailureCase{"InstallationMode", false, true,
                                                       " CREATE FUNCTION FN_INSTALL_TEST ", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerTest, LoudViewFailureIsReportedAndRetriedAtTheNextStart) {
    setInstallationModeLoud(true);
    // The view refers to a missing table, so the create fails, and in loud mode Abort propagates.
    EXPECT_THROW(InstallView(QStringLiteral("1"), QStringLiteral("VW_INSTALL_TEST"),
                             QStringLiteral("SELECT A FROM NO_SUCH_TABLE")),
                 Abort);
    EXPECT_EQ(versionMark(QStringLiteral("VW_INSTALL_TEST"), QStringLiteral("1")),
              QStringLiteral("0"));
    restart();
    // The "0" mark does not count as installed, so the same version 1 is created again, here with
    // a working body.
    InstallView(QStringLiteral("1"), QStringLiteral("VW_INSTALL_TEST"),
                QStringLiteral("SELECT 5 AS A"));
    EXPECT_EQ(facility.query(QStringLiteral("SELECT A FROM VW_INSTALL_TEST")).value(0, 0).toInt(),
              5);
}

// The text that follows "CREATE TABLE [dbo].[name] ( ": it closes the parenthesis and adds ON
// [PRIMARY], and it declares no key, so the constraints EnsureTable adds are the only ones.
const QString kKeylessColumns = QStringLiteral("[ID] [int] IDENTITY(1,1) NOT NULL, [AD] "
                                               "[nvarchar](20) NULL) ON [PRIMARY]");

TEST_F(InstallerTest, EnsureTableCreatesAMissingTableWithItsKeyConstraints) {
    EnsureTable(QStringLiteral("InstallTest"), QStringLiteral("ID"), kKeylessColumns);

    // Exactly two statements and no mark queries: a guarded CREATE TABLE, then one guarded ALTER
    // that adds a clustered PK_ and a unique IX_ on the key column.
    const QStringList expected{
        QStringLiteral("if not exists (select * from sysobjects where id = "
                       "object_id(N'[dbo].[InstallTest]') and OBJECTPROPERTY(id, "
                       "N'IsUserTable') = 1) CREATE TABLE [dbo].[InstallTest] ( ") +
            kKeylessColumns,
        QStringLiteral("IF  NOT EXISTS (SELECT * FROM sys.indexes WHERE object_id = "
                       "OBJECT_ID(N'InstallTest') AND name = N'PK_InstallTest')   ALTER TABLE "
                       "[dbo].[InstallTest] WITH NOCHECK ADD CONSTRAINT [PK_InstallTest] "
                       "PRIMARY KEY  CLUSTERED \t( [ID] )  ON [PRIMARY] ,\tCONSTRAINT "
                       "[IX_InstallTest] UNIQUE  NONCLUSTERED \t(\t\t[ID] \t)  ON [PRIMARY] ")};
    EXPECT_EQ(facility.statements, expected);

    const db::Result columns = facility.query(
        QStringLiteral("SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(N'InstallTest')"));
    EXPECT_EQ(columns.rowCount(), 2);
    QStringList indexes;
    // ORDER BY name gives IX_ before PK_, so the list is compared in a fixed order.
    const db::Result rows = facility.query(QStringLiteral(
        "SELECT name FROM sys.indexes WHERE object_id = OBJECT_ID(N'InstallTest') ORDER BY name"));
    for (int row = 0; row < rows.rowCount(); ++row)
        indexes << rows.value(row, 0).toString();
    EXPECT_EQ(indexes,
              (QStringList{QStringLiteral("IX_InstallTest"), QStringLiteral("PK_InstallTest")}));
}

TEST_F(InstallerTest, EnsureTableLeavesAnExistingTableUnchanged) {
    // The table already exists with PK_InstallTest but no IX_InstallTest, and with one row that
    // must survive.
    facility.query(QStringLiteral("CREATE TABLE InstallTest (ID INT NOT NULL, CONSTRAINT "
                                  "PK_InstallTest PRIMARY KEY CLUSTERED (ID))"));
    facility.query(QStringLiteral("INSERT INTO InstallTest (ID) VALUES (4)"));

    // The create guard finds the table, and the single ALTER is guarded by the PK_ name, so
    // neither statement changes anything.
    EnsureTable(QStringLiteral("InstallTest"), QStringLiteral("ID"), kKeylessColumns);

    const db::Result columns = facility.query(
        QStringLiteral("SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(N'InstallTest')"));
    ASSERT_EQ(columns.rowCount(), 1) << "the longer column list is not applied";
    EXPECT_EQ(columns.value(0, 0).toString(), QStringLiteral("ID"));
    EXPECT_EQ(
        facility.query(QStringLiteral("SELECT COUNT(*) FROM InstallTest")).value(0, 0).toInt(), 1);
    EXPECT_EQ(facility
                  .query(QStringLiteral("SELECT COUNT(*) FROM sys.indexes WHERE name = "
                                        "N'IX_InstallTest'"))
                  .value(0, 0)
                  .toInt(),
              0)
        << "PK_ exists, so no constraint is added";
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(InstallerTest, EnsureColumnAddsTheColumnOnceAndMarksIt) {
    facility.query(QStringLiteral("CREATE TABLE InstallTest (ID INT NOT NULL)"));
    EnsureColumn(QStringLiteral("InstallTest"), QStringLiteral("NOTLAR"),
                 QStringLiteral("NVARCHAR(40) NULL"));

    // The ALTER is guarded by a syscolumns lookup joined on the table name, so it runs only when
    // the column is missing.
    EXPECT_EQ(sentContaining(QStringLiteral("ALTER TABLE")),
              QStringList{QStringLiteral(
                  "IF NOT EXISTS (SELECT * FROM syscolumns INNER JOIN sysobjects ON "
                  "sysobjects.id = SYSCOLUMNS.id  WHERE SYSCOLUMNS.NAME = 'NOTLAR' AND "
                  "sysobjects.name = 'InstallTest')  ALTER TABLE [InstallTest] ADD [NOTLAR] "
                  "NVARCHAR(40) NULL")});
    EXPECT_EQ(facility
                  .query(QStringLiteral("SELECT COUNT(*) FROM sys.columns WHERE object_id = "
                                        "OBJECT_ID(N'InstallTest') AND name = N'NOTLAR'"))
                  .value(0, 0)
                  .toInt(),
              1);
    // Column marks use section "Guncelleme YeniAlanlar" and the key "<table> <column> Eklendi".
    EXPECT_EQ(mark(QStringLiteral("Guncelleme YeniAlanlar"),
                   QStringLiteral("InstallTest NOTLAR Eklendi")),
              QStringLiteral("1"));

    restart();
    const qsizetype before = facility.statements.size();
    // After a restart the mark is read from the database, so no ALTER is sent, not even its
    // guarded form.
    EnsureColumn(QStringLiteral("InstallTest"), QStringLiteral("NOTLAR"),
                 QStringLiteral("NVARCHAR(40) NULL"));
    EXPECT_EQ(sentSince(before).filter(QStringLiteral("ALTER")).size(), 0);
}

TEST_F(InstallerTest, EnsureColumnOnAnExistingColumnOnlyMarks) {
    // NOTLAR already exists as INT, so the guard skips the ALTER and the differing type is not
    // applied.
    facility.query(QStringLiteral("CREATE TABLE InstallTest (ID INT NOT NULL, NOTLAR INT)"));
    setInstallationModeLoud(true);
    EnsureColumn(QStringLiteral("InstallTest"), QStringLiteral("NOTLAR"),
                 QStringLiteral("NVARCHAR(40) NULL"));
    // Even with the loud mode on, the skipped ALTER shows no error, and the mark is still written.
    EXPECT_TRUE(shownErrors().isEmpty()) << shownErrors().join('\n').toStdString();
    EXPECT_EQ(mark(QStringLiteral("Guncelleme YeniAlanlar"),
                   QStringLiteral("InstallTest NOTLAR Eklendi")),
              QStringLiteral("1"));
}

TEST_F(InstallerTest, OnADesktopDatabaseFileOnlyEnsureTableWorks) {
    // Turning off SQL Server mode stands for a desktop database file.
    CurrentConnectionSettings().sqlServerMode = false;
    InstallView(QStringLiteral("1"), QStringLiteral("VW_INSTALL_TEST"),
                QStringLiteral("SELECT 1 AS A"));
    InstallFunction(QStringLiteral("1"), QStringLiteral("FN_INSTALL_TEST"), functionBody(1));
    InstallProcedure(QStringLiteral("1"), QStringLiteral("SP_INSTALL_TEST"),
                     QStringLiteral("AS SELECT 1 AS A"));
    // Even EnsureColumn sends nothing in this mode, and no wait window is shown.
    EnsureColumn(QStringLiteral("CONFIG"), QStringLiteral("NOTLAR"), QStringLiteral("INT"));
    EXPECT_TRUE(facility.statements.isEmpty()) << facility.statements.join('\n').toStdString();
    EXPECT_TRUE(facility.ui.shown().isEmpty()) << "no wait window either";

    EnsureTable(QStringLiteral("InstallTest"), QStringLiteral("ID"), kKeylessColumns);
    // EnsureTable sends the same two statements as it does on SQL Server.
    EXPECT_EQ(facility.statements.size(), 2);
    EXPECT_EQ(facility
                  .query(QStringLiteral("SELECT COUNT(*) FROM sys.columns WHERE object_id = "
                                        "OBJECT_ID(N'InstallTest')"))
                  .value(0, 0)
                  .toInt(),
              2);
}

TEST_F(InstallerTest, NamesThatAreNoPlainIdentifiersAreRefusedBeforeAnythingIsSent) {
    // A bracket-closing injection, an embedded space, a quote, an empty name and a leading digit
    // are each refused.
    const QString names[] = {QStringLiteral("X]; DROP TABLE CONFIG; --"), QStringLiteral("A B"),
                             QStringLiteral("O'Brien"), QString(), QStringLiteral("1ABC")};
    for (const QString& name : names) {
        EXPECT_THROW(EnsureTable(name, QStringLiteral("ID"), kKeylessColumns),
                     std::invalid_argument)
            << name.toStdString();
        // The key column name is checked as well as the table name.
        EXPECT_THROW(EnsureTable(QStringLiteral("InstallTest"), name, kKeylessColumns),
                     std::invalid_argument);
        EXPECT_THROW(EnsureColumn(QStringLiteral("InstallTest"), name, QStringLiteral("INT")),
                     std::invalid_argument);
        EXPECT_THROW(InstallView(QStringLiteral("1"), name, QStringLiteral("SELECT 1 AS A")),
                     std::invalid_argument);
        EXPECT_THROW(InstallProcedure(QStringLiteral("1"), name, QStringLiteral("AS SELECT 1")),
                     std::invalid_argument);
        EXPECT_THROW(InstallFunction(QStringLiteral("1"), name, functionBody(1)),
                     std::invalid_argument);
    }
    // Every refusal happens before any statement is sent.
    EXPECT_TRUE(facility.statements.isEmpty());
}

} // namespace
