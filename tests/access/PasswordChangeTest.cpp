// Changing and setting users' passwords.
#include "access/PasswordChange.h"
#include "LoginFixture.h"
#include "YesHost.h"
#include "data/ParamStore.h"
#include "data/TDDSet.h"

#include <gtest/gtest.h>

namespace {

class PasswordChangeTest : public LoginFixture {
protected:
    // The UI host is swapped for YesHost in each test, and the destructor puts the facility's own
    // host back so later fixtures don't keep it.
    PasswordChangeTest() { UiHost::install(&yes); }
    ~PasswordChangeTest() override { UiHost::install(&facility.ui); }

    // Reads a user's password back through StoredPassword from a USER set filtered on the quoted
    // code, so the check uses the program's reading path rather than the raw SIFRESI column.
    QString stored(const QString& code) {
        TDDSet user;
        user.eTableName = QStringLiteral("USER");
        user.eFilter = QStringLiteral("KODU=") + SqlQuote(code);
        user.Open();
        return StoredPassword(user);
    }
    YesHost yes;
};

TEST_F(PasswordChangeTest, ChecksTheEntriesAndStoresTheNewPasswordEncoded) {
    addUser(QStringLiteral("AYSE"), QStringLiteral("eski"));
    FSDM->User = QStringLiteral("AYSE");
    // An empty user code comes back as the NoUserCode outcome instead of being thrown.
    EXPECT_EQ(ChangePassword(
                  {QString(), QStringLiteral("eski"), QStringLiteral("a"), QStringLiteral("a")}),
              PasswordChangeOutcome::NoUserCode);
    // Each refused entry must throw std::runtime_error with exactly this text. In the first, the
    // repeat differs from the new password only by a dotted capital I. In the second, the code is
    // lower case while the row is AYSE. In the third, the old password is typed in upper case
    // against the stored "eski".
    struct {
        const char *user, *old, *fresh, *again, *error;
    } refused[] = {
        {"AYSE", "eski", "YENI", "YENİ",
         "Girdiğiniz yeni şifre ile tekrar girilen yeni şifre uyuşmamaktadır! Lütfen düzeltiniz."},
        {"ayse", "eski", "YENI", "YENI", "Kullanıcı kodu geçersiz!"},
        {"AYSE", "ESKI", "YENI", "YENI", "Eski şifreniz hatalı!"},
    };
    for (const auto& c : refused) {
        try {
            ChangePassword({QString::fromUtf8(c.user), QString::fromUtf8(c.old),
                            QString::fromUtf8(c.fresh), QString::fromUtf8(c.again)});
            // Reached only when nothing was thrown; the expected message is printed to show which
            // case got through.
            ADD_FAILURE() << c.error;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromUtf8(c.error));
        }
    }
    WriteParam(QStringLiteral("Login"), QStringLiteral("Aylik Sifre Degistirmek Zorunlu"),
               QStringLiteral("1"));
    facility.statements.clear();
    EXPECT_EQ(ChangePassword({QStringLiteral("AYSE"), QStringLiteral("eski"),
                              QStringLiteral("YENI"), QStringLiteral("YENI")}),
              PasswordChangeOutcome::Changed);
    // Read back through StoredPassword the new password is plain, while the raw SIFRESI column
    // holds its encoded form and SIFRESIFRELI is set.
    EXPECT_EQ(stored(QStringLiteral("AYSE")), QStringLiteral("YENI"));
    const db::Result row = facility.query(
        QStringLiteral("SELECT SIFRESI, SIFRESIFRELI FROM [USER] WHERE KODU='AYSE'"));
    EXPECT_EQ(row.value(0, 0).toString(), EncodePassword(QStringLiteral("YENI")));
    EXPECT_TRUE(row.value(0, 1).toBool());
    // When the monthly change is obligatory, a successful change also records AYSE's change in the
    // Login parameters.
    EXPECT_EQ(ReadParam(QStringLiteral("Login"), QStringLiteral("05. Ayda AYSE Sifresi Degisti"),
                        QStringLiteral("0")),
              QStringLiteral("1"));
    // No LOG row mentions SIFRESI after the change.
    EXPECT_EQ(
        facility
            .query(QStringLiteral("SELECT COUNT(*) FROM [LOG] WHERE DEGISIKLIK LIKE '%SIFRESI%'"))
            .value(0, 0)
            .toInt(),
        0);
}

TEST_F(PasswordChangeTest, ATableWithoutTheEncodedFlagStoresThePasswordAsTyped) {
    // Without the SIFRESIFRELI column the new password is written unencoded, and its quote is kept
    // as a literal character.
    FSDM->DB->Execute(QStringLiteral("ALTER TABLE [USER] DROP COLUMN SIFRESIFRELI"));
    FSDM->DB->Execute(
        QStringLiteral("INSERT INTO [USER] (KODU,SIFRESI,YGRUBU) VALUES ('ALI','a',0)"));
    EXPECT_EQ(ChangePassword({QStringLiteral("ALI"), QStringLiteral("a"), QStringLiteral("B'2"),
                              QStringLiteral("B'2")}),
              PasswordChangeOutcome::Changed);
    EXPECT_EQ(facility.query(QStringLiteral("SELECT SIFRESI FROM [USER] WHERE KODU='ALI'"))
                  .value(0, 0)
                  .toString(),
              QStringLiteral("B'2"));
}

TEST_F(PasswordChangeTest, SettingAPasswordFromTheCommandLine) {
    addUser(QStringLiteral("AYSE"), QString());
    EXPECT_FALSE(HasPassword(QStringLiteral("AYSE")));
    // Setting stores the password in upper case, with the i of "Şifre" becoming a plain I, and
    // makes HasPassword true.
    SetUserPassword(QStringLiteral("AYSE"), QStringLiteral("Yeni Şifre"));
    EXPECT_TRUE(HasPassword(QStringLiteral("AYSE")));
    EXPECT_EQ(stored(QStringLiteral("AYSE")), QStringLiteral("YENI ŞIFRE"));
    // An empty password, a group code and a code with no USER row each throw.
    EXPECT_THROW(SetUserPassword(QStringLiteral("AYSE"), QString()), std::runtime_error);
    EXPECT_THROW(SetUserPassword(QStringLiteral("GENEL"), QStringLiteral("x")), std::runtime_error)
        << "a group has no password";
    EXPECT_THROW(SetUserPassword(QStringLiteral("YOK"), QStringLiteral("x")), std::runtime_error);
}

} // namespace
