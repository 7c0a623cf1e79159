// The sign-in's steps as the dialog and the headless run use them.
#include "access/LoginSteps.h"
#include "CategoryTrace.h"
#include "LoginFixture.h"
#include "data/Abort.h"
#include "data/ParamStore.h"
#include "data/TDDSet.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Keeps one LoginFeedback for each test, so the checks can read where the cursor would go after a
// refusal.
class LoginStepsTest : public LoginFixture {
protected:
    // Packs the code, password, language and canChange into the request for SignIn, always with
    // the same feedback object.
    LoginOutcome signIn(const QString& code, const QString& password,
                        const QString& language = QString(), bool canChange = true) {
        return SignIn({code, password, language, canChange}, feedback);
    }
    // Quotes the code with SqlQuote and returns the first column of the first row; the column name
    // goes into the SQL as it is.
    QVariant userValue(const QString& code, const QString& column) {
        return facility
            .query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM [USER] WHERE KODU=") +
                   SqlQuote(code))
            .value(0, 0);
    }
    LoginFeedback feedback;
};

// On an empty user table, signing in as "S" creates GENEL with YGRUBU 1 and level 7 and makes S
// its supervisor with language EN and a NULL password. That password must be changed. The session
// gets level 7, and the user's folder and the English report folder are created. ERISIM gets one
// active row "A" for the new user's id.
TEST_F(LoginStepsTest, AnEmptyUserTableGetsTheGroupAndTheSupervisor) {
    const LoginOutcome outcome = signIn(QStringLiteral("S"), QString());
    EXPECT_EQ(shownText(QStringLiteral("Information")),
              QStringLiteral("As the first User Code \"S\" Added!"));
    EXPECT_EQ(userValue(QStringLiteral("GENEL"), QStringLiteral("YGRUBU")).toInt(), 1);
    EXPECT_EQ(userValue(QStringLiteral("GENEL"), QStringLiteral("YETKISI")).toInt(), 7);
    EXPECT_EQ(userValue(QStringLiteral("S"), QStringLiteral("GRUBU")).toString(),
              QStringLiteral("GENEL"));
    EXPECT_EQ(userValue(QStringLiteral("S"), QStringLiteral("DIL")).toString(),
              QStringLiteral("EN"));
    EXPECT_TRUE(userValue(QStringLiteral("S"), QStringLiteral("SIFRESI")).isNull());
    EXPECT_TRUE(outcome.mustChangePassword) << "an empty password must be replaced";
    EXPECT_FALSE(outcome.temporaryPassword);
    EXPECT_TRUE(Session().LoginDone);
    EXPECT_EQ(FSDM->User, QStringLiteral("S"));
    EXPECT_EQ(FSDM->UserG, QStringLiteral("GENEL"));
    EXPECT_EQ(FSDM->UserName, QStringLiteral("Supervisor"));
    EXPECT_EQ(Session().UserLevel, 7);
    EXPECT_EQ(Session().LastLoginUser, QStringLiteral("S"));
    EXPECT_TRUE(QDir(facility.home.path(QStringLiteral("Users/S"))).exists());
    EXPECT_TRUE(QDir(facility.home.path(QStringLiteral("RPR_en"))).exists());
    EXPECT_TRUE(ForeignLanguage) << "the seeded language of an English system";
    const db::Result access = facility.query(QStringLiteral("SELECT USERID, STATU FROM ERISIM"));
    ASSERT_EQ(access.rowCount(), 1);
    EXPECT_EQ(access.value(0, 0).toString(), FSDM->UserID);
    EXPECT_EQ(access.value(0, 1).toString(), QStringLiteral("A"));
}

