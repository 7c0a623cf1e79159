// The login dialog and the password change dialog, driven offscreen on a facility database.
#include "EmbeddedFacility.h"
#include "YesHost.h"
#include "access/LoginServices.h"
#include "access/PasswordChange.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "data/ParamStore.h"
#include "data/PasswordCodec.h"
#include "data/SqlText.h"
#include "ui/TFLogin.h"
#include "ui/TFSifreD.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Fixture for the login tests. The constructor puts every global the dialogs read into a known
// state and routes message boxes to `operatorHost`. The destructor puts those globals back,
// including `UserLang` and `ForeignLanguage`, which the language combo changes during a test.
class LoginDialogTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so `facility` exists and `operatorHost` can be
    // installed. The English system language name is why the first test expects English captions.
    LoginDialogTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        SetSystemLanguageName(QStringLiteral("English (United States)"));
        Session() = SessionValues();
        ClearRightsCache();
        UiHost::install(&operatorHost);
    }
    // `UserLang` goes back to "tr" and `ForeignLanguage` to false. Without this, a language chosen
    // in one test would carry over into the next.
    ~LoginDialogTest() override {
        SetSystemLanguageName(QString());
        Session() = SessionValues();
        ClearRightsCache();
        UserLang = QStringLiteral("tr");
        ForeignLanguage = false;
    }

    // Adds the group row GENEL (YGRUBU 1, level 4) only when it is missing. Then it inserts the
    // user into group GENEL with the password stored as `EncodePassword` gives it and
    // SIFRESIFRELI=1. `more` is appended to the same batch, so callers can add statements to it. A
    // user added here reaches `UserLevel` 4 through the group.
    void addUser(const QString& code, const QString& password, const QString& more = {}) {
        FSDM->DB->Execute(
            QStringLiteral("IF NOT EXISTS (SELECT * FROM [USER] WHERE KODU='GENEL') INSERT INTO "
                           "[USER] (KODU,ADI,YGRUBU,YETKISI) VALUES ('GENEL','GENEL',1,4)\n"
                           "INSERT INTO [USER] (KODU,ADI,GRUBU,YGRUBU,SIFRESI,SIFRESIFRELI) "
                           "VALUES (N") +
            SqlQuote(code) + QStringLiteral(",N'Ad','GENEL',0,") +
            SqlQuote(EncodePassword(password)) + QStringLiteral(",1)") + more);
    }
    //! Shows the dialog as the start-up does (activated, focus in the code box).
    void show(TFLogin& dialog) {
        // The offscreen platform does not activate a window on its own, so the window is activated
        // explicitly. A failed ASSERT inside this void helper only returns from the helper; the
        // test itself goes on.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    void type(QLineEdit* box, const QString& text) {
        // Focus comes first so that behaviour tied to focus and typing fires as it would for a
        // person. `clear` lets `signIn` be repeated on the same dialog.
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
    }
    void signIn(TFLogin& dialog, const QString& code, const QString& password) {
        // Code, then password, then OK. A modal opened by OK runs its own event loop inside the
        // click, so the click returns only after that modal is closed.
        type(dialog.EUserKodu, code);
        type(dialog.ESifre, password);
        QTest::mouseClick(dialog.BtnOk, Qt::LeftButton);
    }
    //! Runs `action` on the next modal dialog once it is shown.
    void onNextModal(std::function<void(QWidget*)> action) {
        // A zero timer fires on the next pass of whatever event loop is running, which may be the
        // modal's own loop. When no modal is active yet, the helper re-arms itself, so it keeps
        // polling until one appears, then runs `action` once.
        QTimer::singleShot(0, [this, action] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                onNextModal(action);
                return;
            }
            action(modal);
        });
    }
    QStringList shown(const QString& what) const {
        QStringList texts;
        // Keeps the texts of one kind ("Information", "Error", "Question") in the order the host
        // recorded them.
        for (const auto& item : operatorHost.shown()) {
            if (item.what == what)
                texts << item.text;
        }
        return texts;
    }

    EmbeddedFacility facility;
    YesHost operatorHost;
};

