// A facility database, an English system and an empty session for the sign-in's tests.
#pragma once

#include "EmbeddedFacility.h"
#include "access/LoginServices.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "data/PasswordCodec.h"
#include "data/SqlText.h"

// Gives each sign-in test an embedded facility database and sets the program code, the system
// language, the session, the rights cache and the user language to known values, putting them back
// afterwards. Helpers add users and collect the texts that the facility's UI recorded.
class LoginFixture : public ::testing::Test {
protected:
    // The English system name makes the shown messages and the seeded user language English unless
    // a test changes it.
    LoginFixture() {
        ProgramCode = QStringLiteral("TURNIKE");
        SetSystemLanguageName(QStringLiteral("English (United States)"));
        Session() = SessionValues();
        ClearRightsCache();
        UserLang = QStringLiteral("tr");
        ForeignLanguage = false;
    }
    // Resets the same globals that the constructor set, so one test's sign-in does not leak into
    // the next.
    ~LoginFixture() override {
        SetSystemLanguageName(QString());
        Session() = SessionValues();
        ClearRightsCache();
        UserLang = QStringLiteral("tr");
        ForeignLanguage = false;
    }

    //! A user of group GENEL (level 3) with an encoded password.
    void addUser(const QString& code, const QString& password, const QString& extraColumns = {},
                 const QString& extraValues = {}) {
        // GENEL (YGRUBU 1, level 3) is inserted only when missing, so several users can be added.
        // The user gets group GENEL, an encoded password with SIFRESIFRELI 1, and language TR.
        // extraColumns and extraValues must each begin with a comma, for example ",PASIF" and
        // ",1".
        FSDM->DB->Execute(
            QStringLiteral("IF NOT EXISTS (SELECT * FROM [USER] WHERE KODU='GENEL') INSERT INTO "
                           "[USER] (KODU,ADI,YGRUBU,YETKISI) VALUES ('GENEL','GENEL',1,3)\n"
                           "INSERT INTO [USER] (KODU,ADI,GRUBU,YGRUBU,SIFRESI,SIFRESIFRELI,DIL") +
            extraColumns + QStringLiteral(") VALUES (N") + SqlQuote(code) +
            QStringLiteral(",N'Ad Soyad','GENEL',0,") + SqlQuote(EncodePassword(password)) +
            QStringLiteral(",1,'TR'") + extraValues + QLatin1Char(')'));
    }
    // Joins, in recorded order, the texts whose kind equals `what`; the result is empty when none
    // match.
    QString shownText(const QString& what) const {
        QStringList texts;
        for (const auto& shown : facility.ui.shown()) {
            if (shown.what == what)
                texts << shown.text;
        }
        return texts.join(QLatin1Char('\n'));
    }
    QString allShown() const {
        QStringList texts;
        for (const auto& shown : facility.ui.shown())
            texts << shown.text;
        return texts.join(QLatin1Char('\n'));
    }

    EmbeddedFacility facility;
};