// Only the system language name differs from the test above; it turns the message, the stored DIL
// and the login captions Turkish.
TEST_F(LoginStepsTest, ATurkishSystemAnnouncesTheSupervisorInTurkish) {
    SetSystemLanguageName(QStringLiteral("Türkçe (Türkiye)"));
    signIn(QStringLiteral("S"), QString());
    EXPECT_EQ(shownText(QStringLiteral("Information")),
              QStringLiteral("İlk Kullanıcı Kodu S Olarak Eklenmiştir !"));
    EXPECT_EQ(userValue(QStringLiteral("S"), QStringLiteral("DIL")).toString(),
              QStringLiteral("TR"));
    EXPECT_EQ(LoginCaptions().first(), QStringLiteral("Kodu"));
}

// With canChange false, an empty password is refused, and the error points to the command-line way
// of setting one. With "Gecici Sifre" set to 123, a user whose password is 123 is refused too.
// With canChange true, the same sign-in succeeds and is marked as temporary and as needing a
// change.
TEST_F(LoginStepsTest, WithoutAPasswordChangeAnEmptyOrTemporaryPasswordIsRefused) {
    EXPECT_THROW(signIn(QStringLiteral("S"), QString(), QString(), false), Abort);
    EXPECT_FALSE(Session().LoginDone);
    EXPECT_TRUE(shownText(QStringLiteral("Error"))
                    .contains(QStringLiteral("--set-password S --password-file")));
    WriteParam(QStringLiteral("Login"), QStringLiteral("Gecici Sifre"), QStringLiteral("123"));
    addUser(QStringLiteral("AYSE"), QStringLiteral("123"));
    EXPECT_THROW(signIn(QStringLiteral("AYSE"), QStringLiteral("123"), QString(), false), Abort);
    const LoginOutcome outcome = signIn(QStringLiteral("AYSE"), QStringLiteral("123"));
    EXPECT_TRUE(outcome.temporaryPassword);
    EXPECT_TRUE(outcome.mustChangePassword);
}

// Each case gives the refusal text, the field that takes the focus and whether the password gets
// selected. Only a wrong password puts the focus on the password. GENEL is a group row and counts
// as an unknown code. The quote-laden code is also just unknown. A PASIF user is refused with its
// Turkish text even on an English system.
TEST_F(LoginStepsTest, RefusalsSayWhereTheCursorGoesAndNeverShowThePassword) {
    addUser(QStringLiteral("AYSE"), QStringLiteral("Gizli-1"));
    addUser(QStringLiteral("KAPALI"), QStringLiteral("k"), QStringLiteral(",PASIF"),
            QStringLiteral(",1"));
    struct {
        const char *code, *password, *error;
        LoginFocus focus;
        bool selected;
    } cases[] = {
        {"AYSE", "gizli-1", "Wrong User Password !", LoginFocus::Password, true},
        {"GENEL", "", "Wrong User Code !", LoginFocus::UserCode, false},
        {"YOK", "x", "Wrong User Code !", LoginFocus::UserCode, false},
        {"AYSE' OR '1'='1", "x", "Wrong User Code !", LoginFocus::UserCode, false},
        {"KAPALI", "k", "Kullanıcının Sisteme Girişi Kapatılmış", LoginFocus::UserCode, false},
    };
    for (const auto& c : cases) {
        facility.ui.clear();
        EXPECT_THROW(signIn(QString::fromUtf8(c.code), QString::fromUtf8(c.password)), Abort)
            << c.code;
        EXPECT_EQ(shownText(QStringLiteral("Error")), QString::fromUtf8(c.error)) << c.code;
        EXPECT_EQ(feedback.focus, c.focus) << c.code;
        EXPECT_EQ(feedback.selectPassword, c.selected) << c.code;
        EXPECT_FALSE(Session().LoginDone);
    }
    // An empty user code throws std::runtime_error, not the silent Abort.
    EXPECT_THROW(signIn(QString(), QString()), std::runtime_error);
    // "izli-1" matches both "Gizli-1" and "gizli-1", so neither the stored nor the mistyped
    // password may appear in any statement.
    for (const QString& statement : facility.statements)
        EXPECT_FALSE(statement.contains(QLatin1String("izli-1"))) << qPrintable(statement);
}

