/*
 * Gives the demo operator a new random twelve-character password and returns it in plain text. The
 * stored copy is encoded. The user and its group are created only when missing.
 */
#include "demodata/DemoOperator.h"

#include "data/PasswordCodec.h"
#include "data/SqlText.h"

#include <QRandomGenerator>

namespace demodata {

namespace {
// Upper-case letters and digits, as the login dialog's boxes take them.
QString randomPassword() {
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 12; ++i)
        password += alphabet.at(int(QRandomGenerator::system()->bounded(alphabet.size())));
    return password;
}
} // namespace

QString addDemoOperator(db::Connection& facility) {
    const QString password = randomPassword();
    const QString code = SqlQuote(DemoOperatorCode);
    // One batch of statements. The two inserts run only for missing rows, but the UPDATE always
    // runs, so an existing DEMO user also gets the new password.
    facility.execute(
        QStringLiteral("IF NOT EXISTS (SELECT * FROM [USER] WHERE KODU='GENEL') INSERT INTO [USER] "
                       "(KODU,ADI,YETKISI,YGRUBU,SUBEID) VALUES ('GENEL','GENEL',7,1,1)\n"
                       "IF NOT EXISTS (SELECT * FROM [USER] WHERE KODU=") +
        code +
        QStringLiteral(") INSERT INTO [USER] (KODU,ADI,GRUBU,YETKISI,YGRUBU,DIL,SUBEID) VALUES (") +
        code + QStringLiteral(",'Demo Operator','GENEL',7,0,'TR',1)\nUPDATE [USER] SET SIFRESI=") +
        SqlQuote(EncodePassword(password)) + QStringLiteral(",SIFRESIFRELI=1 WHERE KODU=") + code);
    return password;
}

} // namespace demodata
