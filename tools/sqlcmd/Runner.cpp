/*
 * Feeds the batches from -Q, -i or standard input through one db::Connection and prints each
 * result and error. batchesFor picks the source. runBatches opens the connection once, runs the
 * batches in order and passes every result the connection reports to formatResult.
 */
#include "sqlcmd/Runner.h"

#include "sqlcmd/Printer.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "sql/SchemaScripts.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace sqlcmd {

QStringList batchesFor(const Options& options, QTextStream& standardInput) {
    // The -Q text is one batch as it stands, and GO lines inside it are not split.
    if (options.query)
        return {*options.query};
    if (options.inputFile) {
        QFile file(*options.inputFile);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + options.inputFile->toStdString() + ": " +
                                     file.errorString().toStdString());
        QString script = QString::fromUtf8(file.readAll());
        if (script.startsWith(QChar(0xFEFF))) // the byte-order mark Windows editors write
            script.remove(0, 1);
        return sql::splitBatches(script);
    }
    return sql::splitBatches(standardInput.readAll());
}

int runBatches(const Options& options, const QStringList& batches, QTextStream& out,
               QTextStream& err) {
    db::Connection connection;
    try {
        // The current folder is passed so that a relative embedded folder resolves against it.
        connection.open(connectionString(options), QDir::currentPath(), options.odbcDriver);
    } catch (const db::Error& e) {
        err << "turnike-sqlcmd: cannot connect to " << options.server << ": " << e.message()
            << '\n';
        return 1;
    }
    const PrintOptions print{options.headers, options.separator, options.trimSpaces};
    for (const QString& batch : batches) {
        try {
            connection.run(batch, [&](db::Result&& r) { out << formatResult(r, print); });
        } catch (const db::Error& e) {
            // out is flushed before the error is written, so earlier results appear ahead of it
            // when both streams share a terminal.
            out.flush();
            err << formatError(e);
            err.flush();
            if (options.exitOnError)
                return 1;
        }
    }
    // Errors without -b leave the exit code at 0 once the connection has opened.
    return 0;
}

} // namespace sqlcmd
