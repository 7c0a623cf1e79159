// The program's command line.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    QString home; //!< --home DIR: the program folder (empty: the executable's folder)
    bool headless = false;
    QString screenshot;     //!< --screenshot FILE: save the main window as a picture, then quit
    QString createDatabase; //!< --create-database NAME: create a facility database, then quit
    QString user;           //!< --user CODE: sign in without the dialog
    QString passwordFile;   //!< --password-file FILE: the password of --user or --set-password
    QString setPassword;    //!< --set-password CODE: store a user's password, then quit
};

//! True when the arguments ask for no window at all (--headless, --create-database,
//! --set-password, --help, --version), so the
//! program starts without a window system.
bool RunsWithoutWindows(int argc, char** argv);

//! Parses the arguments of the running application; --help and --version print and exit.
CommandLine ParseCommandLine(const QStringList& arguments);