// Each case maps the language list value to UserLang and ForeignLanguage. "TR" and "TURKISH"
// become "tr" and are not foreign. A mixed-case "Tr" is kept as it is and counts as foreign.
// "ENGLISH" becomes "EN", while "en" and "EN" stay as given.
TEST_F(LoginStepsTest, LanguageNormalisation) {
    struct {
        const char *list, *lang;
        bool foreign;
    } cases[] = {{"Tr", "Tr", true}, {"TR", "tr", false}, {"TURKISH", "tr", false},
                 {"en", "en", true}, {"EN", "EN", true},  {"ENGLISH", "EN", true},
                 {"tr", "tr", false}};
    for (const auto& c : cases) {
        NormaliseLanguage(QString::fromLatin1(c.list));
        EXPECT_EQ(UserLang, QString::fromLatin1(c.lang)) << c.list;
        EXPECT_EQ(ForeignLanguage, c.foreign) << c.list;
    }
    // With UserLang cleared and an empty list value, the language falls back to "tr" and is not
    // foreign.
    UserLang.clear();
    NormaliseLanguage(QString());
    EXPECT_EQ(UserLang, QStringLiteral("tr"));
    EXPECT_FALSE(ForeignLanguage);
}

// The "Varsayilan Program Dili" parameter EN overrides the TR asked for at sign-in. It reaches
// UserLang, the database's eUserLang and the FR3_en folder.
TEST_F(LoginStepsTest, TheDefaultProgramLanguageEnglishWinsOverTheList) {
    addUser(QStringLiteral("AYSE"), QStringLiteral("p"));
    WriteParam(QStringLiteral("Sistem"), QStringLiteral("Varsayilan Program Dili"),
               QStringLiteral("EN"));
    signIn(QStringLiteral("AYSE"), QStringLiteral("p"), QStringLiteral("TR"));
    EXPECT_EQ(UserLang, QStringLiteral("EN"));
    EXPECT_TRUE(ForeignLanguage);
    EXPECT_EQ(FSDM->DB->eUserLang, QStringLiteral("EN"));
    EXPECT_TRUE(QDir(facility.home.path(QStringLiteral("FR3_en"))).exists());
}

// VAR's branch 1 exists, so its id, its name "Merkez" and the database's eSUBEID are set. YOK's
// branch 5 has no row, so the branch is cleared, the filter becomes "1=1" and YOK's stored SUBEID
// is set to NULL. VAR's stored branch is untouched.
TEST_F(LoginStepsTest, BranchFoundOrForgotten) {
    FSDM->DB->Execute(
        QStringLiteral("INSERT INTO SUBELER (SUBEID,SUBEKODU,SUBEADI) VALUES (1,'MRK','Merkez')"));
    addUser(QStringLiteral("VAR"), QStringLiteral("p"), QStringLiteral(",SUBEID"),
            QStringLiteral(",1"));
    addUser(QStringLiteral("YOK"), QStringLiteral("p"), QStringLiteral(",SUBEID"),
            QStringLiteral(",5"));
    signIn(QStringLiteral("VAR"), QStringLiteral("p"));
    EXPECT_EQ(Session().BranchId, QStringLiteral("1"));
    EXPECT_EQ(Session().BranchName, QStringLiteral("Merkez"));
    EXPECT_EQ(FSDM->DB->eSUBEID, QStringLiteral("1"));
    signIn(QStringLiteral("YOK"), QStringLiteral("p"));
    EXPECT_EQ(Session().BranchId, QString());
    EXPECT_EQ(Session().BranchFilter, QStringLiteral("1=1"));
    EXPECT_EQ(FSDM->DB->eSUBEID, QString());
    EXPECT_TRUE(userValue(QStringLiteral("YOK"), QStringLiteral("SUBEID")).isNull());
    EXPECT_EQ(userValue(QStringLiteral("VAR"), QStringLiteral("SUBEID")).toInt(), 1);
}

