// Creating a company's facility database on the configured server: the database itself, its
// tables and objects, the setup, SPA and AUTOLOG databases when missing, the company's row
// in the setup database, and the workstation's default database.
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>

//! Creates the facility database `name` (asked for when empty) on the server of
//! Database.Ini. Answers false when no name was given; stops with an error box (Abort) when
//! the database exists or the name cannot be a database name. `version` and `module` go
//! into the company's row as SQL expressions ("NULL" when unknown). Database errors are
//! db::Error.
bool CreateDatabase(QString name, const QString& version = QStringLiteral("NULL"),
                    const QString& module = QStringLiteral("NULL"));
