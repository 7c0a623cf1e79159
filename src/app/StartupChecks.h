// What must hold before the service starts, each answered by the message that names what
// failed and why (nothing when it holds): the program folder can be written, Database.Ini
// can be read, and the facility database its settings name can be opened. Without these the
// start-up would only fail later, under another name (a sign-in refused as a wrong user code).
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>
#include <optional>

//! The program folder cannot be written: "Program klasörüne yazılamıyor: <folder> (<why>)".
std::optional<QString> ProgramFolderProblem();
//! Database.Ini is no text in an encoding it is read in (see IniFile): the file and the line.
std::optional<QString> DatabaseIniProblem();
//! The facility database cannot be opened with the settings of Database.Ini (which must be
//! complete): "Veritabanı açılamıyor: <database> (sunucu: <server>): <why>". Opens the shared
//! data module's main connection when it can.
std::optional<QString> MainDatabaseProblem();