// A group with no USER row gives level 0 but still signs in. A NULL group makes the user its own
// group, and the level then comes from the user's own YETKISI (2).
TEST_F(LoginStepsTest, AGroupNamingNoRowGivesLevelZeroAndAnEmptyGroupIsTheUser) {
    addUser(QStringLiteral("AYSE"), QStringLiteral("p"));
    FSDM->DB->Execute(QStringLiteral("UPDATE [USER] SET GRUBU='YOKGRUP' WHERE KODU='AYSE'"));
    signIn(QStringLiteral("AYSE"), QStringLiteral("p"));
    EXPECT_EQ(Session().UserLevel, 0);
    EXPECT_TRUE(Session().LoginDone);
    FSDM->DB->Execute(QStringLiteral("UPDATE [USER] SET GRUBU=NULL, YETKISI=2 WHERE KODU='AYSE'"));
    signIn(QStringLiteral("AYSE"), QStringLiteral("p"));
    EXPECT_EQ(FSDM->UserG, QStringLiteral("AYSE"));
    EXPECT_EQ(Session().UserLevel, 2);
}

TEST_F(LoginStepsTest, TheSignInTraceNamesUserGroupAndLevelButNeverThePassword) {
    addUser(QStringLiteral("AYSE"), QStringLiteral("Gizli-1"));
    // Collects the "turnike.access" category's lines while the trace object lives.
    const CategoryTrace trace(QStringLiteral("turnike.access"));
    signIn(QStringLiteral("AYSE"), QStringLiteral("Gizli-1"));
    ASSERT_TRUE(Session().LoginDone);
    EXPECT_EQ(CategoryTrace::lines(), QStringList({"signed in: \"AYSE\" group \"GENEL\" level 3"}));
}

// HasRight caches under "group-form", here "GENEL-Form". BeginLogin writes one passive ERISIM row
// with USERID 0. The sign-in empties the cache and records the user as active "A". The next
// BeginLogin marks that user passive "P" and offers AYSE as the initial code.
TEST_F(LoginStepsTest, TheRightsCacheIsEmptiedAtLoginAndTheAccessRecordFollows) {
    addUser(QStringLiteral("AYSE"), QStringLiteral("p"));
    HasRight(QStringLiteral("GENEL"), QStringLiteral("Form"), QStringLiteral("1"));
    ASSERT_TRUE(CachedRights(QStringLiteral("GENEL-Form")).has_value());
    BeginLogin();
    const db::Result shown = facility.query(QStringLiteral("SELECT USERID, STATU FROM ERISIM"));
    ASSERT_EQ(shown.rowCount(), 1);
    EXPECT_EQ(shown.value(0, 0).toInt(), 0);
    EXPECT_EQ(shown.value(0, 1).toString(), QStringLiteral("P"));
    signIn(QStringLiteral("AYSE"), QStringLiteral("p"));
    EXPECT_FALSE(CachedRights(QStringLiteral("GENEL-Form")).has_value());
    EXPECT_EQ(facility
                  .query(QStringLiteral("SELECT COUNT(*) FROM ERISIM WHERE STATU='A' AND USERID=") +
                         FSDM->UserID)
                  .value(0, 0)
                  .toInt(),
              1);
    BeginLogin();
    EXPECT_EQ(
        facility.query(QStringLiteral("SELECT STATU FROM ERISIM WHERE USERID=") + FSDM->UserID)
            .value(0, 0)
            .toString(),
        QStringLiteral("P"))
        << "the ending session's user is marked passive";
    EXPECT_EQ(InitialUserCode(), QStringLiteral("AYSE"));
}

// The reserved codes are accepted here in lower and in upper case. "directlocal" turns web sign-on
// off and "REMOTESIGNONMODE" turns it on, while an ordinary code is no reserved code.
TEST_F(LoginStepsTest, ReservedCodesSwitchTheWebSignOn) {
    Session().WebSignOnActive = true;
    EXPECT_EQ(ApplyReservedCode(QStringLiteral("directlocal")), ReservedCode::DirectLocal);
    EXPECT_FALSE(Session().WebSignOnActive);
    EXPECT_EQ(ApplyReservedCode(QStringLiteral("REMOTESIGNONMODE")), ReservedCode::RemoteSignOn);
    EXPECT_TRUE(Session().WebSignOnActive);
    EXPECT_EQ(ApplyReservedCode(QStringLiteral("S")), ReservedCode::None);
}

