// Command-line options of turnike-sqlcmd, following sqlcmd's conventions.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sqlcmd {

struct Options {
    QString server;                                 //!< -S: "embedded:DIR" or an SQL Server
    QString database;                               //!< -d
    QString user;                                   //!< -U
    QString password;                               //!< -P
    std::optional<QString> query;                   //!< -Q: one batch to run
    std::optional<QString> inputFile;               //!< -i: a script of batches separated by GO
    bool headers = true;                            //!< -h -1 turns headers and the dashed line off
    QString separator = QStringLiteral(" ");        //!< -s: column separator
    bool trimSpaces = false;                        //!< -W: no padding, trailing blanks removed
    bool exitOnError = false;                       //!< -b: stop and exit 1 at the first error
    QString odbcDriver = QStringLiteral("FreeTDS"); //!< --odbc-driver
};

//! Parses the arguments (without the program name). Throws std::invalid_argument with a
//! message for the user on an unknown option or a missing value.
Options parseArguments(const QStringList& arguments);

//! The usage text printed for --help and after an argument error.
QString usage();

//! The OLE DB connection string the options describe.
QString connectionString(const Options& options);

} // namespace sqlcmd
