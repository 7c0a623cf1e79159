#include "log/OperatorLog.h"

#include "data/ActionFile.h"
#include "data/Clock.h"

#include <QLoggingCategory>
#include <cstdio>

Q_LOGGING_CATEGORY(lcLog, "turnike.log", QtInfoMsg)

OperatorLog::OperatorLog(QObject* parent) : QObject(parent) {}

QString OperatorLog::hourlyFileName(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy.MM.dd.HH")) + QStringLiteral(".ini");
}

QString OperatorLog::hourlyFile(const QDateTime& moment) {
    const QDate day = moment.date();
    const int hour = moment.time().hour();
    if (day != fileDay_ || hour != fileHour_ || file_.isNull()) {
        file_ = hourlyFileName(moment);
        fileDay_ = day;
        fileHour_ = hour;
    }
    return file_;
}

void OperatorLog::write(const QString& message) {
    // One reading of the clock: the line's time, its hourly file and its key agree.
    const QDateTime now = Now();
    const QString line = RegionalDateTimeText(now) + QStringLiteral(": ") + message;
    lines_.prepend(line);
    while (lines_.size() > MaxLines)
        lines_.removeLast();
    if (echo_) {
        std::fprintf(stdout, "%s\n", qUtf8Printable(line));
        std::fflush(stdout);
    }
    emit changed();
    const QString file = hourlyFile(now);
    qCDebug(lcLog).noquote() << file << message;
    AppendActionFile(file, message, now);
}
