#include "data/Clock.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
std::function<QDateTime()>& clockSetting() {
    static std::function<QDateTime()> clock;
    return clock;
}

// QLocale's long time format names the time zone ("t"); the regional long-time text of a
// log line carries hours, minutes and seconds only.
QString longTimeFormatWithoutZone() {
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    return format.remove(zone).trimmed();
}
} // namespace

QDateTime Now() {
    const auto& clock = clockSetting();
    return clock ? clock() : QDateTime::currentDateTime();
}

void SetClock(std::function<QDateTime()> clock) {
    clockSetting() = std::move(clock);
}

QString RegionalDateText(const QDate& date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString RegionalTimeText(const QTime& time) {
    return QLocale().toString(time, longTimeFormatWithoutZone());
}

QString RegionalDateTimeText(const QDateTime& moment) {
    return RegionalDateText(moment.date()) + QLatin1Char(' ') + RegionalTimeText(moment.time());
}
