// turnike-sqlcmd: runs T-SQL against the embedded engine or an SQL Server, sqlcmd style.

#include "sqlcmd/Options.h"
#include "sqlcmd/Runner.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

// --help or -? anywhere in the arguments prints the usage and exits 0 before any parsing. Argument
// errors print their message with the usage, read errors print only the message, and both exit 1.
// Otherwise the exit code is the one runBatches answers.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    QStringList arguments = app.arguments();
    // Drops the program name, which parseArguments does not expect.
    arguments.removeFirst();
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-?"))) {
        out << sqlcmd::usage();
        return 0;
    }
    try {
        const sqlcmd::Options options = sqlcmd::parseArguments(arguments);
        // batchesFor runs before runBatches connects, so an unreadable -i file fails without a
        // connection attempt.
        return sqlcmd::runBatches(options, sqlcmd::batchesFor(options, in), out, err);
    } catch (const std::invalid_argument& e) {
        err << "turnike-sqlcmd: " << e.what() << '\n' << sqlcmd::usage();
    } catch (const std::runtime_error& e) {
        err << "turnike-sqlcmd: " << e.what() << '\n';
    }
    return 1;
}
