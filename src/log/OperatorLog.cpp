#include "log/OperatorLog.h"

#include "data/ActionFile.h"
#include "data/Clock.h"
#include "data/SqlHelpers.h"

#include <QLoggingCategory>
#include <cstdio>
#include <utility>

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
    show(now, message);
    const QString file = hourlyFile(now);
    qCDebug(lcLog).noquote() << file << message;
    if (const std::optional<QString> failure = AppendActionFile(file, message, now))
        warnUnwritable(now, file, *failure);
}

void OperatorLog::show(const QDateTime& moment, const QString& text, bool toStdout) {
    const QString line = RegionalDateTimeText(moment) + QStringLiteral(": ") + text;
    lines_.prepend(line);
    while (lines_.size() > MaxLines)
        lines_.removeLast();
    if (echo_ || toStdout) {
        std::fprintf(stdout, "%s\n", qUtf8Printable(line));
        std::fflush(stdout);
    }
    emit changed();
}

// Once per hourly file: a facility where nobody watches a window learns from standard output
// (the journal) and the error log that the file record has a gap.
void OperatorLog::warnUnwritable(const QDateTime& moment, const QString& file,
                                 const QString& reason) {
    if (std::exchange(warnedFile_, file) == file)
        return;
    const QString warning =
        QStringLiteral("Saatlik işlem dosyası yazılamıyor (") + reason +
        QStringLiteral("). Bu saatin olayları dosyaya yazılmıyor; kartlara karar verilmeye devam "
                       "ediliyor.");
    show(moment, warning, true);
    WriteErrorLog(warning);
}
