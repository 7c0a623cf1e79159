// Process-wide session values shared by every layer: the program code under which
// parameters are stored, the program folder and the session language.
//
// Thread affinity: the UI thread writes these at start and at login; everyone reads.
#pragma once

#include <QString>

//! The program name under which this program's parameters are stored ("TURNIKE").
extern QString ProgramCode;
//! The application's title ("Vestara Turnike Servis"), set by the program's entry.
extern QString ApplicationTitle;
//! The signed-in user's language code ("tr" until a login says otherwise).
extern QString UserLang;
//! True when the session language is not Turkish: messages then pass through Translate.
extern bool ForeignLanguage;

//! The program folder: Database.Ini, Actions/, Errors/, Tnm/, Users/ and the pictures live
//! here. The executable's folder unless the command line names another one.
QString ProgramFolder();
//! Sets the program folder; an empty text restores the executable's folder.
void SetProgramFolder(const QString& folder);
//! ProgramFolder() joined with a relative path.
QString ProgramPath(const QString& relative);
