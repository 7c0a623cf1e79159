/*
 * Splits a script at lines holding only GO, in any case and with blanks around it. CR LF becomes
 * LF, every other line joins the current batch, and flush keeps a batch only if it holds more than
 * blanks. Example: "a\nGO\n \ngo\nb" gives "a" and "b".
 */
#include "sqlcmd/Batches.h"

namespace sqlcmd {

QStringList splitBatches(const QString& script) {
    QStringList batches;
    QStringList current;
    const auto flush = [&] {
        const QString batch = current.join(QLatin1Char('\n'));
        if (!batch.trimmed().isEmpty())
            batches << batch;
        current.clear();
    };
    QString text = script;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0)
            flush();
        else
            current << line;
    }
    flush();
    return batches;
}

} // namespace sqlcmd