// The first run sets both "Guncelleme" markers to "1". The second run must issue no "UPDATE
// [USER]" statement, so the user table upgrade is not repeated.
TEST_F(LoginStepsTest, PreparationAndUpgradeRunOnce) {
    PrepareLogin();
    UpgradeUserTable();
    EXPECT_EQ(ReadParam(QStringLiteral("Guncelleme"), QStringLiteral("User Tablosu CokluCalisma"),
                        QStringLiteral("0")),
              QStringLiteral("1"));
    EXPECT_EQ(ReadParam(QStringLiteral("Guncelleme"), QStringLiteral("User Tablosu 5Guncellendi"),
                        QStringLiteral("0")),
              QStringLiteral("1"));
    facility.statements.clear();
    PrepareLogin();
    UpgradeUserTable();
    for (const QString& statement : facility.statements)
        EXPECT_FALSE(statement.startsWith(QLatin1String("UPDATE [USER]"))) << qPrintable(statement);
}

// Without the "Mesaj" parameter the count is -1, meaning it was not counted. With the parameter it
// is 2: AYSE's two rows, without BASKA's.
TEST_F(LoginStepsTest, UnreadMessagesAreCountedWhenAsked) {
    addUser(QStringLiteral("AYSE"), QStringLiteral("p"));
    FSDM->DB->Execute(
        QStringLiteral("INSERT INTO MESAJ (ALAN,KONU) VALUES ('AYSE','a'),('AYSE','b'),"
                       "('BASKA','c')"));
    EXPECT_EQ(signIn(QStringLiteral("AYSE"), QStringLiteral("p")).unreadMessages, -1);
    WriteParam(QStringLiteral("Mesaj"), QStringLiteral("Login Yaptığında Mesajları Kontrol Et"),
               QStringLiteral("1"));
    EXPECT_EQ(signIn(QStringLiteral("AYSE"), QStringLiteral("p")).unreadMessages, 2);
}

} // namespace

namespace {

// Walks the dataset from First to Eof and returns "LANGCODE=LANGNAME" strings in the dataset's
// order.
QStringList languagesOf(TDDSet& list) {
    QStringList languages;
    for (list.First(); !list.Eof(); list.Next())
        languages << list.FieldByName(QStringLiteral("LANGCODE"))->AsString() + QLatin1Char('=') +
                         list.FieldByName(QStringLiteral("LANGNAME"))->AsString();
    return languages;
}

// The setup database holds TR and EN. Opening the facility's empty list copies them, and the
// LANGCODE order puts EN first. A second open does not copy again, so the count stays 2. After TR
// is deleted, only EN remains, so the setup languages are not added back to a list that already
// has rows.
TEST_F(LoginStepsTest, ANewFacilitysEmptyLanguageListOffersTheSetupDatabasesLanguages) {
    FSDM->DBSetup->Execute(QStringLiteral("INSERT INTO LANGCODE (LANGCODE,LANGNAME) VALUES "
                                          "('TR',N'Türkçe'),('EN','English')"));
    TDDSet list;
    list.eTableName = QStringLiteral("LangCode");
    list.eOrder = QStringLiteral("LANGCODE");
    OpenLanguageList(list);
    EXPECT_EQ(languagesOf(list), QStringList({"EN=English", "TR=Türkçe"}));
    OpenLanguageList(list);
    EXPECT_EQ(facility.query(QStringLiteral("SELECT COUNT(*) FROM LangCode")).value(0, 0).toInt(),
              2)
        << "filled once";

    FSDM->DB->Execute(QStringLiteral("DELETE FROM LangCode WHERE LANGCODE='TR'"));
    OpenLanguageList(list);
    EXPECT_EQ(languagesOf(list), QStringList({"EN=English"})) << "a list of its own is kept";
}

} // namespace
