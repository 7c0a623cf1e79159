#include "data/Clock.h"

#include <QLocale>
#include <QRegularExpression>

#include <chrono>

namespace {
std::function<QDateTime()>& clockSetting() {
    static std::function<QDateTime()> clock;
    return clock;
}

std::function<qint64()>& steadyClockSetting() {
    static std::function<qint64()> clock;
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

qint64 SteadyMilliseconds() {
    const auto& clock = steadyClockSetting();
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetSteadyClock(std::function<qint64()> clock) {
    steadyClockSetting() = std::move(clock);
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