// Seeding two language names gives the combo its empty first entry plus the two names, as the
// count message says. The screenshot is written next to the test executable.
TEST_F(LoginDialogTest, ControlsCaptionsAndAScreenshot) {
    FSDM->DB->Execute(QStringLiteral(
        "INSERT INTO LangCode (LANGCODE,LANGNAME) VALUES ('TR','TURKCE'),('EN','ENGLISH')"));
    TFLogin dialog;
    show(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Norva Login"));
    EXPECT_EQ(dialog.lblKodu->text(), QStringLiteral("User"));
    EXPECT_EQ(dialog.lblPwd->text(), QStringLiteral("Password"));
    EXPECT_EQ(dialog.lblDil->text(), QStringLiteral("Lang"));
    EXPECT_EQ(dialog.BtnOk->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(dialog.ESifre->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.EUserKodu->hasFocus());
    EXPECT_EQ(dialog.DBLLang->count(), 3) << "empty, ENGLISH, TURKCE";
    type(dialog.EUserKodu, QStringLiteral("ayse"));
    EXPECT_EQ(dialog.EUserKodu->text(), QStringLiteral("AYSE")) << "upper case forced";
    const QString file =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TFLogin.png"));
    EXPECT_TRUE(dialog.grab().save(file)) << qPrintable(file);

    // Only the new dialog sees the Turkish language name. The assertions on it pass without ever
    // showing it, so its captions are already set once it is constructed.
    SetSystemLanguageName(QStringLiteral("Türkçe (Türkiye)"));
    TFLogin turkish;
    EXPECT_EQ(turkish.lblKodu->text(), QStringLiteral("Kodu"));
    EXPECT_EQ(turkish.lblPwd->text(), QStringLiteral("Şifre"));
    EXPECT_EQ(turkish.BtnOk->text(), QStringLiteral("&Tamam"));
    EXPECT_EQ(turkish.btnCancel->text(), QStringLiteral("&Vazgeç"));
}

// With no users stored, signing in as "S" with an empty password adds "S" and the group GENEL,
// which is why the count is 2. It then opens the password change dialog for "S". Entering the same
// new password twice there and pressing OK accepts the login with a stored password.
TEST_F(LoginDialogTest, AnEmptyUserTableSeedsTheSupervisorWhoMustSetAPassword) {
    TFLogin dialog;
    show(dialog);
    bool changeDialogShown = false;
    onNextModal([&](QWidget* modal) {
        auto* change = qobject_cast<TFSifreD*>(modal);
        changeDialogShown = change != nullptr;
        if (!change)
            return;
        EXPECT_EQ(change->EUser->text(), QStringLiteral("S"));
        QTest::keyClicks(change->EYSifre, QStringLiteral("yeni1"));
        QTest::keyClicks(change->EYSifre2, QStringLiteral("yeni1"));
        QTest::mouseClick(change->btnOk, Qt::LeftButton);
    });
    signIn(dialog, QStringLiteral("S"), QString());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(changeDialogShown);
    EXPECT_TRUE(shown(QStringLiteral("Information"))
                    .contains(QStringLiteral("As the first User Code \"S\" Added!")));
    EXPECT_TRUE(shown(QStringLiteral("Information"))
                    .contains(QStringLiteral("Şifreniz başarı ile değiştirildi.")));
    EXPECT_EQ(
        facility.query(QStringLiteral("SELECT COUNT(*) FROM [USER] WHERE KODU IN ('GENEL','S')"))
            .value(0, 0)
            .toInt(),
        2);
    EXPECT_TRUE(Session().LoginDone);
    EXPECT_TRUE(HasPassword(QStringLiteral("S")));
    EXPECT_EQ(FSDM->User, QStringLiteral("S"));
}

// Rejecting the change dialog that an empty password forces leaves the session without a login.
TEST_F(LoginDialogTest, LeavingTheEmptyPasswordEndsTheSession) {
    TFLogin dialog;
    show(dialog);
    onNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    signIn(dialog, QStringLiteral("S"), QString());
    EXPECT_FALSE(Session().LoginDone) << "the program ends without a password";
}

TEST_F(LoginDialogTest, TheTemporaryPasswordOpensTheChangeDialog) {
    // The parameter makes "123" the temporary password. A user whose password equals it must
    // change it. Rejecting that change still logs in, because a password is stored.
    WriteParam(QStringLiteral("Login"), QStringLiteral("Gecici Sifre"), QStringLiteral("123"));
    addUser(QStringLiteral("AYSE"), QStringLiteral("123"));
    TFLogin dialog;
    show(dialog);
    QString opened;
    onNextModal([&](QWidget* modal) {
        opened = modal->windowTitle();
        static_cast<QDialog*>(modal)->reject();
    });
    signIn(dialog, QStringLiteral("AYSE"), QStringLiteral("123"));
    EXPECT_EQ(opened, QStringLiteral("Şifre Değiştirme"));
    EXPECT_TRUE(
        shown(QStringLiteral("Information"))
            .contains(QStringLiteral("Geçiçi olarak verilmiş şifreyi değiştirmek zorundasınız.")));
    EXPECT_TRUE(Session().LoginDone) << "a stored password remains";
}

// Three attempts on one dialog. A wrong password reports an error, keeps the dialog open and
// selects the password, which shows as "YANLIS" because the box upper-cases input. The group code
// GENEL is refused as a user code and focus returns to the code box. "dogru" is typed as "DOGRU",
// matches the stored password, and the group gives level 4.
TEST_F(LoginDialogTest, AWrongPasswordKeepsTheDialogWithThePasswordSelected) {
    addUser(QStringLiteral("AYSE"), QStringLiteral("DOGRU"));
    TFLogin dialog;
    show(dialog);
    signIn(dialog, QStringLiteral("AYSE"), QStringLiteral("yanlis"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(shown(QStringLiteral("Error")), QStringList{QStringLiteral("Wrong User Password !")});
    EXPECT_TRUE(dialog.ESifre->hasFocus());
    EXPECT_EQ(dialog.ESifre->selectedText(), QStringLiteral("YANLIS"));
    EXPECT_FALSE(Session().LoginDone);

    signIn(dialog, QStringLiteral("GENEL"), QString());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(shown(QStringLiteral("Error")).last(), QStringLiteral("Wrong User Code !"));
    EXPECT_TRUE(dialog.EUserKodu->hasFocus());

    signIn(dialog, QStringLiteral("AYSE"), QStringLiteral("dogru"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Session().LoginDone);
    EXPECT_EQ(Session().UserLevel, 4);
}

TEST_F(LoginDialogTest, LanguageChoiceAndTheEnglishDefault) {
    FSDM->DB->Execute(QStringLiteral(
        "INSERT INTO LangCode (LANGCODE,LANGNAME) VALUES ('Tr','kucuk'),('EN','ENGLISH')"));
    addUser(QStringLiteral("AYSE"), QStringLiteral("P"));
    TFLogin dialog;
    show(dialog);
    // Codes are compared case-sensitively with "tr", so "Tr" already counts as foreign.
    dialog.DBLLang->setCurrentIndex(dialog.DBLLang->findData(QStringLiteral("Tr")));
    EXPECT_EQ(UserLang, QStringLiteral("Tr"));
    EXPECT_TRUE(ForeignLanguage) << "\"Tr\" is not \"tr\"";
    dialog.DBLLang->setCurrentIndex(dialog.DBLLang->findData(QStringLiteral("EN")));
    EXPECT_TRUE(ForeignLanguage);

    // With the empty first entry chosen, the default language parameter supplies "EN" at sign-in.
    WriteParam(QStringLiteral("Sistem"), QStringLiteral("Varsayilan Program Dili"),
               QStringLiteral("EN"));
    dialog.DBLLang->setCurrentIndex(0);
    signIn(dialog, QStringLiteral("AYSE"), QStringLiteral("P"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(UserLang, QStringLiteral("EN"));
    EXPECT_TRUE(ForeignLanguage);
}

// SUBEID 9 has no row in SUBELER and the group YOK does not exist. The login therefore sets no
// branch, gives level 0 and clears the stored SUBEID to null.
TEST_F(LoginDialogTest, UnknownBranchAndGroupLeaveNoBranchAndLevelZero) {
    FSDM->DB->Execute(QStringLiteral("INSERT INTO SUBELER (SUBEID,SUBEKODU) VALUES (1,'MRK')"));
    addUser(QStringLiteral("AYSE"), QStringLiteral("P"));
    FSDM->DB->Execute(QStringLiteral("UPDATE [USER] SET SUBEID=9, GRUBU='YOK' WHERE KODU='AYSE'"));
    TFLogin dialog;
    show(dialog);
    signIn(dialog, QStringLiteral("AYSE"), QStringLiteral("P"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Session().BranchId, QString());
    EXPECT_EQ(Session().UserLevel, 0);
    EXPECT_TRUE(facility.query(QStringLiteral("SELECT SUBEID FROM [USER] WHERE KODU='AYSE'"))
                    .value(0, 0)
                    .isNull());
}

// With web sign-on on, the code box keeps the case as typed. Leaving the box with "directlocal"
// replaces it with "S" and turns web sign-on off, after which upper-casing applies again.
TEST_F(LoginDialogTest, DirectLocalAndAltF4AndCancel) {
    Session().WebSignOnActive = true;
    WriteParam(QStringLiteral("Login"), QStringLiteral("Sisteme Giris Web Servis Kullan Aktif"),
               QStringLiteral("1"));
    TFLogin dialog;
    show(dialog);
    type(dialog.EUserKodu, QStringLiteral("directlocal"));
    EXPECT_EQ(dialog.EUserKodu->text(), QStringLiteral("directlocal")) << "web sign-on: as typed";
    dialog.ESifre->setFocus();
    EXPECT_EQ(dialog.EUserKodu->text(), QStringLiteral("S"));
    EXPECT_TRUE(dialog.ESifre->hasFocus());
    EXPECT_FALSE(Session().WebSignOnActive);
    QTest::keyClicks(dialog.ESifre, QStringLiteral("abc"));
    EXPECT_EQ(dialog.ESifre->text(), QStringLiteral("ABC")) << "upper case again";

    QTest::keyClick(&dialog, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(dialog.isVisible()) << "Alt+F4 is swallowed";

    // Cancel asks the closing question through the host. The dialog then ends rejected and hidden,
    // without a login.
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(shown(QStringLiteral("Question")),
              QStringList{QStringLiteral("Program Kapanacaktır ; Emin misiniz ?")});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(Session().LoginDone);
}

} // namespace
