// The sign-in loads the dictionary of the language it fixed, before the login ends: a
// language the setup database does not list leaves the session in Turkish, a load that fails
// refuses the login.
#include "SessionLanguage.h"
#include "access/LoginSteps.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "data/TFSDM.h"
#include "lang/SessionTranslation.h"

#include <gtest/gtest.h>

namespace {

// Fixture that resets the session and installs the session translation, then adds two users in one
// batch: GENEL as the group, and AYSE in group GENEL with password 1234 and DIL set to EN. Each
// test signs AYSE in through SignIn and inspects the session and dictionary state that follows.
class SignInDictionaryTest : public ::testing::Test {
protected:
    SignInDictionaryTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        Session() = SessionValues();
        InstallSessionTranslation();
        FSDM->DB->Execute(QStringLiteral(
            "INSERT INTO [USER] (KODU,ADI,YGRUBU,YETKISI) VALUES ('GENEL','GENEL',1,3)\n"
            "INSERT INTO [USER] (KODU,ADI,GRUBU,YGRUBU,SIFRESI,DIL) VALUES "
            "('AYSE','Ayşe','GENEL',0,'1234','EN')"));
    }
    // The loader and rights cache are cleared so no test sees another's. The SessionLanguage
    // member is destroyed after this body runs, and that destructor then puts the session back
    // into Turkish.
    ~SignInDictionaryTest() override {
        SetDictionaryLoader({});
        Session() = SessionValues();
        ClearRightsCache();
    }

    // The feedback object is local and discarded; only the outcome is returned.
    LoginOutcome signIn(const QString& language) {
        LoginFeedback feedback;
        return SignIn({QStringLiteral("AYSE"), QStringLiteral("1234"), language, true}, feedback);
    }

    SessionLanguage session;
};

// An EN column and one row keyed KAYIT are seeded before the sign-in, so the load has a row to
// find. The row is keyed KAYIT, yet "Kayıt" is looked up and still yields Record.
TEST_F(SignInDictionaryTest, TheLoginLoadsItsLanguagesDictionary) {
    session.addColumn(QStringLiteral("EN"));
    session.seed(QStringLiteral("KAYIT"), QStringLiteral("Record"));
    signIn(QStringLiteral("EN"));
    EXPECT_TRUE(Session().LoginDone);
    EXPECT_EQ(DictionaryLanguage(), QStringLiteral("EN"));
    EXPECT_EQ(Translate(QStringLiteral("Kayıt")), QStringLiteral("Record"));
    EXPECT_EQ(Session().ReportFolders, QStringLiteral("_en"));
    EXPECT_EQ(FSDM->DB->eUserLang, QStringLiteral("EN"));
}

// XX is not among the ten codes SessionLanguage inserts into LANGCODE.
TEST_F(SignInDictionaryTest, ALanguageTheSetupDatabaseDoesNotListSignsInTurkish) {
    signIn(QStringLiteral("XX"));
    EXPECT_TRUE(Session().LoginDone);
    EXPECT_TRUE(DictionaryLanguage().isEmpty());
    EXPECT_EQ(UserLang, QStringLiteral("tr"));
    EXPECT_FALSE(ForeignLanguage);
    EXPECT_EQ(FSDM->DB->eUserLang, QStringLiteral("tr"));
    EXPECT_EQ(Session().ReportFolders, QString()) << "the report folders are the Turkish ones";
    bool warned = false;
    for (const auto& shown : session.facility.ui.shown())
        warned |= shown.text.startsWith(QStringLiteral("Dil kodu tanımlı değil : XX"));
    EXPECT_TRUE(warned);
    // Counting LANGDICT columns named XX in sys.columns gives 0, so the refused code did not add a
    // dictionary column.
    EXPECT_EQ(session
                  .setup(QStringLiteral("SELECT COUNT(*) FROM sys.columns WHERE object_id = "
                                        "OBJECT_ID('LANGDICT') AND name = 'XX'"))
                  .value(0, 0)
                  .toInt(),
              0);
}

// With LANGDICT dropped, the dictionary load throws out of SignIn. LoginDone stays false and no
// user is recorded.
TEST_F(SignInDictionaryTest, ADictionaryThatCannotBeLoadedRefusesTheLogin) {
    session.setup(QStringLiteral("DROP TABLE LANGDICT"));
    EXPECT_THROW(signIn(QStringLiteral("EN")), std::exception);
    EXPECT_FALSE(Session().LoginDone);
    EXPECT_TRUE(FSDM->User.isEmpty()) << "the login stopped at its language";
}

} // namespace
