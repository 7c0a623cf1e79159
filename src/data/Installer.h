// The database object installer: creates the views, functions and procedures the service
// keeps in the facility database, and the tables and columns it needs when they are missing.
// Which version of which object was created is remembered in the parameter store (section
// "Guncelleme", key "<name> <version> Olusturuldu" = "1", a new row each time; added columns
// under "Guncelleme YeniAlanlar", "<table> <column> Eklendi"). A version is installed unless
// it is the one the database holds: its mark is set and no other version of the object was
// marked after it. So starting again installs nothing, and a database that changed to
// another version and back (a change of connection type there and back) gets the asked
// version again; any version without its mark is installed, a lower one included.
//
// Quiet by default: a failing drop or create is dropped and the version still marked. Loud
// (the caller's flag, or the workstation key "Database Islemleri" / "Teknik Hata Mesajlarini
// Uyar" = "1"): a failing create goes through ReportSqlError, which by default abandons the
// event (Abort) before the mark is written, so the next start tries again.
//
// Object, table and column names are written into the statements as they are, so they must
// be plain identifiers (letters, digits, "_"); any other name throws std::invalid_argument
// before anything is sent. Type and column-list texts are SQL written by the caller.
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>

class TVestaraDB;

//! Whether `version` of object `name` is the one this database holds: marked as created,
//! and the version marked last of that object.
bool VersionInstalled(const QString& name, const QString& version);

//! Drops and creates view `name` (`text`: the SELECT after AS) unless `version` is marked.
//! Nothing on a desktop database file.
void InstallView(const QString& version, const QString& name, const QString& text,
                 bool loud = false, TVestaraDB* connection = nullptr);

//! Creates function `name` (`text` from its parameter list on) unless `version` is marked,
//! first dropping the old one when `dropFirst`. Closes the wait window before returning, also
//! when the version was already marked. Nothing on a desktop database file.
void InstallFunction(const QString& version, const QString& name, const QString& text,
                     TVestaraDB* connection = nullptr, bool dropFirst = true, bool loud = false);

//! Creates procedure [dbo].[`name`] (`text` from its parameter list on, non-breaking spaces
//! turned into spaces) unless `version` is marked, first dropping the old one when
//! `dropFirst`. Leaves the wait window open for the caller or the next function install.
//! Nothing on a desktop database file.
void InstallProcedure(const QString& version, const QString& name, const QString& text,
                      TVestaraDB* connection = nullptr, bool dropFirst = true, bool loud = false);

//! Creates table [dbo].[`table`] when missing (`columns`: everything after the opening
//! parenthesis, closing parenthesis and table options included), then adds the primary key
//! PK_<table> and the unique constraint IX_<table> on `keyColumn` when PK_<table> is
//! missing. An existing table keeps its columns. Every error is dropped; no version mark.
void EnsureTable(const QString& table, const QString& keyColumn, const QString& columns,
                 TVestaraDB* connection = nullptr);

//! Adds column `column` of type `type` to `table` on the main connection when missing, once
//! per database (marked also when the column already existed). Nothing on a desktop file.
void EnsureColumn(const QString& table, const QString& column, const QString& type);
