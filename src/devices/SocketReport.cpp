/*
 * Frames the socket turnstile's byte stream into bracketed reports and pulls the card number from
 * them. Acknowledgements and reports with an empty field (";;") are ignored. The framer keeps one
 * unfinished report between reads.
 */
#include "devices/SocketReport.h"

#include "devices/SplitToList.h"

namespace socketprotocol {

bool IsIgnored(const QString& report) {
    return report.contains(QLatin1String("[ACK]")) || report.contains(QLatin1String(";;"));
}

QString CardNumber(const QString& report) {
    QString text = report;
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const QStringList fields = SplitToList(text, QLatin1Char(';'));
    // After the brackets are removed, a report with five fields yields its fifth and one with six
    // or more yields its sixth.
    if (fields.size() == 5)
        return fields[4].trimmed();
    if (fields.size() >= 6)
        return fields[5].trimmed();
    return {};
}

} // namespace socketprotocol

QList<QByteArray> SocketReportFramer::append(QByteArrayView bytes) {
    QList<QByteArray> reports;
    for (const char byte : bytes) {
        // Line breaks are dropped everywhere, including inside a report.
        if (byte == '\r' || byte == '\n')
            continue;
        if (byte == '[') {
            // A new "[" before the closing "]" abandons the unfinished report, and its bytes are
            // counted as dropped.
            if (inReport_)
                dropped_ += pending_.size();
            pending_ = QByteArray(1, '[');
            inReport_ = true;
            continue;
        }
        if (!inReport_)
            continue;
        pending_.append(byte);
        if (byte == ']') {
            reports << std::exchange(pending_, {});
            inReport_ = false;
        } else if (pending_.size() > MaxReportBytes) {
            dropped_ += pending_.size();
            pending_.clear();
            inReport_ = false;
        }
    }
    return reports;
}
