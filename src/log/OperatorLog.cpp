#include "log/OperatorLog.h"

#include "data/ActionFile.h"
#include "data/Clock.h"

#include <cstdio>

OperatorLog::OperatorLog(QObject* parent) : QObject(parent) {}

QString OperatorLog::hourlyFileName(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy.MM.dd.HH")) + QStringLiteral(".ini");
}

void OperatorLog::write(const QString& message) {
    const QString line = RegionalDateTimeText(Now()) + QStringLiteral(": ") + message;
    lines_.prepend(line);
    while (lines_.size() > MaxLines)
        lines_.removeLast();
    if (echo_) {
        std::fprintf(stdout, "%s\n", qUtf8Printable(line));
        std::fflush(stdout);
    }
    emit changed();
    AppendActionFile(hourlyFileName(Now()), message);
}
