/*
 * Reads, checks and writes users' passwords in USER. locateUser opens the rows for a code and
 * StoredPassword decodes SIFRESI when the row's SIFRESIFRELI is true. storePassword builds one
 * UPDATE from passwordColumns, choosing the encoded or the typed form by whether the dataset has
 * SIFRESIFRELI. ChangePassword makes every check before it asks for confirmation, so a refusal
 * writes nothing. SetUserPassword skips those checks and writes the upper-cased password for a
 * non-group user.
 */
#include "access/PasswordChange.h"

#include "data/Clock.h"
#include "data/Globals.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/PasswordCodec.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"
#include "data/Translate.h"

#include <QDate>
#include <stdexcept>

namespace {

// Turns a refusal into std::runtime_error carrying the message text, translated first when the
// session runs in a foreign language. It never returns, so a call ends its branch.
[[noreturn]] void raise(const QString& text) {
    throw std::runtime_error(
        (ForeignLanguage ? Translate(text, TextKind::Message) : text).toStdString());
}

// The rows of USER whose code is `code` (the collation ignores case), positioned on the one
// whose code matches exactly; false when there is none.
bool locateUser(TDDSet& users, const QString& code, const QString& extraCondition = QString()) {
    users.eTableName = QStringLiteral("USER");
    // extraCondition is appended as it stands, so it must bring its own connective, as
    // SetUserPassword's " AND (...)" does.
    users.eFilter = QStringLiteral("KODU=N") + SqlQuote(code) + extraCondition;
    users.Open();
    return users.Locate(QStringLiteral("KODU"), code);
}

// The password's columns with their literals, as a table with (`encodedFlag`) or without
// SIFRESIFRELI stores it.
QList<UserColumn> passwordColumns(bool encodedFlag, const QString& password) {
    // The encoded form stores the codec's output as a plain literal and sets the flag to 1. The
    // typed form uses an N literal and writes no flag, since that table has no such column.
    if (encodedFlag)
        return {{QStringLiteral("SIFRESI"), SqlQuote(EncodePassword(password))},
                {QStringLiteral("SIFRESIFRELI"), QStringLiteral("1")}};
    return {{QStringLiteral("SIFRESI"), QStringLiteral("N") + SqlQuote(password)}};
}

// Looks only at the dataset's field list, so the answer follows the columns of the open table.
bool hasEncodedFlag(const TDDSet& users) {
    return users.FindField(QStringLiteral("SIFRESIFRELI")) != nullptr;
}

void storePassword(const TDDSet& user, const QString& password) {
    const QString code = user.FieldByName(QStringLiteral("KODU"))->AsString();
    QStringList assignments;
    for (const UserColumn& column : passwordColumns(hasEncodedFlag(user), password))
        assignments << column.name + QLatin1Char('=') + column.literal;
    // A single UPDATE keyed by the row's KODU writes all the columns, e.g. SET
    // SIFRESI=<literal>,SIFRESIFRELI=1 on an encoded table.
    FSDM->DB->Execute(QStringLiteral("UPDATE [USER] SET ") + assignments.join(QLatin1Char(',')) +
                      QStringLiteral(" WHERE KODU=N") + SqlQuote(code));
}

} // namespace

// The filter 1=0 opens USER without reading a row, only so its field list shows whether
// SIFRESIFRELI exists.
QList<UserColumn> PasswordColumns(const QString& password) {
    TDDSet users;
    users.eTableName = QStringLiteral("USER");
    users.eFilter = QStringLiteral("1=0");
    users.Open();
    return passwordColumns(hasEncodedFlag(users), password);
}

QString StoredPassword(const TDDSet& userRow) {
    const QString stored = userRow.FieldByName(QStringLiteral("SIFRESI"))->AsString();
    const DatasetField* encoded = userRow.FindField(QStringLiteral("SIFRESIFRELI"));
    return encoded && encoded->AsBoolean() ? DecodePassword(stored) : stored;
}

PasswordChangeOutcome ChangePassword(const PasswordChangeInput& input) {
    if (input.user.isEmpty())
        return PasswordChangeOutcome::NoUserCode;
    if (input.newPassword != input.newPasswordAgain)
        raise(QStringLiteral("Girdiğiniz yeni şifre ile tekrar girilen yeni şifre "
                             "uyuşmamaktadır! Lütfen düzeltiniz."));
    TDDSet tUser;
    if (!locateUser(tUser, input.user))
        raise(QStringLiteral("Kullanıcı kodu geçersiz!"));
    // Compares the decoded stored value exactly and case-sensitively, so encoded and plain tables
    // behave alike.
    if (StoredPassword(tUser) != input.oldPassword)
        raise(QStringLiteral("Eski şifreniz hatalı!"));
    if (!ConfirmMessage(
            QStringLiteral("Şifreniz yeni şifre ile değiştirilecektir. Onaylıyor musunuz?")))
        return PasswordChangeOutcome::NotConfirmed;
    // Stores the new password as entered, without the upper-casing that SetUserPassword applies.
    storePassword(tUser, input.newPassword);
    // With the monthly rule on, it sets a parameter named from the current month and the session's
    // user (FSDM->User, not input.user). For example, in May for user U the name is "05. Ayda U
    // Sifresi Degisti".
    if (ReadParam(QStringLiteral("Login"), QStringLiteral("Aylik Sifre Degistirmek Zorunlu"),
                  QStringLiteral("0")) == QLatin1String("1"))
        WriteParam(QStringLiteral("Login"),
                   Now().date().toString(QStringLiteral("MM")) + QStringLiteral(". Ayda ") +
                       FSDM->User + QStringLiteral(" Sifresi Degisti"),
                   QStringLiteral("1"));
    return PasswordChangeOutcome::Changed;
}

bool HasPassword(const QString& code) {
    TDDSet user;
    // False both when no row matches the code and when the stored, decoded password is empty.
    return locateUser(user, code) && !StoredPassword(user).isEmpty();
}

void SetUserPassword(const QString& code, const QString& password) {
    if (password.isEmpty())
        throw std::runtime_error("the password is empty");
    TDDSet user;
    // The extra condition keeps only rows whose YGRUBU is null or 0, so a group's code is reported
    // as no user.
    if (!locateUser(user, code, QStringLiteral(" AND ((YGRUBU IS NULL) OR (YGRUBU=0))")))
        throw std::runtime_error(("no user has the code " + code).toStdString());
    storePassword(user, password.toUpper());
}
