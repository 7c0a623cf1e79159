/*
 * Turns turnike-sqlcmd's arguments into Options, and Options into an OLE DB connection string.
 * parseArguments walks the list once, with takeValue consuming the value after each option that
 * needs one. A repeated option overwrites the earlier one, and the checks on -S, -Q and -i run
 * only after the whole list is read. connectionString passes each value through quoted, so a
 * semicolon or a leading quote cannot end a pair early.
 */
#include "sqlcmd/Options.h"

#include <stdexcept>

namespace sqlcmd {

namespace {

// Moves i onto the value so the caller's ++i skips it: for ["-S","x","-W"] at i=0 it answers "x"
// and leaves i at 1. The value is taken as it is, so "-S -d" makes "-d" the server.
QString takeValue(const QStringList& arguments, qsizetype& i) {
    if (i + 1 >= arguments.size())
        throw std::invalid_argument("option " + arguments[i].toStdString() + " needs a value");
    return arguments[++i];
}

// A connection-string value, quoted when it would otherwise end the pair early.
QString quoted(const QString& value) {
    // A value stays bare unless it has a ';', starts with a quote, or has blanks at either end.
    // Then it goes in double quotes with inner quotes doubled: a;b becomes "a;b", and a"b;c
    // becomes "a""b;c".
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('"')) &&
        !value.startsWith(QLatin1Char('\'')) && value == value.trimmed())
        return value;
    QString escaped = value;
    escaped.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

Options parseArguments(const QStringList& arguments) {
    Options o;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("-S"))
            o.server = takeValue(arguments, i);
        else if (a == QLatin1String("-d"))
            o.database = takeValue(arguments, i);
        else if (a == QLatin1String("-U"))
            o.user = takeValue(arguments, i);
        else if (a == QLatin1String("-P"))
            o.password = takeValue(arguments, i);
        else if (a == QLatin1String("-Q"))
            o.query = takeValue(arguments, i);
        else if (a == QLatin1String("-i"))
            o.inputFile = takeValue(arguments, i);
        else if (a == QLatin1String("-s"))
            o.separator = takeValue(arguments, i);
        else if (a == QLatin1String("-h")) {
            // Only -1 turns headers off, and any positive count leaves them on. Zero, other
            // negatives and non-numbers throw.
            bool ok = false;
            const int rows = takeValue(arguments, i).toInt(&ok);
            if (!ok || rows == 0 || rows < -1)
                throw std::invalid_argument("-h takes -1 or a positive number");
            o.headers = rows != -1;
        } else if (a == QLatin1String("-W"))
            o.trimSpaces = true;
        else if (a == QLatin1String("-b"))
            o.exitOnError = true;
        else if (a == QLatin1String("--odbc-driver"))
            o.odbcDriver = takeValue(arguments, i);
        else
            throw std::invalid_argument("unknown option " + a.toStdString());
    }
    // These checks run after the loop, so the options can come in any order.
    if (o.server.isEmpty())
        throw std::invalid_argument("-S server is required");
    if (o.query && o.inputFile)
        throw std::invalid_argument("-Q and -i cannot be used together");
    return o;
}

QString usage() {
    return QStringLiteral(
        "usage: turnike-sqlcmd -S server [-d database] [-U login] [-P password]\n"
        "                      [-Q \"batch\" | -i file] [-h -1] [-s separator] [-W] [-b]\n"
        "                      [--odbc-driver name]\n"
        "  -S embedded:DIR   the embedded instance in DIR; any other name is an SQL Server\n"
        "                    reached through ODBC (driver FreeTDS unless --odbc-driver)\n"
        "  -i file           batches separated by lines holding only GO; without -Q and -i\n"
        "                    the script is read from standard input\n"
        "  -h -1             no column headers and no dashed line\n"
        "  -s separator      column separator (default one blank)\n"
        "  -W                no padding; trailing blanks removed\n"
        "  -b                stop and exit with 1 at the first error\n");
}

QString connectionString(const Options& o) {
    // The provider is fixed. User, password, database and server each go through quoted, and an
    // unset one leaves its pair empty.
    return QStringLiteral("Provider=SQLOLEDB;User ID=%1;Password=%2;Initial Catalog=%3;"
                          "Data Source=%4")
        .arg(quoted(o.user), quoted(o.password), quoted(o.database), quoted(o.server));
}

} // namespace sqlcmd
