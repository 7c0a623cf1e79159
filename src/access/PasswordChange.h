// Users' passwords in the USER table: reading the stored one, changing it with the old one
// (the password change dialog), and setting it from the command line.
//
// A password is stored encoded (SIFRESIFRELI set) when the table has that column, as typed
// otherwise. It is written with its own statement, never through a dataset, so it reaches no
// audit log, and no error text holds it.
//
// Thread affinity: UI thread only.
#pragma once

#include <QList>
#include <QString>

class TDDSet;

//! A column of USER and the literal it is given.
struct UserColumn {
    QString name;
    QString literal;
};
//! The columns and literals that store `password` in USER: SIFRESI encoded and SIFRESIFRELI 1
//! where the table has that column, SIFRESI as typed otherwise. Throws db::Error when the
//! table cannot be read.
QList<UserColumn> PasswordColumns(const QString& password);

//! The current row's password: SIFRESI, decoded when the row has SIFRESIFRELI and it is true.
//! Throws std::invalid_argument when an encoded text does not decode.
QString StoredPassword(const TDDSet& userRow);

struct PasswordChangeInput {
    QString user;
    QString oldPassword;
    QString newPassword;
    QString newPasswordAgain;
};
enum class PasswordChangeOutcome { NoUserCode, NotConfirmed, Changed };

//! The change of "&Değiştir": checks the entries and the old password (raising the texts of
//! the dialog), asks for confirmation and stores the new password; with "Login" / "Aylik Sifre
//! Degistirmek Zorunlu" = "1" it leaves the month's marker.
PasswordChangeOutcome ChangePassword(const PasswordChangeInput& input);

//! True when the user `code` has a stored password that is not empty.
bool HasPassword(const QString& code);

//! Stores `password` for the user (not group) `code` as the password change dialog would: its
//! letters upper-cased. Throws std::runtime_error when there is no such user or the password
//! is empty.
void SetUserPassword(const QString& code, const QString& password);
