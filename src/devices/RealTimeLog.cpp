/*
 * Reads the controller's buffer up to its first zero byte as 8-bit text and picks the card and
 * door from the comma-separated fields.
 */
#include "devices/RealTimeLog.h"

#include "devices/SplitToList.h"

RealTimeLog RealTimeLog::parse(QByteArrayView buffer) {
    RealTimeLog log;
    const qsizetype end = buffer.indexOf('\0');
    log.text = QString::fromLocal8Bit(end < 0 ? buffer : buffer.first(end));
    if (!log.hasFields())
        return log;
    const QStringList fields = SplitToList(log.text, QLatin1Char(','));
    // With fewer than four fields, card and door stay empty.
    if (fields.size() >= 4) {
        log.card = fields[2];
        log.door = fields[3];
    }
    return log;
}
