// The login's services: the access record of table ERISIM and the test for a Turkish system.
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>

//! Records the signed-in user's access (status "P" when the login dialog is shown, "A" after
//! a successful login) in ERISIM, one row per user (USERID 0 without one), when "Sistem" /
//! "Erisimleri izle" is "1".
void RecordAccess(const QString& status);

//! True when `name` (a language name such as "Turkish (Turkey)") names Turkish or Turkey.
bool IsTurkishLanguageName(const QString& name);
//! True when the system's default language is Turkish.
bool IsTurkishSystem();
//! The system's language name: "<language> (<territory>)" in English and in the language itself.
QString SystemLanguageName();
//! Replaces the system's language name (tests); an empty text restores the system's.
void SetSystemLanguageName(const QString& name);
